// The daily cash page itself: the widget tree and its wiring, the inputs map,
// the calculation strip and its recalculation, the page state, and the debtor
// rows with the day's banner.
#include "app/ui/pages/daily/daily.h"

#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/column_fit.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/search_combo.h"

#include <QCheckBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QSplitter>
#include <QStringListModel>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace app::ui::pages::daily {

namespace W = app::ui::widgets;
namespace money = app::core::money;
namespace jalali = app::core::jalali;
using app::ui::theme::C;

namespace {

// The colour is looked up at the moment of the call and comes back as plain text. A style sheet
// built from it, or a cell's base colour, keeps that text until it is set again.
QString col(const char* key) { return C()[QString::fromLatin1(key)]; }

// Qt matches style sheet rules when a widget is polished, so a changed object name does not show
// by itself. Unpolishing and polishing again makes the rules for the new name apply; apply_state()
// relies on this for the close button.
void restyle(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// Tells a real id from the several forms of "none" that a variant map can carry: null, an empty
// string, the string "0" and the number 0 all count as not given, while 12 and "12" do.
bool given(const QVariant& v)
{
    if (v.isNull())
        return false;
    // Strings are tested as text, before the numeric test below: an id made of letters would
    // convert to 0 there and be taken for missing.
    if (v.typeId() == QMetaType::QString)
        return !v.toString().isEmpty() && v.toString() != QLatin1String("0");
    return v.toLongLong() != 0;
}

// Room for `rows` rows under the header and a sideways scroll bar: the list
// never shrinks below them on a small screen (the page scrolls instead).
void keep_rows(QTableView* table, int rows)
{
    const int header = table->horizontalHeader()->sizeHint().height();
    // This reads the row height in force now, so a table that sets its own default section size
    // must do so before calling here. With a header of 30, rows of 42, a bar of 16 and a frame of
    // 1, three rows ask for 30 + 126 + 16 + 2 = 174 pixels.
    const int row = table->verticalHeader()->defaultSectionSize();
    const int bar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    table->setMinimumHeight(header + rows * row + bar + 2 * table->frameWidth());
}

}  // namespace

// ---------------------------------------------------------------- strip

CalcCell::CalcCell(const QString& title_text, const QString& color, bool strong_, QWidget* parent)
    : QFrame(parent), base_color(color.isEmpty() ? col("text") : color), strong(strong_)
{
    // The name is what the selector in set() matches, so the background and border land on this
    // frame and not on the two labels inside it. Change both together.
    setObjectName(QStringLiteral("CalcCell"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 4, 8, 4);
    lay->setSpacing(0);
    title = new QLabel(title_text, this);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color:") + col("muted")
                         + QStringLiteral(";font-size:7.5pt;font-weight:600;border:none;background:transparent;"));
    value = new QLabel(this);
    value->setTextFormat(Qt::PlainText);
    // The page reads right to left, but a figure does not: its sign and digits keep their
    // left-to-right order here, together with the isolate that set() wraps around the text.
    value->setLayoutDirection(Qt::LeftToRight);
    lay->addWidget(title);
    lay->addWidget(value);
    setFixedHeight(44);
    set(0);
}

// The flow layout of CalcStrip::row() places cells by this hint, so it sets a common least width.
// A cell whose labels need 80 pixels asks for 104, one that needs 150 asks for 150.
QSize CalcCell::sizeHint() const
{
    constexpr int least = 104;
    const QSize need = QFrame::sizeHint();
    return {std::max(need.width(), least), need.height()};
}

// The minimum equals the preferred size, so a layout that honours it moves a cell to the next line
// instead of squeezing the amount until it is cut off.
QSize CalcCell::minimumSizeHint() const
{
    return sizeHint();
}

// Shows an amount and, optionally, a colour and background for it. An empty colour falls back to
// the one given at construction, and an empty background to the plain surface, so a call with the
// amount alone also undoes an earlier highlight.
void CalcCell::set(qint64 v, const QString& color, const QString& bg)
{
    const QString colour = color.isEmpty() ? base_color : color;
    // The text is set before the look is compared, so a new amount always shows even when the
    // early return below skips the styling.
    value->setText(W::isolate_ltr(money::fmt_amount(v)));
    if (colour + bg + (strong ? QStringLiteral("s") : QString()) == _look)
        return;
    value->setStyleSheet(QStringLiteral("font-size:") + (strong ? QStringLiteral("12pt") : QStringLiteral("10.5pt"))
                         + QStringLiteral(";font-weight:800;color:") + colour
                         + QStringLiteral(";border:none;background:transparent;"));
    // A cell with a background of its own takes its text colour for the border too. A settled
    // variance, passed as "success" on "success_soft", is therefore framed in "success", while an
    // ordinary cell keeps the neutral border.
    const QString border = bg.isEmpty() ? col("border") : colour;
    // Restyling is the costly part: only when the look changed.
    const QString look = colour + bg + (strong ? QStringLiteral("s") : QString());
    if (look == _look)
        return;
    _look = look;
    setStyleSheet(QStringLiteral("#CalcCell{background:") + (bg.isEmpty() ? col("surface") : bg)
                  + QStringLiteral(";border:1px solid ") + border + QStringLiteral(";border-radius:9px;}"));
}

CalcStrip::CalcStrip(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Card"));
    setAttribute(Qt::WA_StyledBackground, true);
    lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 8, 12, 8);
    lay->setSpacing(6);
}

