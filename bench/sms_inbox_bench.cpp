// Reading the panel inbox into a copy of the big company that already holds
// 200,000 stored replies: each call reads 500 new messages from the tests'
// scripted panel over HTTPS on loopback and stores them (duplicate tests by
// reference or by sender and text, driver match, insert with its audit entry,
// the sender's open requests), beside the same statements stepped through the
// raw SQLite C API, one write transaction per message as the service takes.
// Target: at most 1.5 times the raw reference.
// Counters: ms, ref_ms, ratio, rows.

#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/sms/inbox.h"
#include "bench_support.h"
#include "big_company.h"
#include "loopback_cert.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <random>

namespace gw = app::core::sms_gateway;
namespace sms = app::services::sms;
using namespace big_company;

namespace {

// Stores batches of panel messages through the service and through hand-written SQLite statements,
// and compares the medians of the two. prepare() fills a copy of the company database, and main()
// names that copy in the environment before the run. InboxPanel starts the scripted server and
// serves the JSON files that batch() supplies. The benchmark writes its batches first, warms both
// sides once, then alternates raw_store() and fetch_inbox() on the same database. Round numbers
// keep the messages distinct: a round used twice would be found as duplicates and store nothing.
constexpr int STORED_ROWS = 200000;
constexpr int MESSAGES = 500;

// The tests' scripted panel with a certificate for 127.0.0.1 from a fresh
// authority; /inbox/file/<name> serves inbox-<name>.json of its folder.
class InboxPanel {
public:
    InboxPanel()
    {
        const QString f = dir.path();
        if (!bench_panel::make_loopback_certificate(f))
            return;
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(VELCURIN_PANEL_SCRIPT), f + QStringLiteral("/s.pem"), f + QStringLiteral("/s.key"),
                       f + QStringLiteral("/requests.log")});
        QByteArray line;
        // The line may come in pieces, so reading goes on to the newline. A wait of ten seconds
        // without output, or the script's exit, ends the loop. "port 43210" gives 43210; anything
        // else leaves the port at 0.
        while (!line.endsWith('\n') && process.waitForReadyRead(10000))
            line += process.readLine();
        if (line.startsWith("port "))
            port = line.mid(5).trimmed().toInt();
        // The authority was made a moment ago and no system store knows it, so the gateway needs
        // its file to verify the panel's certificate.
        gw::_set_ca_file(f + QStringLiteral("/ca.pem"));
    }
    ~InboxPanel()
    {
        // Stopped and reaped here, before the members are destroyed and the folder the script
        // works in is removed.
        process.kill();
        process.waitForFinished(5000);
    }
    bool write(const QString& name, const QJsonArray& messages)
    {
        // write("b3", ...) makes inbox-b3.json, the file url("b3") asks for. The file is closed on
        // return, so the panel can read it from then on.
        QFile out(dir.filePath(QStringLiteral("inbox-") + name + QStringLiteral(".json")));
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               out.write(QJsonDocument(messages).toJson(QJsonDocument::Compact)) >= 0;
    }
    QString url(const QString& name) const
    {
        return QStringLiteral("https://127.0.0.1:%1/inbox/file/%2").arg(port).arg(name);
    }
    int port = 0;
    QTemporaryDir dir;
    QProcess process;
};

// Pads to seven digits, so sender(1005) is 09390001005. The remainder keeps eleven digits, and
// numbers repeat only from ten million on.
QString sender(int n) { return QStringLiteral("0939%1").arg(n % 10000000, 7, 10, QLatin1Char('0')); }

// 500 messages no earlier batch holds: half with the panel's id, half without.
QJsonArray batch(int round)
{
    QJsonArray messages;
    for (int i = 0; i < MESSAGES; ++i) {
        // Round 2, message 5 comes from sender(1005) with the id bench-2-5. A round owns 500
        // consecutive numbers, so the fetched rounds from 0 and the raw rounds from 1000 do not
        // meet.
        QJsonObject m{{QStringLiteral("from"), sender(round * MESSAGES + i)},
                      {QStringLiteral("message"), QStringLiteral("سلام، پاسخ دور %1 پیام %2").arg(round).arg(i)}};
        // Messages without an id go through the duplicate test by sender and text, so both tests
        // get half of the batch.
        if (i % 2)
            m.insert(QStringLiteral("messageid"), QStringLiteral("bench-%1-%2").arg(round).arg(i));
        messages.append(m);
    }
    return messages;
}

