/*
 * Runs the drivers page: the list with its filters and totals, the form with its bank boxes, and
 * the actions for import, handover, SMS, similar plates and filling in vehicle details. Filter
 * widgets are read into a plain map, from which a loader is made that touches no widget; once the
 * list has loaded, the smart checks run and report their flags. The form reads its record afresh
 * from the service and lays the plate's bank numbers over it, and a flag shared by filling,
 * editing and saving decides whether those numbers are written back. Slow actions work in one
 * function and show their result in a second, which gets an empty value when the work failed.
 * Actions that may change data end in a reload.
 */
#include "app/ui/pages/drivers/drivers.h"

#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/drivers/internal.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/digit_boxes.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/veiled.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app::ui::pages::drivers {

namespace W = app::ui::widgets;
namespace drv = app::services::drivers;
namespace bills = app::services::bills;
using app::ui::theme::C;
using app::ui::widgets::Column;

// ---------------------------------------------------------------- shared

QList<QPair<QString, QVariant>> driver_options(Context& ctx, bool include_inactive)
{
    // Pairs each label with the driver's id in the order the service gives them, ready to fill a
    // choice box.
    QList<QPair<QString, QVariant>> out;
    const auto labels = drv::choice_labels(ctx, include_inactive);
    out.reserve(labels.size());
    for (const auto& [label, id] : labels)
        out.append({label, id});
    return out;
}

// The list reads of both pages. The services' list results are turned into
// record maps here and nowhere else.
Rows read_driver_rows(Context& ctx, const drv::ListFilter& filter) { return drv::list_drivers(ctx, filter); }

Rows read_bill_rows(Context& ctx, const bills::ListFilter& filter)
{
    // The selection tick is a column of every row, so marking a row never
    // widens it alone.
    Rows rows = bills::list_bills(ctx, filter);
    app::core::db::widen(rows, {QStringLiteral("_sel")});
    return rows;
}

// ---------------------------------------------------------------- drivers page

namespace {

// A row is faint when its driver is not active. The helpers are templates so that they work on
// whichever row type offers value() by column name.
template <class R>
bool faint(const R& r) { return !W::is_set(r.value(QStringLiteral("is_active"))); }

template <class R>
QString faint_colour(const R& r) { return faint(r) ? C()[u"faint"] : QString(); }

QString capacity_text(const QVariant& v)
{
    if (v.isNull() || v.toDouble() == 0.0)
        return QStringLiteral("—");
    return QString::number(v.toDouble(), 'g', 12);
}

// The one reading of a balance for colours, the debtors filter, the form and SMS. Above zero
// counts as debt; an absent value reads as 0 and so as no debt.
template <class R>
qint64 balance_of(const R& r) { return r.value(QStringLiteral("balance")).toLongLong(); }

}  // namespace