// Adds one line of cells to the strip and hands back the cells by token key, for the caller to
// keep and update. Operator tokens become plain signs and are not in the map. The cells belong to
// the widget tree, not to the map; with a repeated key both cells would be shown but only the
// later one could be reached.
QMap<QString, CalcCell*> CalcStrip::row(const QList<Token>& tokens, const QString& caption)
{
    QMap<QString, CalcCell*> cells;
    auto* line = new QHBoxLayout;
    line->setSpacing(5);
    lay->addLayout(line);
    if (!caption.isEmpty()) {
        auto* cap = new QLabel(caption, this);
        cap->setStyleSheet(QStringLiteral("color:") + col("muted") + QStringLiteral(";font-size:8.5pt;font-weight:700;"));
        cap->setFixedWidth(74);
        line->addWidget(cap);
    }
    // Cells never narrower than they need: where one line cannot hold them
    // they go on under it, and the cells of a line share its spare width.
    auto* figures = new QWidget(this);
    // The stretch gives the flow area all the width left by the caption, which has a fixed width;
    // the number of cells on a line follows from that width.
    line->addWidget(figures, 1);
    auto* flow = new W::FlowLayout(figures, 0, 5);
    flow->set_fill(true);
    for (const Token& t : tokens) {
        if (t.op) {
            auto* sign = new QLabel(t.key, figures);
            sign->setStyleSheet(QStringLiteral("color:") + col("faint") + QStringLiteral(";font-size:12pt;font-weight:800;"));
            // Brackets get a narrower slot than the arithmetic signs, 12 pixels against 16, so
            // that they sit close to the figures they enclose.
            sign->setFixedWidth(QStringLiteral("()").contains(t.key) ? 12 : 16);
            sign->setAlignment(Qt::AlignCenter);
            flow->addWidget(sign);
        } else {
            auto* cell = new CalcCell(t.title, t.color, t.strong, figures);
            cells.insert(t.key, cell);
            flow->addWidget(cell);
        }
    }
    return cells;
}

// ---------------------------------------------------------------- rows

DriverCell::DriverCell(const QVariantMap& data, const QHash<qint64, QString>& labels)
{
    // The id is kept as a variant, so that a missing driver stays null and is not turned into
    // driver 0. debt_rows() reads it back through current_data().
    _id = data.value(QStringLiteral("driver_id"));
    const QString name = data.value(QStringLiteral("driver_name")).toString();
    const QString plate = data.value(QStringLiteral("plate")).toString();
    // The name in the row wins; only without one is the id looked up in the shared driver labels.
    // An id that the labels do not know leaves the cell's text empty, while the id itself is still
    // kept.
    QString text = !name.isEmpty() ? name : (_id.isNull() ? QString() : labels.value(_id.toLongLong()));
    // The plate is added only to a name that came with the row, giving "name  |  plate". A text
    // found through the labels is shown just as the labels have it.
    if (!name.isEmpty() && !plate.isEmpty())
        text = name + QStringLiteral("  |  ") + plate;
    // Names come from the data: plain text, never markup.
    setTextFormat(Qt::PlainText);
    setText(W::isolate_ltr(text));
    // Margins and a bold font rather than a style sheet of its own: a table
    // of a busy day holds a hundred of them.
    setContentsMargins(8, 0, 8, 0);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    setFont(bold);
}

// Maps a debt category to its title and to the tone name that add_debt_row() puts on the label for
// the window's style sheet. The second part is a name such as "danger", not a colour value.
QPair<QString, QString> category_look(const QString& key)
{
    static const QMap<QString, QPair<QString, QString>> looks {
        {QStringLiteral("commission"), {QStringLiteral("کمیسیون"), QStringLiteral("danger")}},
        {QStringLiteral("after_receipt"), {QStringLiteral("پس از رسید"), QStringLiteral("violet")}},
        {QStringLiteral("shortage"), {QStringLiteral("کسری"), QStringLiteral("warning")}},
        {QStringLiteral("manual"), {QStringLiteral("دستی"), QStringLiteral("warning")}},
    };
    // An unknown category still gets a row: its label is empty and its tone is "warning". A new
    // category needs an entry above to show a title.
    return looks.value(key, {QString(), QStringLiteral("warning")});
}

// ---------------------------------------------------------------- page

