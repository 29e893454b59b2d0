#pragma once
// The debtors ledger: what drivers owe the office, one row of `debts` per debt,
// and the receipts against each debt in `debt_payments`.
//
// A debt's `credit`, `status` and `settled_date` are never set by a caller:
// the status rule (`_recalc`) derives them from the debt's receipts after every
// change, in the same transaction, so `credit` always equals the sum of the
// receipts.
//
// Writes that take `conn` run wholly inside the caller's transaction (audit
// rows and the status rule included): they do not commit, refresh no daily
// cash sheet and announce no topic; the caller does those after its commit.
// Without `conn` each call is one transaction of its own, followed by the
// sheet refresh and the topics.

#include "app/core/db/db.h"
#include "app/core/db/constants.h"
#include "app/services/base/base.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace app::services::debts {

using app::core::db::CodeTitles;
using app::core::db::CompactRow;
using app::core::db::CompactRows;
using app::core::db::Connection;
using app::services::base::Context;

// Status keys and labels, in order: open, partial, settled.
const CodeTitles& STATUS();

// ---- debt records and status ----

// Creates (`rid` 0) or edits debt `rid`; answers its id. Requires `debts.edit`.
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid = 0, Connection* conn = nullptr);
// Deletes a debt without receipts; a missing debt is no error. Requires
// `debts.delete`. `force_daily` lets the daily cash service remove a debt of
// its own closed sheet (and then refreshes no sheet here).
void delete_(Context& ctx, qint64 rid, Connection* conn = nullptr, bool force_daily = false);
// The debt with `driver_name`, `driver_mobile`, the plate parts, `plate` and
// `remaining`; null when the debt or its driver is missing.
std::optional<QVariantMap> get(Context& ctx, qint64 rid);

// The status rule on `conn`: credit = sum of the receipts, status and settled
// date from it. A missing debt is left alone.
void _recalc(Context& ctx, Connection& conn, qint64 debt_id);
// Refreshes the stored daily cash sheet the debt was entered on (or the sheet
// of `sheet_date` when given) and announces "daily"; nothing without a sheet.
void _refresh_sheet_of(Context& ctx, qint64 debt_id, const QString& sheet_date = {});
// Recomputes the stored daily cash sheet of `date` through the daily hook.
// Called only after a commit, so a failure is logged, never raised.
void _refresh_daily(Context& ctx, const QString& date);

// The daily cash service's recomputation of a stored sheet's totals
// (`daily.refresh_totals`). The ledger calls it after its own commits; the
// daily cash service connects it when the program starts. Unconnected, the
// ledger refreshes nothing.
using DailyRefresh = std::function<void(Context& ctx, const QString& date)>;
void connect_daily_refresh(DailyRefresh refresh);

// The refusal of a write on `date` while its daily cash sheet is closed.
QString closed_day_message(const QString& date);
// Refuses with the closed-day message when the daily cash sheet of `date` is
// closed; a day without a sheet is open. Reads on `conn` when given.
void _ensure_day_open(Context& ctx, const QString& date, Connection* conn = nullptr);

// ---- receipts ----

// Records a receipt; answers its id. Requires `debts.edit`. A receipt counted
// in the daily cash of a closed day is refused inside the write, also on the
// caller's `conn`; with `conn` there is no refresh and no topic.
qint64 add_payment(Context& ctx, qint64 debt_id, const QVariant& date, const QVariant& amount,
                   const QString& method = QStringLiteral("cash"), bool in_daily_cash = true,
                   const QVariant& notes = {}, Connection* conn = nullptr);
// One receipt of the whole remaining (note "تسویه کامل"), dated `date` or
// today; null when nothing remains.
std::optional<qint64> settle_full(Context& ctx, qint64 debt_id, const QVariant& date = {},
                                  const QString& method = QStringLiteral("cash"), bool in_daily_cash = true);
// Deletes a receipt; a missing one is no error. Requires `debts.delete`.
// Receipts of method `offset` go only with `allow_offset` (the after-receipt
// payments' undo). A receipt counted in the daily cash of a closed day is
// refused, also inside the caller's transaction.
void delete_payment(Context& ctx, qint64 payment_id, bool allow_offset = false, Connection* conn = nullptr);
// Every receipt of a debt, by date then id.
QList<QVariantMap> payments(Context& ctx, qint64 debt_id);
// A debt never entered before (`debt` as `save` takes it) created and received
// at once in the daily cash of `date`, in one transaction; answers the
// receipt's id. Requires `debts.edit`; a refused receipt stores no debt.
qint64 add_debt_with_receipt(Context& ctx, const QVariantMap& debt, const QVariant& date, const QVariant& amount,
                             const QString& method = QStringLiteral("cash"), const QVariant& notes = {});