DriversPage::DriversPage(Context& ctx, QWidget* parent) : CrudPage(ctx, parent)
{
    perm = QStringLiteral("drivers");
    form_title = QStringLiteral("مشخصات راننده");
    export_title = QStringLiteral("فهرست رانندگان");
    // The names and the vehicle's words narrow before the figures do.
    give_way_keys = {QStringLiteral("cargo_kinds"), QStringLiteral("full_name"), QStringLiteral("body_type"),
                     QStringLiteral("vehicle_type")};
    // The drivers service searches the national code and the plate's digits too.
    service_searches = true;
    // Shared by the columns that fade for an inactive driver. The balance column has its own rule
    // instead, so a debt keeps its warning colour even when the rest of the row is faint.
    auto fc = [](const W::RowMap& r) { return faint_colour(r); };
    columns = {
        Column{.key = "full_name", .title = "نام راننده", .width = 150, .color = fc},
        Column{.key = "plate", .title = "پلاک", .width = 140, .color = fc},
        Column{.key = "mobile", .title = "موبایل", .kind = "date", .width = 110, .color = fc},
        Column{.key = "vehicle_type", .title = "نوع ناوگان", .width = 90, .color = fc},
        Column{.key = "body_type", .title = "نوع بارگیر", .width = 95, .color = fc},
        Column{.key = "capacity_ton", .title = "ظرفیت (تن)", .width = 85,
               .fmt = [](const W::RowMap& r) { return QVariant(capacity_text(r.value(QStringLiteral("capacity_ton")))); },
               .color = fc, .align = "center"},
        Column{.key = "cargo_kinds", .title = "نوع بار", .width = 130,
               .fmt =
                   [](const W::RowMap& r) {
                       // Several kinds are stored in one text with a bar between them, so "a|b" is
                       // shown as "a، b". The text is copied before the replacement because
                       // replace changes the string it is called on.
                       const QString kinds = r.value(QStringLiteral("cargo_kinds")).toString().trimmed();
                       return QVariant(kinds.isEmpty() ? QStringLiteral("—")
                                                       : QString(kinds).replace(QLatin1Char('|'), QStringLiteral("، ")));
                   },
               .color = fc},
        Column{.key = "bills_count", .title = "بارنامه", .kind = "int", .width = 70, .color = fc, .align = "center"},
        Column{.key = "balance", .title = "مانده بدهی", .kind = "money", .width = 120,
               .color = [](const W::RowMap& r) { return balance_of(r) > 0 ? C()[u"danger"] : C()[u"success"]; }},
        Column{.key = "is_active", .title = "فعال", .kind = "bool", .width = 50, .color = fc, .align = "center"},
    };
}

// Describes the form from top to bottom. Keys are the record's column names, except those that
// begin with an underscore: they are section headings with no column behind them, and save_record
// drops them.
QList<Field> DriversPage::build_fields()
{
    // Puts a dash with a null value ahead of the names, so that a chosen type can be taken back:
    // the names {x, y} give (—, null), (x, x), (y, y).
    auto with_dash = [](const QStringList& names) {
        app::ui::crud::Choices out{{QStringLiteral("—"), QVariant()}};
        for (const QString& n : names)
            out.append({n, n});
        return out;
    };
    // The option functions run after this method has returned. Capturing this reference by
    // reference binds them to the Context object itself, not to the local name, so they stay valid
    // as long as the Context does.
    Context& c = ctx;
    return {
        Field{.key = "full_name", .label = "نام و نام خانوادگی", .required = true, .span = 2},
        Field{.key = "plate", .label = "پلاک خودرو", .kind = "plate", .span = 2},
        Field{.key = "mobile", .label = "موبایل", .placeholder = "09xxxxxxxxx", .maxlen = 11},
        Field{.key = "mobile2", .label = "تلفن دوم", .maxlen = 11},
        Field{.key = "national_code", .label = "کد ملی", .maxlen = 10},
        Field{.key = "_fleet", .label = "ناوگان و بارگیر", .kind = "section"},
        Field{.key = "vehicle_type", .label = "نوع ناوگان", .kind = "combo",
              .options_fn = [&c, with_dash] { return with_dash(drv::vehicle_types(c)); }},
        Field{.key = "body_type", .label = "نوع بارگیر", .kind = "combo",
              .options_fn = [&c, with_dash] { return with_dash(drv::body_types(c)); },
              .hint = "کفی، بغل‌دار، بونکر، کمپرسی، تانکر و ... — مبنای دسته‌بندی برای پیامک و اعلام بار"},
        Field{.key = "capacity_ton", .label = "ظرفیت بارگیری (تن)", .kind = "float",
              .hint = "مثلا ۲۴ برای تریلی، ۱۵ برای جفت، ۱۰ برای تک"},
        Field{.key = "cargo_kinds", .label = "نوع بارهای قابل حمل", .kind = "tags", .span = 2,
              .options_fn =
                  [&c] {
                      // No dash entry here: several tags can be picked at once, so choosing none
                      // already says that nothing is set.
                      app::ui::crud::Choices out;
                      for (const QString& k : drv::cargo_kinds(c))
                          out.append({k, k});
                      return out;
                  },
              .hint = "می‌توانید چند مورد را با هم انتخاب کنید"},
        Field{.key = "smart_card_no", .label = "کارت هوشمند ناوگان"},
        Field{.key = "license_no", .label = "شماره گواهینامه"},
        Field{.key = "vehicle_model", .label = "مدل خودرو"},
        Field{.key = "_bank", .label = "اطلاعات بانکی — به پلاک وصل می‌شود، نه به راننده", .kind = "section"},
        Field{.key = "card_no", .label = "شماره کارت (مالک پلاک)", .kind = "card", .span = 2},
        Field{.key = "sheba", .label = "شماره شبا (مالک پلاک)", .kind = "sheba", .span = 2},
        Field{.key = "address", .label = "آدرس", .kind = "multiline", .span = 2},
        Field{.key = "notes", .label = "یادداشت", .kind = "multiline", .span = 2},
        Field{.key = "is_active", .label = "راننده فعال است", .kind = "bool", .default_value = true},
    };
}