DailyPage::DailyPage(Context& ctx_, QWidget* main_, QWidget* place) : W::Page(place), ctx(ctx_), main(main_)
{
    use_due = ctx.db.get_bool(QStringLiteral("use_due_dates"), false);
    // One list of drivers serves the whole page. Every manual row's combo shares it and every bill
    // row takes its labels from it, so a long table does not hold a copy of the drivers per row.
    // It must exist before the first row is added.
    _driver_items = new DriverItems(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(12);

    // Each part is made where it stays (see `widgets::Page`).

    // The day's navigation at the leading end and its actions at the other;
    // on a narrow window the actions go under the navigation rather than out
    // of the page.
    auto* top = new W::EndsLayout(nullptr, 8);
    root->addLayout(top);
    auto* day_nav = new QWidget(this);
    day_nav->setObjectName(QStringLiteral("Transparent"));
    top->addWidget(day_nav);
    auto* nav = new QHBoxLayout(day_nav);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(8);
    auto* day_actions = new QWidget(this);
    day_actions->setObjectName(QStringLiteral("Transparent"));
    top->addWidget(day_actions);
    auto* acts = new QHBoxLayout(day_actions);
    acts->setContentsMargins(0, 0, 0, 0);
    acts->setSpacing(8);
    // Days run right to left like the text of the page: the previous day sits at the leading end
    // with the arrow to the right, the next day has the arrow to the left.
    btn_prev = W::button({}, QStringLiteral("chevron_right"), {}, [this] { shift(-1); }, QStringLiteral("روز قبل"));
    nav->addWidget(btn_prev);
    date = new W::DateEdit(QStringLiteral("today"), day_nav);
    date->setFixedWidth(150);
    nav->addWidget(date);
    btn_next = W::button({}, QStringLiteral("chevron_left"), {}, [this] { shift(1); }, QStringLiteral("روز بعد"));
    btn_next->setLayoutDirection(Qt::LeftToRight);
    nav->addWidget(btn_next);
    btn_today = W::button(QStringLiteral("امروز"), QStringLiteral("calendar"), QStringLiteral("Ghost"),
                          [this] { go(jalali::today()); });
    nav->addWidget(btn_today);
    btn_history = W::button(QStringLiteral("روزهای قبل"), QStringLiteral("history"), QStringLiteral("Ghost"),
                            [this] { show_history(); });
    nav->addWidget(btn_history);
    nav->addSpacing(10);
    day_lbl = W::label({}, QStringLiteral("CardTitle"));
    nav->addWidget(day_lbl);
    status_chip = W::label({}, QStringLiteral("Chip"));
    nav->addWidget(status_chip);
    btn_close = W::button(QStringLiteral("ثبت نهایی"), QStringLiteral("lock"), QStringLiteral("Success"),
                          [this] { toggle_close(); });
    btn_close_opts = W::button({}, QStringLiteral("settings"), {}, [this] { close_options(); },
                               QStringLiteral("تنظیم محل ذخیره خودکار PDF و ارسال به هاست هنگام ثبت نهایی"));
    btn_close_opts->setFixedWidth(34);
    btn_save = W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Primary"), [this] { save(); });
    btn_delete = W::button({}, QStringLiteral("trash"), QStringLiteral("Danger"), [this] { delete_sheet(); },
                           QStringLiteral("حذف صندوق این روز"));
    btn_print = W::button(QStringLiteral("چاپ و خروجی"), QStringLiteral("print"), {}, [this] { print_sheet(); },
                          QStringLiteral("پیش‌نمایش برگه صندوق برای چاپ، PDF یا اکسل"));
    for (QPushButton* b : {btn_close, btn_close_opts, btn_save, btn_delete, btn_print})
        acts->addWidget(b);
    // Ctrl+S saves from any field of the page, as the save button does (and
    // does nothing while that button is disabled).
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this), &QShortcut::activated, this, [this] { save(); });

    banner = new W::Banner(QString(), false, this);
    banner->hide();
    root->addWidget(banner);
    connect(date, &W::DateEdit::changed, this, [this](const QString& d) { _date_changed(d); });

    calc_section = new W::CollapsibleSection(QStringLiteral("محاسبات صندوق"), {}, this,
                                             ctx.db.get_bool(QStringLiteral("daily_calc_expanded"), true));
    root->addWidget(calc_section);
    // The strip is created inside the section's body, so it folds away with the section. The
    // balance sentence is added to the same section further down and comes under it.
    strip = calc_section->add(new CalcStrip(calc_section->body));
    const QMap<QString, CalcCell*> cells = strip->row(
        {
            {false, QStringLiteral("coll"), QStringLiteral("دریافتی صندوق"), col("success")},
            {false, QStringLiteral("cardf"), QStringLiteral("صندوق کارتخوان"), col("primary")},
            {false, QStringLiteral("cashf"), QStringLiteral("صندوق نقد (خالص)"), col("teal")},
            {false, QStringLiteral("diff"), QStringLiteral("مغایرت"), col("text"), true},
            {false, QStringLiteral("expl"), QStringLiteral("توجیه (تخفیف − اضافه دریافت)"), col("violet")},
            {false, QStringLiteral("var"), QStringLiteral("مانده مغایرت"), col("text"), true},
        },
        QStringLiteral("محاسبات"));
    // The keys must match those of the tokens above. A key that is not in the map yields a null
    // pointer, and recalc() uses these cells without testing them.
    t_coll = cells.value(QStringLiteral("coll"));
    t_cardf = cells.value(QStringLiteral("cardf"));
    t_cashf = cells.value(QStringLiteral("cashf"));
    t_diff = cells.value(QStringLiteral("diff"));
    t_expl = cells.value(QStringLiteral("expl"));
    t_var = cells.value(QStringLiteral("var"));
    // The open state is stored at each toggle and read back when the page is built. A failed write
    // goes through run_safely instead of leaving the slot as an exception.
    connect(calc_section->toggle, &QPushButton::toggled, this,
            [this](bool open) { W::run_safely(this, [&] { ctx.db.set_setting(QStringLiteral("daily_calc_expanded"), open); }); });

    auto* inputs_card = new QFrame(this);
    inputs_card->setObjectName(QStringLiteral("Card"));
    inputs_card->setAttribute(Qt::WA_StyledBackground, true);
    root->addWidget(inputs_card);
    auto* il = new QVBoxLayout(inputs_card);
    il->setContentsMargins(12, 8, 12, 8);
    il->setSpacing(6);
    // Stacks a caption over its input and adds the pair to a row. The width is a minimum, so the
    // fields can still grow with the window; zero or less leaves the widget's own minimum alone.
    auto field = [](QHBoxLayout* row, const QString& title, QWidget* w, int width) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(W::label(title, QStringLiteral("FieldLabel")));
        box->addWidget(w);
        if (width > 0)
            w->setMinimumWidth(width);
        row->addLayout(box);
    };
    auto* row1 = new QHBoxLayout;
    row1->setSpacing(8);
    il->addLayout(row1);
    commission = new W::MoneyEdit(inputs_card);
    field(row1, QStringLiteral("جمع کمیسیون (ریال)"), commission, 170);
    card_total = new W::MoneyEdit(inputs_card);
    field(row1, QStringLiteral("کارتخوان"), card_total, 130);
    cash_total = new W::MoneyEdit(inputs_card);
    field(row1, QStringLiteral("نقد"), cash_total, 130);
    card_to_card = new W::MoneyEdit(inputs_card);
    field(row1, QStringLiteral("کارت به کارت"), card_to_card, 130);
    from_bills = new QCheckBox(QStringLiteral("کمیسیون از بارنامه‌ها"), inputs_card);
    row1->addWidget(from_bills, 0, Qt::AlignBottom);
    row1->addStretch(1);
    // The day's bills under the commission while it comes from them.
    bills_hint = W::label({}, QStringLiteral("CardHint"));
    bills_hint->hide();
    il->addWidget(bills_hint);
    auto* row2 = new QHBoxLayout;
    row2->setSpacing(8);
    il->addLayout(row2);
    card_swap_prev = new W::MoneyEdit(inputs_card);
    card_swap_prev->setToolTip(
        QStringLiteral("مبلغی از جمع کارتخوان امروز که کمیسیون نیست: شخصی کارت کشیده و معادلش را از مانده نقد روزهای قبل "
                       "گرفته است (تبدیل کارت به نقد).\nفقط همین بخش را اینجا بنویسید؛ اگر نقد از دریافتی خودِ امروز داده شده "
                       "باشد، در محاسبات اثری ندارد و لازم نیست ثبت شود."));
    field(row2, QStringLiteral("پرداخت نقد از مانده قبل"), card_swap_prev, 170);
    discount = new W::MoneyEdit(inputs_card);
    field(row2, QStringLiteral("تخفیف"), discount, 110);
    extra = new W::MoneyEdit(inputs_card);
    field(row2, QStringLiteral("اضافه دریافت"), extra, 110);
    preparer = new QLineEdit(inputs_card);
    W::fit_to_column(preparer, QStringLiteral("daily_sheets"), QStringLiteral("preparer"));
    field(row2, QStringLiteral("تنظیم‌کننده"), preparer, 150);
    auto* notes_box = new QVBoxLayout;
    notes_box->setSpacing(2);
    row2->addLayout(notes_box, 1);
    notes_box->addWidget(W::label(QStringLiteral("توضیحات"), QStringLiteral("FieldLabel")));
    notes = new QLineEdit(inputs_card);
    notes->setPlaceholderText(QStringLiteral("توضیحات (اختیاری)"));
    W::fit_to_column(notes, QStringLiteral("daily_sheets"), QStringLiteral("notes"));
    notes_box->addWidget(notes);
    // The balance sentence under the strip.
    formula = calc_section->add(new QLabel(calc_section->body));
    formula->setObjectName(QStringLiteral("CardHint"));
    // Rich text is needed for the bold, coloured verdict that recalc() writes. It puts only fixed
    // wording and formatted amounts in there; text typed by users or read from the data should
    // stay out of this label, or be escaped first.
    formula->setTextFormat(Qt::RichText);
    formula->setWordWrap(true);

    // The two cards are the splitter's panes, made in it in their order.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(12);
    splitter->setChildrenCollapsible(false);
    root->addWidget(splitter, 1);
    auto* debts_card = new W::Card(QStringLiteral("بدهکاران امروز"),
                                   QStringLiteral("از بارنامه‌های تیک‌خورده فراخوانی می‌شوند"), splitter);
    btn_add_row = W::button(QStringLiteral("ردیف دستی"), QStringLiteral("plus"), QStringLiteral("Ghost"),
                            [this] { add_debt_row(); });
    btn_pull = W::button(QStringLiteral("فراخوانی از بارنامه‌ها"), QStringLiteral("import"), QStringLiteral("Primary"),
                         [this] { pull_debtors(false); });
    debts_card->header->addWidget(btn_add_row);
    debts_card->header->addWidget(btn_pull);
    debt_table = debts_card->add(new QTableWidget(0, int(DEBT_COLS.size()), debts_card));
    debt_table->setHorizontalHeaderLabels(DEBT_COLS);
    debt_table->verticalHeader()->hide();
    debt_table->verticalHeader()->setDefaultSectionSize(42);
    debt_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Only the table itself refuses the focus, so no empty cell gets a focus frame. The combo and
    // amount field inside a row still take it, as add_debt_row() does when it moves the focus to a
    // new row's driver.
    debt_table->setFocusPolicy(Qt::NoFocus);
    debt_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The driver column takes whatever width is left, while the three columns after it start at
    // the fixed widths below and can be dragged. The loop bound, the widths and the cell positions
    // in add_debt_row() all assume four columns.
    for (int c = 1; c < 4; ++c)
        debt_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Interactive);
    debt_table->setColumnWidth(1, 90);
    debt_table->setColumnWidth(2, 130);
    debt_table->setColumnWidth(3, 40);
    // This comes after the section size of 42 is set, because keep_rows() multiplies that size by
    // the number of rows.
    keep_rows(debt_table, 3);

    auto* due_card = new W::Card(QStringLiteral("دریافت بدهی‌های قبلی"),
                                 QStringLiteral("فقط دریافت‌های همین روز — هر تسویه یا پرداختی که ثبت شود خودکار اینجا می‌آید"),
                                 splitter);
    btn_manual_receive = W::button(QStringLiteral("ثبت دریافت"), QStringLiteral("plus"), QStringLiteral("Primary"),
                                   [this] { manual_receive(); },
                                   QStringLiteral("ثبت دریافت بدهی قبلی از یک راننده (با جستجوی نام یا پلاک)"));
    btn_del_receipt = W::button(QStringLiteral("حذف دریافت"), QStringLiteral("trash"), QStringLiteral("Ghost"),
                                [this] { delete_receipt(); }, QStringLiteral("حذف ردیف دریافت انتخاب‌شده"));
    btn_receive = W::button(QStringLiteral("به‌روزرسانی"), QStringLiteral("refresh"), QStringLiteral("Ghost"), [this] {
        // Before any sheet is loaded there is no shown day, and the button then does nothing. The
        // day comes from the sheet and not from the date field, so the refresh reloads what is on
        // screen.
        const QString d = shown_day();
        if (!d.isEmpty())
            load(d, true);
    });
    for (QPushButton* b : {btn_manual_receive, btn_del_receipt, btn_receive})
        due_card->header->addWidget(b);
    using W::Column;
    due_table = new W::DataTable(
        {
            Column{.key = "driver_name", .title = "راننده", .width = 130},
            Column{.key = "plate", .title = "پلاک", .width = 120},
            Column{.key = "paid_today", .title = "مبلغ دریافتی", .kind = "money", .width = 105,
                   .color = [](const W::RowMap&) { return col("success"); }},
            Column{.key = "method_label", .title = "روش", .width = 98, .align = "center"},
            Column{.key = "remaining", .title = "مانده بدهی", .kind = "money", .width = 105,
                   .color =
                       [](const W::RowMap& r) {
                           return r.value(QStringLiteral("remaining")).toLongLong() > 0 ? col("danger") : col("muted");
                       }},
            Column{.key = "debt_date", .title = "تاریخ بدهی", .kind = "date", .width = 85},
        },
        due_card);
    // The card has half the page: the amounts read whole, and the names give way.
    W::give_way(due_table, {QStringLiteral("driver_name"), QStringLiteral("method_label"), QStringLiteral("plate")});
    due_table->enable_column_chooser(&ctx, QStringLiteral("DailyReceiptsTable"));
    connect(due_table, &W::DataTable::activated_row, this, [this](const QVariantMap& r) { receive(r); });
    keep_rows(due_table, 3);
    due_card->add(due_table);
    due_empty = new QLabel(QStringLiteral(
        "برای این روز هنوز دریافتی ثبت نشده است.<br>با دکمه <b>«ثبت دریافت»</b> راننده را جستجو و مبلغ دریافتی را ثبت کنید. "
        "دریافت‌هایی که از صفحه «بدهکاران» یا «کرایه پس از رسید» ثبت شوند هم خودکار اینجا می‌آیند."));
    due_empty->setObjectName(QStringLiteral("CardHint"));
    due_empty->setTextFormat(Qt::RichText);
    due_empty->setWordWrap(true);
    due_card->add(due_empty);
    // Side by side at the pages' width, each card's buttons keep their row
    // and the title takes a second line rather than the page a sideways
    // scroll (the two headers at one line each asked for 904 px of 844).
    for (W::Card* card : {debts_card, due_card})
        if (auto* title = card->findChild<QLabel*>(QStringLiteral("CardTitle")))
            title->setWordWrap(true);
    // The receipts list has six columns to the debtors' four: a little more
    // of the width, so that its amounts read whole on a laptop's screen.
    splitter->setSizes({640, 760});

    for (W::MoneyEdit* m : {commission, card_total, card_swap_prev, cash_total, card_to_card, discount, extra}) {
        // Two signals with different jobs. A changed value needs new figures, whoever changed it,
        // but only typing makes the page dirty: textEdited is not emitted when code sets the text,
        // so filling a field with setValue() does not count as the user's edit.
        connect(m, &W::MoneyEdit::valueChanged, this, [this] { recalc(); });
        connect(m, &QLineEdit::textEdited, this, [this] { mark_dirty(); });
    }
    connect(from_bills, &QCheckBox::toggled, this, [this](bool on) { _toggle_source(on); });
    connect(preparer, &QLineEdit::textEdited, this, [this] { mark_dirty(); });
    connect(notes, &QLineEdit::textEdited, this, [this] { mark_dirty(); });
    _prep_completer = new QCompleter(this);
    // The model starts empty and belongs to the completer, so both go with the page. Names put
    // into it later are matched anywhere in the text and without regard to case.
    _prep_completer->setModel(new QStringListModel(_prep_completer));
    _prep_completer->setCaseSensitivity(Qt::CaseInsensitive);
    _prep_completer->setFilterMode(Qt::MatchContains);
    preparer->setCompleter(_prep_completer);
}

