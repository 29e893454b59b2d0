// The debtors page's filters: status, category, branch, plate, the advanced
// filter, and the list load and totals they narrow.

#include "app/core/db/compact.h"
#include "app/core/db/constants.h"
#include "app/services/branches.h"
#include "app/services/debts/debts.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/debts/internal.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app::ui::pages::debts {

namespace W = app::ui::widgets;
namespace svc = app::services::debts;
using app::ui::theme::C;

// The buttons' click handlers only forward to page methods, so the work behind a button can also
// be started without it. The buttons stay in members for use after the toolbar is built.
void DebtsPage::build_toolbar(W::FlowLayout* bar)
{
    btn_pay = W::button(QStringLiteral("دریافت"), QStringLiteral("money_in"), QStringLiteral("Success"), [this] { receive(); });
    btn_statement = W::button(QStringLiteral("صورت‌حساب راننده"), QStringLiteral("statement"), {}, [this] { statement(); });
    btn_import = W::button(QStringLiteral("ورود بدهی‌های قبلی از اکسل"), QStringLiteral("import"), {}, [this] { import_excel(); });
    btn_sms = W::button(QStringLiteral("ارسال پیامک"), QStringLiteral("phone"), {}, [this] { send_reminder(); },
                        QStringLiteral("ارسال پیامک یادآوری بدهی به رانندگان انتخاب‌شده، و اگر چیزی انتخاب نشده باشد، به رانندگان فیلترشده همین فهرست"));
    for (QPushButton* b : {btn_pay, btn_statement, btn_import, btn_sms})
        bar->addWidget(b);
}