void DriversPage::build_filters(W::FlowLayout* bar)
{
    only_active = new QCheckBox(QStringLiteral("فقط فعال‌ها"));
    // Ticked before the signal is connected, so setting the default does not start a reload while
    // the page is still being built.
    only_active->setChecked(true);
    only_debtors = new QCheckBox(QStringLiteral("فقط بدهکاران"));
    bar->addWidget(only_active);
    bar->addWidget(only_debtors);
    connect(only_active, &QCheckBox::toggled, this, [this] { reload(); });
    connect(only_debtors, &QCheckBox::toggled, this, [this] { reload(); });
}

// Creates the action buttons and adds them in the order of the list below. The import button is
// kept in a member because apply_permissions switches it later.
void DriversPage::build_toolbar(W::FlowLayout* bar)
{
    btn_import = W::button(QStringLiteral("ورود از اکسل"), QStringLiteral("import"), {}, [this] { import_excel(); });
    btn_handover = W::button(QStringLiteral("تحویل ناوگان"), QStringLiteral("truck"), {}, [this] { handover(); },
                             QStringLiteral("این خودرو دست راننده دیگری افتاده است"));
    btn_sms = W::button(QStringLiteral("پیامک به رانندگان"), QStringLiteral("share"), {}, [this] { send_sms(); },
                        QStringLiteral("ارسال گروهی به راننده‌های همین فهرست"));
    btn_plates = W::button(QStringLiteral("بررسی پلاک‌های مشابه"), QStringLiteral("shield"), {}, [this] { check_plates(); },
                           QStringLiteral("پلاک‌هایی که فقط در کد ایران فرق دارند"));
    btn_fill_vehicle = W::button(
        QStringLiteral("تکمیل مشخصات خودرو از بارنامه‌ها"), QStringLiteral("refresh"), {},
        [this] { fill_vehicle_from_bills(); },
        QStringLiteral("مشخصات خالی خودرو (نوع بارگیر، نوع بار) را از بارنامه‌های هر راننده پر می‌کند"));
    for (QPushButton* b : {btn_import, btn_handover, btn_sms, btn_plates, btn_fill_vehicle})
        bar->addWidget(b);
}

void DriversPage::extra_top(QVBoxLayout* root)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    root->addLayout(row);
    row->addWidget(W::label(QStringLiteral("جستجوی پلاک:"), QStringLiteral("Muted")));
    plate_search = new W::PlateEdit(this);
    plate_search->setToolTip(QStringLiteral("هر تکه‌ای از پلاک را که می‌دانید وارد کنید — لازم نیست کامل باشد."));
    row->addWidget(plate_search);
    row->addWidget(W::label(QStringLiteral("برای جستجوی نام یا موبایل، از کادر «جستجو» بالای صفحه استفاده کنید."),
                            QStringLiteral("CardHint")));
    row->addStretch(1);
    _plate_timer = new QTimer(this);
    _plate_timer->setSingleShot(true);
    // Each change of the plate boxes restarts this single-shot timer, so the list is read once
    // after 350 ms of quiet. Changes at 0, 200 and 400 ms lead to one reload at about 750 ms, not
    // three.
    _plate_timer->setInterval(350);
    connect(_plate_timer, &QTimer::timeout, this, [this] { reload(); });
    connect(plate_search, &W::PlateEdit::changed, this, [this] { _plate_timer->start(); });
}

