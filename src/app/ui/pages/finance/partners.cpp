// The partners page: the profit distribution tab (work out, store, list,
// mark payments, print, delete) and the partners list with its share banner.
#include "app/ui/pages/finance/finance_pages.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/ui/preview.h"
#include "app/services/base/base.h"
#include "app/services/partners.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace app::ui::pages::finance_pages {

namespace W = app::ui::widgets;
namespace partners = app::services::partners;
using app::core::money::fmt_amount;
using app::core::money::general_text;
using app::ui::crud::Field;
using app::ui::crud::Record;
using app::ui::theme::C;
using W::Column;

namespace {

// Allows for the rounding of binary doubles: shares such as 33.3333 + 33.3333 + 33.3334 may add up
// to a hair off 100 and still pass, while 99.99 is off by 0.01 and fails. The banner and the
// total's colour both use this test, so they judge a given sum alike.
bool makes_hundred(double total) { return std::abs(total - 100.0) < 0.0001; }

// An amount as the summary shows it: grouped, its sign kept left of the digits.
QString amount_html(const QVariant& v) { return W::isolate_ltr(fmt_amount(v)).toHtmlEscaped(); }

// A null or missing `paid_date` reads as an empty string too, so it also counts as unpaid.
QString paid_text(const W::RowMap& row)
{
    const QString date = row.value(QStringLiteral("paid_date")).toString();
    return date.isEmpty() ? QStringLiteral("پرداخت نشده") : date;
}

}  // namespace

// ---------------------------------------------------------------- partners tab

PartnersTab::PartnersTab(app::services::base::Context& context, QWidget* parent) : CrudPage(context, parent)
{
    perm = QStringLiteral("partners");
    record_table = QStringLiteral("partners");
    form_title = QStringLiteral("مشخصات شریک");
    export_title = QStringLiteral("فهرست شرکا");
    stretch_key = QStringLiteral("full_name");
    columns = {
        Column{.key = "full_name", .title = "نام شریک", .width = 180},
        Column{.key = "share_percent", .title = "درصد سهم", .kind = "pct", .width = 90},
        Column{.key = "mobile", .title = "موبایل", .kind = "date", .width = 110},
        Column{.key = "join_date", .title = "تاریخ عضویت", .kind = "date", .width = 100},
        Column{.key = "is_active", .title = "فعال", .kind = "bool", .width = 50},
    };
    // The banner follows the list: each load that is reported makes it read the total again.
    connect(this, &CrudPage::list_loaded, this, &PartnersTab::update_banner);
}

// `extra_form` finds the share's input by the key `share_percent`, so the two must change
// together.
QList<Field> PartnersTab::build_fields()
{
    // The share is not required: a partner may hold 0% (a partner in name, or
    // one whose share is being moved).
    return {
        Field{.key = "full_name", .label = "نام و نام خانوادگی", .required = true, .span = 2},
        Field{.key = "share_percent", .label = "درصد سهم از سود", .kind = "pct"},
        Field{.key = "join_date", .label = "تاریخ عضویت", .kind = "date_opt"},
        Field{.key = "mobile", .label = "موبایل", .maxlen = 11},
        Field{.key = "national_code", .label = "کد ملی", .maxlen = 10},
        Field{.key = "bank_account", .label = "شماره حساب / شبا", .span = 2},
        Field{.key = "notes", .label = "یادداشت", .kind = "multiline", .span = 2},
        Field{.key = "is_active", .label = "شریک فعال است", .kind = "bool", .default_value = true},
    };
}

void PartnersTab::extra_top(QVBoxLayout* root)
{
    // Starts without text; `update_banner` supplies both the text and the visibility. It uses this
    // pointer unchecked, so the banner has to exist before the first list load is reported.
    share_banner = new W::Banner(QString(), false);
    root->addWidget(share_banner);
}

// With only two decimals a stored 33.3333 would turn into 33.33 in the form, and three partners
// saved that way would total 99.99, which `makes_hundred` refuses. If the input is not a double
// spin box the cast gives null and nothing is changed.
void PartnersTab::extra_form(QVBoxLayout*)
{
    // Shares are kept to 4 decimals: the input shows and saves a stored
    // 33.3333 as it is.
    if (auto* share = qobject_cast<QDoubleSpinBox*>(w(QStringLiteral("share_percent"))))
        share->setDecimals(4);
}

