#pragma once
// The report builders: each reads through the services and answers a `Report`
// document; none writes anything. Painting, printing and the Excel file are
// the renderer's and the preview's.

#include "app/reports/engine/engine.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace app::reports::catalog {

using app::reports::engine::Report;
using app::services::base::Context;

// The printable sheet of one saved day: who prepared it, its status and the
// source of its commission, four key figures, the reconciliation, the day's
// new debts and the receipts of older debts in its cash, notes and the
// signatures. Requires `daily.view`; a day without a saved sheet is refused
// with "صندوق این روز هنوز ذخیره نشده است.".
Report daily_sheet(Context& ctx, const QString& date);

// ---- report filters and colours ----

// Colours of revenue, cost and profit figures, bars and chart series.
inline const QString CHART_REV = QStringLiteral("#1E3A8A");
inline const QString CHART_COST = QStringLiteral("#D97706");
inline const QString CHART_PROFIT = QStringLiteral("#047857");

// The colour of a signed figure: GOOD above zero, BAD below, INK at zero.
QString _color(double v);

// Age bands of a debt and their caption texts, in order: "0-7", "8-30", "31-90", "90+".
const QList<std::pair<QString, QString>>& AGE_LABELS();

// The report filter map normalised: only the recognised keys with acceptable
// values (cargo_kind, amount_min, amount_max, has_ar, branch_id, branch_name,
// plate, driver_id, destination, date_from, date_to, age, category, status),
// numbers converted; everything else dropped. Applying it again changes
// nothing. An amount given as text that is not a whole number throws
// std::invalid_argument; a bad branch or driver id is dropped silently.
QVariantMap report_filters(const QVariantMap& filters);

// The active filters as " | فیلتر: " and the parts joined with "، "; empty
// text when none is active. The debtors' default status "unsettled" is never
// captioned.
QString filters_caption(const QVariantMap& filters);

// An SQL name written in the program's own code: a table alias or a column,
// letters, digits, "_" and ".". Only compile-time texts are accepted, so no
// value that reaches a program at run time can become part of a query.
class SqlName {
public:
    template <std::size_t N>
    consteval SqlName(const char (&name)[N]) : text_(name)
    {
        for (std::size_t i = 0; i + 1 < N; ++i) {
            const char c = name[i];
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                            || c == '.';
            if (!ok)
                throw "an SQL name holds only letters, digits, '_' and '.'";
        }
    }
    QLatin1String text() const { return QLatin1String(text_); }
    bool empty() const { return text_[0] == '\0'; }

private:
    const char* text_;
};

// The bill filters as SQL conditions on the `bills` table, for the caller to
// join with " AND ": cargo kind, amount bounds on `amount_col` (none when it
// is empty; both bounds inclusive), the after-receipt mark and the branch.
// `alias` is the alias of `bills` in the caller's query, empty for an
// unaliased query (the conditions then stand unprefixed, the after-receipt one
// included). The values go into `p` as :rf_ck, :rf_amin, :rf_amax, :rf_br.
QStringList _bill_where(QVariantMap& p, const QVariantMap& filters, SqlName alias = "b",
                        SqlName amount_col = "freight_amount");

// ---- table and sheet helpers ----

// Adds the note that `left_out` rows of `what` are left off the page and
// stand in full in the report's Excel output.
void _cap_note(Report& rep, qsizetype left_out, const QString& what);

// The rows to print: `rows` itself when it has `limit` rows or fewer, else
// its first `limit` rows, with the note counting the rest added to `rep`
// first (call it where the note should stand, just before the table).
template <class Row>
QList<Row> _cap(Report& rep, const QList<Row>& rows, qsizetype limit, const QString& what = QStringLiteral("ردیف"))
{
    if (rows.size() <= limit)
        return rows;
    _cap_note(rep, rows.size() - limit, what);
    return rows.first(limit);
}

// Adds an Excel-only sheet (no printed block): the first 31 characters of
// `name`, the headers, the rows unchanged and the amount columns;
// `totals_last` marks the last row as the totals row (written bold).
void _excel_sheet(Report& rep, const QString& name, const QStringList& headers, const QList<QVariantList>& rows,
                  const QSet<int>& money_cols = {}, bool totals_last = false);

// The twelve-column table of daily cash sheets with its total row; a day
// whose variance is not zero is shaded. Its sheet carries the same rows and
// the total row last.
void _daily_table(Report& rep, const QList<QVariantMap>& sheets,
                  const QString& sheet_name = QStringLiteral("دفتر روزانه"));
// The same list as an Excel-only sheet, identical to the sheet `_daily_table`
// adds for the same list and name.
void _daily_sheet_excel(Report& rep, const QList<QVariantMap>& sheets,
                        const QString& name = QStringLiteral("دفتر روزانه"));