void DriversPage::extra_form(QVBoxLayout* lay)
{
    balance_lbl = new QLabel;
    balance_lbl->setObjectName(QStringLiteral("ResultBox"));
    // Rich text is needed because after_fill puts the amount in bold with a colour of its own.
    balance_lbl->setTextFormat(Qt::RichText);
    balance_lbl->setStyleSheet(QStringLiteral("padding:10px;border-radius:10px;background:") + C()[u"surface2"]
                               + QStringLiteral(";border:1px solid ") + C()[u"border"] + QStringLiteral(";"));
    lay->addWidget(balance_lbl);
    // Stays hidden until after_fill has a record to show; a blank form has no balance.
    balance_lbl->hide();
    for (const char* key : {"card_no", "sheba"}) {
        // The cast gives null when the form has no digit boxes under that key, and the key is then
        // skipped instead of being connected.
        if (auto* boxes = qobject_cast<W::DigitBoxes*>(w(QLatin1String(key))))
            connect(boxes, &W::DigitBoxes::changed, this, [this] {
                // Filling the form changes the boxes as well. Without this test, merely opening a
                // driver would count as an edit, and the next save would send the bank numbers.
                if (!_loading)
                    _bank_edited = true;
            });
    }
    // The checks start on the loop's next turn: the rows just shown and the
    // checks' veil are two short turns of the UI thread, not one long one.
    connect(this, &CrudPage::list_loaded, this, [this] { QTimer::singleShot(0, this, [this] { _refresh_flags(); }); });
}

// Gives the plate search value when at least one of its three number parts holds text, otherwise
// an empty map. One part is enough: a plate_three alone already narrows the list.
QVariantMap DriversPage::plate_filter() const
{
    if (!plate_search)
        return {};
    const QVariantMap plate = plate_search->search_value();
    for (const char* key : {"plate_two", "plate_three", "plate_iran"})
        if (!plate.value(QLatin1String(key)).toString().trimmed().isEmpty())
            return plate;
    return {};
}

// Takes the state of the filter widgets as plain values, so that list_loader and the loader it
// returns never need to look at a widget. The null tests let it run before the widgets have been
// built; a missing tick box then counts as not ticked.
QVariantMap DriversPage::filter_state() const
{
    return {
        {QStringLiteral("q"), search ? search->text() : QString()},
        {QStringLiteral("active"), only_active && only_active->isChecked()},
        {QStringLiteral("debtors"), only_debtors && only_debtors->isChecked()},
        {QStringLiteral("plate"), plate_filter()},
    };
}

// Turns the filter values into a function that reads the list. The function holds its own copies
// of the filter and the debtors choice, so later changes to the widgets do not reach a read
// already under way; just the Context is held by reference and must outlive it.
DriversPage::Loader DriversPage::list_loader(const QVariantMap& filters)
{
    drv::ListFilter filter;
    filter.q = filters.value(QStringLiteral("q")).toString();
    // The active filter is set only when the box is ticked. Unticked leaves the field at its
    // default; it does not ask for inactive drivers.
    if (filters.value(QStringLiteral("active")).toBool())
        filter.active = true;
    filter.plate = filters.value(QStringLiteral("plate")).toMap();
    // The form reads its record in full; the list holds what the page shows and acts on.
    filter.page_columns = true;
    const bool debtors = filters.value(QStringLiteral("debtors")).toBool();
    return [&ctx = ctx, filter, debtors] {
        Rows rows = read_driver_rows(ctx, filter);
        // Debtors are picked after the read, by the same rule as the balance colour: of the
        // balances -500, 0 and 700 just the last row stays.
        if (debtors)
            rows.removeIf([](const W::RowMap& r) { return balance_of(r) <= 0; });
        return rows;
    };
}