// Builds the three filter rows and the folding advanced panel from top to bottom. The combo boxes
// are filled before their signals are connected, and every control ends in `reload()`, directly or
// through a timer, except the smart check switch, the panel's toggle and the bulk selection
// buttons.
void DebtsPage::extra_top(QVBoxLayout* root)
{
    auto muted = [](const QString& t) { return W::label(t, QStringLiteral("Muted")); };
    // Each row is on the page, and each caption's host in its row, before a
    // box is made in it (see `widgets::Page`).
    auto captioned = [](W::FlowLayout* row, QWidget* caption, int spacing) {
        // Works only for a row that already hangs in a widget's layout: `parentWidget()` of a
        // loose layout is null, and the host would be made outside the page.
        QWidget* host = W::caption_host(row->parentWidget(), spacing);
        row->addWidget(host);
        host->layout()->addWidget(caption);
        return host;
    };
    // The filter rows wrap in a narrow window instead of squeezing their items
    // over each other; a caption never parts from its box.
    auto* row1 = new W::FlowLayout(nullptr, 0, 10);
    // Comes before the first `captioned` call, because the row was made without a parent and finds
    // the page widget through `root`.
    root->addLayout(row1);
    QWidget* host = captioned(row1, muted(QStringLiteral("وضعیت:")), 6);
    status_filter = new QComboBox(host);
    status_filter->addItem(QStringLiteral("تسویه‌نشده"), QStringLiteral("unsettled"));
    // The two due statuses shift the entries after them: "settled" is at index 3 with them and at
    // index 1 without. Select a status by its data key, never by index. `_use_due` has to be set
    // before this runs.
    if (_use_due) {
        status_filter->addItem(QStringLiteral("سررسید امروز"), QStringLiteral("due_today"));
        status_filter->addItem(QStringLiteral("معوق"), QStringLiteral("overdue"));
    }
    status_filter->addItem(QStringLiteral("تسویه‌شده"), QStringLiteral("settled"));
    status_filter->addItem(QStringLiteral("تسویه‌شده با تهاتر"), QStringLiteral("offset_settled"));
    status_filter->addItem(QStringLiteral("همه"), QStringLiteral("all"));
    // Measured after the last entry is in, so that the longest title fits whichever status is
    // current. A widest title of 120 pixels gives a minimum width of 172.
    int widest = 0;
    const QFontMetrics metrics(status_filter->font());
    for (int i = 0; i < status_filter->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(status_filter->itemText(i)));
    status_filter->setMinimumWidth(widest + 52);
    status_filter->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    host->layout()->addWidget(status_filter);

    host = captioned(row1, muted(QStringLiteral("نوع بدهی:")), 6);
    cat_filter = new QComboBox(host);
    // The null value is the "no narrowing" choice; it reaches `list_loader` as an empty string.
    cat_filter->addItem(QStringLiteral("همه انواع"), QVariant());
    for (const auto& [key, title] : app::core::db::DEBT_CATEGORIES())
        cat_filter->addItem(title, key);
    cat_filter->setMinimumWidth(130);
    host->layout()->addWidget(cat_filter);

    branch_caption = muted(QStringLiteral("شعبه:"));
    host = captioned(row1, branch_caption, 6);
    branch_filter = new QComboBox(host);
    branch_filter->setMinimumWidth(130);
    host->layout()->addWidget(branch_filter);
    // Needs both the box and its caption to exist, since it shows or hides the two together.
    _fill_branch_filter();

    smart_check = new QCheckBox(QStringLiteral("بررسی هوشمند"), this);
    smart_check->setToolTip(QStringLiteral("نمایش یا پنهان‌کردن بررسی‌های هوشمند بالای جدول"));
    // Set before `toggled` is connected below, so showing the stored state does not count as the
    // user switching it.
    smart_check->setChecked(app::services::smart_checks::enabled(ctx));
    // The switch is the whole company's: only a user who may change settings turns it.
    smart_check->setEnabled(ctx.can(QStringLiteral("settings.edit")));
    row1->addWidget(smart_check);
    // Connected only now, with the boxes filled: adding the first item to an empty combo box moves
    // its index from -1 to 0 and emits this signal, which would start a load while the search,
    // plate and advanced controls are still null.
    for (QComboBox* box : {status_filter, cat_filter, branch_filter})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(smart_check, &QCheckBox::toggled, this, [this](bool on) { _toggle_smart_checks(on); });

    auto* row2 = new W::FlowLayout(nullptr, 0, 10);
    root->addLayout(row2);
    sel_label = muted({});
    row2->addWidget(sel_label);
    btn_sel_all = W::button(QStringLiteral("انتخاب همه"), QStringLiteral("check"), QStringLiteral("Ghost"), [this] { select_all(); });
    row2->addWidget(btn_sel_all);
    btn_bulk_settle = W::button(QStringLiteral("تسویه انتخاب‌شده‌ها"), QStringLiteral("check"), QStringLiteral("Success"),
                                [this] { bulk_settle(); });
    row2->addWidget(btn_bulk_settle);
    btn_bulk_delete = W::button(QStringLiteral("حذف انتخاب‌شده‌ها"), QStringLiteral("trash"), QStringLiteral("Danger"),
                                [this] { bulk_delete(); });
    row2->addWidget(btn_bulk_delete);

    // The search row: the page's search box stands here, beside the plate search.
    auto* row3 = new W::FlowLayout(nullptr, 0, 10);
    root->addLayout(row3);
    host = captioned(row3, muted(QStringLiteral("جستجو:")), 10);
    // Creates the `search` member that the next lines configure, so it must come first.
    make_search(host);
    search->setMinimumWidth(280);
    search->setPlaceholderText(QStringLiteral("جستجو: نام، موبایل، مقصد یا توضیح..."));
    host->layout()->addWidget(search);
    host = captioned(row3, muted(QStringLiteral("پلاک:")), 10);
    plate_search = new W::PlateEdit(host);
    plate_search->setToolTip(QStringLiteral("هر تکه‌ای از پلاک را که می‌دانید وارد کنید — لازم نیست کامل باشد."));
    host->layout()->addWidget(plate_search);
    // Each change of the plate restarts this single-shot timer, so a burst gives one load. Changes
    // at 0, 100 and 200 ms reload once, at 550 ms.
    _plate_timer = new QTimer(this);
    _plate_timer->setSingleShot(true);
    _plate_timer->setInterval(350);
    connect(_plate_timer, &QTimer::timeout, this, [this] { reload(); });
    connect(plate_search, &W::PlateEdit::changed, this, [this] { _plate_timer->start(); });

    // The advanced filter.
    bool expanded = false;
    // A failed read of the remembered state only leaves the panel folded; it must not keep the
    // page from opening.
    try {
        expanded = ctx.db.get_bool(QStringLiteral("debts_adv_expanded"), false);
    } catch (const std::exception&) {
    }
    _adv_panel = new W::CollapsibleSection(QStringLiteral("فیلتر پیشرفته"),
                                           QStringLiteral("مقصد، قدمت بدهی، نوع بار، بازه تاریخ، مبلغ و کرایه پس از رسید"),
                                           this, expanded);
    root->addWidget(_adv_panel);
    auto* body = new QWidget(_adv_panel->body);
    body->setObjectName(QStringLiteral("Transparent"));
    _adv_panel->add(body);
    auto* adv = new W::FlowLayout(body, 0, 10);
    // Makes the box inside its caption's host and returns it with its concrete type, so each
    // member below is assigned without a cast.
    const auto pair = [&](const QString& title, auto make) {
        QWidget* in = captioned(adv, muted(title), 6);
        auto* box = make(in);
        in->layout()->addWidget(box);
        return box;
    };
    // Starts with the "all" entry alone; `refresh_options` adds the real destinations.
    f_dest = pair(QStringLiteral("مقصد:"), [](QWidget* in) {
        auto* box = new QComboBox(in);
        box->addItem(QStringLiteral("همه مقصدها"), QVariant());
        return box;
    });
    f_age = pair(QStringLiteral("قدمت:"), [](QWidget* in) {
        auto* box = new QComboBox(in);
        box->addItem(QStringLiteral("قدمت بدهی: همه"), QVariant());
        box->addItem(QStringLiteral("تازه (۰ تا ۷ روز)"), QStringLiteral("0-7"));
        box->addItem(QStringLiteral("۸ تا ۳۰ روز"), QStringLiteral("8-30"));
        box->addItem(QStringLiteral("۳۱ تا ۹۰ روز"), QStringLiteral("31-90"));
        box->addItem(QStringLiteral("کهنه (بیش از ۹۰ روز)"), QStringLiteral("90+"));
        return box;
    });
    // The first two entries use their Persian title as the data too, and the loader passes that
    // data on as `cargo_kind`. A change of wording on screen must therefore leave the second
    // argument alone.
    f_cargo = pair(QStringLiteral("نوع بار:"), [](QWidget* in) {
        auto* box = new QComboBox(in);
        box->addItem(QStringLiteral("همه نوع بار"), QVariant());
        box->addItem(QStringLiteral("پاکت"), QStringLiteral("پاکت"));
        box->addItem(QStringLiteral("فله"), QStringLiteral("فله"));
        box->addItem(QStringLiteral("نامشخص (بدون بارنامه)"), QStringLiteral("unknown"));
        return box;
    });
    f_from = pair(QStringLiteral("از تاریخ:"), [](QWidget* in) { return new W::DateEdit(QString(), in, true); });
    f_to = pair(QStringLiteral("تا تاریخ:"), [](QWidget* in) { return new W::DateEdit(QString(), in, true); });
    f_min = pair(QStringLiteral("مانده:"), [](QWidget* in) {
        auto* box = new W::MoneyEdit(in);
        box->setPlaceholderText(QStringLiteral("مانده بیشتر از (ریال)"));
        box->setMinimumWidth(150);
        return box;
    });
    // The upper amount, the next box and the clear button have no caption, so they go into the
    // flow directly, with `body` as parent.
    f_max = new W::MoneyEdit(body);
    f_max->setPlaceholderText(QStringLiteral("مانده کمتر از (ریال)"));
    f_max->setMinimumWidth(150);
    adv->addWidget(f_max);
    // Three states: null for no narrowing, true for debts with the fare and false for those
    // without. False is a real choice, so test this data for null and not for truth.
    f_ar = new QComboBox(body);
    f_ar->addItem(QStringLiteral("پس از رسید: همه"), QVariant());
    f_ar->addItem(QStringLiteral("دارد کرایه پس از رسید"), true);
    f_ar->addItem(QStringLiteral("فاقد کرایه پس از رسید"), false);
    adv->addWidget(f_ar);
    adv->addWidget(W::button(QStringLiteral("پاک کردن فیلترها"), QStringLiteral("close"), QStringLiteral("Ghost"),
                             [this] { clear_adv_filter(); }));

    // Amounts share this timer, so edits to both boxes within 350 ms of each other give one load.
    // The combo boxes and dates below reload at once.
    _adv_timer = new QTimer(this);
    _adv_timer->setSingleShot(true);
    _adv_timer->setInterval(350);
    connect(_adv_timer, &QTimer::timeout, this, [this] { reload(); });
    for (QComboBox* box : {f_dest, f_age, f_cargo, f_ar})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    for (W::DateEdit* d : {f_from, f_to})
        connect(d, &W::DateEdit::changed, this, [this] { reload(); });
    for (W::MoneyEdit* m : {f_min, f_max})
        connect(m, &W::MoneyEdit::valueChanged, this, [this] { _adv_timer->start(); });
    // Stores the state that the next construction of the page reads back. `run_safely` keeps a
    // failed write from escaping the signal handler, and the panel still folds or unfolds.
    connect(_adv_panel->toggle, &QPushButton::toggled, this, [this](bool on) {
        W::run_safely(this, [&] { ctx.db.set_setting(QStringLiteral("debts_adv_expanded"), on ? "1" : "0"); });
    });
}

