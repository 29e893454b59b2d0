// The send history on a copy of the big company with 500,000 send-log rows
// over its last two years: one month listed with a search typed in Persian
// digits, the month's totals, and today's sent parts, each beside the same
// statement stepped through the raw SQLite C API (the totals' part count by a
// C function of the same rule registered on the raw connection).
// Counters: ms, ref_ms, ratio, rows. Target: at most 1.5 times the reference.

#include "app/core/jalali.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/sms.h"
#include "big_company.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <random>

namespace sms = app::services::sms;
namespace jalali = app::core::jalali;
using namespace big_company;

namespace {

// Copies the company database into a temporary folder, adds seeded random rows to its send log and
// times three service calls against raw SQLite. prepare() writes the rows and leaves the dates it
// chose in period(), which the benchmark bodies read later, so it has to run before them. main()
// puts the copy's path into the environment ahead of the run. A benchmark body takes its reference
// time first, hands it to measure() with the service call as a lambda, and then gives
// within_ratio() the limit of 1.5.
constexpr int LOG_ROWS = 500000;

struct Period {
    QString month_from;
    QString month_to;
    QString today;
};

// Filled by prepare() and read by the benchmarks. With no company file main() skips prepare() and
// the strings stay empty, which is why the benchmarks test have_file() before they read them.
Period& period()
{
    static Period p;
    return p;
}

// `sms_parts` in C for the raw side: code points, 70/67 with an Arabic-script
// character, else 160/153.
void raw_sms_parts(sqlite3_context* context, int, sqlite3_value** argv)
{
    const unsigned char* s = sqlite3_value_text(argv[0]);
    qint64 n = 0;
    bool arabic = false;
    // A NULL argument arrives as a null pointer; like an empty text it leaves n at 0 and counts as
    // one part.
    for (const unsigned char* p = s; p && *p;) {
        // The lead byte tells the length of the sequence and carries the top bits; each
        // continuation byte adds six more. D8 B3 gives 0x18, then 0x18 << 6 | 0x33 = 0x633, inside
        // the Arabic range tested below.
        unsigned cp = *p;
        int len = 1;
        if (cp >= 0xF0) {
            cp &= 0x07;
            len = 4;
        } else if (cp >= 0xE0) {
            cp &= 0x0F;
            len = 3;
        } else if (cp >= 0xC0) {
            cp &= 0x1F;
            len = 2;
        }
        for (int i = 1; i < len && p[i]; ++i)
            cp = (cp << 6) | (p[i] & 0x3F);
        if (cp >= 0x0600 && cp <= 0x06FF)
            arabic = true;
        p += len;
        ++n;
    }
    // The division rounds up: 70 Arabic-script characters are one part, 71 are (71 + 66) / 67 = 2
    // and 135 are 201 / 67 = 3. A single such character puts the whole text under the shorter
    // limits.
    qint64 parts = 1;
    if (arabic)
        parts = n <= 70 ? 1 : (n + 66) / 67;
    else
        parts = n <= 160 ? 1 : (n + 152) / 153;
    sqlite3_result_int64(context, parts);
}

double raw_ms_with_parts(const QString& sql, const QVariantMap& params)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(big_company_path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // SQLite keeps functions per connection, so this fresh one would reject a statement that calls
    // sms_parts without the registration.
    sqlite3_create_function(db, "sms_parts", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, raw_sms_parts, nullptr,
                            nullptr);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        raw_run(db, sql, params);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sqlite3_close(db);
    std::sort(times.begin(), times.end());
    // The third of five sorted times is the median, so one slow run, such as a first one on cold
    // pages, does not set the reference.
    return times[2];
}

QString prepare(QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QStringLiteral("sms_big.db"));
    if (!QFile::copy(big_company_path(), copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(big_company_path()));
        std::exit(1);
    }
    const QString today = jalali::today();
    const QDate end = jalali::to_gregorian(today);
    QStringList days;
    // Both ends count: two years ending on 2025-03-10 start on 2023-03-11 and give 731 days, or
    // about 684 rows a day.
    for (QDate d = end.addYears(-2).addDays(1); d <= end; d = d.addDays(1))
        days << jalali::from_gregorian(d);
    period().today = today;
    // The month before today's, whole.
    const QDate month_day = end.addMonths(-1);
    const QString in_month = jalali::from_gregorian(month_day);
    // The first eight characters are the year and month with their slashes. Dates compare as text,
    // so day 31 serves as the upper bound for shorter months too.
    period().month_from = in_month.left(8) + QStringLiteral("01");
    period().month_to = in_month.left(8) + QStringLiteral("31");