// The filters are ignored: the list is asked for whole. The returned function holds a reference to
// the context and not the page, so it touches no widget, and the context must outlive it.
PartnersTab::Loader PartnersTab::list_loader(const QVariantMap&)
{
    return [&ctx = ctx] { return app::ui::crud::LoadedRows(partners::list_partners(ctx)); };
}

// The total comes from the service, not from the rows on screen as in `totals_items`. With active
// shares of 60 and 30 the text says 90 and the banner shows; at 100 the text is still set but the
// banner is hidden.
void PartnersTab::update_banner()
{
    const auto total = W::run_safely(this, [this] { return partners::total_share(ctx); });
    if (!total)
        return;
    share_banner->setText(QStringLiteral("جمع درصد سهام شرکای فعال ") + general_text(*total)
                          + QStringLiteral("٪ است؛ برای تقسیم سود باید دقیقا ۱۰۰٪ باشد."));
    share_banner->setVisible(!makes_hundred(*total));
}

// Only the id is taken from the list row; the record for the form is read again from the service.
std::optional<Record> PartnersTab::get_record(const Record& row)
{
    return partners::get(ctx, row.value(QStringLiteral("id")).toLongLong());
}

// A record without an id goes to the service as id 0, which stands for a new partner here.
std::optional<qint64> PartnersTab::save_record(const Record& data, std::optional<qint64> rid)
{
    return partners::save(ctx, data, rid.value_or(0));
}

QString PartnersTab::delete_record(qint64 rid) { return partners::delete_(ctx, rid); }

// Inactive partners count in neither figure: active shares of 50 and 50 beside an inactive 20 give
// 2 partners and 100% in the success colour. With no active rows the sum is 0, shown in the danger
// colour.
QList<W::TotalItem> PartnersTab::totals_items(const app::ui::crud::Rows& rows)
{
    qint64 active = 0;
    double total = 0;
    for (const auto& r : rows) {
        if (!W::is_set(r.value(QStringLiteral("is_active"))))
            continue;
        ++active;
        total += r.value(QStringLiteral("share_percent")).toDouble();
    }
    return {{QStringLiteral("شرکای فعال"), active, {}},
            {QStringLiteral("جمع درصد"), general_text(total) + QStringLiteral("٪"),
             C()[makes_hundred(total) ? u"success" : u"danger"]}};
}

// ---------------------------------------------------------------- distribution tab

