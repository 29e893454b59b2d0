// The expenses on a copy of the big company with 200,000 more expenses over
// its last five years: the list over the five years with and without a search
// text, the year's figures by group, by category and in total, each beside the
// same statement stepped through the raw SQLite C API (the list beside the
// joined statement that yields all its columns); and the expense tab filled
// with the five years beside the tab's statement raw plus a plain
// QStandardItemModel fill of the same cells.
// Counters: ms, ref_ms, ratio, rows. Targets: the lists and the tab at most 1.5
// times their references, the year's figures under 100 ms.

#include "app/core/jalali.h"
#include "app/services/expenses/expenses.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/veiled.h"
#include "big_company.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

namespace expenses = app::services::expenses;
namespace jalali = app::core::jalali;
using namespace big_company;

namespace {

constexpr int EXTRA_EXPENSES = 200000;
constexpr int YEARS = 5;

struct Span {
    QString first;  // five years back from the file's last day
    QString last;
    QString year_first;  // the last whole year of the span
    QString year_last;
};

Span& span()
{
    static Span s;
    return s;
}

// The same statement as the service's list, with the same bounds.
const QString LIST_SQL = QStringLiteral(
    "SELECT e.*, c.name AS category_name, p.name AS group_name, c.code AS category_code, p.code AS group_code,"
    " c.in_profit AS in_profit, COALESCE(p.id, c.id) AS group_id"
    " FROM expenses e JOIN expense_categories c ON c.id = e.category_id"
    " LEFT JOIN expense_categories p ON p.id = c.parent_id WHERE 1 = 1 AND e.date >= :f AND e.date <= :t");
const QString ORDER = QStringLiteral(" ORDER BY e.date DESC, e.id DESC");
// The expense tab's narrower statement: only the columns its list uses (the
// category's label comes from the few categories, read once).
const QString TAB_SQL = QStringLiteral(
    "SELECT e.id, e.date, e.category_id, e.amount, e.payment_method, e.payee, e.doc_no, e.description"
    " FROM expenses e JOIN expense_categories c ON c.id = e.category_id WHERE 1 = 1 AND e.date >= :f AND e.date <= :t");
const QString SEARCH =
    QStringLiteral(" AND (e.description LIKE :q OR e.payee LIKE :q OR e.doc_no LIKE :q OR c.name LIKE :q)");

// Copies the big company beside the bench and adds the expenses in one raw
// transaction; the benchmarks then run on the copy.
QString prepare(QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QStringLiteral("expenses_big.db"));
    if (!QFile::copy(big_company_path(), copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(big_company_path()));
        std::exit(1);
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    auto text = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        QString out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    };
    const QString last = text("SELECT MAX(date) FROM bills");
    const QDate end = jalali::to_gregorian(last);
    QStringList days;
    for (QDate d = end.addYears(-YEARS).addDays(1); d <= end; d = d.addDays(1))
        days << jalali::from_gregorian(d);
    span() = {days.first(), days.last(), QString::number(last.left(4).toInt() - 1) + QStringLiteral("/01/01"),
              QString::number(last.left(4).toInt() - 1) + QStringLiteral("/12/30")};

