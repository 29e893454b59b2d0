// The financial statements and the seasonal list on the big company file:
//   financial_statements of the last twelve months   < 500 ms, beside the same
//       aggregate statements stepped once each through the raw SQLite C API
//   tax_169_report of the last whole year             < 1 s, beside its two
//       listing statements stepped raw
//   that report's workbook written                    < 5 s, beside a raw
//       libxlsxwriter loop writing the same cells
// Counters: `ms` per call, `ref_ms` the reference, `ratio` the two divided,
// `rows` the size of the answer; the workbook's figures are printed too.
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/ui/export.h"
#include "big_company.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>

namespace catalog = app::reports::catalog;
namespace jalali = app::core::jalali;
using namespace big_company;

namespace {

// The statements' figures read by hand: the period's sums of every source, the
// expense groups, the balance sums up to the period's end, the first day of
// activity and the sums of every source from it (the retained profit).
double statements_reference(const jalali::Period& span, const QString& first_day, qint64 end_ym)
{
    // Both ends are bound by name and BETWEEN includes them. The dates are compared as text, which
    // works because year, month and day stand in fixed places, largest first.
    const QVariantMap period {{QStringLiteral("f"), span.first}, {QStringLiteral("t"), span.last}};
    const QVariantMap history {{QStringLiteral("f"), first_day}, {QStringLiteral("t"), span.last}};
    // Seven statements share the binds :f and :t. Payroll rows carry a year and a month instead of
    // a date, so the binds are cut to the same number: 1403/05/01 gives 1403 * 100 + 5 = 140305,
    // and a month counts whole whichever day the range starts or ends on.
    const char* sums[] = {
        "SELECT COUNT(*), SUM(commission_total), SUM(discount), SUM(extra_received), SUM(card_total), SUM(cash_total),"
        " SUM(card_to_card), SUM(card_swap_prev) FROM daily_sheets WHERE date BETWEEN :f AND :t",
        "SELECT COUNT(*), SUM(freight_amount), SUM(commission_amount), SUM(company_share), SUM(terminal_share),"
        " SUM(insurance_amount), SUM(fixed_fees), SUM(weight) FROM bills WHERE date BETWEEN :f AND :t",
        "SELECT SUM(amount) FROM other_incomes WHERE date BETWEEN :f AND :t",
        "SELECT SUM(e.amount), SUM(CASE WHEN c.in_profit = 1 THEN e.amount ELSE 0 END) FROM expenses e"
        " JOIN expense_categories c ON c.id = e.category_id WHERE e.date BETWEEN :f AND :t",
        "SELECT SUM(gross), SUM(net), COUNT(*) FROM payroll WHERE year * 100 + month BETWEEN"
        " CAST(substr(:f, 1, 4) AS INTEGER) * 100 + CAST(substr(:f, 6, 2) AS INTEGER) AND"
        " CAST(substr(:t, 1, 4) AS INTEGER) * 100 + CAST(substr(:t, 6, 2) AS INTEGER)",
        "SELECT SUM(debit) FROM debts WHERE date BETWEEN :f AND :t",
        "SELECT SUM(amount) FROM debt_payments WHERE date BETWEEN :f AND :t",
    };
    double ref = 0;
    // Seven statements over two ranges make fourteen timed runs: first the period alone, then
    // everything from the first day of activity.
    for (const QVariantMap& range : {period, history})
        for (const char* sql : sums)
            ref += raw_ms(QLatin1String(sql), range);
    // Each of these two is stepped once and its time doubled, since two figures rest on the same
    // sum.
    for (const char* sql : {"SELECT SUM(debit) FROM debts WHERE date <= :t",
                            "SELECT SUM(amount) FROM debt_payments WHERE date <= :t"})
        ref += 2 * raw_ms(QLatin1String(sql), period);  // the period's outstanding debts and the receivables
    // COALESCE puts a subcategory under its parent and a category without a parent under itself:
    // id 7 with parent 3 counts in group 3, id 3 in group 3 as well. ORDER BY 3 means the third
    // column, the summed amount.
    ref += raw_ms(QStringLiteral("SELECT g.id, COUNT(*), SUM(e.amount), SUM(CASE WHEN c.in_profit = 1 THEN e.amount ELSE 0"
                                 " END) FROM expenses e JOIN expense_categories c ON c.id = e.category_id"
                                 " JOIN expense_categories g ON g.id = COALESCE(c.parent_id, c.id)"
                                 " WHERE e.date BETWEEN :f AND :t GROUP BY g.id ORDER BY 3 DESC"),
                  period);
    const QVariantMap t {{QStringLiteral("t"), span.last}};
    ref += raw_ms(QStringLiteral("SELECT SUM(card_total + cash_total - card_swap_prev + card_to_card) FROM daily_sheets"
                                 " WHERE date <= :t"),
                  t);
    ref += raw_ms(QStringLiteral("SELECT SUM(amount) FROM expenses WHERE date <= :t"), t);
    // Takes the end as a number such as 140305, not as a date, to match the computed year and
    // month.
    ref += raw_ms(QStringLiteral("SELECT SUM(net) FROM payroll WHERE year * 100 + month <= :ym"),
                  {{QStringLiteral("ym"), end_ym}});
    ref += raw_ms(QStringLiteral("SELECT SUM(terminal_share + insurance_amount + fixed_fees) FROM bills WHERE date <= :t"), t);
    // The LEFT JOIN with IS NOT 1 also keeps expenses whose category is absent or whose in_profit
    // is NULL; a plain <> 1 would yield NULL for them and drop them from the sum.
    ref += raw_ms(QStringLiteral("SELECT SUM(e.amount) FROM expenses e LEFT JOIN expense_categories c ON c.id ="
                                 " e.category_id WHERE e.date <= :t AND c.in_profit IS NOT 1"),
                  t);
    // The same lookup gives the caller its first_day; here its time joins the reference. The outer
    // MIN skips the NULL that an empty table yields.
    ref += raw_ms(QStringLiteral("SELECT MIN(d) FROM (SELECT MIN(date) AS d FROM bills UNION ALL SELECT MIN(date) FROM"
                                 " daily_sheets UNION ALL SELECT MIN(date) FROM expenses)"));
    return ref;
}

void BM_financial_statements_year(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const jalali::YearMonth last = last_month();
    // Both end months count, so twelve months need a shift of eleven: from 1403/05 back to
    // 1402/06.
    const jalali::YearMonth first = jalali::shift_month(last.year, last.month, -11);
    const jalali::Period span = jalali::period_range(first.year, first.month, last.year, last.month);
    // Read before the measured call, because the reference needs it as the start of its history
    // range.
    const QString first_day = context()
                                  .db
                                  .scalar(QStringLiteral("SELECT MIN(d) FROM (SELECT MIN(date) AS d FROM bills UNION ALL"
                                                         " SELECT MIN(date) FROM daily_sheets UNION ALL SELECT MIN(date)"
                                                         " FROM expenses)"))
                                  .toString();
    const double ref = statements_reference(span, first_day, qint64(last.year) * 100 + last.month);
    // The lambda's answer is the number of items in the statements, which becomes the size of the
    // answer.
    measure(state, ref, [&] {
        return qint64(catalog::financial_statements(context(), first.year, first.month, last.year, last.month).items.size());
    });
    within_ms(state, 500);
}

// The last Jalali year the file holds in full.
int last_whole_year()
{
    const jalali::YearMonth last = last_month();
    // With 1403/12 as the last month the answer is 1403; with 1403/07 it is 1402, since 1403 is
    // still incomplete.
    return last.month == 12 ? last.year : last.year - 1;
}

void BM_tax_169_year(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const int year = last_whole_year();
    const jalali::Period span = jalali::period_range(year, 1, year, 12);
    // The reference steps the catalog's own two statements, so a change to them there reaches this
    // benchmark without a second copy of the SQL to keep in step.
    const auto [sales, purchases] = catalog::_tax_169_queries();
    const QVariantMap p {{QStringLiteral("f"), span.first}, {QStringLiteral("t"), span.last}};
    const double ref = raw_ms(sales, p) + raw_ms(purchases, p);
    measure(state, ref, [&] {
        const app::reports::engine::Report r = catalog::tax_169_report(context(), year, 1, year, 12);
        // value() gives an empty sheet for an index outside the list, so a report with fewer than
        // two sheets counts zero rows for the rest.
        return qint64(r.sheets.value(0).rows.size() + r.sheets.value(1).rows.size());
    });
    within_ms(state, 1000);
}

// The same cells through libxlsxwriter alone: one worksheet per sheet, the
// headers, texts as strings and numbers as numbers.
double raw_workbook(const QString& path, const QList<app::reports::engine::Sheet>& sheets)
{
    QElapsedTimer timer;
    timer.start();
    // The encoded name is a temporary that lives only to the end of this statement; libxlsxwriter
    // keeps its own copy of it, as it does of the cell texts below.
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    for (const app::reports::engine::Sheet& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.toUtf8().constData());
        // Headers take row 0, which is why data row r is written at r + 1.
        for (int c = 0; c < sheet.headers.size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), sheet.headers[c].toUtf8().constData(), nullptr);
        for (int r = 0; r < sheet.rows.size(); ++r) {
            const QVariantList& row = sheet.rows[r];
            for (int c = 0; c < row.size(); ++c) {
                if (row[c].typeId() == QMetaType::QString)
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), row[c].toString().toUtf8().constData(),
                                           nullptr);
                else
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), row[c].toDouble(), nullptr);
            }
        }
    }
    // Closing is what assembles and writes the xlsx file, and it frees the workbook too. It has to
    // come before the clock is read, or most of the file work would go uncounted.
    workbook_close(wb);
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_tax_169_workbook(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const int year = last_whole_year();
    // Built once outside the loop: only the writing is timed, and both writers get the same
    // sheets.
    const app::reports::engine::Report r = catalog::tax_169_report(context(), year, 1, year, 12);
    // The folder and both workbooks in it are removed when this object goes; each run reuses the
    // same two names.
    QTemporaryDir dir;
    const QString company = r.company.value(QStringLiteral("name")).toString();
    double ours = 0;
    double ref = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        app::ui::export_::write_workbook(dir.filePath(QStringLiteral("ours.xlsx")), r.sheets, r.title, company);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The library wants seconds, so 2500 ms is passed as 2.5. Reporting it by hand keeps the
        // raw writer below out of the iteration's time.
        state.SetIterationTime(ms / 1000);
        ours += ms;
        // Run in the same pass as our writer, so that both meet a similar load on the machine.
        ref += raw_workbook(dir.filePath(QStringLiteral("raw.xlsx")), r.sheets);
        ++runs;
    }
    qint64 cells = 0;
    // Counts data cells only, by header width: 1,000 rows under 12 headers give 12,000, the header
    // row left out.
    for (const app::reports::engine::Sheet& s : r.sheets)
        cells += qint64(s.rows.size()) * s.headers.size();
    state.counters["ms"] = ours / runs;
    state.counters["ref_ms"] = ref / runs;
    // The totals can be divided directly, as the number of runs cancels out.
    state.counters["ratio"] = ours / ref;
    state.counters["cells"] = double(cells);
    bench_verdict::within_ms(state, 5000);
    std::printf("tax_169 workbook %d: ours %.1f ms, raw libxlsxwriter %.1f ms, ratio %.2f, %lld cells (target < 5000 ms)\n",
                year, ours / runs, ref / runs, ours / ref, static_cast<long long>(cells));
}

}  // namespace

// The iteration count is fixed, so the library does not search for one, and wall time is reported
// instead of CPU time.
BENCHMARK(BM_financial_statements_year)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_tax_169_year)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Manual time goes together with SetIterationTime in the loop; one without the other would report
// wrong times.
BENCHMARK(BM_tax_169_workbook)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

BENCHMARK_MAIN();