// The input fields as a map under the key names that the daily service's compute() is given.
// recalc() adds the two totals that do not come from these fields, the debts in the table and the
// earlier debts received.
QVariantMap DailyPage::inputs() const
{
    return {
        {QStringLiteral("commission_source"), from_bills->isChecked() ? QStringLiteral("bills") : QStringLiteral("manual")},
        {QStringLiteral("commission_total"), commission->value()},
        {QStringLiteral("card_total"), card_total->value()},
        {QStringLiteral("card_swap_prev"), card_swap_prev->value()},
        {QStringLiteral("cash_total"), cash_total->value()},
        {QStringLiteral("card_to_card"), card_to_card->value()},
        {QStringLiteral("discount"), discount->value()},
        {QStringLiteral("extra_received"), extra->value()},
        {QStringLiteral("preparer"), preparer->text()},
        {QStringLiteral("notes"), notes->text()},
    };
}

// The day of the loaded sheet, which can differ from what stands in the date field. An empty
// result means that no sheet is loaded, and callers test for that.
QString DailyPage::shown_day() const
{
    return sheet ? sheet->value(QStringLiteral("date")).toString() : QString();
}

// Switches the commission between the bills' total and an amount typed by hand. Ticking overwrites
// the field with the sheet's bill total; unticking leaves that amount in place as the starting
// point for typing. A caller that only brings the page in line with a sheet passes false for the
// mark, so that the switch does not count as an edit.
void DailyPage::_toggle_source(bool checked, bool mark)
{
    const bool closed = sheet && sheet->value(QStringLiteral("status")).toString() == QLatin1String("closed");
    // Any one of three reasons locks the field: the amount comes from the bills, the day is
    // closed, or the user may not edit. apply_state() applies the same three, so a change to the
    // rule belongs in both places.
    commission->setReadOnly(checked || closed || !ctx.can(QStringLiteral("daily.edit")));
    if (checked && sheet)
        commission->setValue(sheet->value(QStringLiteral("bills_commission")));
    bills_hint->setVisible(checked && sheet);
    if (mark && !_loading)
        mark_dirty();
}

