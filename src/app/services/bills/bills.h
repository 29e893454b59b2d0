#pragma once
// Bills of lading: the split of a bill's fees into its shares, the final
// registration of a day, saving, re-ticking and deleting bills, and the lists,
// lookups and totals that pages, reports and the daily cash sheet read.
//
// The money model of a bill: total freight = base freight +
// the bill fees (`commission_amount`, the driver's share); the bill fees =
// company commission + terminal share + supplementary insurance + fixed
// insurance and tax. Amounts that came with the bill are kept as given; only
// missing ones are estimated from the three percentage settings.

#include "app/core/db/db.h"
#include "app/services/base/base.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace app::services::bills {

using app::core::db::CompactRow;
using app::core::db::CompactRows;
using app::core::db::Connection;
using app::services::base::Context;

struct Rates {
    double company = 6.0;
    double terminal = 9.0;
    double insurance = 0.5;
};

// The percentages of the company settings (company_share_pct,
// terminal_share_pct, insurance_pct); a missing or unreadable one gives its default.
// Read on `conn` when given (inside the caller's transaction).
Rates rates(core::db::Database& db, core::db::Connection* conn = nullptr);

// Null for null or the empty text; otherwise the value read as whole rials (0 stays 0).
QVariant _opt(const QVariant& value);

// Completes and splits the amounts of one bill. Arguments are typed text,
// numbers or null; the result has exactly the keys freight_amount,
// commission_amount, company_share, terminal_share, insurance_amount,
// fixed_fees, base_freight and pass_through, each a qint64.
QVariantMap compute_shares(const Rates& rates, const QVariant& freight, const QVariant& commission = {},
                           const QVariant& terminal = {}, const QVariant& insurance = {}, const QVariant& company = {},
                           const QVariant& fixed = {}, const QVariant& base = {});
QVariantMap compute_shares(core::db::Database& db, const QVariant& freight, const QVariant& commission = {},
                           const QVariant& terminal = {}, const QVariant& insurance = {}, const QVariant& company = {},
                           const QVariant& fixed = {}, const QVariant& base = {});

// ---- final registration of a day ----

// "final" or "open".
// Both read on `conn` when given (inside the caller's transaction).
QString day_status(Context& ctx, const QString& date, core::db::Connection* conn = nullptr);
// Refuses when one of the dates (null and empty ones ignored) is finally registered.
void ensure_day_open(Context& ctx, const QStringList& dates, core::db::Connection* conn = nullptr);
// Finalises (`final` true, needs bills.edit) or reopens (needs bills.delete and
// an open daily cash sheet) the bills of a date.
void set_day_status(Context& ctx, const QVariant& date, bool final);
// count, freight, commission, debtors, debtor_amount, after_receipt, ar_freight, status,
// and cash_closed: whether the day's daily cash sheet is closed.
QVariantMap day_summary(Context& ctx, const QString& date);

// ---- validation, saving, flags and deletion ----

// The columns a caller may set directly, in order.
const QStringList& EDITABLE();

// Validated column values of a bill, amounts completed through the split.
// The split takes `rates` when given, else the settings' (read on `conn` when given).
QVariantMap _clean(Context& ctx, const QVariantMap& data, core::db::Connection* conn = nullptr,
                   const Rates* rates = nullptr);

// Inserts (`rid` 0) or updates a bill; answers its id. With `conn` the bill is
// written inside the caller's transaction (the driver's vehicle fields it fills
// too), no daily sheet is refreshed and "bills" is not announced: the caller
// does those after its commit. A driver whose vehicle fields were filled is
// announced as "drivers" once that commit is made. `rates`, when given, are the
// split's (a run of many bills reads the settings' once, at its start).
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid = 0, Connection* conn = nullptr,
            const Rates* rates = nullptr);

// Changes the debtor and after-receipt ticks (null keeps the stored value);
// clearing the debtor tick deletes the bill's debt in the same transaction.
QVariantMap set_flags(Context& ctx, qint64 rid, std::optional<bool> is_debtor = std::nullopt,
                      std::optional<bool> is_after_receipt = std::nullopt);

// Deletes a bill; a missing bill is no error.
void remove(Context& ctx, qint64 rid);

void _ensure_daily_open(Context& ctx, const QStringList& dates);
// Recomputes the sheets of the dates; called only after a commit, so a failure
// is logged, never raised.
void _refresh_daily(Context& ctx, const QStringList& dates);

// What bill writes need of the daily cash sheet and of the debts ledger, which
// are separate services built on top of this one: they connect their functions
// here when the program starts. Unconnected, the daily sheet is taken as open
// with nothing to refresh, and deleting a bill's debt is refused as a fault.
struct Neighbours {
    // daily.ensure_open: refuses when the sheet of one of the dates is closed.
    std::function<void(Context&, const QStringList& dates)> daily_ensure_open;
    // daily.refresh_totals: recomputes the stored sheet of a date.
    std::function<void(Context&, const QString& date)> daily_refresh_totals;
    // debts.delete on the caller's transaction (no refresh, no topic).
    std::function<void(Context&, qint64 debt_id, Connection& conn)> delete_debt;
};
void connect_neighbours(Neighbours neighbours);
const Neighbours& neighbours();

// ---- lists, lookups and totals ----

struct ListFilter {
    QString date_from;
    QString date_to;
    qint64 driver_id = 0;
    QString q;
    QString flag = QStringLiteral("all");  // all, debtor, after_receipt, paid
    QString cargo_kind;                    // "پاکت", "فله", unknown
    std::optional<qint64> amount_min;
    std::optional<qint64> amount_max;
    std::optional<bool> has_ar;
    qint64 branch_id = 0;
};

// Bills with their driver file's name, mobile and plate, branch name and one
// debt id, newest first, in the compact form (one shared column index).
CompactRows list_bills(Context& ctx, const ListFilter& filter = {});
// The one statement of `list_bills` with its bound parameters.
std::pair<QString, QVariantMap> _list_query(const ListFilter& filter);
// The same bills, in the same order, with only what a bills report prints:
// `id`, `date`, `bill_no`, `driver_id`, `driver_name`, `destination`,
// `freight_amount`, `commission_amount`, `company_share`, the driver file's
// plate fields and `plate` (as in `list_bills`).
CompactRows list_for_report(Context& ctx, const ListFilter& filter = {});
// The one statement of `list_for_report` with its bound parameters.
std::pair<QString, QVariantMap> _report_query(const ListFilter& filter);
// The stored bill with `extra_dict`, its additional information as a
// json::OrderedMap in the order of the stored text (empty when the text is no
// JSON object); null when there is none.
std::optional<QVariantMap> get(Context& ctx, qint64 rid);
// The commission of the bills of a date, opening bills left out.
qint64 commission_on(Context& ctx, const QString& date);
// The debtor-ticked bills of a date with their driver file, in id order.
QList<QVariantMap> debtor_bills(Context& ctx, const QString& date);
// (label, id) of the newest bills.
QList<QPair<QString, qint64>> recent_options(Context& ctx, int limit = 200);
// Destinations of bills and debts, most frequent first, at most 300.
QStringList destinations(Context& ctx);

struct Totals {
    qint64 freight_amount = 0;
    qint64 commission_amount = 0;
    qint64 company_share = 0;
    qint64 terminal_share = 0;
    qint64 insurance_amount = 0;
    qint64 fixed_fees = 0;
    qint64 count = 0;
    qint64 debtors = 0;
    qint64 after_receipt = 0;
    double weight = 0.0;
};
Totals totals(const QList<QVariantMap>& rows);
Totals totals(const CompactRows& rows);

}  // namespace app::services::bills