// Rebuilds the branch list while trying to keep the current choice. It runs once while the page is
// built and again on each `refresh_options`; before the box exists it does nothing.
void DebtsPage::_fill_branch_filter()
{
    if (!branch_filter)
        return;
    // Without the right to see branches the filter is left out; the page still opens.
    const bool may = ctx.can(QStringLiteral("branches.view"));
    branch_filter->setVisible(may);
    if (branch_caption)
        branch_caption->setVisible(may);
    // Read before `clear()`, which would lose it. A box that is still empty gives null, the value
    // of the "all branches" entry.
    const QVariant current = branch_filter->count() ? branch_filter->currentData() : QVariant();
    // Clearing and refilling move the current index, and each move would start a reload. The block
    // lasts to the end of the function, so it also covers `select_data`; a caller that needs fresh
    // rows has to reload itself.
    QSignalBlocker block(branch_filter);
    branch_filter->clear();
    branch_filter->addItem(QStringLiteral("همه شعبه‌ها"), QVariant());
    if (may) {
        // If the read fails there is no result to walk through, and the box keeps just its "all
        // branches" entry.
        const auto options = W::run_safely(this, [&] { return app::services::branches::options(ctx, true); });
        if (options)
            for (const auto& [name, id] : *options)
                branch_filter->addItem(name, id);
    }
    select_data(branch_filter, current);
}