// Edits count only outside a load: the signals of fields and rows that are being filled also
// arrive here, and would otherwise leave a freshly opened day looking changed.
void DailyPage::mark_dirty()
{
    if (!_loading)
        dirty = true;
}

// Sets what may be touched from three things: the sheet's status, whether the sheet has been
// saved, and the user's rights. Call it again whenever one of them changes. For an open day,
// recalc() has to follow, since only that knows whether the variance lets the day be closed.
void DailyPage::apply_state()
{
    const bool closed = sheet && sheet->value(QStringLiteral("status")).toString() == QLatin1String("closed");
    const bool can_edit = ctx.can(QStringLiteral("daily.edit")) && !closed;
    // Taking in money for old debts hangs on the right to edit debts, not on the right to edit the
    // daily sheet, so a user may have one without the other. Closing the day ends both.
    const bool can_money = ctx.can(QStringLiteral("debts.edit")) && !closed;
    // A day without a stored sheet has no id or a zero id, and then there is nothing to delete.
    const bool has = sheet && given(sheet->value(QStringLiteral("id")));
    for (W::MoneyEdit* m : {card_total, card_swap_prev, cash_total, card_to_card, discount, extra})
        m->setReadOnly(!can_edit);
    commission->setReadOnly(!can_edit || from_bills->isChecked());
    preparer->setReadOnly(!can_edit);
    notes->setReadOnly(!can_edit);
    for (QWidget* w : std::initializer_list<QWidget*> {from_bills, debt_table, btn_add_row, btn_pull, btn_save})
        w->setEnabled(can_edit);
    // Reloading the receipts stays possible on a closed day and for users without edit rights,
    // unlike the editing buttons around it.
    btn_receive->setEnabled(true);
    btn_manual_receive->setEnabled(can_money);
    btn_delete->setEnabled(has && !closed && ctx.can(QStringLiteral("daily.delete")));
    // The object name picks the button's style: green-path "Success" for closing the day, the
    // plain button for opening it again. The comparison below spares a repolish when the state has
    // not changed.
    const QString look = closed ? QString() : QStringLiteral("Success");
    if (btn_close->objectName() != look) {
        btn_close->setObjectName(look);
        restyle(btn_close);
    }
    if (closed) {
        btn_close->setText(QStringLiteral("بازکردن صندوق"));
        btn_close->setIcon(app::ui::icons::icon(QStringLiteral("unlock"), QStringLiteral("#334155"), 18));
        // Opening a closed day again asks for the delete right, which is stricter than the edit
        // right that closing asks for. A user with only "daily.edit" can close a day but not undo
        // it.
        btn_close->setEnabled(ctx.can(QStringLiteral("daily.delete")));
        btn_close->setToolTip({});
    } else {
        btn_close->setText(QStringLiteral("ثبت نهایی"));
        btn_close->setIcon(app::ui::icons::icon(QStringLiteral("lock"), QStringLiteral("#FFFFFF"), 18));
        // Here only the right is looked at. recalc() then narrows it to days whose variance is
        // zero, which is why it must run after this method and not before.
        btn_close->setEnabled(ctx.can(QStringLiteral("daily.edit")));
    }
}