// ---- bills, partners, EBL, after-receipt payout, customers, analyses, invoice ----

// Bills of a range (empty ends open) with the shared bill filters: four key
// figures, the drivers by commission (12 printed) and the bills oldest first
// (22 printed); the complete lists go to the sheets "راننده" and
// "ریز بارنامه‌ها". Requires `bills.view`.
Report bills_report(Context& ctx, const QString& date_from, const QString& date_to, const QVariantMap& filters = {});

// The minutes of one stored profit distribution, signed by its first five
// partners. Requires `partners.view`; an unknown id is refused with
// "تقسیم سود یافت نشد.".
Report profit_distribution(Context& ctx, qint64 did);

// The EBL figures of a month against the bills and the daily cash sheets, and
// the internal checks. Requires `ebl.view`, which only full access ("*") holds.
Report ebl_reconciliation(Context& ctx, int y, int m);

// The bank payout list of after-receipt freight: one line per plate (the
// plate's first account on file), the per-bill sheet (the caller's when both
// `detail_cols` and `detail_rows` are given) and the offsets behind the
// deductions: the recorded ledger of the paid bills, read in one statement,
// and one plan dated today for the others. Requires `bills.view`.
Report after_receipt_list(Context& ctx, const QList<QVariantMap>& rows, const QString& caption = {},
                          const std::optional<QStringList>& detail_cols = std::nullopt,
                          const std::optional<QList<QVariantList>>& detail_rows = std::nullopt,
                          const QSet<int>& detail_money = {});

// The bills of exactly one customer in a range: `customer` (Latin digits,
// trimmed) is a receiver's national code when a bill carries it as one, else
// a receiver's exact name. A name that receivers with different national codes
// share is refused; an empty text as well. Requires `bills.view`.
Report customer_report(Context& ctx, const QString& customer, const QString& date_from, const QString& date_to,
                       const QVariantMap& filters = {});
// The customers whose name or national code contains `text` literally ("%",
// "_" and "\" match themselves): `name`, `code` (empty texts for none) and
// `count` of bills, most bills first, at most 50. Requires `bills.view`.
QList<QVariantMap> customer_matches(Context& ctx, const QString& text);

// Grouped analyses of a range with the shared bill filters (on the alias "b").
// The customers and the drivers read the range's bills once and group them in
// memory; the routes are one grouped statement. Require `bills.view`; the
// drivers' balances are shown only with `debts.view` ("—" otherwise).
Report customers_analysis(Context& ctx, const QString& date_from, const QString& date_to,
                          const QVariantMap& filters = {});
Report routes_analysis(Context& ctx, const QString& date_from, const QString& date_to, const QVariantMap& filters = {});
Report drivers_performance(Context& ctx, const QString& date_from, const QString& date_to,
                           const QVariantMap& filters = {});
// Each analysis as one grouped statement with its bound parameters, giving
// the rows the analysis shows in its order (the routes' is the one it runs):
// benchmarks time them raw, tests hold the analyses to them.
std::pair<QString, QVariantMap> _customers_query(const QString& date_from, const QString& date_to,
                                                 const QVariantMap& filters);
std::pair<QString, QVariantMap> _routes_query(const QString& date_from, const QString& date_to,
                                              const QVariantMap& filters);
std::pair<QString, QVariantMap> _drivers_query(const QString& date_from, const QString& date_to,
                                               const QVariantMap& filters, bool with_balance);

// The printed sales invoice of one bill. The first build issues the bill's
// invoice number and stores what it prints; reprints show the number, date,
// figures and texts of that first issue. Requires `bills.view`, for the first
// build too.
Report sales_invoice(Context& ctx, qint64 bill_id);
// ---- operational reports ----

// The month's daily cash sheets on one landscape page: the month's figures,
// one line per saved day with its totals, and the working days without a
// sheet. "مغایرت ماه" is BAD when any day is unreconciled, even when the
// variances cancel. Requires `daily.view`.
Report daily_book(Context& ctx, int y, int m);
// What drivers owe on `as_of` (today when empty): figures, the ageing chart
// (without filters), the per-driver summary and, with `detail`, every open
// debt. Every block comes from one set of rows, the ledger as on that day
// (debts dated up to it with the receipts dated up to it). Requires `debts.view`.
Report debtors(Context& ctx, const QString& as_of = {}, bool detail = true, const QVariantMap& filters = {});
// One driver's account: brought forward, every debt and receipt with the
// running balance, the closing balance in words when owed. Without an end
// date the statement ends at today, the date it prints. Requires `debts.view`.
Report driver_statement(Context& ctx, qint64 driver_id, const QString& date_from, const QString& date_to);
// The debt receipts of the range under the bill filters, by method; the page
// prints at most 38, the workbook has every one. Requires `debts.view`.
Report collections(Context& ctx, const QString& date_from, const QString& date_to, const QVariantMap& filters = {});
// The expenses of the range by group and category, with every document.
// Requires `expenses.view`.
Report expenses_report(Context& ctx, const QString& date_from, const QString& date_to);
// The payroll list of one month on a landscape page. Requires `payroll.view`.
Report payroll_report(Context& ctx, int y, int m);
// The payslip of one payroll row; an unknown row is refused with
// "ردیف حقوق یافت نشد.". Requires `payroll.view`.
Report payslip(Context& ctx, qint64 payroll_id);