// Refreshes the base page's options first, then the branches, then the destinations found in the
// data. Like the branch box, the destination box is refilled with its signals blocked and its
// choice carried over.
void DebtsPage::refresh_options()
{
    CrudPage::refresh_options();
    _fill_branch_filter();
    if (!f_dest)
        return;
    const QVariant current = f_dest->count() ? f_dest->currentData() : QVariant();
    QSignalBlocker block(f_dest);
    f_dest->clear();
    f_dest->addItem(QStringLiteral("همه مقصدها"), QVariant());
    // The destination's text serves as both title and data, so the choice can be found again after
    // the refill. A failed read leaves only the "all" entry.
    const auto dests = W::run_safely(this, [&] { return svc::distinct_destinations(ctx); });
    if (dests)
        for (const QString& d : *dests)
            f_dest->addItem(d, d);
    select_data(f_dest, current);
}

// Resets the eight advanced controls with their signals blocked, so the user gets one load instead
// of up to eight. Status, category, branch, search text and plate keep their values.
void DebtsPage::clear_adv_filter()
{
    for (QComboBox* box : {f_cargo, f_dest, f_age, f_ar}) {
        QSignalBlocker block(box);
        // Index 0 is the null "all" entry in all four boxes; keep it first when adding entries.
        box->setCurrentIndex(0);
    }
    {
        QSignalBlocker a(f_from);
        QSignalBlocker b(f_to);
        f_from->setValue(QString());
        f_to->setValue(QString());
    }
    {
        QSignalBlocker a(f_min);
        QSignalBlocker b(f_max);
        // Zero means "no limit" to `list_loader`, so this removes both bounds.
        f_min->setValue(0);
        f_max->setValue(0);
    }
    // An amount typed just before the click may have left the timer running; without the stop, a
    // second, identical load would follow this one.
    _adv_timer->stop();
    reload();
}

// Falls back to "unsettled" both before the box is built and when it has no current entry, so the
// loader never gets an empty status from here.
QString DebtsPage::status_key() const
{
    if (!status_filter)
        return QStringLiteral("unsettled");
    const QVariant data = status_filter->currentData();
    return data.isNull() ? QStringLiteral("unsettled") : data.toString();
}

QVariantMap DebtsPage::plate_filter() const
{
    if (!plate_search || plate_search->is_empty())
        return {};
    return plate_search->search_value();
}

// Takes a snapshot of the controls as plain values, so the load never has to touch a widget. The
// keys are matched by name in `list_loader`: a new filter has to be added in both places, and a
// misspelt key reads there as empty or zero without an error.
QVariantMap DebtsPage::filter_state() const
{
    QVariantMap f{{QStringLiteral("q"), search ? search->text().trimmed() : QString()},
                  {QStringLiteral("status"), status_key()},
                  {QStringLiteral("plate"), plate_filter()}};
    if (cat_filter)
        f.insert(QStringLiteral("category"), cat_filter->currentData());
    if (branch_filter)
        f.insert(QStringLiteral("branch"), branch_filter->currentData());
    // Stands for the whole advanced group, which `extra_top` builds in one go.
    if (f_dest) {
        f.insert(QStringLiteral("dest"), f_dest->currentData());
        f.insert(QStringLiteral("age"), f_age->currentData());
        f.insert(QStringLiteral("cargo"), f_cargo->currentData());
        f.insert(QStringLiteral("from"), f_from->value());
        f.insert(QStringLiteral("to"), f_to->value());
        f.insert(QStringLiteral("min"), f_min->value());
        f.insert(QStringLiteral("max"), f_max->value());
        f.insert(QStringLiteral("ar"), f_ar->currentData());
    }
    return f;
}