DistributionTab::DistributionTab(app::services::base::Context& context, QWidget* parent)
    : W::Page(parent), ctx(context)
{
    // Each part is made where it stays, the boxes in their cells (see `widgets::Page`).
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(12);

    auto* left = new W::Card(QStringLiteral("محاسبه تقسیم سود"),
                             QStringLiteral("سود خالص دوره بر اساس درصد سهام شرکا تقسیم می‌شود"), this);
    left->setMaximumWidth(520);
    lay->addWidget(left, 2);
    auto* grid = new W::FieldGrid(2);
    left->add(grid);
    // The helper makes the four boxes in the grid and the members only point to them. Each box
    // carries its year or month as item data, which `_inputs` reads, so the visible text does not
    // matter.
    const W::MonthSpanBoxes span = W::month_span_boxes(grid);
    y1 = span.from_year;
    m1 = span.from_month;
    y2 = span.to_year;
    m2 = span.to_month;
    reserve = new QDoubleSpinBox(grid->cell(2));
    // The box holds any value within 0 to 100, so a calculation is never asked for a negative
    // reserve or for more than the whole profit.
    reserve->setRange(0, 100);
    reserve->setSuffix(QStringLiteral(" ٪"));
    reserve->setValue(0);
    grid->add(QStringLiteral("اندوخته (درصدی از سود که تقسیم نمی‌شود)"), reserve, 2);

    btn_calc = left->add(
        W::button(QStringLiteral("محاسبه"), QStringLiteral("refresh"), QStringLiteral("Primary"), [this] { calc(); }));
    summary = left->add(new QLabel(left));
    // The text is read as HTML, so any outside text put into it, such as the period's label or a
    // warning, has to be escaped first, as `_show_preview` does.
    summary->setTextFormat(Qt::RichText);
    summary->setWordWrap(true);
    summary->setStyleSheet(QStringLiteral("padding:12px;border-radius:10px;background:") + C()[u"surface2"]
                           + QStringLiteral(";border:1px solid ") + C()[u"border"] + QStringLiteral(";"));
    items = left->add(new W::DataTable(
        {
            Column{.key = "full_name", .title = "شریک", .width = 160},
            Column{.key = "share_percent", .title = "درصد", .kind = "pct", .width = 90},
            Column{.key = "amount", .title = "سهم سود", .kind = "money", .width = 130},
        },
        left, QStringLiteral("full_name")));
    btn_save = left->add(W::button(QStringLiteral("ثبت نهایی تقسیم سود"), QStringLiteral("save"),
                                   QStringLiteral("Success"), [this] { save(); }));

    auto* right = new W::Card(QStringLiteral("تقسیم‌های ثبت‌شده"), {}, this);
    lay->addWidget(right, 3);
    // Besides the columns shown, the rows carry an `id`, which `show_items`, `delete_` and
    // `print_dist` use to name the distribution to the service.
    dists = right->add(new W::DataTable(
        {
            Column{.key = "period", .title = "دوره", .width = 190},
            Column{.key = "net_profit", .title = "سود خالص", .kind = "money", .width = 120},
            Column{.key = "reserve_percent", .title = "اندوخته", .kind = "pct", .width = 70},
            Column{.key = "distributable", .title = "قابل تقسیم", .kind = "money", .width = 120},
            Column{.key = "created_at", .title = "تاریخ ثبت", .width = 130},
        },
        right, QStringLiteral("period")));
    right->add(W::label(QStringLiteral("سهم شرکا (برای ثبت پرداخت، روی ردیف دوبار کلیک کنید)"),
                        QStringLiteral("SectionTitle")));
    dist_items = right->add(new W::DataTable(
        {
            Column{.key = "full_name", .title = "شریک", .width = 160},
            Column{.key = "share_percent", .title = "درصد", .kind = "pct", .width = 90},
            Column{.key = "amount", .title = "مبلغ", .kind = "money", .width = 130},
            Column{.key = "paid_date",
                   .title = "تاریخ پرداخت",
                   .kind = "date",
                   .width = 110,
                   .fmt = [](const W::RowMap& row) { return QVariant(paid_text(row)); },
                   .color =
                       [](const W::RowMap& row) {
                           return C()[row.value(QStringLiteral("paid_date")).toString().isEmpty() ? u"danger"
                                                                                                  : u"success"];
                       }},
        },
        right, QStringLiteral("full_name")));
    auto* buttons = new QHBoxLayout;
    right->add(buttons);
    btn_print = W::button(QStringLiteral("چاپ"), QStringLiteral("print"), {}, [this] { print_dist(); });
    buttons->addWidget(btn_print);
    btn_del = W::button(QStringLiteral("حذف تقسیم"), QStringLiteral("trash"), QStringLiteral("Danger"), [this] { delete_(); });
    buttons->addWidget(btn_del);
    buttons->addStretch(1);

    // A null row means that nothing is selected, and it is passed on as an empty optional so that
    // the shares table is emptied.
    connect(dists, &W::DataTable::selected_row, this, [this](const QVariant& row) {
        show_items(row.isNull() ? std::nullopt : std::optional<QVariantMap>(row.toMap()));
    });
    connect(dist_items, &W::DataTable::activated_row, this, [this](const QVariantMap& row) { mark_paid(row); });
    // The split on screen belongs to the inputs it was worked out for: any
    // change of them holds the save back until the next calculation.
    const auto changed = [this] { btn_save->setEnabled(false); };
    // Turning a box to another value and back still leaves the save disabled: the handler does not
    // compare values, and only a new calculation can enable it again.
    for (QComboBox* combo : {y1, m1, y2, m2})
        connect(combo, &QComboBox::currentIndexChanged, this, changed);
    connect(reserve, &QDoubleSpinBox::valueChanged, this, changed);

    // This permission governs `mark_paid` as well as the final save; deleting has a permission of
    // its own. The save button starts disabled even for a permitted user, as there is no split to
    // store yet.
    _can_save = ctx.can(QStringLiteral("partners.edit"));
    btn_save->setEnabled(false);
    btn_del->setEnabled(ctx.can(QStringLiteral("partners.delete")));
}

// Two sets of inputs are compared exactly, the reserve included. That works because both values
// come from the same spin box and not from separate arithmetic.
DistributionTab::Inputs DistributionTab::_inputs() const
{
    return {y1->currentData().toInt(), m1->currentData().toInt(), y2->currentData().toInt(),
            m2->currentData().toInt(), reserve->value()};
}