QString prepare(QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QStringLiteral("inbox_big.db"));
    if (!QFile::copy(big_company_path(), copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(big_company_path()));
        std::exit(1);
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO sms_inbox (date, time, mobile, text, kind, status, note, provider_ref, created_at)"
                       " VALUES ('1402/01/01', '10:00', ?1, ?2, 'unknown', 'review', 'x', ?3, '2023-03-21 10:00:00')",
                       -1, &st, nullptr);
    std::mt19937 rng(35);
    for (int i = 0; i < STORED_ROWS; ++i) {
        // These numbers may equal a batch's sender, but the text differs, so the pair never counts
        // as a duplicate. The references begin with "old-" and cannot equal a "bench-" one either.
        const QByteArray mobile = sender(int(rng() % 9000000)).toUtf8();
        const QByteArray text = QStringLiteral("پاسخ قدیمی %1").arg(i).toUtf8();
        const QByteArray ref = QByteArray("old-") + QByteArray::number(i);
        sqlite3_bind_text(st, 1, mobile.constData(), int(mobile.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        // Bindings survive sqlite3_reset(), so even rows need the explicit NULL or they would
        // repeat the reference of the row before.
        if (i % 2)
            sqlite3_bind_text(st, 3, ref.constData(), int(ref.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(st, 3);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    big_company::finish_filled_copy(db, copy);
    return copy;
}

// The caller owns the statement and must finalize it. A statement that does not compile throws
// here, with SQLite's message, instead of being timed as an empty step.
sqlite3_stmt* prepared(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return st;
}

void bind(sqlite3_stmt* st, int index, const QByteArray& text)
{
    // Copied by SQLite, because callers also pass temporaries such as the audit details. An empty
    // array is bound as an empty string and not as NULL.
    sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

bool step_row(sqlite3_stmt* st)
{
    bool row = false;
    // Steps through to the last row, so the reference pays for reading the full result even where
    // only its existence matters. The reset lets the statement be bound again and ends its read.
    while (sqlite3_step(st) == SQLITE_ROW)
        row = true;
    sqlite3_reset(st);
    return row;
}

// The service's statements for one batch, one write transaction per message.
void raw_store(sqlite3* db, const QJsonArray& messages)
{
    // As the program's connections write.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // Prepared anew for each batch, so compiling these six statements is part of the reference
    // time.
    sqlite3_stmt* by_ref = prepared(db, "SELECT 1 FROM sms_inbox WHERE provider_ref=?1 LIMIT 1");
    sqlite3_stmt* by_text = prepared(db, "SELECT 1 FROM sms_inbox WHERE mobile=?1 AND text=?2 LIMIT 1");
    // Two lookups joined by UNION ALL let each mobile column be searched on its own. A driver with
    // the same number in both columns still comes out once, because IN ignores repeats.
    sqlite3_stmt* drivers =
        prepared(db, "SELECT * FROM drivers WHERE id IN (SELECT id FROM drivers WHERE mobile=?1 UNION ALL "
                     "SELECT id FROM drivers WHERE mobile2=?1) ORDER BY is_active DESC, id");
    sqlite3_stmt* insert = prepared(
        db, "INSERT INTO sms_inbox (date, time, mobile, text, kind, status, note, provider_ref, created_at) VALUES "
            "('1403/09/27', '10:00', ?1, ?2, 'unknown', 'review', 'note', ?3, '2024-12-17 10:00:00')");
    sqlite3_stmt* audit = prepared(db, "INSERT INTO audit_log (ts, user_id, username, action, entity, entity_id, "
                                       "details) VALUES ('2024-12-17 10:00:00', NULL, 'system', 'create', "
                                       "'sms_inbox', ?1, ?2)");
    sqlite3_stmt* requests =
        prepared(db, "SELECT id FROM sms_requests WHERE status='open' AND (driver_id=0 OR mobile=?1)");
    for (const QJsonValue& value : messages) {
        const QJsonObject m = value.toObject();
        const QByteArray mobile = m.value(QStringLiteral("from")).toString().toUtf8();
        const QByteArray text = m.value(QStringLiteral("message")).toString().toUtf8();
        const QByteArray ref = m.value(QStringLiteral("messageid")).toString().toUtf8();
        // The panel's id decides when there is one; only a message without it is compared by
        // sender and text.
        const auto seen = [&] {
            if (!ref.isEmpty()) {
                bind(by_ref, 1, ref);
                return step_row(by_ref);
            }
            bind(by_text, 1, mobile);
            bind(by_text, 2, text);
            return step_row(by_text);
        };
        if (seen())
            continue;
        bind(drivers, 1, mobile);
        step_row(drivers);
        // Takes the write lock before the second test. Another connection could have stored the
        // message since the first one, and under the lock nothing can come between the test and
        // the insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (!seen()) {
            bind(insert, 1, mobile);
            bind(insert, 2, text);
            if (ref.isEmpty())
                sqlite3_bind_null(insert, 3);
            else
                bind(insert, 3, ref);
            step_row(insert);
            // Has to be read before the audit row is stepped, as that insert replaces the
            // connection's last row id.
            sqlite3_bind_int64(audit, 1, sqlite3_last_insert_rowid(db));
            // Joined without escaping, which holds for batch() because its texts contain no quotes
            // or backslashes.
            bind(audit, 2, QByteArray("{\"mobile\":\"") + mobile + "\",\"text\":\"" + text + "\"}");
            step_row(audit);
            bind(requests, 1, mobile);
            step_row(requests);
        }
        // Also reached when the second test finds the message, so the transaction never stays open
        // into the next BEGIN.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // sqlite3_close() refuses a connection that still has statements, so they are finalized before
    // the caller closes it.
    for (sqlite3_stmt* st : {by_ref, by_text, drivers, insert, audit, requests})
        sqlite3_finalize(st);
}

void BM_fetch_inbox_500_beside_200k(benchmark::State& state)
{
    if (!have_file(state))
        return;
    InboxPanel panel;
    if (panel.port == 0) {
        state.SkipWithError("the loopback panel did not start");
        return;
    }
    Context& ctx = context();
    ctx.db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    ctx.db.set_setting(QStringLiteral("sms_provider"), QStringLiteral("custom"));
    ctx.db.set_setting(QStringLiteral("sms_inbox_method"), QStringLiteral("GET"));

    int round = 0;
    // One more than the iterations, for the warm fetch: five iterations need b0 to b5, with b0
    // used up before timing starts.
    const int rounds = int(state.max_iterations) + 1;
    for (int r = 0; r < rounds; ++r)
        if (!panel.write(QStringLiteral("b%1").arg(r), batch(r))) {
            state.SkipWithError("cannot write the panel's inbox");
            return;
        }
    const auto fetch = [&] {
        // A new address for each call, since a batch counts as new only once. Writing this setting
        // is inside the measured time.
        ctx.db.set_setting(QStringLiteral("sms_inbox_url"), panel.url(QStringLiteral("b%1").arg(round++)));
        const QVariantMap result = sms::fetch_inbox(ctx);
        if (result.value(QStringLiteral("added")).toInt() != MESSAGES)
            std::fprintf(stderr, "stored %d of %d\n", result.value(QStringLiteral("added")).toInt(), MESSAGES);
        return qint64(result.value(QStringLiteral("added")).toInt());
    };
    // The reference, rounds 1000 and up stored by the raw statements on a
    // connection of its own, takes turns with the fetch, a run of each per
    // iteration; each side's figure is the median of its runs. Timed one
    // side after the other, a change of the machine's load between the two
    // moved the ratio by a tenth.
    sqlite3* raw = nullptr;
    sqlite3_open_v2(big_company_path().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // The service's connection writes to the same file; with the timeout a held lock is waited for
    // instead of failing the statement at once.
    sqlite3_busy_timeout(raw, app::core::db::BUSY_TIMEOUT_MS);
    int raw_round = 1000;
    raw_store(raw, batch(raw_round++));  // warm: statements and pages
    qint64 rows = fetch();
    std::vector<double> ours, ours_cpu, ref, ref_cpu;
    for (auto _ : state) {
        // Keeps the raw run out of the library's own time. The counters come from the separate
        // timers, so both sides are measured alike.
        state.PauseTiming();
        QElapsedTimer raw_timer;
        raw_timer.start();
        double cpu_start = thread_cpu_ms();
        raw_store(raw, batch(raw_round++));
        ref_cpu.push_back(thread_cpu_ms() - cpu_start);
        ref.push_back(double(raw_timer.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        cpu_start = thread_cpu_ms();
        rows = fetch();
        ours_cpu.push_back(thread_cpu_ms() - cpu_start);
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sqlite3_close(raw);
    using bench_support::median;
    state.counters["ms"] = median(ours);
    state.counters["ref_ms"] = median(ref);
    // The ratio of the two medians, not the median of the ratios. With five runs each median is
    // the third value in order, so a single disturbed run does not move it.
    state.counters["ratio"] = median(ours) / median(ref);
    state.counters["rows"] = double(rows);
    state.counters["cpu_ms"] = median(ours_cpu);
    state.counters["ref_cpu_ms"] = median(ref_cpu);
    state.counters["cpu_ratio"] = median(ours_cpu) / median(ref_cpu);
    within_ratio(state, 1.5, "raw reference");
}

}  // namespace

BENCHMARK(BM_fetch_inbox_500_beside_200k)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The variable must be set before the benchmark opens its connections, because both sides
    // write and those writes belong in the copy. The folder outlives the run and takes the copy
    // with it.
    if (QFileInfo::exists(big_company_path()))
        qputenv("VELCURIN_BIG_COMPANY", prepare(dir).toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
