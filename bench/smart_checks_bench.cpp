// The smart checks on the big company file, each beside one raw SQLite
// statement that finds the same facts (the counts of every rule) in one run.
#include "app/core/jalali.h"
#include "app/services/smart_checks/smart_checks.h"
#include "big_company.h"

namespace checks = app::services::smart_checks;
namespace jalali = app::core::jalali;
using namespace big_company;

namespace {

// An SQL expression, not a value: it is spliced into the statement text as TRIM's second argument.
// SQLite's TRIM strips only plain spaces by default, so a number followed by a tab, a line break
// or a no-break space (160) would otherwise differ from its twin.
const QString BLANKS = QStringLiteral("' ' || char(9, 10, 11, 12, 13, 160)");

// MAX on the text finds the newest date because year, month and day are zero-padded and run from
// largest to smallest: 1403/07/15 gives 1403/07.
QString last_month()
{
    return context().db.scalar(QStringLiteral("SELECT substr(MAX(date), 1, 7) FROM bills")).toString();
}

// Every bill rule as a count over the range, the duplicated numbers included.
double bills_ref(const QString& from, const QString& to)
{
    // TRIM of NULL stays NULL, so the later n <> '' drops missing numbers as well as blank ones.
    const QString number = QStringLiteral("TRIM(bill_no, ") + BLANKS + QStringLiteral(")");
    // A comparison yields 0 or 1 in SQLite, so SUM counts the rows where it holds. Duplicates are
    // counted as groups: three bills numbered 12 add one. A freight of 100 with a commission of
    // 120 falls under the third count, while a zero or missing freight falls under the second
    // only.
    return raw_ms(QStringLiteral("WITH r AS (SELECT id, date, driver_id, freight_amount AS f, commission_amount AS c, ") +
                      number +
                      QStringLiteral(" AS n FROM bills WHERE date >= :from AND date <= :to)"
                                     " SELECT (SELECT COUNT(*) FROM (SELECT n FROM r WHERE n <> '' GROUP BY n"
                                     " HAVING COUNT(*) > 1)), SUM(COALESCE(f, 0) <= 0),"
                                     " SUM(f > 0 AND COALESCE(c, 0) > f), SUM(COALESCE(driver_id, 0) = 0),"
                                     " SUM(date > :today) FROM r"),
                  {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}, {QStringLiteral("today"), jalali::today()}});
}

void BM_check_bills_month(benchmark::State& state)
{
    // Has to come before last_month(), which already queries the company file.
    if (!have_file(state))
        return;
    const QString from = last_month() + QStringLiteral("/01");
    // Dates compare as text, so 31 closes a month of any length; the day itself need not exist.
    const QString to = last_month() + QStringLiteral("/31");
    measure(state, bills_ref(from, to), [&] { return qint64(checks::check_bills(context(), from, to).size()); });
    within_ms(state, 100);
}

void BM_check_bills_all(benchmark::State& state)
{
    if (!have_file(state))
        return;
    // These bounds enclose every padded date as text, so the reference reads the whole table
    // through the same statement as the month case.
    measure(state, bills_ref(QStringLiteral("0000/00/00"), QStringLiteral("9999/99/99")),
            [&] { return qint64(checks::check_bills(context()).size()); });
    within_ms(state, 1500);
}

// Future, wrong due, twins, and the old debts with their sum, over the
// unsettled debts.
void BM_check_debts(benchmark::State& state)
{
    if (!have_file(state))
        return;
    // Read once, so the future test and the old-debt cutoff count from the same day.
    const QString today = jalali::today();
    // An empty date sorts before any cutoff and would pass for an old debt, hence the d.date <> ''
    // tests. A CASE without ELSE gives NULL, which SUM skips. Twins are counted as groups, with a
    // missing debit equal to 0 and destinations compared without surrounding blanks.
    const double ref = raw_ms(
        QStringLiteral("SELECT SUM(d.date > :today),"
                       " SUM(COALESCE(d.due_date, '') <> '' AND d.due_date < COALESCE(d.date, '')),"
                       " SUM(CASE WHEN d.date <= :cut AND d.date <> '' THEN 1 END),"
                       " SUM(CASE WHEN d.date <= :cut AND d.date <> '' THEN d.debit - d.credit END),"
                       " (SELECT COUNT(*) FROM (SELECT 1 FROM debts x JOIN drivers y ON y.id = x.driver_id"
                       " WHERE x.status <> 'settled' GROUP BY x.date, x.driver_id, x.category, COALESCE(x.debit, 0),"
                       " TRIM(COALESCE(x.destination, ''), ") +
            BLANKS +
            QStringLiteral(") HAVING COUNT(*) > 1))"
                           " FROM debts d JOIN drivers r ON r.id = d.driver_id WHERE d.status <> 'settled'"),
        {{QStringLiteral("today"), today},
         {QStringLiteral("cut"), jalali::add_days(today, -checks::OLD_DEBT_DAYS)}});
    measure(state, ref, [&] { return qint64(checks::check_debts(context()).size()); });
    within_ms(state, 300);
}

// Plates under several names, similar plates, plates without an account and
// drivers without a plate, as four counts.
void BM_check_plates(benchmark::State& state)
{
    if (!have_file(state))
        return;
    // A missing plate_iran becomes '' and so counts as a differing code beside a filled one. The
    // LEFT JOIN keeps plates with no plate_banks row, whose NULLs read as no account; a card or a
    // sheba alone is enough to leave the count. Grouping by driver makes three pending bills of
    // one driver count once.
    const double ref = raw_ms(QStringLiteral(
        "SELECT"
        " (SELECT COUNT(*) FROM (SELECT 1 FROM drivers WHERE TRIM(COALESCE(plate_key, '')) <> ''"
        "   AND TRIM(COALESCE(full_name, '')) <> '' GROUP BY TRIM(plate_key)"
        "   HAVING COUNT(DISTINCT TRIM(full_name)) > 1)),"
        " (SELECT COUNT(*) FROM (SELECT 1 FROM drivers WHERE COALESCE(plate_three, '') <> ''"
        "   GROUP BY plate_three, plate_letter, plate_two"
        "   HAVING COUNT(*) > 1 AND COUNT(DISTINCT COALESCE(plate_iran, '')) > 1)),"
        " (SELECT COUNT(*) FROM (SELECT d.plate_key, SUM(b.freight_amount) FROM bills b"
        "   JOIN drivers d ON d.id = b.driver_id LEFT JOIN plate_banks pb ON pb.plate_key = d.plate_key"
        "   WHERE b.is_after_receipt = 1 AND b.ar_status = 'pending' AND COALESCE(d.plate_key, '') <> ''"
        "   AND COALESCE(pb.card_no, '') = '' AND COALESCE(pb.sheba, '') = '' GROUP BY d.plate_key)),"
        " (SELECT COUNT(*) FROM (SELECT d.id FROM bills b JOIN drivers d ON d.id = b.driver_id"
        "   WHERE b.is_after_receipt = 1 AND b.ar_status = 'pending' AND COALESCE(d.plate_key, '') = ''"
        "   GROUP BY d.id))"));
    measure(state, ref, [&] { return qint64(checks::check_plates(context()).size()); });
    within_ms(state, 800);
}

}  // namespace

// Wall time also takes in waits on the disk, which CPU time would leave out.
BENCHMARK(BM_check_bills_month)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_check_bills_all)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_check_debts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_check_plates)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