// Reads the driver by id instead of using the list row, which holds only the page's columns, and
// then replaces the two bank numbers with those of the plate. A driver without a plate key, or
// whose plate has no bank record, keeps the numbers the drivers service returned.
std::optional<Record> DriversPage::get_record(const Record& row)
{
    auto rec = drv::get(ctx, row.value(QStringLiteral("id")).toLongLong());
    // An empty result is passed on when the service finds no driver with this id.
    if (!rec)
        return std::nullopt;
    // The bank boxes show the plate's record when the plate has one, even with
    // its numbers cleared: those are the numbers freight is paid into.
    const QString key = app::services::plate_banks::key_of(*rec);
    if (!key.isEmpty()) {
        if (const auto bank = app::services::plate_banks::get(ctx, key)) {
            rec->insert(QStringLiteral("card_no"), bank->value(QStringLiteral("card_no")));
            rec->insert(QStringLiteral("sheba"), bank->value(QStringLiteral("sheba")));
        }
    }
    return rec;
}

// Saves the form and returns the driver's id. The form's values are copied first, because heading
// keys and perhaps the bank numbers are taken out before the service sees them.
std::optional<qint64> DriversPage::save_record(const Record& data, std::optional<qint64> rid)
{
    Record d = data;
    // erase returns the entry after the removed one, so the iterator moves on by itself in that
    // branch. Advancing it there too would skip an entry, or step past the end after the last one.
    for (auto it = d.begin(); it != d.end();) {
        if (it.key().startsWith(QLatin1Char('_')))
            it = d.erase(it);
        else
            ++it;
    }
    // Untouched bank boxes are not sent: the plate may hold newer numbers than
    // the form was filled with, and an unedited box must not write over them.
    if (rid && !_bank_edited) {
        // The keys are removed, not blanked: an empty value would read as a request to clear the
        // numbers. A new driver has no rid, so this branch is passed over and the boxes are sent
        // even when untouched.
        d.remove(QStringLiteral("card_no"));
        d.remove(QStringLiteral("sheba"));
    }
    // An id of 0 stands for a new driver.
    const qint64 id = drv::save(ctx, d, rid.value_or(0));
    // Cleared only once the save has returned. If it throws, the edit mark stays, and a second try
    // still sends the typed bank numbers.
    _bank_edited = false;
    return id;
}

QString DriversPage::delete_record(qint64 rid) { return drv::delete_(ctx, rid); }

// Counts the drivers with a debt and adds up what they owe. Balances of zero or less are left out,
// not set off against the debts: -200, 0, 300 and 500 give 2 debtors and 800 owed, not 600. The
// figures cover the rows passed in, so they follow the page's filters.
QList<W::TotalItem> DriversPage::totals_items(const Rows& rows)
{
    qint64 debtors = 0;
    qint64 owed = 0;
    // Summed on the UI thread as the rows land: the column is found once for
    // the whole list, not by name in each of tens of thousands of rows.
    app::core::db::ColumnReader balance(QStringLiteral("balance"));
    for (const W::RowMap& r : rows) {
        const qint64 b = balance.integer(r);
        if (b > 0) {
            ++debtors;
            owed += b;
        }
    }
    return {{QStringLiteral("تعداد رانندگان"), qint64(rows.size()), {}},
            {QStringLiteral("بدهکاران"), debtors, C()[u"danger"]},
            {QStringLiteral("جمع مانده بدهی"), owed, C()[u"danger"]}};
}

// Follows each filling of the form: it clears the edit mark and shows the driver's balance, or
// hides the box when there is no record.
void DriversPage::after_fill(const std::optional<Record>& rec)
{
    // Must come before the early returns, or an edit made to one driver's bank boxes would still
    // count for the next record shown.
    _bank_edited = false;
    if (!balance_lbl)
        return;
    if (!rec) {
        balance_lbl->hide();
        return;
    }
    qint64 balance = 0;
    const QVariant id = rec->value(QStringLiteral("id"));
    // The balance comes from the rows already in the table, matched by id, so showing it costs no
    // further query. The search stops at the first match.
    for (const W::RowMap& r : table->rows()) {
        if (r.value(QStringLiteral("id")).toLongLong() == id.toLongLong()) {
            balance = balance_of(r);
            break;
        }
    }
    // The same rule as in the list's balance column, so the form and the list agree on what counts
    // as debt.
    const QString colour = balance > 0 ? C()[u"danger"] : C()[u"success"];
    balance_lbl->setText(QStringLiteral("مانده حساب راننده: <b style='color:") + colour + QStringLiteral("'>")
                         + W::isolate_ltr(app::core::money::fmt_amount(balance)).toHtmlEscaped()
                         + QStringLiteral("</b> ریال"));
    balance_lbl->show();
}

