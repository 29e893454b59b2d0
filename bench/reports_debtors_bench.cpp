// The debtors report with every open debt on the big company file, today and
// on a past day (the ledger as on that day), beside the raw listing of the
// same debts stepped through the SQLite C API; and the engine's table cells of
// a detail table that size, beside the same texts formatted in a bare loop.
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/debts/debts.h"
#include "big_company.h"

namespace catalog = app::reports::catalog;
namespace debts = app::services::debts;
using namespace big_company;

namespace {

void debtors_case(benchmark::State& state, const QString& as_of, double before_ms, double before_ratio,
                  double target_ms)
{
    if (!have_file(state))
        return;
    debts::ListFilter f;
    f.as_of = as_of;
    f.as_on_day = true;
    // The listing as the report reads it (a recent past day from the receipts after it).
    const auto [sql, params] = debts::_list_query(context(), f, as_of);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] {
        const auto r = catalog::debtors(context(), as_of, true);
        return qint64(r.sheets.value(1).rows.size());
    });
    before(state, before_ms, before_ratio);
    within_ms(state, target_ms);
}

void BM_debtors_report_today(benchmark::State& state) { debtors_case(state, {}, 3011, 5.6, 1000); }
void BM_debtors_report_past_day(benchmark::State& state) { debtors_case(state, QStringLiteral("1403/06/01"), 0, 0, 2000); }

// A detail table of the debtors report's size: nine columns, three of them amounts.
QList<QVariantList> detail_rows(int count)
{
    QList<QVariantList> rows;
    rows.reserve(count);
    const QString name = QStringLiteral("محمدحسین نیک‌نام");
    const QString plate = QStringLiteral("12 ع 513 - 45");
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("1403/05/10"), name, plate, QStringLiteral("تبریز"), qint64(1000000 + i),
                     qint64(i % 7 == 0 ? 250000 : 0), qint64(1000000 + i - (i % 7 == 0 ? 250000 : 0)),
                     QStringLiteral("1403/05/20"), i % 3 == 0 ? QVariant(QString()) : QVariant(qint64(i % 400))});
    return rows;
}

// The cost of the engine's cells: `Report::table` on rows handed over (the
// printed cells and the sheet), the document dropped after, against the same
// texts made in a bare loop (numbers, amounts, texts, no cells). `ns_per_cell`
// counts the row-number column too.
void BM_engine_table_cells(benchmark::State& state)
{
    constexpr int ROWS = 74204;
    constexpr int COLUMNS = 10;
    std::vector<double> bare;
    for (int run = 0; run < 5; ++run) {
        const QList<QVariantList> rows = detail_rows(ROWS);
        const double start = thread_cpu_ms();
        std::vector<QString> texts;
        texts.reserve(size_t(ROWS) * COLUMNS);
        for (int i = 0; i < rows.size(); ++i) {
            texts.push_back(QString::number(i + 1));
            for (const QVariant& v : rows[i])
                texts.push_back(v.typeId() == QMetaType::LongLong ? app::core::money::fmt_amount(v.toLongLong())
                                                                   : v.toString());
        }
        texts.clear();
        bare.push_back(thread_cpu_ms() - start);
    }
    std::sort(bare.begin(), bare.end());
    app::reports::engine::TableOptions o;
    o.money_cols = {4, 5, 6};
    o.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), QString(), 1, 2, 3, QString(), QString()};
    o.sheet_name = QStringLiteral("ریز بدهی‌ها");
    double cpu = 0;
    for (auto _ : state) {
        QList<QVariantList> rows = detail_rows(ROWS);
        const double start = thread_cpu_ms();
        {
            app::reports::engine::Report r(nullptr, QStringLiteral("جدول"));
            r.table({QStringLiteral("تاریخ"), QStringLiteral("راننده"), QStringLiteral("پلاک"), QStringLiteral("مقصد"),
                     QStringLiteral("بدهکار"), QStringLiteral("بستانکار"), QStringLiteral("مانده"),
                     QStringLiteral("سررسید"), QStringLiteral("تأخیر")},
                    std::move(rows), o);
            benchmark::DoNotOptimize(r.sheets.size());
        }
        cpu += thread_cpu_ms() - start;
    }
    const double per_call = cpu / double(state.iterations());
    state.counters["cpu_ms"] = per_call;
    state.counters["ref_cpu_ms"] = bare[2];
    state.counters["cpu_ratio"] = per_call / bare[2];
    state.counters["ns_per_cell"] = per_call * 1e6 / (double(ROWS) * COLUMNS);
    state.counters["rows"] = ROWS;
    // The cells are part of the debtors report, and held to its target.
    within_ms(state, 1000, "cpu_ms");
}

}  // namespace

BENCHMARK(BM_debtors_report_today)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_debtors_report_past_day)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_engine_table_cells)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
