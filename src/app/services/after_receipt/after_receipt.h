#pragma once
// After-receipt freight: bills whose freight is paid to the driver after
// delivery. The payable freight on the bill's or the delivered tonnage, the
// list of such bills, the open debts of a truck's plate, the one offsetting
// plan that the list, the preview and the payment all follow, the list
// totals, budget fitting, issue detection; then (below) paying and undoing.
//
// The debtor is the plate: the debts of every driver file that holds the
// bill's plate key count as one truck's debts. A debt of another after-receipt
// bill that is still pending waits for that bill's own freight.

#include "app/core/db/db.h"
#include "app/core/db/constants.h"
#include "app/services/base/base.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <utility>

namespace app::services::after_receipt {

using app::core::db::CodeTitles;
using app::core::db::Connection;
using app::services::base::Context;

// ---- vocabulary and payable freight basis ----

// "pending", "paid" with their titles.
const CodeTitles& STATUS();
// "bill" (the bill's tonnage), "delivery" (the delivered tonnage).
const CodeTitles& BASIS();
// Why a debt of another pending after-receipt bill is not taken here.
extern const QString HELD_BACK_REASON;
// The label words that may open a delivery address, in the order they are tried.
const QStringList& _ADDR_LABELS();

// The basis settings (`basis`, `step`, `marker`) read afresh; an override of
// "bill" or "delivery" replaces the stored basis for this one call.
QVariantMap basis_of(Context& ctx, const QVariant& override = {});
// Writes `pay_freight`, `freight_diff`, `basis_used`, `delivered_tons` and
// `bill_tons` into each row. A paid bill keeps the freight it was paid on.
void apply_basis(QList<QVariantMap>& rows, const QVariantMap& cfg);

// ---- a plate's driver files and open debts ----
//
// None checks a permission or writes. Id lists travel as bound JSON arrays.

// The row's plate key, else its driver file's, else "".
QString _bill_plate_key(Context& ctx, const QVariantMap& bill);
// Every driver file holding the key, active or retired: current holders by
// id, then retired files by retirement date and id. Empty for a blank key.
QList<qint64> plate_driver_ids(Context& ctx, const QString& plate_key);
// Those drivers' after-receipt bills still pending.
QSet<qint64> _pending_ar_bill_ids(Context& ctx, const QList<qint64>& driver_ids);
// The drivers' unsettled debts (rows of the debts ledger's list) oldest first
// by date then id, each with the `bill_no` of its bill.
QList<QVariantMap> _plate_debts(Context& ctx, const QList<qint64>& driver_ids);
// The commissions of the drivers' ordinary debtor bills that have no debt row
// yet, as plan entries of kind "unbooked_ordinary", oldest bill first.
QList<QVariantMap> _unbooked_ordinary_entries(Context& ctx, const QList<qint64>& driver_ids,
                                              const QSet<qint64>& exclude_bill_ids = {});
// The plate's ordinary debts plus its unbooked ordinary commissions, one sum.
// `date` bounds nothing.
qint64 ordinary_pool(Context& ctx, const QList<qint64>& driver_ids, const QString& date = {});
// The bill's own debt: its booked remainder, else its unbooked commission.
qint64 own_debt(Context& ctx, const QVariantMap& bill, const QString& date = {});
// The booked debts this bill's freight can take, its own first, each with
// `bill_no`, `bill_date` and a destination taken from its bill when empty.
QList<QVariantMap> offsettable_debts(Context& ctx, const QVariantMap& bill);

// ---- the offsetting plan ----
//
// Pay-date rule: the plan takes a plate's debts whatever their date, and the
// figures never depend on the pay date; a payment dates every offset receipt
// on the pay date, also for a debt dated after it.

// One bill's plan. `entries` are plan entries (maps with `debt`, `bill_id`,
// `kind`, `amount`, `date`, `bill_no`, `destination`) in the order they are
// taken; `held_back` (the same list for every bill of a plate) are the debts of
// other pending after-receipt bills, each with `reason`.
struct BillPlan {
    QList<QVariantMap> entries;
    QList<QVariantMap> held_back;
    qint64 own = 0;
    qint64 other = 0;
    qint64 deduction = 0;
    qint64 payable = 0;
};
using Plans = QMap<qint64, BillPlan>;

// Plans the rows in their order (bill date, then id): per plate, each bill
// takes its own debt, its unbooked own commission, then the plate's other
// debts oldest first. A paid row gets its stored figures and reads nothing.
// A non-empty `date` must be a valid date; it changes no amount.
Plans plan_offsets(Context& ctx, const QList<QVariantMap>& rows, const QString& date = {});
// Runs the plan and writes `own_debt`, `other_deduction`, `deduction` and
// `payable` into each row.
void _allocate(Context& ctx, QList<QVariantMap>& rows, const QString& date = {});

// ---- the list, its totals, preview and budget ----

struct ListFilter {
    QString date_from;
    QString date_to;
    QString q;
    QString status = QStringLiteral("pending");  // "pending", "paid"; anything else both
    QString customer;
    qint64 driver_id = 0;
    QString basis;     // a basis override, empty for the stored one
    QString pay_date;  // today when empty
    QVariantMap plate;  // any of plate_two, plate_letter, plate_three, plate_iran
    QString address;    // a whole address (LIKE without added wildcards)
    qint64 branch_id = 0;
};

// The after-receipt bills with driver, plate bank record and debt columns, the
// payable freight, the plan's figures and the display keys, by date then id.
// Requires `bills.view`.
QList<QVariantMap> list_items(Context& ctx, const ListFilter& filter = {});
// The list's one statement with its bound parameters.
std::pair<QString, QVariantMap> _list_query(const ListFilter& filter);
// The first two pieces of a delivery address, without a leading label, at
// most 38 characters.
QString short_address(const QVariantMap& row);

// Count, sums and distinct drivers and plates of item rows.
QVariantMap totals(const QList<QVariantMap>& rows);

// `freight`, `deduction`, `payable` of paying the rows on `date`; the rows
// are not changed. Refuses an invalid pay date.
QVariantMap allocate_preview(Context& ctx, const QList<QVariantMap>& rows, const QVariant& date);
// The pending bills to tick so that their payable fits `budget`, oldest first.
QList<qint64> fit_to_budget(const QList<QVariantMap>& rows, const QVariant& budget, const QString& destination = {});
// `name`, `bills`, `freight` per receiver with pending after-receipt freight.
// Requires `bills.view`.
QList<QVariantMap> customers_with_after_receipt(Context& ctx, const QString& date_from = {},
                                                const QString& date_to = {});
// `count` and `amount` (remaining) of the drivers' open debts dated after `pay_date`.
QVariantMap debts_after_pay_date(Context& ctx, const QList<qint64>& driver_ids, const QString& pay_date);

// ---- issue detection ----

// Smart-check flags over the pending rows (`code`, `severity`, `title`,
// `detail`, `plate_key`, `action`, `action_label`, `data`), without the
// (plate key, code) pairs dismissed in the setting ar_dismissed_flags.
QList<QVariantMap> detect_issues(Context& ctx, const QList<QVariantMap>& rows, const QString& pay_date = {});

// ---- payments ----

// The offset ledger: one row per deduction taken from a bill's freight, beside
// the "offset" receipt written on the debt for the same amount and pay date.

// The debt's remaining (debit - credit), 0 for a missing debt. Given the
// connection of an open transaction it sees that transaction's receipts.
qint64 _debt_remaining(Context& ctx, qint64 debt_id, Connection* conn = nullptr);
// Writes one ledger row and answers its id. `debt` must carry `id` and
// `driver_id`; `plate_key` is stored as given (the empty text for a plate-less
// driver). With `conn` it joins the caller's transaction.
qint64 _write_ledger(Context& ctx, const QString& pay_date, const QVariant& source_bill_id, const QVariantMap& debt,
                     const QString& plate_key, const QVariant& amount, Connection* conn = nullptr);
// The offsets paid out of one bill's freight, in the order written, with the
// debt's `debt_bill_id`, `debt_category`, `debt_destination`, `debt_date` and
// its bill's `debt_bill_no`, `debt_bill_date`.
QList<QVariantMap> ledger_for_bill(Context& ctx, const QVariant& bill_id);
// The freights that paid one debt, by pay date, with `source_bill_no`,
// `source_bill_date`, `source_destination`.
QList<QVariantMap> ledger_for_debt(Context& ctx, const QVariant& debt_id);
// One plate's offsets within an optional range of pay dates (both inclusive),
// by pay date, with the source bill's number and date and the debt's columns.
QList<QVariantMap> ledger_for_plate(Context& ctx, const QString& plate_key, const QString& date_from = {},
                                    const QString& date_to = {});

// Pays the freight of the chosen after-receipt bills on `date`; answers
// `count`, `paid` (what reached the drivers) and `offset` (what was deducted).
// Requires `bills.edit`. Unless `offset_debts` is false, each bill's plan
// (the same plan the preview sums) is recorded: an "offset" receipt and a
// ledger row per deduction. The whole call is one transaction: a refusal of
// any bill leaves nothing paid. "bills" and "debts" are announced after the
// commit. `basis` empty keeps the company's freight basis.
QVariantMap pay(Context& ctx, const QList<qint64>& bill_ids, const QVariant& date, bool offset_debts = true,
                const QString& basis = {});
// What `pay` refuses of its date, asked before anything is written, so that
// the date can still be changed: a text that is no date, or a closed day when
// the payment deducts debts (its offset receipts are dated on the pay date).
// Throws the same `ServiceError` as `pay`.
void check_pay_date(Context& ctx, const QVariant& date, bool deducts);
// Why a payment with offsetting refuses this bill until its day's cash sheet
// is saved: it owes its commission and the commission is no debt yet (the
// sheet books it). Empty when nothing stands in the way. The text is the
// refusal of `pay`.
QString unsaved_commission(const QVariantMap& row);
// Books the commission of each ordinary debtor bill of the drivers that has no
// debt row yet as an open commission debt dated on its bill's date; answers
// how many. `pay_date` bounds nothing. With `conn` it joins that transaction and
// leaves the "debts" announcement to the caller.
int _materialize_unbooked(Context& ctx, const QList<qint64>& driver_ids, const QString& pay_date,
                          const QSet<qint64>& exclude_bill_ids, Connection* conn = nullptr);
// Marks a receipt as paid by a bill's freight (no audit entry, no topic).
void _set_offset_bill(Context& ctx, qint64 payment_id, qint64 bill_id, Connection* conn = nullptr);
// Takes back the payment of one bill in one transaction: its offset receipts
// (their debts owe again), its ledger rows and its payment fields. Commission
// debts the payment booked stay. Requires `bills.delete` (and `debts.delete`
// when it has offsets). Refuses a bill that is not paid.
void unpay(Context& ctx, qint64 bill_id);

// What one payment of a bill holds: `bill` (the bill with `plate_key`,
// `driver_name`, `plate`), `paid`, `paid_at`, `paid_date`, `freight`, `offset`,
// `payable` and `items`, one per deduction with the bill its debt came from.
// Raises "بارنامه پیدا نشد." for a missing bill.
QVariantMap payment_detail(Context& ctx, const QVariant& bill_id);

// The drivers to tell by SMS what a payment deposited and deducted: one record
// per driver of `rows` (the list rows just paid), in the order of their first
// row. Call it after the payment has committed: the amounts are those the
// payment recorded on each bill (`ar_paid_amount`, `ar_offset_amount`), never
// the plan's figures a row carries; a row whose bill is not paid is left out.
// It reads the ledger the payment wrote and the plate's open debt as it stands
// now. `pay_date` empty: today.
QList<QVariantMap> payment_sms_recipients(Context& ctx, const QList<QVariantMap>& rows, const QString& pay_date = {});
// Deductions of the bills' payments by label, in first-seen order: the debts of
// `paid_bill_ids` as "کمیسیون همین بارنامه", other commissions as
// "کمیسیون قبلی", other categories under their titles. A bill's deductions are
// its ledger rows, or without any its offset receipts.
QList<QPair<QString, qint64>> _offset_items(Context& ctx, const QList<qint64>& bill_ids,
                                            const QSet<qint64>& paid_bill_ids);
// The open debt of every driver file of the plate (of `driver_id` alone when
// the key is empty); null when there is nothing to look at or the read fails.
QVariant _plate_remaining(Context& ctx, const QString& plate_key, const QVariant& driver_id);

// ---- the payment page's stored choices ----

// Stores the company's freight basis ("bill" or "delivery"). Requires
// `bills.edit`; audited.
void set_freight_basis(Context& ctx, const QString& basis);
// What a flag is known by in ar_dismissed_flags: its plate key; for a flag
// without one, "#" and the sorted ids of the bills it names (`data.bill_ids`);
// empty when it names none.
QString _flag_identity(const QVariantMap& flag);
// Adds the flag's (identity, code) pair to ar_dismissed_flags, so that
// `detect_issues` leaves it out from then on. Requires `bills.edit`; audited.
void dismiss_flag(Context& ctx, const QVariantMap& flag);

}  // namespace app::services::after_receipt