// ---------------------------------------------------------------- debtor rows

QString DailyPage::_default_due() const
{
    if (!use_due)
        return {};
    // The date field is the base, with today standing in while it is empty, so a debt entered late
    // for an earlier day is due counted from that day.
    const QString day = date->value().isEmpty() ? jalali::today() : date->value();
    const double days = ctx.db.get_float(QStringLiteral("default_due_days"), 7);
    // Days are whole and fractions are cut, not rounded: a setting of 10.7 gives 10 days, and
    // without a setting it is 7.
    return jalali::add_days(day, qint64(std::trunc(days)));
}

QWidget* DailyPage::_row_driver(int row) const { return debt_table->cellWidget(row, 0); }

// Replaces the whole table. Callers hold _loading while it runs, as pull_debtors() does; otherwise
// each row would update the page state and recompute the figures over rows that are still without
// widgets.
void DailyPage::_fill_debt_rows(const QList<QVariantMap>& rows)
{
    // The rows are made first and their widgets put in after: a row inserted
    // at a time lays out the widgets of every row before it again.
    debt_table->setUpdatesEnabled(false);
    // Going to zero first drops the old rows together with their cell widgets, and with them the
    // row data kept on those widgets. Anything still needed must have been read through
    // debt_rows() before this.
    debt_table->setRowCount(0);
    debt_table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        add_debt_row(rows[i], i);
    debt_table->setUpdatesEnabled(true);
}

// Builds one row, either in a place that already exists (at is zero or more, used for filling) or
// as a new last row (at is negative). A row from a bill has a fixed driver and a read-only amount,
// since both belong to the bill; a manual row has a driver combo and an open amount.
void DailyPage::add_debt_row(const QVariantMap& data, int at)
{
    const int r = at >= 0 ? at : debt_table->rowCount();
    if (at < 0)
        debt_table->insertRow(r);
    const bool bill_row = given(data.value(QStringLiteral("bill_id")));
    QWidget* driver = nullptr;
    W::SearchCombo* choice = nullptr;
    if (bill_row) {
        driver = new DriverCell(data, _driver_items->labels());
    } else {
        choice = new W::SearchCombo(nullptr, QStringLiteral("انتخاب راننده..."));
        choice->share_items(_driver_items);
        choice->set_data(data.value(QStringLiteral("driver_id")));
        driver = choice;
    }
    QString category = data.value(QStringLiteral("category")).toString();
    // A row without a category gets one from its origin: commission if it came from a bill,
    // shortage if it was added by hand.
    if (category.isEmpty())
        category = bill_row ? QStringLiteral("commission") : QStringLiteral("shortage");
    const auto [title, colour_key] = category_look(category);
    auto* type = new QLabel(title);
    type->setAlignment(Qt::AlignCenter);
    // Coloured by the window's style sheet: a style sheet of its own on every
    // row's label costs a style of its own per row on a long day.
    type->setObjectName(QStringLiteral("DebtKind"));
    type->setProperty("tone", colour_key);
    auto* amount = new W::MoneyEdit;
    amount->setValue(data.value(QStringLiteral("debit")));
    amount->setReadOnly(bill_row);
    QPushButton* del = W::button({}, QStringLiteral("trash"), QStringLiteral("Ghost"), {}, QStringLiteral("حذف ردیف"));
    del->setFixedWidth(34);
    // The button passes itself and not its row number: numbers shift as soon as a row above is
    // removed, so a number captured here would later point at another debt.
    connect(del, &QPushButton::clicked, this, [this, del] { remove_debt_row(del); });
    debt_table->setCellWidget(r, 0, driver);
    debt_table->setCellWidget(r, 1, type);
    debt_table->setCellWidget(r, 2, amount);
    debt_table->setCellWidget(r, 3, del);

    const QString due = data.value(QStringLiteral("due_date")).toString();
    // What has no column of its own is kept as properties on the widget in column 0. debt_rows()
    // reads them back under the same names, so a property renamed here must be renamed there, and
    // replacing this widget would lose the debt's id and payments.
    driver->setProperty("destination", data.value(QStringLiteral("destination")));
    driver->setProperty("description", data.value(QStringLiteral("description")));
    // A due date in the data is kept as it is, even when due dates are switched off. Only a
    // missing one is filled with the default, and only while they are in use.
    driver->setProperty("due_date", !due.isEmpty() ? QVariant(due) : (use_due ? QVariant(_default_due()) : QVariant()));
    driver->setProperty("debt_id", data.value(QStringLiteral("id")));
    driver->setProperty("paid", data.value(QStringLiteral("paid")).toLongLong());
    // A manual row stores no bill id at all, so a 0 in the data does not come back from
    // debt_rows() as a bill number.
    driver->setProperty("bill_id", bill_row ? data.value(QStringLiteral("bill_id")) : QVariant());
    driver->setProperty("category", category);

    // The signals are connected after the amount and the driver have been set above, so giving a
    // row its first values triggers neither a recalculation nor the dirty mark.
    connect(amount, &W::MoneyEdit::valueChanged, this, [this] { recalc(); });
    connect(amount, &QLineEdit::textEdited, this, [this] { mark_dirty(); });
    if (choice)
        connect(choice, &QComboBox::currentIndexChanged, this, [this] { mark_dirty(); });
    // Empty data means a new blank row from the button. That is already an edit, even before
    // anything is typed, and the focus goes to the driver as the first thing to choose.
    if (!_loading && data.isEmpty()) {
        mark_dirty();
        if (choice)
            choice->setFocus();
    }
    // A load or a pull sets the page state once its rows are in; a row added
    // by hand follows it at once, and the close button follows the variance.
    if (!_loading) {
        // apply_state() goes first, because it enables the close button by the user's right alone;
        // recalc() then disables it again if the new row leaves a variance.
        apply_state();
        recalc();
    }
}

