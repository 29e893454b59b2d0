#pragma once
// The daily cash sheet: for each Jalali day, the commission owed on the day's
// bills set against what came in (card readers, cash, card-to-card), the
// drivers' new debts of the day and the receipts of older debts in the same
// cash. One row of `daily_sheets` per day; the sheet's debts live in the
// debtors ledger, tied to it by `daily_sheet_id` (source "daily").
//
// A day whose variance is zero can be closed; a closed day locks its bills and
// the receipts counted in its cash (`ensure_open`) until it is reopened.
//
// The sheet map handed to callers is always a fresh copy: the stored columns
// (or the blank sheet of `empty`) with the keys of `compute`, and the readers'
// additions (`weekday`; `get_sheet` also `bills_commission`, `bills_count`,
// `new_debts`, `receipts`, `due_debts`, `due_totals`). `due_debts` holds the
// compact rows of `debts::due_for_date` (read them with `due_rows`), the other
// lists hold maps.

#include "app/core/db/db.h"
#include "app/services/base/base.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace app::services::daily {

using app::core::db::CompactRows;
using app::core::db::Connection;
using app::services::base::Context;

// ---- the formulas (pure: no database, no permission) ----

// A copy of `sheet` with `card_swap_prev` made a whole number (0 when absent)
// and `cash_effective`, `card_commission`, `collected`, `difference`,
// `explained`, `variance` set and `shortage` replaced by the difference.
QVariantMap compute(const QVariantMap& sheet);
// The blank sheet of a day that has no stored row (commission from the bills).
QVariantMap empty(const QString& date);
// The 15 keys `sum_sheets` adds up, in order.
const QStringList& SUM_KEYS();
// Every key of SUM_KEYS with its total over `rows`, then `count`.
QVariantMap sum_sheets(const QList<QVariantMap>& rows);

// ---- reading ----

struct LedgerTotals {
    qint64 new_debts = 0;  // debit of every debt the sheet created
    qint64 receipts = 0;   // receipts of the day that came into its cash
};
// The sheet's two ledger totals read on `conn` (a transaction's connection
// sees its own uncommitted writes). `sheet_id` null or 0: no new debts.
LedgerTotals _totals_for(Connection& conn, const QVariant& sheet_id, const QString& date);

// The day's sheet with its live figures and lists. Requires `daily.view`;
// `date` is any text the Jalali rules accept. The due debts can run to tens of
// thousands of rows on an old company: a caller that shows none of them passes
// `with_due` false and the sheet then carries neither `due_debts` nor
// `due_totals`.
QVariantMap get_sheet(Context& ctx, const QVariant& date, bool with_due = true);
// The due debts of a sheet read by `get_sheet`.
CompactRows due_rows(const QVariantMap& sheet);
// The stored sheets from `date_from` to `date_to` (canonical, inclusive), by
// date, each computed with its `weekday`. Requires `daily.view`.
QList<QVariantMap> list_sheets(Context& ctx, const QString& date_from, const QString& date_to);
// The company's first day of work: the earliest of the day its file was
// created, its first bill and its first sheet; empty when none is known.
QString first_work_day(Context& ctx);
// The days of the range up to today without a stored sheet, Fridays and the
// days before the first day of work left out.
QStringList missing_days(Context& ctx, const QString& date_from, const QString& date_to);

// ---- saving ----

// Stores the day's sheet and makes the sheet's debts match `new_debts` (the
// driver-debt rows: id, driver_id, debit, destination, description, due_date,
// bill_id, category) in one transaction; answers the sheet's id. Requires
// `daily.edit`; the ledger checks `debts.edit` / `debts.delete` per debt.
qint64 save_sheet(Context& ctx, const QVariant& date, const QVariantMap& fields, const QList<QVariantMap>& new_debts);

// ---- day lock, totals refresh, closing and deleting ----

// Refuses when the stored sheet of one of `dates` (null and empty ones
// ignored) is closed. Reads committed data; writes nothing.
void ensure_open(Context& ctx, const QStringList& dates);
// Recomputes the stored sheet of `date` (commission in bills mode, ledger
// totals, shortage) in a transaction of its own; nothing without a sheet.
void refresh_totals(Context& ctx, const QString& date);
// Closes (only with variance zero unless `allow_variance`) or reopens a day.
void set_status(Context& ctx, const QString& date, bool closed, bool allow_variance = false);
// Deletes an open day's sheet with the debts it created.
void delete_sheet(Context& ctx, const QString& date);

// ---- the day's debtor bills ----

// The driver-debt rows rebuilt from the day's debtor bills: `rows`, `added`,
// `kept`, `removed`, `blocked`. Writes nothing; `current_rows` is not changed.
QVariantMap pull_debtors(Context& ctx, const QVariant& date, const QList<QVariantMap>& current_rows = {});
// The day's debtor bills that no debt refers to yet.
qint64 pending_debtors(Context& ctx, const QString& date, const QVariant& sheet_id = {});

// ---- the page's lists and the closed day's PDF file ----

// The names of earlier sheets' preparers, the most recently used first, at
// most 50. Requires `daily.view`.
QStringList recent_preparers(Context& ctx);
// The folder closed days' sheets are written to as PDF; empty when off.
QString pdf_dir(Context& ctx);
// Sets that folder (trimmed; empty switches the PDF off). Requires
// `daily.edit` or `settings.edit`; a folder that is not a full path is
// refused. Audited with the old and the new folder; nothing when unchanged.
void set_pdf_dir(Context& ctx, const QString& folder);
// "صندوق 1405-07-12.pdf" for the day 1405/07/12; empty for any text that is
// not exactly "YYYY/MM/DD", so nothing but the date enters the file name.
QString pdf_file_name(const QString& date);

// ---- period totals (the financial figures read these) ----

// `sum_sheets` of the stored sheets from `date_from` to `date_to` (inclusive),
// summed by SQL: the 15 keys of SUM_KEYS and `count`. Sums only, no sheet is
// handed out; requires one of the figures permissions (`finance::require_figures`).
QVariantMap span_totals(Context& ctx, const QString& date_from, const QString& date_to);
// The same totals month by month: "YYYY/MM" to the month's totals, for the
// months of the range that have a sheet. Same permission.
QMap<QString, QVariantMap> month_totals(Context& ctx, const QString& date_from, const QString& date_to);

}  // namespace app::services::daily