// ---- financial and management reports ----

// The comprehensive report of one Jalali month. Requires `reports.view`.
Report monthly(Context& ctx, int y, int m);
// The management report of whole months y1/m1 to y2/m2 (at most 36).
// Requires `reports.view`.
Report periodic(Context& ctx, int y1, int m1, int y2, int m2);
// Each active partner's share of the span's profit, on the branch basis when
// the filters name a branch. Requires `reports.view`.
Report partner_shares(Context& ctx, int y1, int m1, int y2, int m2, const QVariantMap& filters = {});
// The seasonal list of sales (bills) and purchases (expenses) with the
// counterparties' names and codes. Requires `reports.view`.
Report tax_169_report(Context& ctx, int y1, int m1, int y2, int m2, const QVariantMap& filters = {});
// The income statement of the span and the balance sheet at its end.
// Requires `reports.view`.
Report financial_statements(Context& ctx, int y1, int m1, int y2, int m2, const QVariantMap& filters = {});


// ---- comparison texts and tables shared by the monthly and periodic reports ----

// The note under a key figure against the previous period: "▲" (growth 0 or
// more) or "▼", a space, the absolute growth with one decimal and
// "٪ نسبت به دوره قبل"; empty when `prev` is 0.
QString _growth_note(double cur, double prev);
// A comparison cell: "+" or "−" (U+2212) and the absolute growth with one
// decimal and "٪", no space; "—" when `prev` is 0.
QString _pct_change(double cur, double prev);
// The expense groups with count, amount and share of the total, the total row
// "جمع هزینه‌ها" with `total` and `percent_total`; sheet "هزینه‌ها".
void _expense_groups_table(Report& rep, const QList<QVariantMap>& groups, qint64 total, const QString& percent_total);
// The active partners of a profit split (`preview` of the partners service)
// with their shares in the general notation and amounts; sheet "سهم شرکا".
void _partners_table(Report& rep, const QVariantMap& split, const QString& amount_header, double font_size);
// ---- period label, seasonal list statements ----

// "فصل <season> <year>" when y1/m1 to y2/m2 is exactly one Jalali season
// (months 1-3, 4-6, 7-9 or 10-12 of one year), else "<first> تا <last>".
QString _period_label(int y1, int m1, int y2, int m2);
// The seasonal list's two statements, sales then purchases, over the bound
// dates :f and :t (benchmarks time them raw).
std::pair<QString, QString> _tax_169_queries();

}  // namespace app::reports::catalog

// ---- the report catalogue ----

#include <functional>

namespace app::reports::catalog {

// The arguments of a report's parameter kind; a builder reads only those of
// its own kind.
struct ReportArgs {
    int y = 0;  // "month"
    int m = 0;
    int y1 = 0;  // "period"
    int m1 = 0;
    int y2 = 0;
    int m2 = 0;
    QString date;  // "date"
    QString as_of;  // "asof": empty for today
    bool detail = true;
    QString date_from;  // "range", "driver", "customer"
    QString date_to;
    qint64 driver_id = 0;  // "driver"
    QString customer;  // "customer": a name or national code
    qint64 bill_id = 0;  // "bill"
};

// Every entry's builder as one call: the context, the arguments of the entry's
// kind and, for an entry with filter kinds, the report filter map (null for
// one without).
using ReportFn = std::function<Report(Context& ctx, const ReportArgs& args, const QVariantMap* filters)>;

// One ready-made report: its key, tile look, parameter kind ("month",
// "period", "date", "asof", "range", "driver", "customer", "bill"), the
// permission its builder requires, the filter kinds whose boxes apply
// ("cargo", "amount", "has_ar", "branch", "debtor"; empty for none) and
// whether running it writes to the company file.
struct CatalogEntry {
    QString key;
    QString title;
    QString icon;
    QString params;
    QString perm;
    QString desc;
    ReportFn fn;
    QStringList filters = {};
    bool writes = false;
};

// The 18 reports in menu order, built once.
const QList<CatalogEntry>& CATALOG();
// The entry of `key`, or null.
const CatalogEntry* catalog_entry(const QString& key);

}  // namespace app::reports::catalog