// ---- bulk operations ----

// `done`, `amount`, `errors` (one "driver: message" line per refused debt).
QVariantMap bulk_settle(Context& ctx, const QList<qint64>& ids, const QVariant& date = {});
// `done`, `errors`. Each debt goes with its receipts (`with_payments`) in one
// transaction: a refused debt keeps every receipt.
QVariantMap bulk_delete(Context& ctx, const QList<qint64>& ids, bool with_payments = false);
// Settles a debt with something remaining (true) or takes back every receipt
// of a settled one in one transaction (false).
bool toggle_settled(Context& ctx, qint64 debt_id, const QVariant& date = {});

// ---- lists, due debts and totals ----

// Filters of `list_debts`; an empty text, 0, an empty map or nullopt applies nothing.
struct ListFilter {
    QString q;
    // unsettled, offset_settled, overdue, due_today, open, partial, settled;
    // any other value (all) lists every status.
    QString status = QStringLiteral("unsettled");
    QString date_from;
    QString date_to;
    qint64 driver_id = 0;
    QList<qint64> driver_ids;  // any of these driver files (bound as one JSON array)
    QString as_of;  // the reference day; today when empty
    QString category;
    QVariantMap plate;   // plate_two, plate_letter, plate_three, plate_iran
    QString cargo_kind;  // "پاکت", "فله" or unknown
    std::optional<qint64> amount_min;  // bounds on the remaining, inclusive
    std::optional<qint64> amount_max;
    std::optional<bool> has_ar;  // the driver has after-receipt freight still unpaid
    qint64 branch_id = 0;
    QString destination;
    QString age;  // 0-7, 8-30, 31-90, 90+
    // The ledger as it stood at the end of a past `as_of`: only debts dated up
    // to that day, with only the receipts dated up to it (credit, remaining,
    // status and settled date as on that day). For today, a later day or an
    // empty `as_of` it changes nothing.
    bool as_on_day = false;
};

// Debt rows with their driver, `remaining`, `plate`, `status_label`,
// `category_label`, `settled_flag`, `overdue_days`, `age_days` and the offset
// trace, newest first. A stored date that is not a date gives a null day
// count for that row only. The rows come in the compact form (one shared
// column index); `app::core::db::to_maps` gives name→value maps where a caller
// needs them. `extra_columns` are added to every row, null, in the same
// block as the row's other values (a page's own per-row state). With
// `debt_columns` given, only those of the debt's own columns are read (the
// display fields' inputs and `id` always come along), as `list_debts_plain`.
CompactRows list_debts(Context& ctx, const ListFilter& filter = {}, const QStringList& extra_columns = {},
                       const QStringList& debt_columns = {});
// The debt's own columns the debtors list shows and acts on: what its page
// passes as `debt_columns`.
const QStringList& LIST_COLUMNS();
// The same rows without the offset trace (no `has_offset`, `offset_bill_no`,
// `offset_label`), for readers that never show it.
CompactRows list_debts_plain(Context& ctx, const ListFilter& filter);
// The same rows with only the debt's own columns `debt_columns` (besides the
// driver's fields, `remaining` and the display fields), for a report that
// reads a few of them. The display fields need `date`, `due_date`, `status`,
// `category` and `driver_id`: they are read whether named or not. Throws
// std::invalid_argument for a name the ledger does not have.
CompactRows list_debts_plain(Context& ctx, const ListFilter& filter, const QStringList& debt_columns);
// The list query and its parameters (for the benchmarks' raw reference);
// `debt_columns` empty: every column of the debt. Without `ctx`, a past day is
// always rebuilt from the receipts up to it; with it, as `list_debts` reads it
// (an unsettled list of a recent past day from the receipts after it).
std::pair<QString, QVariantMap> _list_query(const ListFilter& filter, const QString& reference_day,
                                            const QStringList& debt_columns = {});
std::pair<QString, QVariantMap> _list_query(Context& ctx, const ListFilter& filter, const QString& reference_day,
                                            const QStringList& debt_columns = {});