// A failed read empties the list instead of leaving old rows. The shares are emptied as well,
// since they belonged to a row of the list just replaced.
void DistributionTab::refresh()
{
    const auto rows = W::run_safely(this, [this] { return partners::list_distributions(ctx); });
    dists->set_rows(rows ? *rows : QList<QVariantMap>());
    dist_items->set_rows(QList<QVariantMap>());
}

void DistributionTab::calc()
{
    // One flag covers both calculating and saving, so neither can start while the other runs.
    if (_busy)
        return;
    // Copied before the work starts: widgets may be read only on the UI thread, and the copy later
    // tells whether the user changed an input meanwhile.
    const Inputs asked = _inputs();
    _busy = true;
    // Lets the work capture the context without `this`, so that it reaches no widget from off the
    // UI thread.
    app::services::base::Context& c = ctx;
    W::run_veiled(
        this, QStringLiteral("در حال محاسبه..."),
        [&c, asked] { return partners::preview(c, asked.y1, asked.m1, asked.y2, asked.m2, asked.reserve); },
        [this, asked](std::optional<QVariantMap> result) {
            // Cleared before the result is looked at, so a failed calculation does not block the
            // next one. On failure the earlier split and its inputs stay as they were.
            _busy = false;
            if (result)
                _show_preview(*result, asked);
        });
}

void DistributionTab::_show_preview(const QVariantMap& result, const Inputs& asked)
{
    // The result and its inputs are replaced together: `save` takes the reserve from one and the
    // months from the other, so they must describe the same calculation.
    preview_data = result;
    _shown = asked;
    const QVariantMap s = result.value(QStringLiteral("summary")).toMap();
    const QString warning = result.value(QStringLiteral("warning")).toString();
    // A net of exactly 0 is shown in the success colour but cannot be saved, because the save asks
    // for more than 0. A missing value reads as 0 and is treated the same way.
    const qint64 net = s.value(QStringLiteral("net_profit")).toLongLong();
    QString text = QStringLiteral("دوره: <b>") + s.value(QStringLiteral("label")).toString().toHtmlEscaped()
                   + QStringLiteral("</b><br>درآمد: ") + amount_html(s.value(QStringLiteral("revenue")))
                   + QStringLiteral(" | هزینه: ") + amount_html(s.value(QStringLiteral("expenses")))
                   + QStringLiteral(" | حقوق: ") + amount_html(s.value(QStringLiteral("payroll")))
                   + QStringLiteral("<br>سود خالص: <b style='color:") + C()[net >= 0 ? u"success" : u"danger"]
                   + QStringLiteral("'>") + amount_html(net) + QStringLiteral("</b> | قابل تقسیم: <b>")
                   + amount_html(result.value(QStringLiteral("distributable"))) + QStringLiteral("</b> ریال");
    // A warning does not hide the split: the figures and the shares are still listed, and only the
    // save is held back.
    if (!warning.isEmpty())
        text += QStringLiteral("<br><b style='color:") + C()[u"danger"] + QStringLiteral("'>")
                + W::isolate_ltr(warning).toHtmlEscaped() + QStringLiteral("</b>");
    summary->setText(text);
    QList<QVariantMap> rows;
    for (const QVariant& item : result.value(QStringLiteral("items")).toList())
        rows << item.toMap();
    items->set_rows(rows);
    // Inputs changed while the calculation ran: the split shown is not theirs.
    btn_save->setEnabled(_can_save && warning.isEmpty() && net > 0 && _inputs() == asked);
}

void DistributionTab::save()
{
    // The button's state is checked here too, so a direct call cannot get round the conditions
    // that disabled it: no permission, a warning, no profit, or inputs changed since the
    // calculation.
    if (preview_data.isNull() || !_shown || _busy || !btn_save->isEnabled())
        return;
    if (!W::confirm(this, QStringLiteral("تقسیم سود این دوره به‌صورت نهایی ثبت شود؟")))
        return;
    // The range and reserve of the split on screen, not whatever the inputs
    // hold now.
    const Inputs shown = *_shown;
    // Taken from the result and not from `shown.reserve`, so the percentage stored is the one
    // reported along with the amounts on screen.
    const double applied = preview_data.toMap().value(QStringLiteral("reserve_percent")).toDouble();
    _busy = true;
    app::services::base::Context& c = ctx;
    W::run_veiled(
        this, QStringLiteral("در حال ثبت تقسیم سود..."),
        [&c, shown, applied] { return partners::save_distribution(c, shown.y1, shown.m1, shown.y2, shown.m2, applied); },
        [this](std::optional<qint64> id) {
            // After a failure the button is left as it is, so the same split can be tried again if
            // the inputs have not changed.
            _busy = false;
            if (!id)
                return;
            W::toast(this, QStringLiteral("تقسیم سود ثبت شد."), 2600, QStringLiteral("success"));
            // Keeps a second click from storing the same split twice. The split stays on screen,
            // and a new calculation is needed before another save.
            btn_save->setEnabled(false);
            refresh();
        });
}

