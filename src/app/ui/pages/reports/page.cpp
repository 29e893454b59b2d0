// The report centre's widgets: the tile grid, the settings card with one
// parameter page per parameter kind, the shared filter boxes and the show
// button. Nothing here reads the company file.

#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/search_combo.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace app::ui::pages::reports_page {

namespace W = app::ui::widgets;
namespace jalali = app::core::jalali;
using app::reports::catalog::CATALOG;

namespace {

// A scroll area as tall as its content while there is room, shorter (and
// scrolling) when there is not; never taller, so the button under it stays
// right below the filters.
class FitScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Replaces the height of the usual hint with that of the content plus the frame above and
    // below. Content 200 high in a frame 1 wide gives 202; the constructor removes the frame, so
    // there the hint is the content's height alone. The width stays the base class's.
    QSize sizeHint() const override
    {
        const QSize base = QScrollArea::sizeHint();
        if (!widget())
            return base;
        return {base.width(), widget()->sizeHint().height() + 2 * frameWidth()};
    }
};

// Builds a box of label and data pairs. Qt makes the first item added to an empty box the current
// one, so the first pair is also the default choice.
QComboBox* combo(const QList<QPair<QString, QVariant>>& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const auto& [text, data] : items)
        box->addItem(text, data);
    return box;
}

}  // namespace

// Builds the settings panel beside the scrolling tiles, then fills the panel from top to bottom.
// _build_params must run before _build_filters, because it creates the `driver_items` that the
// debtor filter shares. The unnamed widget argument is not used; `place` is the one handed to the
// base page.
ReportsPage::ReportsPage(Context& ctx_, QWidget*, QWidget* place) : W::Page(place), W::ContextHolder(&ctx_), ctx(ctx_)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(14);

    // Each part is put in its place before it is filled (see `widgets::Page`).
    panel = new W::Card(QStringLiteral("تنظیمات گزارش"), {}, this);
    panel->setFixedWidth(360);
    lay->addWidget(panel);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    lay->addWidget(scroll, 1);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("Transparent"));
    scroll->setWidget(holder);
    _build_tiles(holder);

    sel_title = W::label(QStringLiteral("یک گزارش را از فهرست انتخاب کنید."), QStringLiteral("CardHint"), true);
    panel->add(sel_title);
    stack = new QStackedWidget;
    panel->add(stack);
    _build_params();

    filter_scroll = new FitScroll(panel);
    // Maximum makes FitScroll's hint the upper limit of the height while still letting the area
    // shrink and scroll in a low window.
    filter_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    filter_scroll->setWidgetResizable(true);
    filter_scroll->setFrameShape(QFrame::NoFrame);
    filter_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Added through the panel's layout directly, as the area needs a stretch factor.
    panel->lay->addWidget(filter_scroll, 1);
    // Hidden, like the button below is disabled, because no report is chosen yet.
    filter_scroll->hide();
    _build_filters();

    btn_show = W::button(QStringLiteral("نمایش گزارش"), QStringLiteral("eye"), QStringLiteral("Primary"),
                         [this] { show_selected(); });
    W::own_height(btn_show, W::OwnHeight::AtLeast42);
    btn_show->setEnabled(false);
    panel->add(btn_show);
    auto* tip = W::label(
        QStringLiteral("در پیش‌نمایش می‌توانید گزارش را چاپ کنید، به PDF یا اکسل ذخیره کنید و جهت صفحه را تغییر دهید."),
        QStringLiteral("CardHint"), true);
    panel->add(tip);
    panel->lay->addStretch(1);
    current = nullptr;
}