    sqlite3* db = nullptr;
    sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // One transaction holds the whole fill; otherwise SQLite would commit after each of the
    // 500,000 inserts.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO sms_log (date, time, kind, mobile, name, driver_id, text, template, parts, status,"
                       " provider, provider_ref, error, created_at) VALUES (?1, '10:00', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9,"
                       " 'custom', ?10, ?11, ?12)",
                       -1, &st, nullptr);
    const char* kinds[] = {"debt", "payment", "bulk", "bulk", "ask_bank"};
    const QStringList names = QStringLiteral("علی رضایی|حسن محمدی|رضا کریمی|مهدی احمدی|جواد موسوی|سعید حسینی")
                                  .split(QLatin1Char('|'));
    // The fixed seed repeats the same draws on each run; only the dates move with today.
    std::mt19937 rng(52);
    std::vector<qsizetype> day_of(LOG_ROWS);
    for (qsizetype& d : day_of)
        d = qsizetype(rng() % std::size_t(days.size()));
    // Sorted so that ids rise with the date, as in a log written day by day. ORDER BY id DESC then
    // reads newest first.
    std::sort(day_of.begin(), day_of.end());
    for (int i = 0; i < LOG_ROWS; ++i) {
        const QByteArray day = days[day_of[std::size_t(i)]].toUtf8();
        // Always eleven digits. Numbers with 3 after 0912 are one in nine, and these are what the
        // search benchmark finds.
        const QByteArray mobile = "0912" + QByteArray::number(1000000 + int(rng() % 9000000));
        const QString name = names[qsizetype(rng() % std::size_t(names.size()))];
        const QString text = QStringLiteral("%1 عزیز، بدهی شما %2 ریال است. لطفا تسویه کنید. دفتر باربری نمونه")
                                 .arg(name)
                                 .arg(qint64(rng() % 90000) * 1000);
        const QByteArray text8 = text.toUtf8();
        const QByteArray name8 = name.toUtf8();
        const bool sent = rng() % 10 != 0;
        const QByteArray stamp = day + " 10:00:00";
        // The byte arrays die with this pass of the loop while the statement lives on, so SQLite
        // takes its own copies. The literals bound as SQLITE_STATIC outlive the statement.
        sqlite3_bind_text(st, 1, day.constData(), int(day.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, kinds[rng() % 5], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, mobile.constData(), int(mobile.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, name8.constData(), int(name8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 5, 1 + qint64(rng() % 30000));
        sqlite3_bind_text(st, 6, text8.constData(), int(text8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 7, "debt_simple", -1, SQLITE_STATIC);
        // Stored by the service's own rule. BM_used_today sums this column, while
        // BM_totals_month's reference counts the parts again from the text.
        sqlite3_bind_int64(st, 8, app::services::sms_policy::parts(text));
        sqlite3_bind_text(st, 9, sent ? "sent" : "failed", -1, SQLITE_STATIC);
        // sqlite3_reset() keeps the bindings, so the unused column needs an explicit NULL; a
        // failed row would otherwise carry the reference of the sent row before it.
        if (sent)
            sqlite3_bind_int64(st, 10, 8000000 + i);
        else
            sqlite3_bind_null(st, 10);
        if (sent)
            sqlite3_bind_null(st, 11);
        else
            sqlite3_bind_text(st, 11, "credit not enough", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 12, stamp.constData(), int(stamp.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The transaction is still open here and the handle is not used again afterwards.
    big_company::finish_filled_copy(db, copy);
    return copy;
}

QVariantMap month_params()
{
    return {{QStringLiteral("f"), period().month_from}, {QStringLiteral("t"), period().month_to}};
}

// "۰۹۱۲۳" typed in the search box: the mobile prefix of a slice of the rows.
const QString SEARCH_TYPED = QStringLiteral("۰۹۱۲۳");

void BM_history_month_search(benchmark::State& state)
{
    if (!have_file(state))
        return;
    QVariantMap params = month_params();
    // The reference gets the digits already in Latin form, while the service is given the Persian
    // ones and has that conversion inside its measured time.
    params.insert(QStringLiteral("q"), QStringLiteral("%09123%"));
    // A month holds roughly 20,000 rows and a ninth of them match, about 2,200 or more, so the
    // reference fills its limit of 2000.
    const double ref = raw_ms(QStringLiteral("SELECT * FROM sms_log WHERE 1=1 AND date >= :f AND date <= :t AND "
                                             "(mobile LIKE :q ESCAPE '\\' OR name LIKE :q ESCAPE '\\' OR text LIKE :q "
                                             "ESCAPE '\\') ORDER BY id DESC LIMIT 2000"),
                              params);
    measure(state, ref, [] {
        return qint64(sms::history(context(), {period().month_from, period().month_to, {}, {}, SEARCH_TYPED}).size());
    });
    within_ratio(state, 1.5, "raw SQL");
}

void BM_totals_month(benchmark::State& state)
{
    if (!have_file(state))
        return;
    // status = 'sent' is 0 or 1, so its SUM is a count. COALESCE turns the NULL that SUM gives
    // over no rows into 0.
    const double ref = raw_ms_with_parts(
        QStringLiteral("SELECT COUNT(*) AS total, COALESCE(SUM(status = 'sent'), 0) AS sent, "
                       "COALESCE(SUM(CASE WHEN status = 'sent' THEN sms_parts(text) ELSE 0 END), 0) AS parts "
                       "FROM sms_log WHERE 1=1 AND date >= :f AND date <= :t"),
        month_params());
    measure(state, ref, [] { return sms::stats(context(), period().month_from, period().month_to).value("total").toLongLong(); });
    take_raw_cpu_ms();
    within_ratio(state, 1.5, "raw SQL");
}

void BM_used_today(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const double ref = raw_ms(QStringLiteral("SELECT COALESCE(SUM(parts), 0) FROM sms_log WHERE status = 'sent' AND date = :d"),
                              {{QStringLiteral("d"), period().today}});
    measure(state, ref, [] { return app::services::sms_policy::used_today(context()); });
    within_ratio(state, 1.5, "raw SQL");
}

}  // namespace

BENCHMARK(BM_history_month_search)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_totals_month)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_used_today)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Lives until main() returns, so the copy stays on disk for the whole run and is removed at
    // the end.
    QTemporaryDir dir;
    if (QFileInfo::exists(big_company_path()))
        qputenv("VELCURIN_BIG_COMPANY", prepare(dir).toLocal8Bit());
    // Has to come before the benchmarks run, since the totals need sms_parts on the service's side
    // as well.
    app::services::sms_policy::register_sql_functions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