void DriversPage::apply_permissions()
{
    // The base call comes first because the import button copies the state of the save button,
    // which has to be settled by then.
    CrudPage::apply_permissions();
    // The import writes new driver files, so it is offered with the save. The
    // other actions stay offered to everyone: their services check the right
    // and say why they refuse.
    if (btn_import)
        btn_import->setEnabled(btn_save->isEnabled());
}

// ---------------------------------------------------------------- flags and actions

void DriversPage::_refresh_flags()
{
    using app::ui::smart_flags::report_issues;
    // Runs after each list load. Both ways out end in report_issues under the same "drivers" key:
    // an empty list when checks are switched off or bills may not be seen, the found flags
    // otherwise.
    const bool enabled = app::services::smart_checks::enabled(ctx);
    // The plate check reads bills too; a user who may not see them gets no flags.
    if (!enabled || !ctx.can(QStringLiteral("bills.view"))) {
        report_issues(this, QStringLiteral("drivers"), {});
        return;
    }
    // The veil covers the list alone: the totals strip stays readable while the checks run.
    W::run_veiled(table, QStringLiteral("بررسی هوشمند..."), [&ctx = ctx] { return app::services::smart_checks::check_plates(ctx); },
                  [this](std::optional<QList<QVariantMap>> flags) {
                      // The keys are the action names a flag can carry, each tied to the method
                      // that handles it. The handlers use this page, so they are given to the
                      // report together with it.
                      app::ui::smart_flags::Actions actions{
                          {QStringLiteral("merge_names"), [this](const QVariantMap& f) { _merge_names_flag(f); }},
                          {QStringLiteral("open_bank"), [this](const QVariantMap& f) { _open_bank_flag(f); }},
                          {QStringLiteral("open_similar"), [this](const QVariantMap& f) { _open_similar_flag(f); }},
                      };
                      // A failed check arrives as an empty optional and is reported as no flags,
                      // so the list stays usable without them.
                      report_issues(this, QStringLiteral("drivers"), flags ? *flags : QList<QVariantMap>(), actions);
                  });
}

void DriversPage::_merge_names_flag(const QVariantMap& flag)
{
    // The list is read again only when the question ends in true; otherwise nothing is reloaded.
    if (app::ui::smart_flags::ask_merge_names(this, ctx, flag))
        reload();
}

void DriversPage::_open_bank_flag(const QVariantMap& flag)
{
    // The plate key lies one level down, in the flag's "data" map. If either level is absent the
    // key is empty, and there is no plate to open.
    const QString key = flag.value(QStringLiteral("data")).toMap().value(QStringLiteral("plate_key")).toString();
    if (key.isEmpty())
        return;
    // Takes the first loaded row with this plate, for several drivers can share one. If a filter
    // hides them all, the map stays empty and the bank dialog is opened with the key alone.
    QVariantMap row;
    for (const W::RowMap& r : table->rows())
        if (r.value(QStringLiteral("plate_key")).toString() == key) {
            row = r.to_map();
            break;
        }
    if (app::ui::pages::after_receipt_page::edit_plate_bank(this, ctx, key, row))
        reload();
}

// The flag's own content is not used: the full similar-plates check runs again and shows every
// group it finds.
void DriversPage::_open_similar_flag(const QVariantMap&) { check_plates(); }