// Makes one tile for each catalogue entry, including those the user has no permission for; these
// get `false` as their enabled flag.
void ReportsPage::_build_tiles(QWidget* holder)
{
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 6, 0);
    // Two tiles to a row; one where the page is too narrow for two.
    auto* grid = new W::ColumnsGrid({}, 2, 10, holder);
    column->addWidget(grid);
    column->addStretch(1);
    // ReportTile keeps a reference to its entry, so the loop must bind to the catalogue's own
    // entries. A copy per turn would be gone while the tile still pointed at it.
    for (const CatalogEntry& entry : CATALOG()) {
        auto* tile = new ReportTile(entry, ctx.can(entry.perm), grid);
        grid->add(tile);
        // The tile passes itself to `select`, so a press carries both the widget to mark and the
        // report it stands for.
        tile->clicked = [this, tile] { select(tile); };
        tiles << tile;
    }
}

// One page per parameter kind, into `stack`; the empty page first, shown
// until a report is chosen.
void ReportsPage::_build_params()
{
    // The current Jalali month supplies the starting dates of the range and customer pages, from
    // its first to its last day.
    const jalali::YearMonth now = jalali::current_year_month();
    const jalali::Period month = jalali::month_range(now.year, now.month);

    // Each page is in the stack, and each grid on its page, before a field
    // goes in.
    auto page = [this](const QString& key, QLayout* lay) {
        // Adds an empty widget to the stack, gives it the layout and registers it under its key.
        // Fields added to the layout afterwards therefore have a parent on the page from the
        // start.
        auto* shown = new QWidget;
        stack->addWidget(shown);
        if (lay)
            shown->setLayout(lay);
        pages.insert(key, shown);
    };
    // The stack shows the first widget it receives, so this blank page must be added before the
    // others.
    page(QString(), nullptr);

    auto* month_grid = new W::FieldGrid(2);
    page(QStringLiteral("month"), month_grid);
    m_year = month_grid->add(QStringLiteral("سال"), W::year_combo(0, 6, month_grid->cell()));
    m_month = month_grid->add(QStringLiteral("ماه"), W::month_combo(0, month_grid->cell()));

    auto* period_box = new QVBoxLayout;
    period_box->setContentsMargins(0, 0, 0, 0);
    page(QStringLiteral("period"), period_box);
    auto* period_grid = new W::FieldGrid(2);
    period_box->addLayout(period_grid);
    // The four boxes are built together and then kept as fields, start year and month first, then
    // end year and month.
    const W::MonthSpanBoxes span = W::month_span_boxes(period_grid);
    p_y1 = span.from_year;
    p_m1 = span.from_month;
    p_y2 = span.to_year;
    p_m2 = span.to_month;
    auto* quick = new QGridLayout;
    period_box->addLayout(quick);
    // Each label is paired with the method it runs, so one loop can build all the buttons. The two
    // "last months" shortcuts share q_last and differ only in the count.
    const QList<std::pair<QString, std::function<void()>>> shortcuts{
        {QStringLiteral("فصل جاری"), [this] { q_quarter(); }},
        {QStringLiteral("۶ ماه اخیر"), [this] { q_last(6); }},
        {QStringLiteral("سال جاری"), [this] { q_year(); }},
        {QStringLiteral("۱۲ ماه اخیر"), [this] { q_last(12); }},
    };
    for (int i = 0; i < shortcuts.size(); ++i) {
        auto* b = W::button(shortcuts[i].first, {}, {}, shortcuts[i].second);
        // Fills two columns row by row: buttons 0 and 1 go to row 0, buttons 2 and 3 to row 1.
        quick->addWidget(b, i / 2, i % 2);
        quick_buttons << b;
    }

    auto* date_grid = new W::FieldGrid(1);
    page(QStringLiteral("date"), date_grid);
    d_date = date_grid->add(QStringLiteral("تاریخ"), new W::DateEdit(jalali::today(), date_grid->cell()));

    auto* asof_box = new QVBoxLayout;
    asof_box->setContentsMargins(0, 0, 0, 0);
    page(QStringLiteral("asof"), asof_box);
    auto* asof_grid = new W::FieldGrid(1);
    asof_box->addLayout(asof_grid);
    a_date = asof_grid->add(QStringLiteral("وضعیت در تاریخ"), new W::DateEdit(jalali::today(), asof_grid->cell()));
    a_detail = new QCheckBox(QStringLiteral("نمایش ریز بدهی‌ها"));
    // The detailed list of debts is on unless the user turns it off.
    a_detail->setChecked(true);
    asof_box->addWidget(a_detail);

    auto* range_grid = new W::FieldGrid(2);
    page(QStringLiteral("range"), range_grid);
    r_from = range_grid->add(QStringLiteral("از تاریخ"), new W::DateEdit(month.first, range_grid->cell()));
    r_to = range_grid->add(QStringLiteral("تا تاریخ"), new W::DateEdit(month.last, range_grid->cell()));

    auto* driver_grid = new W::FieldGrid(2);
    page(QStringLiteral("driver"), driver_grid);
    // Holds the driver entries once for two boxes, this page's and the debtor filter's.
    // _fill_choices replaces them here, and each box keeps its own selection.
    driver_items = new ChoiceItems(this);
    // The 2 is given both to the cell and to `add`, so the box spans both columns of the grid.
    drv = driver_grid->add(QStringLiteral("راننده"), new W::SearchCombo(driver_grid->cell(2)), 2);
    drv->share_items(driver_items);
    // Both dates start empty, since the period is optional here, unlike the customer page, which
    // starts with the current month.
    drv_from = driver_grid->add(QStringLiteral("از تاریخ (اختیاری)"), new W::DateEdit(QString(), driver_grid->cell(), true));
    drv_to = driver_grid->add(QStringLiteral("تا تاریخ (اختیاری)"), new W::DateEdit(QString(), driver_grid->cell(), true));

    auto* customer_grid = new W::FieldGrid(2);
    page(QStringLiteral("customer"), customer_grid);
    c_text = customer_grid->add(QStringLiteral("مشتری"), new QLineEdit(customer_grid->cell(2)), 2);
    c_text->setPlaceholderText(QStringLiteral("نام مشتری یا کد ملی"));
    W::fit_to_column(c_text, QStringLiteral("bills"), QStringLiteral("receiver_name"));
    c_from = customer_grid->add(QStringLiteral("از تاریخ"), new W::DateEdit(month.first, customer_grid->cell()));
    c_to = customer_grid->add(QStringLiteral("تا تاریخ"), new W::DateEdit(month.last, customer_grid->cell()));
    // The customers matching what is typed, looked up a moment after the
    // typing stops; the line keeps free text.
    c_items = new QStandardItemModel(this);
    c_completer = new QCompleter(c_items, this);
    // The model already holds just the matches of the lookup. The default mode would filter them
    // again by the start of the label, and a customer found by code would vanish because the label
    // starts with the name.
    c_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // The popup is a window of its own, so its direction is set separately.
    c_completer->popup()->setLayoutDirection(Qt::RightToLeft);
    c_text->setCompleter(c_completer);
    c_lookup = new QTimer(this);
    // Single shot and restarted by each edit, so the lookup waits for a pause of 250 ms. Keys
    // pressed at 0, 100 and 200 ms lead to one lookup at 450 ms.
    c_lookup->setSingleShot(true);
    c_lookup->setInterval(250);
    connect(c_lookup, &QTimer::timeout, this, [this] { _lookup_customers(); });
    // textEdited comes only from the user's own editing and not from setText, so putting a picked
    // label into the line starts no new lookup.
    connect(c_text, &QLineEdit::textEdited, this, [this] { c_lookup->start(); });
    // Keeps the label beside its value, so that customer_value can tell whether the line still
    // shows this pick. The signal also exists with a string argument; the index overload is needed
    // to reach the value in UserRole.
    connect(c_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& i) {
        _picked_label = i.data(Qt::DisplayRole).toString();
        _picked_value = i.data(Qt::UserRole).toString();
    });

    auto* bill_grid = new W::FieldGrid(1);
    page(QStringLiteral("bill"), bill_grid);
    // Starts without entries; _fill_choices supplies the recent bills once they are read.
    bill_sel = bill_grid->add(QStringLiteral("بارنامه"),
                              new W::SearchCombo(bill_grid->cell(), QStringLiteral("شماره بارنامه، راننده یا تاریخ...")));

    // The stack is as tall as the page it shows, not as its tallest page.
    connect(stack, &QStackedWidget::currentChanged, this, [this](int shown) {
        // A stacked layout counts the height of a page as zero when its vertical policy is
        // Ignored, so only the shown page sets the height. The horizontal policy stays Preferred
        // on all pages, which keeps the width from jumping between them.
        for (int i = 0; i < stack->count(); ++i)
            stack->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                            i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        stack->adjustSize();
    });
    // Sets the same state for the start, when page 0 is shown. The handler above was connected
    // after the pages were added and has not run for them, so this loop has to do it.
    for (int i = 1; i < stack->count(); ++i)
        stack->widget(i)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
}

