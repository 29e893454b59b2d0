// Loading a day and moving between days. Every read happens on a worker
// thread before anything on the page changes, so a failed read leaves the
// page exactly as it was, with the date box back on the day shown.
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/daily/internal.h"

#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStringListModel>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <utility>

namespace app::ui::pages::daily {

namespace W = app::ui::widgets;
namespace jalali = app::core::jalali;
namespace svc_daily = app::services::daily;
namespace debts = app::services::debts;
namespace bills = app::services::bills;

namespace {


// Looks the code up in the payment method list; a code that isn't listed is returned as it is, so
// a receipt with an unknown method still shows something in its method column.
QString method_title(const QString& code)
{
    for (const auto& [key, title] : app::core::db::PAYMENT_METHODS())
        if (key == code)
            return title;
    return code;
}

// Takes the first value that is neither null nor empty as text, so the order of the list sets the
// preference. With an empty first value and a date second, the date comes back; with nothing
// usable, an empty string.
QString first_text(std::initializer_list<QVariant> values)
{
    for (const QVariant& v : values)
        if (!v.isNull() && !v.toString().isEmpty())
            return v.toString();
    return {};
}

}  // namespace

// Runs on the worker thread started by `_start_load`, so it touches no widget: whatever the page
// needs must travel in the returned struct. No exception leaves it; they are caught and stored for
// the UI thread.
DayRead read_day(Context& ctx, const QString& d, bool may_pull, bool with_lists)
{
    DayRead r;
    try {
        r.sheet = svc_daily::get_sheet(ctx, d, false);
        // The later reads use the date the sheet itself carries, not `d`, so bills, debtors and
        // checks belong to the same day as the sheet that `_show_day` puts on the page.
        const QString day = r.sheet.value(QStringLiteral("date")).toString();
        const QVariant id = r.sheet.value(QStringLiteral("id"));
        r.pending = svc_daily::pending_debtors(ctx, day, id);
        if (r.sheet.value(QStringLiteral("bills_count")).toLongLong() != 0)
            r.day_status = bills::day_status(ctx, day);
        r.debtor_bills = bills::debtor_bills(ctx, day);
        // A null id marks a day that was never saved. All four conditions must hold, so a saved
        // sheet keeps its stored debts, and a user without the edit permission gets no rows pulled
        // in.
        if (may_pull && r.pending != 0 && id.isNull() && ctx.can(QStringLiteral("daily.edit")))
            r.pull = svc_daily::pull_debtors(ctx, day, {});
        for (const QVariant& v : r.sheet.value(QStringLiteral("receipts")).toList()) {
            const qint64 debt_id = v.toMap().value(QStringLiteral("debt_id")).toLongLong();
            // Id 0 means the receipt names no debt. Two receipts for debt 7 read it once, because
            // the second finds 7 in the hash already.
            if (debt_id == 0 || r.receipt_debts.contains(debt_id))
                continue;
            // A debt that is not found is simply left out of the hash; `due_rows` then falls back
            // to the fields of the receipt itself.
            if (const std::optional<QVariantMap> debt = debts::get(ctx, debt_id))
                r.receipt_debts.insert(debt_id, *debt);
        }
        r.flags_on = app::services::smart_checks::enabled(ctx);
        if (r.flags_on) {
            // A smart check that fails must not keep the day off the page.
            try {
                // A failure caught here leaves `flags` empty while `flags_on` stays true. An
                // exception not derived from `std::exception` passes this handler and fails the
                // whole read.
                r.flags = app::services::smart_checks::check_daily(ctx, day);
            } catch (const std::exception& e) {
                logger().warning(QStringLiteral("daily smart checks failed: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        // Without the lists both optionals stay unset, which tells `_show_day` to leave the
        // present driver choices and preparer names alone.
        if (with_lists) {
            r.drivers = app::ui::pages::drivers::driver_options(ctx);
            r.preparers = svc_daily::recent_preparers(ctx);
        }
    } catch (...) {
        // A fresh struct is returned, not the half-filled `r`, so partly read data can't be
        // mistaken for a day. The exception pointer carries the error across to the UI thread.
        DayRead failed;
        failed.failure = std::current_exception();
        return failed;
    }
    return r;
}

// Makes one row per receipt, not per debt: two receipts of 300 and 200 for the same debt give two
// rows, both showing that debt's one current remaining amount.
QList<QVariantMap> due_rows(const QVariantMap& sheet, const QHash<qint64, QVariantMap>& debts_by_id)
{
    QList<QVariantMap> rows;
    for (const QVariant& v : sheet.value(QStringLiteral("receipts")).toList()) {
        const QVariantMap p = v.toMap();
        const qint64 debt_id = p.value(QStringLiteral("debt_id")).toLongLong();
        const auto found = debts_by_id.constFind(debt_id);
        const bool has_debt = debt_id != 0 && found != debts_by_id.cend();
        // Driver name, plate and debt date come from the debt when it was read, otherwise from the
        // receipt. Both sides are const lvalues of one type, so this binds without copying and
        // stays valid while `debts_by_id` and `p` live.
        const QVariantMap& src = has_debt ? *found : p;
        const QString method = p.value(QStringLiteral("method")).toString();
        QString name = src.value(QStringLiteral("driver_name")).toString();
        // `id` is the debt's id and `payment_id` the receipt's; mixing them up would act on the
        // wrong record. Without a debt, `remaining` is 0.
        rows.append({
            {QStringLiteral("id"), p.value(QStringLiteral("debt_id"))},
            {QStringLiteral("payment_id"), p.value(QStringLiteral("id"))},
            {QStringLiteral("driver_name"), name.isEmpty() ? QStringLiteral("—") : name},
            {QStringLiteral("plate"), src.value(QStringLiteral("plate")).toString()},
            {QStringLiteral("paid_today"), p.value(QStringLiteral("amount")).toLongLong()},
            {QStringLiteral("method"), method},
            {QStringLiteral("method_label"), method_title(method)},
            {QStringLiteral("remaining"), has_debt ? found->value(QStringLiteral("remaining")).toLongLong() : 0},
            {QStringLiteral("debt_date"), first_text({src.value(QStringLiteral("debt_date")),
                                                      has_debt ? found->value(QStringLiteral("date")) : QVariant()})},
            {QStringLiteral("notes"), p.value(QStringLiteral("notes")).toString()},
        });
    }
    // Equal amounts keep the sheet's order: receipts of 200, 500 and 200 become 500, then the
    // first 200, then the last.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("paid_today")).toLongLong() > b.value(QStringLiteral("paid_today")).toLongLong();
    });
    return rows;
}

// ---------------------------------------------------------------- loading

void DailyPage::refresh()
{
    // Before the first load there are no inputs to keep, so the date in the box is read, or today
    // when the box is empty.
    if (!sheet) {
        _start_load(date->value().isEmpty() ? jalali::today() : date->value(), false, true);
        return;
    }
    // Shown again or F5: the day shown is read again and a dirty page keeps
    // what was typed for it. A date typed into the box and not confirmed is
    // dropped: the typed figures belong to the day shown, and another day is
    // reached only through the date's own question.
    const QString d = shown_day();
    _put_date(d);
    // `dirty` serves as keep_inputs: a clean page takes the values just read and may get pulled
    // debtors, a dirty one keeps its own.
    _start_load(d, dirty, true);
}

// Skips the lists, so moving between days goes on using the driver choices and preparers from the
// last `refresh`.
void DailyPage::load(const QString& d, bool keep_inputs) { _start_load(d, keep_inputs, false); }

// Every load passes through here. The ticket ties a result to its request, and the page changes
// only in the callback, once the result is in.
void DailyPage::_start_load(const QString& d, bool keep_inputs, bool with_lists)
{
    const quint64 ticket = _loads.start();
    Context& c = ctx;
    // Kept rows win over pulled ones in `_show_day`, so a pull made while keeping inputs would be
    // thrown away.
    const bool may_pull = !keep_inputs;
    // The work captures the context by reference and the rest by value, and never `this`, so it
    // can't reach the widgets from the worker thread. The context must outlive the work.
    W::run_veiled(
        this, QStringLiteral("در حال خواندن صندوق..."),
        [&c, d, may_pull, with_lists] { return std::make_shared<DayRead>(read_day(c, d, may_pull, with_lists)); },
        [this, ticket, keep_inputs](std::optional<std::shared_ptr<DayRead>> read) {
            // An outdated result leaves before `_then` is touched, so a pending follow-up waits
            // for the newest load instead of running after the wrong one.
            if (!_loads.current(ticket))
                return;
            _loads.landed(ticket);
            // Taken out of the member before anything else runs: it can't run twice, a failed load
            // drops it, and a follow-up that sets a new `_then` doesn't have it overwritten here.
            std::function<void()> then = std::exchange(_then, nullptr);
            if (!read || (*read)->failure) {
                // The stored exception is thrown again on the UI thread, inside `run_safely`,
                // which deals with it there. An empty `read` carries no exception to throw.
                if (read)
                    W::run_safely(this, [&] { std::rethrow_exception((*read)->failure); });
                // Nothing changed: the date box shows the day on the page again.
                if (sheet)
                    _put_date(shown_day());
                emit day_loaded(false);
                return;
            }
            _show_day(std::move(**read), keep_inputs);
            emit day_loaded(true);
            if (then)
                then();
        });
}

// Changes the date box without starting a load, since `_date_changed` returns at once while
// `_loading` is set. The earlier flag value is put back, not plain false, so a call made during
// another fill doesn't end that fill's protection.
void DailyPage::_put_date(const QString& d)
{
    const bool was = _loading;
    _loading = true;
    const auto restore = qScopeGuard([&] { _loading = was; });
    date->setValue(d);
}

// Fills the page from a successful read. With `keep_inputs` the typed figures and debt rows
// survive, while the status, bill totals and receipts still come from the new sheet.
void DailyPage::_show_day(DayRead&& read, bool keep_inputs)
{
    std::optional<QVariantMap> kept;
    QList<QVariantMap> kept_rows;
    const bool was_dirty = dirty;
    // The inputs and rows must be collected now, because the code below overwrites the very
    // widgets they are read from.
    if (keep_inputs) {
        kept = inputs();
        kept_rows = debt_rows();
    }
    if (read.drivers)
        _driver_items->set_items(std::move(*read.drivers), true);
    // The completer deletes its previous list, which it owns.
    if (read.preparers)
        _prep_completer->setModel(new QStringListModel(*read.preparers, _prep_completer));
    {
        _loading = true;
        // Whatever happens while the widgets are filled, the page goes on
        // following dates and marking edits afterwards.
        const auto done = qScopeGuard([this] { _loading = false; });
        // Must come before `shown_day()`, which reports the date of the sheet held here.
        sheet = std::move(read.sheet);
        _day_status = read.day_status;
        _debtor_bills = std::move(read.debtor_bills);
        const QString d = shown_day();
        date->setValue(d);
        day_lbl->setText(jalali::long_date(d));
        const bool saved = !sheet->value(QStringLiteral("id")).isNull();
        const bool closed = sheet->value(QStringLiteral("status")).toString() == QLatin1String("closed");
        status_chip->setText(!saved ? QStringLiteral("ثبت نشده") : closed ? QStringLiteral("بسته‌شده") : QStringLiteral("ثبت‌شده"));
        status_chip->setObjectName(!saved ? QStringLiteral("ChipDanger") : closed ? QStringLiteral("Chip") : QStringLiteral("ChipWarn"));
        // Qt doesn't match style sheet rules again when an object name changes, so without
        // unpolish and polish the chip would keep its former colours.
        status_chip->style()->unpolish(status_chip);
        status_chip->style()->polish(status_chip);

        const QVariantMap& src = kept ? *kept : *sheet;
        const bool bills_mode = src.value(QStringLiteral("commission_source")).toString() == QLatin1String("bills");
        from_bills->setChecked(bills_mode);
        // In bills mode the commission comes from the new sheet even when inputs are kept: a kept
        // 5,000,000 gives way to 5,400,000 if the sheet now says so. A commission typed by hand is
        // kept.
        commission->setValue(bills_mode ? sheet->value(QStringLiteral("commission_total")) : src.value(QStringLiteral("commission_total")));
        card_total->setValue(src.value(QStringLiteral("card_total")));
        card_swap_prev->setValue(src.value(QStringLiteral("card_swap_prev")).toLongLong());
        cash_total->setValue(src.value(QStringLiteral("cash_total")));
        card_to_card->setValue(src.value(QStringLiteral("card_to_card")));
        discount->setValue(src.value(QStringLiteral("discount")));
        extra->setValue(src.value(QStringLiteral("extra_received")));
        QString prep = src.value(QStringLiteral("preparer")).toString();
        // The signed-in user's name is offered only on an unsaved day with no kept inputs, so a
        // preparer left blank on purpose is not filled again by a reload.
        if (prep.isEmpty() && !kept && !saved && ctx.session)
            prep = ctx.session->full_name;
        preparer->setText(prep);
        notes->setText(src.value(QStringLiteral("notes")).toString());

        bills_hint->setText(QString::number(sheet->value(QStringLiteral("bills_count")).toLongLong())
                            + QStringLiteral(" بارنامه در این روز ثبت شده — جمع کمیسیون بارنامه‌ها: ")
                            + app::core::money::fmt_amount(sheet->value(QStringLiteral("bills_commission")).toLongLong())
                            + QStringLiteral(" ریال"));

        // Rows have one source, in this order: those kept from the page, those just pulled, or the
        // sheet's stored debts. For stored debts the `credit` field becomes the row's `paid`.
        QList<QVariantMap> rows;
        if (kept) {
            rows = kept_rows;
        } else if (read.pull) {
            for (const QVariant& v : read.pull->value(QStringLiteral("rows")).toList())
                rows.append(v.toMap());
        } else {
            for (const QVariant& v : sheet->value(QStringLiteral("new_debts")).toList()) {
                const QVariantMap debt = v.toMap();
                rows.append({
                    {QStringLiteral("id"), debt.value(QStringLiteral("id"))},
                    {QStringLiteral("driver_id"), debt.value(QStringLiteral("driver_id"))},
                    {QStringLiteral("debit"), debt.value(QStringLiteral("debit"))},
                    {QStringLiteral("destination"), debt.value(QStringLiteral("destination"))},
                    {QStringLiteral("due_date"), debt.value(QStringLiteral("due_date"))},
                    {QStringLiteral("description"), debt.value(QStringLiteral("description"))},
                    {QStringLiteral("paid"), debt.value(QStringLiteral("credit"))},
                    {QStringLiteral("bill_id"), debt.value(QStringLiteral("bill_id"))},
                    {QStringLiteral("category"), debt.value(QStringLiteral("category"))},
                });
            }
        }
        _fill_debt_rows(rows);

        _due_rows = due_rows(*sheet, read.receipt_debts);
        due_table->set_rows(_due_rows);
        due_empty->setVisible(_due_rows.isEmpty());
        // Called directly because a check box emits `toggled` only when its state changes; two
        // bills-mode days in a row would otherwise skip this step.
        _toggle_source(from_bills->isChecked(), false);
    }
    const bool pulled = read.pull && (read.pull->value(QStringLiteral("added")).toLongLong() != 0
                                      || read.pull->value(QStringLiteral("removed")).toLongLong() != 0);
    // A pull that added or removed rows makes the page dirty, so leaving asks first: 2 added and 0
    // removed counts, 0 and 0 doesn't. Dirt from before survives only if the inputs were kept.
    dirty = (keep_inputs && was_dirty) || pulled;
    apply_state();
    update_banner();
    recalc();

    using app::ui::smart_flags::report_issues;
    if (!read.flags_on) {
        // An empty list is reported even with the checks off, so that the previous day's issues
        // are not left standing.
        report_issues(this, QStringLiteral("daily"), {});
    } else {
        report_issues(this, QStringLiteral("daily"), read.flags,
                      {{QStringLiteral("goto_date"), [this](const QVariantMap& f) { _goto_date_flag(f); }}});
    }
}

// ---------------------------------------------------------------- moving between days

void DailyPage::shift(int days)
{
    // Counts from the date box, not the day shown. `go` changes the box at once, so two steps
    // forward from day 10 reach day 12 even if the first load hasn't arrived.
    const QString from = date->value().isEmpty() ? jalali::today() : date->value();
    go(jalali::add_days(from, days));
}

// Starts no load itself: setting the date box leads to `_date_changed`, which does. `dirty` stays
// set until the load succeeds, so a failed read loses neither the inputs nor their mark.
void DailyPage::go(const QString& d)
{
    if (!_confirm_leave())
        return;
    // The user answered already: the date box's change asks no second time.
    _go_confirmed = true;
    // Clears the flag even when setting the box reports no change; left set, it would let the next
    // typed date discard inputs without a question.
    const auto reset = qScopeGuard([this] { _go_confirmed = false; });
    date->setValue(d);
}

void DailyPage::_date_changed(const QString& d)
{
    if (_loading)
        return;
    const bool confirmed = _go_confirmed;
    _go_confirmed = false;
    // Tested before the same-day case, so an answered question means the inputs are dropped even
    // if `d` is the day shown.
    if (confirmed) {
        load(d, false);
        return;
    }
    if (sheet && d == shown_day()) {
        // The day shown confirmed again: read it afresh, keeping what was typed.
        load(d, dirty);
        return;
    }
    // On refusal the box returns to the day shown through `_put_date`, which keeps that correction
    // from being taken as another date change.
    if (sheet && dirty && !W::confirm(this, UNSAVED)) {
        _put_date(shown_day());
        return;
    }
    load(d, false);
}

// Asks only on a dirty page. A yes neither saves nor clears `dirty`; that is left to the load that
// follows.
bool DailyPage::_confirm_leave() { return !dirty || W::confirm(this, UNSAVED); }

// Follows a smart check's link to another day through `go`, so unsaved inputs are asked about as
// usual. A flag without a date does nothing.
void DailyPage::_goto_date_flag(const QVariantMap& flag)
{
    const QString d = flag.value(QStringLiteral("data")).toMap().value(QStringLiteral("date")).toString();
    if (!d.isEmpty())
        go(d);
}

}  // namespace app::ui::pages::daily