void DriversPage::import_excel()
{
    const QString path = W::open_file_name(this, QStringLiteral("انتخاب فایل اکسل رانندگان"), QString(),
                                           QStringLiteral("فایل اکسل (*.xlsx *.xlsm)"));
    // An empty path means the user closed the file dialog without choosing.
    if (path.isEmpty())
        return;
    // The work function holds a copy of the path and a reference to the Context, and touches no
    // widget. Messages and the reload belong to the second function, which runs when the work is
    // done.
    W::run_veiled(this, QStringLiteral("در حال ورود رانندگان..."), [&ctx = ctx, path] { return drv::import_excel(ctx, path); },
                  [this](std::optional<QVariantMap> result) {
                      // Without a result there is nothing to report, and the list is left as it
                      // is.
                      if (!result)
                          return;
                      W::info(this, import_result_text(*result), QStringLiteral("نتیجه ورود اطلاعات"));
                      reload();
                  });
}

// Words the import's outcome from its added and skipped counts and its error list. It needs no
// page, and absent counts read as 0.
QString import_result_text(const QVariantMap& result)
{
    const qint64 added = result.value(QStringLiteral("added")).toLongLong();
    const qint64 skipped = result.value(QStringLiteral("skipped")).toLongLong();
    // With no row added and none skipped, the message explains which column titles the file needs,
    // since "0 added" would not help the user.
    if (added == 0 && skipped == 0)
        return QStringLiteral("ستونی با عنوان «نام» در فایل پیدا نشد.\nفایل باید ستون‌هایی مانند «نام راننده»، «موبایل» و «پلاک» داشته باشد.");
    QString text = QString::number(added) + QStringLiteral(" راننده اضافه شد.");
    if (skipped != 0) {
        QStringList errors;
        for (const QVariant& e : result.value(QStringLiteral("errors")).toList()) {
            // The message box lists at most 12 errors so that it stays readable, while the count
            // in front remains complete: 40 skipped rows give "40" followed by the first 12
            // reasons.
            if (errors.size() == 12)
                break;
            errors << e.toString();
        }
        text += QStringLiteral("\n") + QString::number(skipped) + QStringLiteral(" ردیف وارد نشد (تکراری یا نامعتبر):\n")
                + errors.join(QLatin1Char('\n'));
    }
    return text;
}

// Hands the selected driver's vehicle to someone else: it reads the driver afresh, makes sure
// there is a plate to hand over, and leaves the change itself to the dialog.
void DriversPage::handover()
{
    if (!current_id) {
        W::info(this, QStringLiteral("ابتدا راننده‌ای را که ناوگانش را تحویل داده از فهرست انتخاب کنید."));
        return;
    }
    // Two optionals are nested here. The outer one is empty when the read failed, the inner one
    // when no such driver exists, so both are tested before the record is used.
    const auto driver = W::run_safely(this, [&] { return drv::get(ctx, *current_id); });
    if (!driver)
        return;
    // The order of the tests matters: the record may be looked into only once it is known to
    // exist. A missing driver and one without a plate get the same message.
    if (!driver->has_value() || (*driver)->value(QStringLiteral("plate_key")).toString().isEmpty()) {
        W::info(this, QStringLiteral("برای این راننده پلاکی ثبت نشده است."));
        return;
    }
    HandoverDialog dlg(this, ctx, **driver);
    if (dlg.exec() != QDialog::Accepted)
        return;
    reload();
    // The record was read before the handover, so the plate and full name here are still those of
    // the previous holder. The new driver's name comes from the dialog.
    W::info(this,
            QStringLiteral("ناوگان ") + drv::plate_text(**driver) + QStringLiteral(" به نام «") + dlg.new_name
                + QStringLiteral("» ثبت شد.\n\nپرونده «") + (*driver)->value(QStringLiteral("full_name")).toString()
                + QStringLiteral("» با همه بارنامه‌ها و بدهی‌هایش سر جایش ماند؛\nفقط از این به بعد بارنامه‌های این پلاک به راننده جدید می‌خورد."),
            QStringLiteral("تحویل ناوگان"));
}

