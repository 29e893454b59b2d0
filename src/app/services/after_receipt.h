#pragma once
// After-receipt freight: the bills whose freight is paid to the driver after
// delivery, the offsetting of the plate's open debts against that freight, the
// payment and its undo, and the records kept of both.

#include "app/core/db.h"
#include "app/services/base.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace app::services::after_receipt {

using app::core::db::Connection;
using app::services::base::Context;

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
// Books the commission of each ordinary debtor bill of the drivers that has no
// debt row yet as an open commission debt dated on its bill's date; answers
// how many. `pay_date` bounds nothing. With `conn` it joins that transaction.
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
// row. Call it after the payment has committed: it reads the ledger the payment
// wrote and the plate's open debt as it stands now. `pay_date` empty: today.
QList<QVariantMap> payment_sms_recipients(Context& ctx, const QList<QVariantMap>& rows, const QString& pay_date = {});
// Deductions of the bills' payments by label, in first-seen order: the debts of
// `paid_bill_ids` as "کمیسیون همین بارنامه", other commissions as
// "کمیسیون قبلی", other categories under their titles.
QList<QPair<QString, qint64>> _offset_items(Context& ctx, const QList<qint64>& bill_ids,
                                            const QSet<qint64>& paid_bill_ids);
// The open debt of every driver file of the plate (of `driver_id` alone when
// the key is empty); null when there is nothing to look at or the read fails.
QVariant _plate_remaining(Context& ctx, const QString& plate_key, const QVariant& driver_id);

}  // namespace app::services::after_receipt