    std::vector<qint64> categories;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id FROM expense_categories c WHERE parent_id IS NOT NULL OR NOT EXISTS"
                       " (SELECT 1 FROM expense_categories s WHERE s.parent_id = c.id)",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        categories.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);

    const QStringList payees = QStringLiteral("اداره برق|اداره آب|شرکت گاز|مخابرات|چاپخانه نور|تعمیرگاه امید|"
                                              "فروشگاه کاغذ|مالک ساختمان|بیمه ایران|انجمن صنفی|پایانه بار")
                                   .split(QLatin1Char('|'));
    const QStringList notes = QStringLiteral("قبض ماهانه|خرید لوازم اداری|تعمیر چاپگر|اجاره دفتر|حق انجمن|"
                                             "پذیرایی|سوخت خودرو|تبلیغات محلی|کارمزد بانکی|شارژ ساختمان")
                                  .split(QLatin1Char('|'));
    const char* methods[] = {"cash", "card", "c2c", "transfer", "cheque"};
    std::mt19937 rng(38);
    auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO expenses (date, category_id, amount, payment_method, payee, doc_no, description,"
                       " created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                       -1, &st, nullptr);
    // An office records its expenses day by day: the rows go in in date order.
    std::vector<qsizetype> day_of(EXTRA_EXPENSES);
    for (qsizetype& d : day_of)
        d = qsizetype(pick(std::size_t(days.size())));
    std::sort(day_of.begin(), day_of.end());
    for (int i = 0; i < EXTRA_EXPENSES; ++i) {
        const QByteArray day = days[day_of[std::size_t(i)]].toUtf8();
        const QByteArray payee = payees[qsizetype(pick(std::size_t(payees.size())))].toUtf8();
        const QByteArray note = notes[qsizetype(pick(std::size_t(notes.size())))].toUtf8();
        const QByteArray doc = QByteArray::number(100000 + i);
        const QByteArray stamp = day + " 10:00:00";
        sqlite3_bind_text(st, 1, day.constData(), int(day.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, categories[pick(categories.size())]);
        sqlite3_bind_int64(st, 3, qint64(10 + pick(5000)) * 10000);
        sqlite3_bind_text(st, 4, methods[pick(5)], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, payee.constData(), int(payee.size()), SQLITE_TRANSIENT);
        if (i % 3 == 0)
            sqlite3_bind_text(st, 6, doc.constData(), int(doc.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(st, 6);
        sqlite3_bind_text(st, 7, note.constData(), int(note.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 8, stamp.constData(), int(stamp.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    big_company::finish_filled_copy(db, copy);
    return copy;
}

QVariantMap bounds(const QString& from, const QString& to)
{
    return {{QStringLiteral("f"), from}, {QStringLiteral("t"), to}};
}

void BM_list_expenses_5y(benchmark::State& state)
{
    if (!have_file(state))
        return;
    measure(state, raw_ms(LIST_SQL + ORDER, bounds(span().first, span().last)),
            [] { return qint64(expenses::list_expenses(context(), span().first, span().last).size()); });
    // The service reads the expense columns alone and copies the category
    // columns in; the raw step of that statement alone, for comparison.
    state.counters["plain_ref_ms"] = raw_ms(QStringLiteral("SELECT e.* FROM expenses e JOIN expense_categories c"
                                                           " ON c.id = e.category_id WHERE e.date >= :f AND e.date <= :t")
                                                + ORDER,
                                            bounds(span().first, span().last));
    take_raw_cpu_ms();
    within_ratio(state, 1.5, "raw SQL");
}

void BM_list_expenses_5y_search(benchmark::State& state)
{
    if (!have_file(state))
        return;
    QVariantMap params = bounds(span().first, span().last);
    params.insert(QStringLiteral("q"), QStringLiteral("%چاپ%"));
    measure(state, raw_ms(LIST_SQL + SEARCH + ORDER, params),
            [] { return qint64(expenses::list_expenses(context(), span().first, span().last, 0, QStringLiteral("چاپ")).size()); });
    within_ratio(state, 1.5, "raw SQL");
}

void BM_by_group_year(benchmark::State& state)
{
    if (!have_file(state))
        return;
    measure(state,
            raw_ms(QStringLiteral("SELECT COALESCE(p.id, c.id), COALESCE(p.name, c.name), COALESCE(p.code, c.code),"
                                  " COUNT(*), SUM(e.amount), SUM(CASE WHEN c.in_profit = 1 THEN e.amount ELSE 0 END)"
                                  " FROM expenses e JOIN expense_categories c ON c.id = e.category_id"
                                  " LEFT JOIN expense_categories p ON p.id = c.parent_id"
                                  " WHERE e.date BETWEEN :f AND :t GROUP BY COALESCE(p.id, c.id) ORDER BY 5 DESC"),
                   bounds(span().year_first, span().year_last)),
            [] { return qint64(expenses::by_group(context(), span().year_first, span().year_last).size()); });
    within_ms(state, 100);
}

void BM_by_category_year(benchmark::State& state)
{
    if (!have_file(state))
        return;
    measure(state,
            raw_ms(QStringLiteral("SELECT COALESCE(p.name, c.name) AS group_name, COALESCE(p.code, c.code) AS group_code,"
                                  " CASE WHEN p.id IS NULL THEN '-' ELSE c.name END, c.code AS category_code, c.in_profit,"
                                  " COUNT(*), SUM(e.amount) AS amount FROM expenses e"
                                  " CROSS JOIN expense_categories c ON c.id = e.category_id"
                                  " LEFT JOIN expense_categories p ON p.id = c.parent_id"
                                  " WHERE e.date BETWEEN :f AND :t GROUP BY c.id"
                                  " ORDER BY group_code, category_code, amount DESC"),
                   bounds(span().year_first, span().year_last)),
            [] { return qint64(expenses::by_category(context(), span().year_first, span().year_last).size()); });
    within_ms(state, 100);
}

void BM_total_year(benchmark::State& state)
{
    if (!have_file(state))
        return;
    measure(state,
            raw_ms(QStringLiteral("SELECT COALESCE(SUM(e.amount), 0) FROM expenses e"
                                  " JOIN expense_categories c ON c.id = e.category_id"
                                  " WHERE e.date BETWEEN :f AND :t AND c.in_profit = 1"),
                   bounds(span().year_first, span().year_last)),
            [] { return expenses::total(context(), span().year_first, span().year_last); });
    within_ms(state, 100);
}

const QStringList SHOWN {"date", "category_full", "amount", "method_label", "payee", "doc_no", "description"};

// The reference of a fill: the tab's statement raw, then its rows in a
// QStandardItemModel, one item per shown cell (median of three fills).
double raw_list_and_fill_ms()
{
    const double query = raw_ms(TAB_SQL + ORDER, bounds(span().first, span().last));
    const auto rows = expenses::list_shown(context(), span().first, span().last);
    return query + bench_support::model_fill_ms(rows, SHOWN);
}

// The tab's reload over the five years: the list read off the UI thread, then
// shown and totalled.
void BM_fill_expense_tab(benchmark::State& state)
{
    if (!have_file(state))
        return;
    app::ui::pages::finance_pages::ExpenseTab tab(context());
    tab.setup();
    tab.resize(1400, 800);
    tab.show();
    tab.refresh_options();
    {
        const QSignalBlocker from(tab.range.d_from);
        const QSignalBlocker to(tab.range.d_to);
        tab.range.d_from->setValue(span().first);
        tab.range.d_to->setValue(span().last);
    }
    const auto wait = [&] {
        while (tab.loading())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    tab.reload();
    wait();
    const double ref = raw_list_and_fill_ms();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        tab.reload();
        wait();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ms / ref;
    state.counters["rows"] = double(tab.table->rows().size());
    within_ratio(state, 1.5, "raw SQL + item model fill");
    app::ui::widgets::wait_veiled(10000);
}

}  // namespace

BENCHMARK(BM_list_expenses_5y)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_list_expenses_5y_search)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_by_group_year)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_by_category_year)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_total_year)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_fill_expense_tab)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (QFileInfo::exists(big_company_path()))
        qputenv("VELCURIN_BIG_COMPANY", prepare(dir).toLocal8Bit());
    return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft);
}