// Finds the row by its delete button, which sits in the last column. A debt that already has
// payments is refused, and one that came from a bill needs a confirmation; a manual, unpaid row
// goes at once.
void DailyPage::remove_debt_row(QPushButton* btn)
{
    const int last = int(DEBT_COLS.size()) - 1;
    for (int r = 0; r < debt_table->rowCount(); ++r) {
        if (debt_table->cellWidget(r, last) != btn)
            continue;
        QWidget* driver = _row_driver(r);
        if (driver->property("paid").toLongLong() != 0) {
            W::error(this, QStringLiteral("برای این بدهی دریافت ثبت شده است و قابل حذف نیست. ابتدا دریافت را از دفتر بدهکاران حذف کنید."));
            return;
        }
        if (given(driver->property("bill_id"))
            && !W::confirm(this, QStringLiteral("این ردیف از بارنامه آمده است. با حذف آن، بدهی این بارنامه ثبت نمی‌شود (تیک "
                                                "بدهکار در بارنامه باقی می‌ماند). ادامه می‌دهید؟")))
            return;
        debt_table->removeRow(r);
        mark_dirty();
        recalc();
        // The search ends here: the rows below have moved up by one, and the button and driver
        // widget belonged to the row just removed.
        return;
    }
}

// The table as plain maps, for the service calls and the banner. Column 0 holds one of two widget
// types, and each is asked for its driver in turn. Unfinished rows are included, so the caller
// must expect rows without a driver or with an amount of 0.
QList<QVariantMap> DailyPage::debt_rows() const
{
    QList<QVariantMap> rows;
    rows.reserve(debt_table->rowCount());
    for (int r = 0; r < debt_table->rowCount(); ++r) {
        QWidget* driver = _row_driver(r);
        QVariant driver_id;
        if (auto* cell = qobject_cast<DriverCell*>(driver))
            driver_id = cell->current_data();
        else if (auto* choice = qobject_cast<W::SearchCombo*>(driver))
            driver_id = choice->current_data();
        auto* amount = qobject_cast<W::MoneyEdit*>(debt_table->cellWidget(r, 2));
        rows.append({
            {QStringLiteral("id"), driver->property("debt_id")},
            {QStringLiteral("paid"), driver->property("paid")},
            {QStringLiteral("bill_id"), driver->property("bill_id")},
            {QStringLiteral("category"), driver->property("category")},
            {QStringLiteral("driver_id"), driver_id},
            {QStringLiteral("debit"), amount ? amount->value() : 0},
            {QStringLiteral("destination"), driver->property("destination")},
            {QStringLiteral("due_date"), driver->property("due_date")},
            {QStringLiteral("description"), driver->property("description")},
        });
    }
    return rows;
}

void DailyPage::pull_debtors(bool silent)
{
    const QString day = shown_day().isEmpty() ? date->value() : shown_day();
    // The service gets the rows as they stand on screen, unsaved edits included, and returns the
    // full new list rather than a difference. If it fails there is no result, and the table is
    // left as it was.
    const auto result = W::run_safely(this, [&] { return app::services::daily::pull_debtors(ctx, day, debt_rows()); });
    if (!result)
        return;
    {
        const bool was = _loading;
        _loading = true;
        // The guard puts back the earlier value on every way out of the block, and not simply
        // false: a pull made during a load must not end that load's quiet period. The block closes
        // before recalc(), which would otherwise return without doing anything.
        const auto restore = qScopeGuard([&] { _loading = was; });
        QList<QVariantMap> rows;
        for (const QVariant& row : result->value(QStringLiteral("rows")).toList())
            rows.append(row.toMap());
        _fill_debt_rows(rows);
    }
    const qint64 added = result->value(QStringLiteral("added")).toLongLong();
    const qint64 removed = result->value(QStringLiteral("removed")).toLongLong();
    const qint64 blocked = result->value(QStringLiteral("blocked")).toLongLong();
    // The flag is set directly, because mark_dirty() ignores changes while a load is running, and
    // rows added or removed by a pull within a load still differ from the stored sheet.
    if (added || removed)
        dirty = true;
    recalc();
    // The count of bills not yet pulled is taken from the table, so the banner is refreshed only
    // after the new rows are in.
    update_banner();
    if (silent)
        return;
    QString text;
    if (!added && !removed) {
        text = QStringLiteral("فهرست بدهکاران با بارنامه‌ها هماهنگ است.");
    } else {
        text = QString::number(added) + QStringLiteral(" بدهکار جدید فراخوانی شد.");
        if (removed)
            text += QLatin1Char(' ') + QString::number(removed)
                    + QStringLiteral(" ردیف که تیک بدهکار آن در بارنامه برداشته شده بود حذف شد.");
        if (blocked)
            text += QLatin1Char(' ') + QString::number(blocked) + QStringLiteral(" ردیف به دلیل داشتن دریافت حفظ شد.");
    }
    W::toast(this, text, 2600, QStringLiteral("success"));
}