void DistributionTab::show_items(const std::optional<QVariantMap>& row)
{
    if (!row) {
        dist_items->set_rows(QList<QVariantMap>());
        return;
    }
    const qint64 did = row->value(QStringLiteral("id")).toLongLong();
    // A failed read empties the table, so the shares of the row selected before never stand under
    // another distribution.
    const auto rows = W::run_safely(this, [this, did] { return partners::distribution_items(ctx, did); });
    dist_items->set_rows(rows ? *rows : QList<QVariantMap>());
}

// Reads the shares of the selected distribution again without refilling the list of distributions,
// which `refresh` would do while also emptying the shares.
void DistributionTab::_reload_items()
{
    const auto row = dists->current();
    show_items(row ? std::optional<QVariantMap>(row->to_map()) : std::nullopt);
}

void DistributionTab::mark_paid(const QVariantMap& item)
{
    if (!_can_save)
        return;
    const bool paid = !item.value(QStringLiteral("paid_date")).toString().isEmpty();
    // Works as a switch: an item with an empty `paid_date` gets today's Jalali date, and one that
    // has a date gets a null, which clears it. Activating the same share twice, confirmed both
    // times, therefore ends with it unpaid.
    const QVariant date = paid ? QVariant() : QVariant(app::core::jalali::today());
    const QString phrase = paid ? QStringLiteral("لغو ثبت پرداخت") : QStringLiteral("ثبت پرداخت به تاریخ امروز");
    if (!W::confirm(this, phrase + QStringLiteral(" برای «") + item.value(QStringLiteral("full_name")).toString()
                              + QStringLiteral("»؟")))
        return;
    const qint64 id = item.value(QStringLiteral("id")).toLongLong();
    W::run_safely(this, [this, id, &date] { partners::mark_paid(ctx, id, date); });
    // Done whether or not the change succeeded, so the table shows what is stored and not what was
    // asked for.
    _reload_items();
}

void DistributionTab::delete_()
{
    const auto row = dists->current();
    // With nothing selected this returns silently, whereas `print_dist` tells the user to choose a
    // row.
    if (!row)
        return;
    if (!W::confirm(this, QStringLiteral("تقسیم سود «") + row->value(QStringLiteral("period")).toString()
                              + QStringLiteral("» حذف شود؟")))
        return;
    const qint64 did = row->value(QStringLiteral("id")).toLongLong();
    W::run_safely(this, [this, did] { partners::delete_distribution(ctx, did); });
    // Also runs after a failed delete, so the list is read anew either way and the shares are
    // emptied.
    refresh();
}

void DistributionTab::print_dist()
{
    const auto row = dists->current();
    if (!row) {
        W::info(this, QStringLiteral("یک تقسیم سود را انتخاب کنید."));
        return;
    }
    const qint64 did = row->value(QStringLiteral("id")).toLongLong();
    // The report is built inside the guarded call, so a failure there gives no value and no
    // preview opens. The preview is handed the shared pointer, not a copy of the report.
    const auto report = W::run_safely(this, [this, did] {
        return std::make_shared<app::reports::engine::Report>(app::reports::catalog::profit_distribution(ctx, did));
    });
    if (report)
        app::reports::preview::show_report(this, &ctx, *report);
}

// ---------------------------------------------------------------- page

PartnersPage::PartnersPage(app::services::base::Context& context, QWidget*, QWidget* place)
    : TabsPage(context,
               {tab_of<DistributionTab>(context, QStringLiteral("تقسیم سود")),
                tab_of<PartnersTab>(context, QStringLiteral("شرکا"))},
               Build::Now, place)
{
    // The indexes follow the order of the list given to `TabsPage`, and the casts are unchecked,
    // so reordering the tabs means changing these lines too. They also rely on `Build::Now`: with
    // `WhenShown`, `widget(1)` would be the empty holder and not the partners tab.
    distribution_tab = static_cast<DistributionTab*>(tabs->widget(0));
    partners_tab = static_cast<PartnersTab*>(tabs->widget(1));
}

}  // namespace app::ui::pages::finance_pages
