// The daily cash sheet on the big company file: one day's sheet on a day with
// 50,000 unsettled older debts, saving a sheet with 200 debtor rows, and five
// years of sheets listed and added up, each beside the same SQL stepped
// through the raw SQLite C API. Targets: the sheet at most 1.5 times its raw
// statements; the save under 500 ms, the five years' list and sums under 100 ms
// (beside references of a millisecond or two).
#include "app/core/jalali.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/neighbours.h"
#include "big_company.h"

namespace daily = app::services::daily;
namespace debts = app::services::debts;
using namespace big_company;

namespace {

// The reference is the statements the sheet ran before its due debts read fewer
// columns and summed their totals in SQL (the whole list row of every due debt).
// The day on which 50,000 debts that are still unsettled are dated on or before it.
QString day_with_50000_due()
{
    return context()
        .db
        .scalar(QStringLiteral("SELECT date FROM debts WHERE status <> 'settled' ORDER BY date, id LIMIT 1 OFFSET 49999"))
        .toString();
}

QString last_sheet_day()
{
    return context().db.scalar(QStringLiteral("SELECT MAX(date) FROM daily_sheets")).toString();
}

// Five years of sheets back from the last one.
std::pair<QString, QString> five_years()
{
    const QString to = last_sheet_day();
    return {app::core::jalali::add_days(to, -5 * 365), to};
}

void BM_get_sheet_50000_due(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QString day = day_with_50000_due();
    if (day.isEmpty()) {
        state.SkipWithError("the big company file holds fewer than 50,000 unsettled debts");
        return;
    }
    debts::ListFilter due;
    due.as_of = day;
    due.date_to = day;
    const auto [due_sql, due_params] = debts::_list_query(due, day);
    debts::ListFilter own;
    own.status = QStringLiteral("all");
    own.date_from = day;
    own.date_to = day;
    const auto [own_sql, own_params] = debts::_list_query(own, day);
    const QVariantMap d {{QStringLiteral("d"), day}};
    const double ref = raw_ms(due_sql, due_params) + raw_ms(own_sql, own_params)
                       + raw_ms(QStringLiteral("SELECT * FROM daily_sheets WHERE date = :d"), d)
                       + raw_ms(QStringLiteral("SELECT COALESCE(SUM(debit), 0) FROM debts WHERE daily_sheet_id ="
                                               " (SELECT id FROM daily_sheets WHERE date = :d)"),
                                d)
                       + raw_ms(QStringLiteral("SELECT p.*, d.date, d.destination FROM debt_payments p"
                                               " LEFT JOIN debts d ON d.id = p.debt_id WHERE p.date = :d"),
                                d)
                       + raw_ms(QStringLiteral("SELECT COUNT(*), SUM(commission_amount) FROM bills WHERE date = :d"), d);
    measure(state, ref, [&] { return qint64(daily::due_rows(daily::get_sheet(context(), day)).size()); });
    before(state, 899, 3.7);
    within_ratio(state, 1.5, "raw SQL");
}

// The rows of an open day: its pulled debtor bills, topped up with rows typed by hand to 200.
QList<QVariantMap> two_hundred_rows(const QString& day)
{
    QList<QVariantMap> rows;
    for (const QVariant& r : daily::pull_debtors(context(), day).value(QStringLiteral("rows")).toList())
        rows << r.toMap();
    const qint64 driver = rows.isEmpty() ? 1 : rows.first().value(QStringLiteral("driver_id")).toLongLong();
    for (qsizetype i = rows.size(); i < 200; ++i)
        rows << QVariantMap {{QStringLiteral("driver_id"), driver},
                             {QStringLiteral("debit"), 10000 + i},
                             {QStringLiteral("description"), QStringLiteral("کسری صندوق")},
                             {QStringLiteral("category"), QStringLiteral("shortage")}};
    return rows;
}

QVariantMap fields_of(const QVariantMap& sheet)
{
    QVariantMap f;
    for (const char* key : {"preparer", "commission_source", "commission_total", "card_total", "cash_total",
                            "card_to_card", "card_swap_prev", "discount", "extra_received", "notes"})
        f.insert(QLatin1String(key), sheet.value(QLatin1String(key)));
    return f;
}

// A re-save of an open day with 200 debtor rows (each an existing debt of the
// sheet); the file is put back as it was at the end.
void BM_save_sheet_200_rows(benchmark::State& state)
{
    if (!have_file(state))
        return;
    app::services::neighbours::connect_all();
    Context& ctx = context();
    const QString day = ctx.db.scalar(QStringLiteral("SELECT MAX(date) FROM daily_sheets WHERE status = 'open'")).toString();
    const QVariantMap sheet = daily::get_sheet(ctx, day);
    const QVariantMap fields = fields_of(sheet);
    QList<QVariantMap> original;
    for (const QVariant& r : daily::pull_debtors(ctx, day).value(QStringLiteral("rows")).toList())
        original << r.toMap();

    QList<QVariantMap> rows = two_hundred_rows(day);
    QElapsedTimer first;
    first.start();
    const qint64 sheet_id = daily::save_sheet(ctx, day, fields, rows);
    const double first_ms = double(first.nsecsElapsed()) / 1e6;
    const QList<QVariantMap> stored =
        ctx.db.fetchall(QStringLiteral("SELECT id, bill_id FROM debts WHERE daily_sheet_id = :s ORDER BY id"),
                        {{QStringLiteral("s"), sheet_id}});
    for (qsizetype i = 0, hand = 0; i < rows.size(); ++i) {
        if (!rows[i].value(QStringLiteral("bill_id")).isNull())
            continue;
        while (hand < stored.size() && !stored[hand].value(QStringLiteral("bill_id")).isNull())
            ++hand;
        if (hand < stored.size())
            rows[i].insert(QStringLiteral("id"), stored[hand++].value(QStringLiteral("id")));
    }

    // The same writes by hand: the sheet row, each debt and its status from its
    // receipts, the two totals and the shortage, in one transaction.
    const double ref = raw_write_ms([&](sqlite3* db) {
        const QVariantMap sid {{QStringLiteral("s"), sheet_id}};
        raw_run(db, QStringLiteral("BEGIN IMMEDIATE"), {});
        raw_run(db, QStringLiteral("UPDATE daily_sheets SET notes = notes WHERE id = :s"), sid);
        for (const QVariantMap& debt : stored) {
            const QVariantMap id {{QStringLiteral("i"), debt.value(QStringLiteral("id"))}};
            raw_run(db, QStringLiteral("UPDATE debts SET debit = debit, description = description WHERE id = :i"), id);
            raw_run(db, QStringLiteral("SELECT COALESCE(SUM(amount), 0), MAX(date) FROM debt_payments WHERE debt_id = :i"), id);
            raw_run(db, QStringLiteral("UPDATE debts SET credit = credit, status = status WHERE id = :i"), id);
        }
        raw_run(db, QStringLiteral("SELECT COALESCE(SUM(debit), 0) FROM debts WHERE daily_sheet_id = :s"), sid);
        raw_run(db, QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM debt_payments WHERE date = :d AND in_daily_cash = 1"),
                {{QStringLiteral("d"), day}});
        raw_run(db, QStringLiteral("UPDATE daily_sheets SET shortage = shortage WHERE id = :s"), sid);
        raw_run(db, QStringLiteral("COMMIT"), {});
    });
    measure(state, ref, [&] {
        daily::save_sheet(ctx, day, fields, rows);
        return qint64(rows.size());
    });
    state.counters["first_save_ms"] = first_ms;
    within_ms(state, 500);
    daily::save_sheet(ctx, day, fields, original);
}

void BM_list_sheets_5_years(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const auto [from, to] = five_years();
    const double ref = raw_ms(QStringLiteral("SELECT * FROM daily_sheets WHERE date BETWEEN :f AND :t ORDER BY date"),
                              {{QStringLiteral("f"), from}, {QStringLiteral("t"), to}});
    measure(state, ref, [&] { return qint64(daily::list_sheets(context(), from, to).size()); });
    within_ms(state, 100);
}

void BM_sum_sheets_5_years(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const auto [from, to] = five_years();
    const QList<QVariantMap> sheets = daily::list_sheets(context(), from, to);
    const double ref = raw_ms(
        QStringLiteral("SELECT SUM(commission_total), SUM(card_total), SUM(cash_total), SUM(cash_total - card_swap_prev),"
                       " SUM(card_to_card), SUM(card_swap_prev), SUM(card_total - card_swap_prev),"
                       " SUM(card_total + cash_total + card_to_card), SUM(new_debts_total), SUM(prev_debts_received),"
                       " SUM(shortage), SUM(commission_total - (card_total + cash_total - card_swap_prev + card_to_card"
                       " + new_debts_total) + prev_debts_received), SUM(discount), SUM(extra_received), COUNT(*)"
                       " FROM daily_sheets WHERE date BETWEEN :f AND :t"),
        {{QStringLiteral("f"), from}, {QStringLiteral("t"), to}});
    measure(state, ref, [&] { return daily::sum_sheets(sheets).value(QStringLiteral("count")).toLongLong(); });
    within_ms(state, 100);
}

}  // namespace

BENCHMARK(BM_get_sheet_50000_due)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_save_sheet_200_rows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_list_sheets_5_years)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_sum_sheets_5_years)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