// Builds three separate groups of filters, for bills, branch and debtors, in one scrolling box.
// Each group has a container widget, so it can be shown or hidden as a whole. The data behind each
// entry, not its label, is the value a filter stands for.
void ReportsPage::_build_filters()
{
    filter_box = new QWidget;
    filter_box->setObjectName(QStringLiteral("Transparent"));
    filter_scroll->setWidget(filter_box);
    auto* col = new QVBoxLayout(filter_box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(W::label(QStringLiteral("فیلترهای بیشتر"), QStringLiteral("SectionTitle")));

    filter_bill_box = new QWidget;
    col->addWidget(filter_bill_box);
    auto* bill_lay = new QVBoxLayout(filter_bill_box);
    bill_lay->setContentsMargins(0, 0, 0, 0);
    bill_lay->setSpacing(8);
    auto* bill_grid = new W::FieldGrid(2);
    bill_lay->addLayout(bill_grid);
    // An empty value means no limit on the cargo. The two named kinds use their own text as value,
    // while the unspecified one has the key `unknown`.
    r_cargo = bill_grid->add(QStringLiteral("نوع بار"),
                             combo({{QStringLiteral("همه نوع بار"), QVariant()},
                                    {QStringLiteral("پاکت"), QStringLiteral("پاکت")},
                                    {QStringLiteral("فله"), QStringLiteral("فله")},
                                    {QStringLiteral("نامشخص"), QStringLiteral("unknown")}},
                                   bill_grid->cell(2)),
                             2);
    r_min = bill_grid->add(QStringLiteral("مبلغ بیشتر از"), new W::MoneyEdit(bill_grid->cell()));
    r_min->setPlaceholderText(QStringLiteral("بیشتر از (ریال)"));
    r_max = bill_grid->add(QStringLiteral("مبلغ کمتر از"), new W::MoneyEdit(bill_grid->cell()));
    r_max->setPlaceholderText(QStringLiteral("کمتر از (ریال)"));
    // Three states: no value for all, true for with and false for without. An empty QVariant also
    // converts to false, so code reading this box must test for null before it calls toBool.
    r_ar = bill_grid->add(QStringLiteral("کرایه پس از رسید"),
                          combo({{QStringLiteral("پس از رسید: همه"), QVariant()},
                                 {QStringLiteral("دارد کرایه پس از رسید"), true},
                                 {QStringLiteral("فاقد کرایه پس از رسید"), false}},
                                bill_grid->cell(2)),
                          2);

    filter_branch_box = new QWidget;
    col->addWidget(filter_branch_box);
    auto* branch_lay = new QVBoxLayout(filter_branch_box);
    branch_lay->setContentsMargins(0, 0, 0, 0);
    branch_lay->setSpacing(8);
    auto* branch_grid = new W::FieldGrid(2);
    branch_lay->addLayout(branch_grid);
    // Left without entries, even "all branches"; _fill_branch_filter adds them all, so the current
    // index is -1 until then.
    r_branch = branch_grid->add(QStringLiteral("شعبه"), new QComboBox(branch_grid->cell(2)), 2);

    filter_debtor_box = new QWidget;
    col->addWidget(filter_debtor_box);
    auto* debtor_lay = new QVBoxLayout(filter_debtor_box);
    debtor_lay->setContentsMargins(0, 0, 0, 0);
    debtor_lay->setSpacing(8);
    debtor_lay->addWidget(W::label(QStringLiteral("فیلتر بدهکاران"), QStringLiteral("SectionTitle")));
    auto* debtor_grid = new W::FieldGrid(1);
    debtor_lay->addLayout(debtor_grid);
    debtor_grid->setColumnStretch(0, 1);
    d_plate = debtor_grid->add(QStringLiteral("پلاک"), new W::PlateEdit(debtor_grid->cell()));
    d_driver = debtor_grid->add(QStringLiteral("راننده"), new W::SearchCombo(debtor_grid->cell(), QStringLiteral("نام راننده...")));
    // Needs the `driver_items` made in _build_params. The entries are common to both boxes, the
    // choice is not.
    d_driver->share_items(driver_items);
    // Offers only "all destinations" until _fill_debtor_filters rebuilds the list from the debts.
    d_dest = debtor_grid->add(QStringLiteral("مقصد"), combo({{QStringLiteral("همه مقصدها"), QVariant()}}, debtor_grid->cell()));
    // Empty dates leave the debtor list open at both ends until the user sets them.
    d_from = debtor_grid->add(QStringLiteral("از تاریخ"), new W::DateEdit(QString(), debtor_grid->cell(), true));
    d_to = debtor_grid->add(QStringLiteral("تا تاریخ"), new W::DateEdit(QString(), debtor_grid->cell(), true));
    // By the labels, a debt of 7 days belongs to the first range, 8 days to the second, 90 days to
    // the third and 91 to the last. The `90+` key is also looked up by _filter_old_flag, so the
    // two must change together.
    d_age = debtor_grid->add(QStringLiteral("قدمت بدهی"),
                             combo({{QStringLiteral("قدمت: همه"), QVariant()},
                                    {QStringLiteral("تازه (۰ تا ۷ روز)"), QStringLiteral("0-7")},
                                    {QStringLiteral("۸ تا ۳۰ روز"), QStringLiteral("8-30")},
                                    {QStringLiteral("۳۱ تا ۹۰ روز"), QStringLiteral("31-90")},
                                    {QStringLiteral("کهنه (بیش از ۹۰ روز)"), QStringLiteral("90+")}},
                                   debtor_grid->cell()));
    // The category table gives key and title, while `combo` takes label and data, so each pair is
    // turned round as it is appended after the "all" entry.
    QList<QPair<QString, QVariant>> categories{{QStringLiteral("نوع بدهی: همه"), QVariant()}};
    for (const auto& [key, title] : app::core::db::DEBT_CATEGORIES())
        categories.append({title, key});
    d_cat = debtor_grid->add(QStringLiteral("نوع بدهی"), combo(categories, debtor_grid->cell()));
    // Unlike the other boxes, "all" is a real value here and not an empty one, and it stands last.
    // The default is the first entry, unsettled debts.
    d_status = debtor_grid->add(QStringLiteral("وضعیت"), combo({{QStringLiteral("تسویه‌نشده"), QStringLiteral("unsettled")},
                                                               {QStringLiteral("تسویه‌شده"), QStringLiteral("settled")},
                                                               {QStringLiteral("همه"), QStringLiteral("all")}},
                                                              debtor_grid->cell()));
    // The fields have different widget types, so the list names QWidget* as its element type for
    // them to share one loop. The minimum keeps them from being squeezed in the narrow panel.
    for (QWidget* w : std::initializer_list<QWidget*>{d_plate, d_driver, d_dest, d_from, d_to, d_age, d_cat, d_status})
        w->setMinimumWidth(150);

    // Placed outside the three groups, so it stays available whichever of them is shown.
    col->addWidget(W::button(QStringLiteral("پاک کردن فیلترها"), QStringLiteral("close"), QStringLiteral("Ghost"),
                             [this] { clear_report_filters(); }));
    // Takes up the spare height, so the filters stay together at the top when few are shown.
    col->addStretch(1);
}

}  // namespace app::ui::pages::reports_page