// Translates the snapshot into the service's filter on the calling thread and returns the job that
// runs the query. The job owns copies of the filter and the ticks and touches no member of the
// page; only `ctx` is held by reference, so it must outlive the load.
DebtsPage::Loader DebtsPage::list_loader(const QVariantMap& f)
{
    svc::ListFilter filter;
    filter.q = f.value(QStringLiteral("q")).toString();
    filter.status = f.value(QStringLiteral("status")).toString();
    filter.category = f.value(QStringLiteral("category")).toString();
    filter.plate = f.value(QStringLiteral("plate")).toMap();
    filter.cargo_kind = f.value(QStringLiteral("cargo")).toString();
    // Zero leaves the bound unset. With min 5,000,000 and max 0, only the lower bound is applied,
    // not an impossible range.
    if (const qint64 min = f.value(QStringLiteral("min")).toLongLong(); min != 0)
        filter.amount_min = min;
    if (const qint64 max = f.value(QStringLiteral("max")).toLongLong(); max != 0)
        filter.amount_max = max;
    // The null test comes first because `toBool()` turns null into false, which would narrow the
    // list to debts without the fare when the user chose "all".
    if (const QVariant ar = f.value(QStringLiteral("ar")); !ar.isNull() && ar.isValid())
        filter.has_ar = ar.toBool();
    // The null data of "all branches" becomes 0 here.
    filter.branch_id = f.value(QStringLiteral("branch")).toLongLong();
    filter.date_from = f.value(QStringLiteral("from")).toString();
    filter.date_to = f.value(QStringLiteral("to")).toString();
    filter.destination = f.value(QStringLiteral("dest")).toString();
    filter.age = f.value(QStringLiteral("age")).toString();
    // Ticks changed while the job runs alter `_selected` but not this copy, so the job never reads
    // a set that the UI is modifying.
    _selected_at_load = _selected;
    return [&ctx = ctx, filter, selected = _selected_at_load] {
        // `K_SEL` is asked for as an extra column, which gives each row a place for its tick.
        Rows rows = svc::list_debts(ctx, filter, {K_SEL}, svc::LIST_COLUMNS());
        // The column positions are taken from the first row, which an empty result does not have.
        // They are looked up once and used for all rows, so the rows must share one column layout.
        if (!rows.isEmpty()) {
            const auto& index = *rows.first().columns();
            const int id_at = index.position(K_ID);
            const int sel_at = index.position(K_SEL);
            // The ticks go into the rows' block in place: a value written over
            // each row would cost an allocation per row and take the rows off
            // the block the table reads and sorts in place.
            app::core::db::RowsWriter ticks(rows);
            // With debts 12 and 40 ticked, rows 12, 15 and 40 get true, false and true. A ticked
            // debt that the filter leaves out simply has no row here.
            for (W::RowMap& row : rows)
                ticks.set(row, sel_at, selected.contains(row.at(id_at).toLongLong()));
        }
        return app::ui::crud::LoadedRows(std::move(rows));
    };
}

// Sums the rows it is handed instead of querying again, so the figures follow the narrowed list. A
// key absent from the result shows as 0.
QList<W::TotalItem> DebtsPage::totals_items(const Rows& rows)
{
    const QVariantMap t = svc::totals(rows);
    return {{QStringLiteral("تعداد"), t.value(QStringLiteral("count")).toLongLong(), {}},
            {QStringLiteral("جمع بدهکار"), t.value(QStringLiteral("debit")).toLongLong(), {}},
            {QStringLiteral("جمع بستانکار"), t.value(QStringLiteral("credit")).toLongLong(), C()[u"success"]},
            {QStringLiteral("مانده"), t.value(QStringLiteral("remaining")).toLongLong(), C()[u"danger"]}};
}

// Names the status by its visible title, not its key, and mentions none of the other filters.
QString DebtsPage::filter_caption()
{
    if (!status_filter)
        return {};
    return QStringLiteral("وضعیت: ") + status_filter->currentText();
}

}  // namespace app::ui::pages::debts