void DailyPage::update_banner()
{
    if (!sheet)
        return;
    // Of the first two messages at most one appears: a day with bills can be reported as not
    // final, a day without bills as empty. The message on missing debtors is independent of them.
    QStringList messages;
    const qint64 bills = sheet->value(QStringLiteral("bills_count")).toLongLong();
    if (bills != 0 && _day_status != QLatin1String("final"))
        messages << QStringLiteral("بارنامه‌های این روز هنوز «ثبت نهایی» نشده‌اند.");
    if (bills == 0)
        messages << QStringLiteral("برای این روز بارنامه‌ای ثبت نشده است؛ ابتدا خروجی EBL را در بخش بارنامه‌ها وارد کنید.");
    QSet<qint64> in_rows;
    for (const QVariantMap& r : debt_rows())
        if (given(r.value(QStringLiteral("bill_id"))))
            in_rows.insert(r.value(QStringLiteral("bill_id")).toLongLong());
    // Compares the debtor bills of the day with the bill ids now in the table, saved or not. With
    // five such bills and rows for three of them, the banner reports two.
    qint64 missing = 0;
    for (const QVariantMap& b : _debtor_bills)
        if (!in_rows.contains(b.value(QStringLiteral("id")).toLongLong()))
            ++missing;
    if (missing)
        messages << QString::number(missing)
                        + QStringLiteral(" بدهکار در بارنامه‌ها هست که هنوز فراخوانی نشده — دکمه «فراخوانی از بارنامه‌ها» را بزنید.");
    // Each message is a right-to-left isolate, so a count that begins one
    // stays beside its own words and never crosses the bullet.
    for (QString& m : messages)
        m = QChar(0x2067) + m + QChar(0x2069);
    // The mark first: a paragraph of isolates reads right to left too.
    banner->setText(messages.isEmpty() ? QString() : QChar(0x200F) + messages.join(QStringLiteral("  •  ")));
    banner->setVisible(!messages.isEmpty());
}

// ---------------------------------------------------------------- recalculation

void DailyPage::recalc()
{
    // While a load fills the fields one by one, the figures of a half-filled
    // page would be thrown away: the load recomputes once it is done.
    if (!sheet || _loading)
        return;
    QVariantMap in = inputs();
    qint64 new_debts = 0;
    // The debts are summed from the amount fields and not from the stored sheet, so an unsaved row
    // counts at once: rows of 300,000 and 200,000 enter as 500,000. A row whose amount widget is
    // not there yet is passed over.
    for (int r = 0; r < debt_table->rowCount(); ++r)
        if (auto* amount = qobject_cast<W::MoneyEdit*>(debt_table->cellWidget(r, 2)))
            new_debts += amount->value();
    in.insert(QStringLiteral("new_debts_total"), new_debts);
    // Receipts for earlier debts are recorded apart from this page's fields, so their total comes
    // from the loaded sheet. After a new receipt the sheet has to be read again before the figure
    // changes here.
    in.insert(QStringLiteral("prev_debts_received"), sheet->value(QStringLiteral("prev_debts_received")));
    const QVariantMap s = app::services::daily::compute(in);
    t_coll->set(s.value(QStringLiteral("collected")).toLongLong());
    t_cardf->set(s.value(QStringLiteral("card_total")).toLongLong());
    t_cashf->set(s.value(QStringLiteral("cash_effective")).toLongLong());
    t_expl->set(s.value(QStringLiteral("explained")).toLongLong());
    const qint64 v = s.value(QStringLiteral("variance")).toLongLong();
    const qint64 d = s.value(QStringLiteral("difference")).toLongLong();
    const bool closed = sheet->value(QStringLiteral("status")).toString() == QLatin1String("closed");
    // The button is left alone on a closed day: there it reopens the day, which depends on a right
    // and not on the figures.
    if (!closed) {
        btn_close->setEnabled(v == 0 && ctx.can(QStringLiteral("daily.edit")));
        btn_close->setToolTip(v == 0 ? QString() : QStringLiteral("ثبت نهایی فقط وقتی ممکن است که مغایرت صندوق صفر باشد."));
    }
    // The raw difference only gets coloured text, while the remaining variance below also gets a
    // background, since that is the figure which decides whether the day can be closed.
    t_diff->set(d, d > 0 ? col("danger") : d < 0 ? col("warning") : col("success"));
    if (v == 0)
        t_var->set(0, col("success"), col("success_soft"));
    else if (v > 0)
        t_var->set(v, col("danger"), col("danger_soft"));
    else
        t_var->set(v, col("warning"), col("warning_soft"));

    QString sentence;
    if (v == 0) {
        sentence = QStringLiteral("صندوق <b style='color:#059669'>تراز</b> است.");
        // A balanced day can still have a raw difference. With a difference of 50,000 and a
        // variance of 0, the sentence says that the cash balances and adds that the 50,000 is
        // explained by discount or extra money received.
        if (d != 0)
            sentence += QStringLiteral(" (مغایرت ") + W::isolate_ltr(money::fmt_amount(d))
                        + QStringLiteral(" ریال با تخفیف/اضافه دریافت توجیه شد.)");
    } else if (v > 0) {
        sentence = QStringLiteral("<b style='color:") + col("danger") + QStringLiteral("'>مانده مثبت (بدهکار)</b>: ")
                   + money::to_words(v) + QStringLiteral(" ریال — بدهکاری از قلم افتاده یا تخفیف ثبت نشده است.");
    } else {
        // The sign is already told by the wording, so the amount is turned positive before it is
        // spelled out: a variance of -20,000 reads as twenty thousand on the creditor side.
        sentence = QStringLiteral("<b style='color:") + col("warning") + QStringLiteral("'>مانده منفی (بستانکار)</b>: ")
                   + money::to_words(-v) + QStringLiteral(" ریال — دریافت بدهی قبلی یا اضافه دریافت ثبت نشده است.");
    }
    formula->setText(sentence);
}

}  // namespace app::ui::pages::daily