// Chooses who gets the message: the selected driver if found in the list, otherwise the rows
// shown, or the whole list when none are shown. With rows 1, 2 and 3 shown, a current id of 2
// gives one recipient, while a current id of 9 gives all three.
QList<QVariantMap> sms_recipients(const Rows& shown, const Rows& all, std::optional<qint64> current)
{
    Rows rows = shown.isEmpty() ? all : shown;
    if (current) {
        Rows one;
        for (const W::RowMap& r : rows)
            if (r.value(QStringLiteral("id")).toLongLong() == *current)
                one << r;
        // A selected driver who is not among these rows does not empty the list; the selection is
        // then ignored.
        if (!one.isEmpty())
            rows = one;
    }
    QList<QVariantMap> out;
    for (const W::RowMap& r : rows) {
        const QVariant mobile = r.value(QStringLiteral("mobile"));
        // Drivers without a mobile stay in the list with valid set to false, so that the dialog
        // can still show them. The test is only for a number being present, not for its form.
        out << QVariantMap{{QStringLiteral("kind"), QStringLiteral("driver")},
                           {QStringLiteral("id"), r.value(QStringLiteral("id"))},
                           {QStringLiteral("name"), r.value(QStringLiteral("full_name"))},
                           {QStringLiteral("mobile"), mobile},
                           {QStringLiteral("plate"), r.value(QStringLiteral("plate")).toString()},
                           {QStringLiteral("debt"), balance_of(r)},
                           {QStringLiteral("valid"), !mobile.toString().isEmpty()}};
    }
    return out;
}

void DriversPage::send_sms()
{
    // The visible rows are what the user sees in the table; the loaded rows serve as the fallback.
    const QList<QVariantMap> recipients = sms_recipients(table->visible_rows(), table->rows(), current_id);
    if (recipients.isEmpty()) {
        W::info(this, QStringLiteral("راننده‌ای برای ارسال پیامک نیست."));
        return;
    }
    sms_pages::SendSmsDialog dialog(this, ctx, recipients, {}, QStringLiteral("bulk"),
                                    QStringLiteral("پیامک به راننده‌ها"), QStringLiteral("driver"));
    dialog.exec();
}

// Searches for plates that differ only in the Iran code and opens the groups in a dialog. It is
// reached from the toolbar and from a flag alike.
void DriversPage::check_plates()
{
    W::run_veiled(this, QStringLiteral("در حال بررسی پلاک‌ها..."), [&ctx = ctx] { return drv::similar_plates(ctx); },
                  [this](std::optional<QList<QVariantMap>> groups) {
                      // An empty optional means the check failed; an empty list means it ran and
                      // found nothing. Only the second may tell the user that there are no similar
                      // plates.
                      if (!groups)
                          return;
                      if (groups->isEmpty()) {
                          W::info(this,
                                  QStringLiteral("هیچ پلاک مشابهی پیدا نشد.\n\nیعنی هیچ دو راننده‌ای نیست که پلاکشان فقط در «کد ایران» فرق داشته باشد."),
                                  QStringLiteral("بررسی پلاک‌ها"));
                          return;
                      }
                      SimilarPlatesDialog dlg(this, ctx, *groups);
                      dlg.exec();
                      // The list is read again once the dialog closes, however it was closed.
                      reload();
                  });
}

// Has the service complete empty vehicle details from each driver's bills, then shows how many
// drivers and how many details were filled.
void DriversPage::fill_vehicle_from_bills()
{
    W::run_veiled(this, QStringLiteral("در حال تکمیل مشخصات خودرو..."), [&ctx = ctx] { return drv::fill_vehicle_from_bills(ctx); },
                  [this](std::optional<QVariantMap> result) {
                      if (!result)
                          return;
                      W::info(this,
                              QStringLiteral("تکمیل شد: ") + QString::number(result->value(QStringLiteral("drivers_updated")).toLongLong())
                                  + QStringLiteral(" راننده به‌روز شد و ")
                                  + QString::number(result->value(QStringLiteral("fields_filled")).toLongLong())
                                  + QStringLiteral(" مشخصه خودرو پر شد.\n\nمشخصه‌هایی که قبلا پر بودند دست نخوردند."),
                              QStringLiteral("تکمیل مشخصات خودرو"));
                      // The new body and cargo types appear in the list's columns only after a
                      // fresh read.
                      reload();
                  });
}

}  // namespace app::ui::pages::drivers
