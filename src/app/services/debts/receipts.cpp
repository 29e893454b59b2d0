// Receipts against debts, and the operations on whole debts built on them:
// bulk settling, bulk deletion and the settled toggle.
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/debts/debts.h"
#include "app/services/debts/internal.h"

#include <algorithm>

namespace app::services::debts {

using app::services::base::ServiceError;
namespace base = app::services::base;
namespace money = app::core::money;

namespace {

const QString PAYMENTS = QStringLiteral("debt_payments");
const QString PAYMENT = QStringLiteral("debt_payment");
const QString OFFSET = QStringLiteral("offset");

const QString OFFSET_ONLY_FROM_AR = QStringLiteral(
    "این بدهی با کرایه پس از رسید تهاتر شده است؛ لغو آن فقط از بخش «پس از رسید» ممکن است.");

const QString OFFSET_BY_HAND = QStringLiteral(
    "تهاتر با کرایه فقط هنگام پرداخت کرایه پس از رسید ثبت می‌شود؛ روش دیگری را انتخاب کنید.");

// Compares with the first element of each pair, exactly as written, so a code in another case or
// with a stray space is refused.
bool is_method(const QString& method)
{
    const CodeTitles& methods = app::core::db::PAYMENT_METHODS();
    return std::any_of(methods.cbegin(), methods.cend(), [&](const auto& m) { return m.first == method; });
}

// Null and empty text both count as no date given. A given text comes back unchecked; its form is
// tested later, by `require_date` in `add_payment`.
QString date_or_today(const QVariant& date)
{
    return date.isNull() || date.toString().isEmpty() ? app::core::jalali::today() : date.toString();
}

// A sort order cannot be a bound parameter, so `order` is spliced into the SQL text. Pass only
// fixed literals, as the callers here do, and never anything typed by a user.
QList<QVariantMap> receipts_on(Connection& c, qint64 debt_id, const char* order)
{
    return c.fetchall(QStringLiteral("SELECT id, date, method, offset_bill_id FROM debt_payments WHERE debt_id = :id ORDER BY %1")
                          .arg(QLatin1String(order)),
                      {{QStringLiteral("id"), debt_id}});
}

// A receipt that a freight payment made: method offset and the paying bill
// recorded. An offset receipt without its bill is one typed by hand in an older
// version, and goes like any other receipt.
bool is_freight_offset(const QVariantMap& receipt)
{
    return receipt.value(QStringLiteral("method")).toString() == OFFSET
           && !receipt.value(QStringLiteral("offset_bill_id")).isNull();
}

bool has_offset(const QList<QVariantMap>& receipts)
{
    return std::any_of(receipts.cbegin(), receipts.cend(), is_freight_offset);
}

}  // namespace

// Refreshes each distinct day once, in the order first met: receipts on days A, B and A give two
// refreshes. Callers run it after their write has returned, when the changes of all receipts are
// in place.
void _refresh_days(Context& ctx, const QStringList& dates)
{
    QStringList seen;
    for (const QString& date : dates) {
        if (seen.contains(date))
            continue;
        seen << date;
        _refresh_daily(ctx, date);
    }
}

// Writes one receipt and returns its id. Without `conn` it runs its own write, then refreshes the
// day and notifies. With `conn` it joins the caller's write and leaves both of those to the
// caller, who must do them once that write has ended.
qint64 add_payment(Context& ctx, qint64 debt_id, const QVariant& date_value, const QVariant& amount_value,
                   const QString& method, bool in_daily_cash, const QVariant& notes, Connection* conn)
{
    ctx.require_write(QStringLiteral("debts.edit"));
    const QString date = base::require_date(date_value, QStringLiteral("تاریخ دریافت"));
    const qint64 amount = money::parse_amount(amount_value);
    if (amount <= 0)
        throw ServiceError(QStringLiteral("مبلغ دریافت باید بیشتر از صفر باشد."));
    money::check_max_amount(amount, QStringLiteral("مبلغ دریافت"));
    if (!is_method(method))
        throw ServiceError(QStringLiteral("روش پرداخت نامعتبر است."));
    // Offsetting is written only by a freight payment, inside its own transaction.
    if (method == OFFSET && !conn)
        throw ServiceError(OFFSET_BY_HAND);

    const qint64 id = ctx.db.write(conn, [&](Connection& c) {
        // Inside the write, on the caller's connection too: a day closed
        // between a check and the insert must not take the receipt.
        if (in_daily_cash)
            _ensure_day_open(ctx, date, &c);
        // Read on the connection that inserts, so the remainder is the one in force at the moment
        // of writing. With debit 1,000 and credit 400, a receipt of 600 passes and one of 601 is
        // refused. The date is fetched to be compared as text, which follows the calendar only
        // while both dates have the same zero-padded, year-first form; a receipt on the debt's own
        // day passes.
        const std::optional<QVariantMap> debt = c.fetchone(
            QStringLiteral("SELECT date, debit, credit FROM debts WHERE id = :id"), {{QStringLiteral("id"), debt_id}});
        if (!debt)
            throw ServiceError(QStringLiteral("بدهی مورد نظر یافت نشد."));
        const qint64 remaining =
            debt->value(QStringLiteral("debit")).toLongLong() - debt->value(QStringLiteral("credit")).toLongLong();
        if (amount > remaining)
            throw ServiceError(QStringLiteral("مبلغ دریافت از مانده بدهی (") + money::fmt_amount(remaining)
                               + QStringLiteral(" ریال) بیشتر است."));
        // An offset receipt is dated on its payment's day, which may come before a
        // debt the payment deducts; the payment warned of such debts beforehand.
        if (method != OFFSET && date < debt->value(QStringLiteral("date")).toString())
            throw ServiceError(QStringLiteral("تاریخ دریافت نمی‌تواند قبل از تاریخ بدهی باشد."));
        const qint64 receipt = base::insert_row(ctx, PAYMENTS,
                                                {{QStringLiteral("debt_id"), debt_id},
                                                 {QStringLiteral("date"), date},
                                                 {QStringLiteral("amount"), amount},
                                                 {QStringLiteral("method"), method},
                                                 {QStringLiteral("in_daily_cash"), in_daily_cash},
                                                 {QStringLiteral("notes"), notes}},
                                                PAYMENT, &c);
        // Must follow the insert and use the same connection, or the recalculation would miss the
        // new receipt.
        _recalc(ctx, c, debt_id);
        return receipt;
    });
    // On a caller's connection the surrounding write is still open and may yet be undone, so the
    // sheet is not refreshed and nobody is notified from here.
    if (!conn) {
        _refresh_daily(ctx, date);
        ctx.notify(DEBTS);
    }
    return id;
}

// Turns the whole remainder into one receipt. A debt with nothing left gives no value and writes
// nothing, while an unknown id throws. The remainder is read before the write: if it was 600 and
// another receipt of 200 arrives in between, `add_payment` finds 400 left and refuses the 600.
std::optional<qint64> settle_full(Context& ctx, qint64 debt_id, const QVariant& date, const QString& method,
                                  bool in_daily_cash)
{
    const std::optional<QVariantMap> debt = get(ctx, debt_id);
    if (!debt)
        throw ServiceError(QStringLiteral("بدهی یافت نشد."));
    const qint64 remaining = debt->value(QStringLiteral("remaining")).toLongLong();
    if (remaining <= 0)
        return std::nullopt;
    return add_payment(ctx, debt_id, date_or_today(date), remaining, method, in_daily_cash,
                       QStringLiteral("تسویه کامل"));
}

// The shared step of every receipt deletion here. It neither checks the user's right nor refreshes
// or notifies; callers do that around it. It returns the row as it stood before deletion, so that
// they know which day to refresh, or no value when the id does not exist.
std::optional<QVariantMap> _delete_receipt(Context& ctx, Connection& c, qint64 payment_id, bool allow_offset)
{
    std::optional<QVariantMap> row =
        c.fetchone(QStringLiteral("SELECT * FROM debt_payments WHERE id = :id"), {{QStringLiteral("id"), payment_id}});
    if (!row)
        return row;
    if (is_freight_offset(*row) && !allow_offset)
        throw ServiceError(OFFSET_ONLY_FROM_AR);
    // Only a receipt counted in the daily cash depends on its day being open; others skip this
    // test.
    if (row->value(QStringLiteral("in_daily_cash")).toBool())
        _ensure_day_open(ctx, row->value(QStringLiteral("date")).toString(), &c);
    base::delete_row(ctx, PAYMENTS, payment_id, PAYMENT, &c);
    // The debt's id comes from the copy read earlier, since the receipt itself is gone by now.
    // Recalculating before the deletion would still count it.
    _recalc(ctx, c, row->value(QStringLiteral("debt_id")).toLongLong());
    return row;
}

// Deleting a receipt that no longer exists is a quiet no-op: no error, no refresh and no notice. A
// caller passing `conn` must refresh the receipt's day and notify after its own write.
void delete_payment(Context& ctx, qint64 payment_id, bool allow_offset, Connection* conn)
{
    ctx.require_write(QStringLiteral("debts.delete"));
    const std::optional<QVariantMap> deleted =
        ctx.db.write(conn, [&](Connection& c) { return _delete_receipt(ctx, c, payment_id, allow_offset); });
    if (conn || !deleted)
        return;
    _refresh_daily(ctx, deleted->value(QStringLiteral("date")).toString());
    ctx.notify(DEBTS);
}

QList<QVariantMap> payments(Context& ctx, qint64 debt_id)
{
    return ctx.db.fetchall(QStringLiteral("SELECT * FROM debt_payments WHERE debt_id = :id ORDER BY date, id"),
                           {{QStringLiteral("id"), debt_id}});
}

QVariantMap bulk_settle(Context& ctx, const QList<qint64>& ids, const QVariant& date)
{
    return bulk_settle(ctx, ids, date, Progress{});
}

QVariantMap bulk_delete(Context& ctx, const QList<qint64>& ids, bool with_payments)
{
    return bulk_delete(ctx, ids, with_payments, Progress{});
}

// Flips the debt by its remainder: above zero it is settled in full and the result is true;
// otherwise all its receipts are deleted and the result is false, even if there were none. The
// first way is checked for the edit right inside `add_payment`, the second for the delete right
// here.
bool toggle_settled(Context& ctx, qint64 debt_id, const QVariant& date)
{
    const std::optional<QVariantMap> debt = get(ctx, debt_id);
    if (!debt)
        throw ServiceError(QStringLiteral("بدهی یافت نشد."));
    if (debt->value(QStringLiteral("remaining")).toLongLong() > 0) {
        settle_full(ctx, debt_id, date_or_today(date));
        return true;
    }
    ctx.require_write(QStringLiteral("debts.delete"));
    QStringList receipt_dates;
    // Every receipt is taken back in one transaction: one refused leaves them all.
    ctx.db.write([&](Connection& c) {
        // The list is complete before the first deletion, so removing rows does not disturb the
        // loop. One freight offset among the receipts refuses the whole request before any is
        // touched.
        const QList<QVariantMap> receipts = receipts_on(c, debt_id, "id DESC");
        if (has_offset(receipts))
            throw ServiceError(OFFSET_ONLY_FROM_AR);
        for (const QVariantMap& r : receipts) {
            _delete_receipt(ctx, c, r.value(QStringLiteral("id")).toLongLong(), false);
            receipt_dates << r.value(QStringLiteral("date")).toString();
        }
    });
    _refresh_days(ctx, receipt_dates);
    if (!receipt_dates.isEmpty())
        ctx.notify(DEBTS);
    return false;
}

// ---- the debtors page's writes

namespace {

QString driver_of(const std::optional<QVariantMap>& debt)
{
    return debt ? debt->value(QStringLiteral("driver_name")).toString() : QString();
}

// The shorter bulk overloads pass an empty `Progress`, hence the test before calling it.
void report(const Progress& progress, int done, int total, const QString& detail)
{
    if (progress)
        progress(done, total, detail);
}

}  // namespace

// Each debt is settled in a write of its own, so one refusal does not undo the others. Missing
// debts and those with nothing remaining are passed over without an error. For remainders 500, 0
// and 300 with the last refused, the result is done 1, amount 500 and one error.
QVariantMap bulk_settle(Context& ctx, const QList<qint64>& ids, const QVariant& date_value, const Progress& progress)
{
    // Resolved once, so every receipt of the run carries the same day even if midnight passes
    // meanwhile, and a single refresh covers them all.
    const QString date = date_or_today(date_value);
    qint64 done = 0;
    qint64 amount = 0;
    QStringList errors;
    const int total = int(ids.size());
    int step = 0;
    for (const qint64 id : ids) {
        const std::optional<QVariantMap> debt = get(ctx, id);
        // Reported before the debt is worked on, skipped ones included: three ids give steps 0, 1
        // and 2 of 3, and the call after the loop gives 3 of 3.
        report(progress, step++, total, driver_of(debt));
        const qint64 remaining = debt ? debt->value(QStringLiteral("remaining")).toLongLong() : 0;
        if (remaining <= 0)
            continue;
        try {
            // `add_payment` makes the tests of one receipt by hand (right,
            // closed day) inside this write; the sheet is refreshed once below.
            ctx.db.write([&](Connection& c) {
                add_payment(ctx, id, date, remaining, QStringLiteral("cash"), true, QStringLiteral("تسویه کامل"), &c);
            });
            // Counted only after the write has returned, so a refused receipt enters neither sum.
            ++done;
            amount += remaining;
        } catch (const ServiceError& e) {
            errors << driver_of(debt) + QStringLiteral(": ") + e.message();
        }
    }
    report(progress, total, total, {});
    if (done > 0) {
        _refresh_daily(ctx, date);
        ctx.notify(DEBTS);
    }
    return {{QStringLiteral("done"), done}, {QStringLiteral("amount"), amount}, {QStringLiteral("errors"), errors}};
}

// Deletes each debt in its own write, together with its receipts when `with_payments` is set; a
// refusal keeps that debt and its receipts and becomes an error line. Ids no longer found are
// skipped silently.
QVariantMap bulk_delete(Context& ctx, const QList<qint64>& ids, bool with_payments, const Progress& progress)
{
    qint64 done = 0;
    QStringList errors;
    QStringList days;
    bool from_sheet = false;
    const int total = int(ids.size());
    int step = 0;
    for (const qint64 id : ids) {
        const std::optional<QVariantMap> debt = get(ctx, id);
        report(progress, step++, total, driver_of(debt));
        if (!debt)
            continue;
        try {
            // Being inside the `try`, a missing right is listed as an error for each debt instead
            // of ending the call with an exception.
            ctx.require_write(QStringLiteral("debts.delete"));
            // Kept apart from `days` until the write succeeds, so a debt whose deletion was undone
            // adds no day to refresh.
            QStringList receipt_dates;
            const QString sheet_date = ctx.db.write([&](Connection& c) {
                if (with_payments) {
                    const QList<QVariantMap> receipts = receipts_on(c, id, "date, id");
                    if (has_offset(receipts))
                        throw ServiceError(QStringLiteral("با کرایه پس از رسید تهاتر شده است."));
                    for (const QVariantMap& r : receipts) {
                        _delete_receipt(ctx, c, r.value(QStringLiteral("id")).toLongLong(), false);
                        receipt_dates << r.value(QStringLiteral("date")).toString();
                    }
                }
                // Runs after the receipts are gone, in the same write. Its result is the date of
                // the sheet the debt belongs to, or empty.
                return _delete_debt(ctx, c, id, false);
            });
            days << receipt_dates;
            if (!sheet_date.isEmpty()) {
                days << sheet_date;
                from_sheet = true;
            }
            ++done;
        } catch (const ServiceError& e) {
            // The debit is added to the driver's name so that several refused debts of one driver
            // can be told apart.
            errors << driver_of(debt) + QStringLiteral(" (")
                          + money::fmt_amount(debt->value(QStringLiteral("debit")).toLongLong())
                          + QStringLiteral("): ") + e.message();
        }
    }
    report(progress, total, total, {});
    if (done > 0) {
        _refresh_days(ctx, days);
        // A debt written by a day's sheet changes that sheet's rows.
        if (from_sheet)
            ctx.notify(QStringLiteral("daily"));
        ctx.notify(DEBTS);
    }
    return {{QStringLiteral("done"), done}, {QStringLiteral("errors"), errors}};
}

// Takes the state the user asked for instead of flipping whatever is stored. If the debt is
// already in that state, it throws `STATE_CHANGED`, so a click on an outdated row cannot do the
// opposite of what was meant.
bool toggle_settled(Context& ctx, qint64 debt_id, bool settle, const QVariant& date)
{
    const std::optional<QVariantMap> debt = get(ctx, debt_id);
    if (!debt)
        throw ServiceError(QStringLiteral("بدهی یافت نشد."));
    const qint64 remaining = debt->value(QStringLiteral("remaining")).toLongLong();
    if (settle) {
        if (remaining <= 0)
            throw ServiceError(STATE_CHANGED);
        settle_full(ctx, debt_id, date_or_today(date));
        return true;
    }
    // Unticking a settled debt: a debt with something still remaining was
    // never settled as far as the user saw it, or was reopened meanwhile.
    if (debt->value(QStringLiteral("status")).toString() != QLatin1String("settled") || remaining > 0)
        throw ServiceError(STATE_CHANGED);
    // The shorter overload reads the debt again; with nothing remaining it takes the branch that
    // deletes the receipts, where `date` is not used.
    return toggle_settled(ctx, debt_id, date);
}

// Returns the id of the receipt, not of the debt. The receipt always counts in the daily cash, so
// its day must be open.
qint64 add_debt_with_receipt(Context& ctx, const QVariantMap& debt, const QVariant& date, const QVariant& amount,
                             const QString& method, const QVariant& notes)
{
    ctx.require_write(QStringLiteral("debts.edit"));
    const QString day = base::require_date(date, QStringLiteral("تاریخ دریافت"));
    // The debt and its receipt stand or fall together: a refused receipt
    // leaves no debt behind, so pressing again cannot store a second one.
    const qint64 receipt = ctx.db.write([&](Connection& c) {
        // Saved through `c`, so `add_payment` can find the new debt on the same connection before
        // the write ends.
        const qint64 id = save(ctx, debt, 0, &c);
        return add_payment(ctx, id, day, amount, method, true, notes, &c);
    });
    // Needed here because `add_payment` was given a connection and skipped its own refresh and
    // notice.
    _refresh_daily(ctx, day);
    ctx.notify(DEBTS);
    return receipt;
}

}  // namespace app::services::debts
