// The debtors ledger on the big company file: the debt list (everything
// unsettled, and the drivers with after-receipt freight pending), the statement
// of the driver with most rows, aging and per-driver balances, each beside the
// same SQL stepped through the raw SQLite C API.
#include "app/services/debts.h"
#include "big_company.h"

namespace debts = app::services::debts;
using namespace big_company;

namespace {

const QString REFERENCE_DAY = QStringLiteral("1403/06/01");

void list_case(benchmark::State& state, const debts::ListFilter& f)
{
    if (!have_file(state))
        return;
    const auto [sql, params] = debts::_list_query(f, f.as_of);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(debts::list_debts(context(), f).size()); });
}

void BM_list_debts(benchmark::State& state)
{
    debts::ListFilter f;
    f.as_of = REFERENCE_DAY;
    list_case(state, f);
    before_and_target(state, 1060, 3.0, 300, 1.5);
}

void BM_list_debts_has_ar(benchmark::State& state)
{
    debts::ListFilter f;
    f.as_of = REFERENCE_DAY;
    f.has_ar = true;
    list_case(state, f);
}

void BM_driver_statement(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const qint64 driver = context()
                              .db
                              .scalar(QStringLiteral("SELECT driver_id FROM debts GROUP BY driver_id"
                                                     " ORDER BY COUNT(*) DESC LIMIT 1"))
                              .toLongLong();
    const double ref = raw_ms(
        QStringLiteral(
            "SELECT date, id AS ref, 'debt' AS kind, destination, description, debit, 0 AS credit, due_date, id AS seq"
            " FROM debts WHERE driver_id = :driver AND date >= :from AND date <= :to"
            " UNION ALL"
            " SELECT p.date, p.debt_id, 'payment', d.destination, p.notes, 0, p.amount, NULL, p.id"
            " FROM debt_payments p JOIN debts d ON d.id = p.debt_id"
            " WHERE d.driver_id = :driver AND p.date >= :from AND p.date <= :to"
            " ORDER BY date, kind DESC, ref, seq"),
        {{QStringLiteral("driver"), driver},
         {QStringLiteral("from"), QStringLiteral("0000/00/00")},
         {QStringLiteral("to"), QStringLiteral("9999/99/99")}});
    measure(state, ref, [&] {
        return qint64(debts::driver_statement(context(), driver).value(QStringLiteral("items")).toList().size());
    });
}

// Aging and balances were read from the unsettled list; the reference stays that
// list's query (they are summed by SQL now, so they run under it).
double unsettled_ref()
{
    debts::ListFilter f;
    f.as_of = REFERENCE_DAY;
    const auto [sql, params] = debts::_list_query(f, f.as_of);
    return raw_ms(sql, params);
}

void BM_aging(benchmark::State& state)
{
    if (!have_file(state))
        return;
    measure(state, unsettled_ref(), [&] { return qint64(debts::aging(context(), REFERENCE_DAY).size()); });
    before_and_target(state, 1027, 3.0, 150);
}

void BM_by_driver(benchmark::State& state)
{
    if (!have_file(state))
        return;
    measure(state, unsettled_ref(), [&] { return qint64(debts::by_driver(context(), REFERENCE_DAY).size()); });
    before_and_target(state, 1299, 3.7, 150);
}

}  // namespace

BENCHMARK(BM_list_debts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_list_debts_has_ar)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_driver_statement)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_aging)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_by_driver)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