// Adds `has_offset`, `offset_bill_no` and `offset_label` to every row.
void _attach_offset_info(Context& ctx, CompactRows& rows);
// Every destination of the ledger, sorted, read by stepping from one to the
// next along the destination index instead of walking every debt. Requires
// `debts.view`.
QStringList distinct_destinations(Context& ctx);
// `debit`, `credit`, `remaining`, `count`.
QVariantMap totals(const QList<QVariantMap>& rows);
QVariantMap totals(const CompactRows& rows);
// The unsettled debts due on `date` for the daily cash sheet (dated on or
// before it; with `use_due_dates` on, due on or before it), leaving out the
// debts of the sheet `except_sheet` (0: none), newest first. Only the columns
// the sheet shows: id, date, driver_id, bill_id, daily_sheet_id, debit, credit,
// remaining, due_date, destination, description, category, status,
// driver_name, driver_mobile, the plate parts and the display fields of
// `list_debts` (no offset trace).
CompactRows due_for_date(Context& ctx, const QString& date, qint64 except_sheet = 0);
// `debit`, `credit`, `remaining` and `count` of the same debts, summed by SQL.
QVariantMap due_totals(Context& ctx, const QString& date, qint64 except_sheet = 0);

// ---- statement, aging and balances ----

struct AgingBucket {
    int lowest;
    int highest;
    QString label;
};
const QList<AgingBucket>& AGING_BUCKETS();

// `driver`, `opening`, `items`, `closing`, `debit`, `credit`.
QVariantMap driver_statement(Context& ctx, qint64 driver_id, const QString& date_from = {},
                             const QString& date_to = {});
// One `label`, `count`, `amount` map per bucket of AGING_BUCKETS, over the
// unsettled debts; a past `as_of` takes the ledger as on that day.
QList<QVariantMap> aging(Context& ctx, const QString& as_of = {});
// One indebted driver's open balance. A plain row rather than a map: the
// ledger of a large office holds tens of thousands of them.
struct DriverBalance {
    qint64 driver_id = 0;
    QString driver_name;
    QVariant mobile;  // as the driver file holds it: null when it has none
    QString plate;
    qint64 count = 0;
    qint64 debit = 0;
    qint64 credit = 0;
    qint64 remaining = 0;
    qint64 max_overdue = 0;  // days past due of its most overdue debt, 0 when none is
    QString oldest;          // the date of its oldest open debt
    // The balance under the keys of the dashboard's top debtors (`count`,
    // `credit`, `debit`, `driver_id`, `driver_name`, `max_overdue`, `mobile`,
    // `oldest`, `plate`, `remaining`).
    QVariantMap to_map() const;
};
// One balance per indebted driver, largest remaining first; a past `as_of`
// takes the ledger as on that day.
QList<DriverBalance> by_driver(Context& ctx, const QString& as_of = {});
// The grouped statements of `aging` and `by_driver` for `as_of`, with their
// parameters (for the benchmarks' raw reference and the tests).
std::pair<QString, QVariantMap> _aging_query(Context& ctx, const QString& as_of = {});
std::pair<QString, QVariantMap> _by_driver_query(Context& ctx, const QString& as_of = {});

struct PaymentFilter {
    QString cargo_kind;
    std::optional<qint64> amount_min;  // bounds on the receipt's amount
    std::optional<qint64> amount_max;
    std::optional<bool> has_ar;
    qint64 branch_id = 0;
};
// Receipts dated `date_from` to `date_to`, oldest first, with their debt's
// date, destination, driver and plate.
QList<QVariantMap> payments_between(Context& ctx, const QString& date_from, const QString& date_to,
                                    const PaymentFilter& filter = {});

// ---- the debtors page's writes

// Reports step `done` of `total` with the debt just handled; called on the
// thread that runs the bulk call.
using Progress = std::function<void(int done, int total, const QString& detail)>;

// `bulk_settle` for long selections: each debt still settles in a transaction
// of its own, while the daily cash sheet of the receipt date is refreshed and
// the topic announced once, after the last debt.
QVariantMap bulk_settle(Context& ctx, const QList<qint64>& ids, const QVariant& date, const Progress& progress);
// `bulk_delete` likewise: each debt with its receipts in one transaction, each
// affected day's sheet refreshed once at the end.
QVariantMap bulk_delete(Context& ctx, const QList<qint64>& ids, bool with_payments, const Progress& progress);
// The settle tick with its direction: `settle` true records the whole remaining
// as one cash receipt, false takes back every receipt. A stored state that
// no longer matches the tick the user clicked (settled meanwhile, or paid
// meanwhile) is refused with STATE_CHANGED and nothing is written. Answers
// `settle`.
inline const QString STATE_CHANGED =
    QStringLiteral("وضعیت این بدهی در این فاصله تغییر کرده است؛ فهرست دوباره بارگذاری شد.");
bool toggle_settled(Context& ctx, qint64 debt_id, bool settle, const QVariant& date = {});

}  // namespace app::services::debts
