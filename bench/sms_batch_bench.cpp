// A batch of 200 messages sent with no gap to the loopback panel through
// `sms::send_batch` (the whole gate, one send-log row with its audit entry per
// message, the batch audit), beside a bare libcurl loop writing the same
// send-log rows with raw SQLite inserts, each in its own transaction as the
// batch writes them (target: at most 1.3 times). A
// second reference also writes each row's audit entry.
// Counters: ours_ms and ref_ms per message, ratio, ref_audit_ms, ratio_audit;
// BM_BatchSteps splits a message's time: send_hard_ms (the capped send),
// send_ms (the gateway on the caller's thread), send_fresh_thread_ms (the
// gateway on a new thread each time, what the capped send once cost) and log_ms.
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/core/secretbox.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/sms.h"
#include "bench_support.h"
#include "loopback_panel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <thread>

namespace gw = app::core::sms_gateway;
namespace sms = app::services::sms;

namespace {

constexpr int BATCH = 200;
const QString PASSWORD = QStringLiteral("bench-secret");

// Recipient rows as the bulk tab hands them over. The panel scripts its
// replies by a number's last two digits, 01 to 26 (22 answers only after the
// gateway's limit); 90 is none of them, so every message is accepted at once.
QList<QVariantMap> batch_rows()
{
    QList<QVariantMap> rows;
    for (int i = 0; i < BATCH; ++i) {
        const QString name = QStringLiteral("راننده %1").arg(i + 1);
        rows.append({{QStringLiteral("kind"), QStringLiteral("driver")},
                     {QStringLiteral("id"), i + 1},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("mobile"), QStringLiteral("09121%1").arg(i * 100 + 90, 6, 10, QLatin1Char('0'))},
                     {QStringLiteral("valid"), true},
                     {QStringLiteral("template"), QStringLiteral("debt_simple")},
                     {QStringLiteral("text"), name + QStringLiteral(" عزیز، بدهی شما 12,500,000 ریال است. دفتر باربری نمونه")}});
    }
    return rows;
}

size_t keep(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One send on the wire, a new handle per message as the gateway uses.
bool bare_send(int port, const std::string& ca, const QByteArray& to, const QByteArray& text)
{
    CURL* c = curl_easy_init();
    char* text_q = curl_easy_escape(c, text.constData(), int(text.size()));
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/send?to=" + to.toStdString() +
                            "&text=" + text_q + "&password=bench-secret";
    curl_free(text_q);
    std::string body;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const bool ok = curl_easy_perform(c) == CURLE_OK;
    curl_easy_cleanup(c);
    return ok && !body.empty();
}

struct RawLog {
    sqlite3* db = nullptr;
    sqlite3_stmt* log = nullptr;
    sqlite3_stmt* audit = nullptr;
};

void step(sqlite3* db, sqlite3_stmt* st)
{
    if (sqlite3_step(st) != SQLITE_DONE) {
        std::fprintf(stderr, "raw insert: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_reset(st);
}

// The bare loop: send, then write the row (and with `audited` its audit entry)
// in a transaction of its own.
int bare_batch(RawLog& raw, int port, const std::string& ca, const QList<QVariantMap>& rows, bool audited)
{
    const QByteArray date = app::core::jalali::today().toUtf8();
    const QByteArray stamp = app::core::jalali::now_str().toUtf8();
    const QByteArray time = stamp.mid(11, 5);
    int sent = 0;
    for (const QVariantMap& row : rows) {
        const QByteArray to = row.value(QStringLiteral("mobile")).toString().toUtf8();
        const QByteArray text = row.value(QStringLiteral("text")).toString().toUtf8();
        const QByteArray name = row.value(QStringLiteral("name")).toString().toUtf8();
        const bool ok = bare_send(port, ca, to, text);
        sent += ok ? 1 : 0;
        sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = raw.log;
        sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, to.constData(), int(to.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 5, row.value(QStringLiteral("id")).toLongLong());
        sqlite3_bind_text(st, 6, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 7, app::services::sms_policy::parts(row.value(QStringLiteral("text")).toString()));
        sqlite3_bind_text(st, 8, ok ? "sent" : "failed", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 9, "8792343", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 10, stamp.constData(), int(stamp.size()), SQLITE_TRANSIENT);
        step(raw.db, st);
        if (audited) {
            const QByteArray details = "{\"mobile\":\"" + to + "\",\"text\":\"" + text + "\"}";
            sqlite3_bind_text(raw.audit, 1, stamp.constData(), int(stamp.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(raw.audit, 2, sqlite3_last_insert_rowid(raw.db));
            sqlite3_bind_text(raw.audit, 3, details.constData(), int(details.size()), SQLITE_TRANSIENT);
            step(raw.db, raw.audit);
        }
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    return sent;
}

void BM_SendBatch200(benchmark::State& state)
{
    bench_panel::Panel panel;
    if (panel.port == 0) {
        state.SkipWithError("the loopback panel did not start");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("batch.db"));
    app::core::db::Database db(path);
    db.initialize();
    db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    db.set_setting(QStringLiteral("sms_provider"), QStringLiteral("custom"));
    db.set_setting(QStringLiteral("sms_url"), QStringLiteral("https://127.0.0.1:%1/send?to={to}&text={text}&password={password}")
                                                  .arg(panel.port));
    db.set_setting(QStringLiteral("sms_password"), app::core::secretbox::encrypt(PASSWORD));
    db.set_setting(QStringLiteral("sms_rate_per_min"), QStringLiteral("0"));  // no gap
    app::services::base::Context ctx(db, app::services::base::system_session());

    RawLog raw;
    raw.db = bench_support::raw_open(path);
    sqlite3_exec(raw.db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(raw.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(raw.db,
                       "INSERT INTO sms_log (date, time, kind, mobile, name, driver_id, text, template, parts, status,"
                       " provider, provider_ref, error, created_at) VALUES (?1, ?2, 'bulk', ?3, ?4, ?5, ?6,"
                       " 'debt_simple', ?7, ?8, 'custom', ?9, NULL, ?10)",
                       -1, &raw.log, nullptr);
    sqlite3_prepare_v2(raw.db,
                       "INSERT INTO audit_log (ts, user_id, username, action, entity, entity_id, details)"
                       " VALUES (?1, NULL, 'system', 'create', 'sms', ?2, ?3)",
                       -1, &raw.audit, nullptr);
    const auto clear = [&] {
        sqlite3_exec(raw.db, "DELETE FROM sms_log; DELETE FROM audit_log;", nullptr, nullptr, nullptr);
    };

    const QList<QVariantMap> rows = batch_rows();
    const std::string ca = panel.ca.toStdString();
    for (auto _ : state) {
        double ours = 0;
        double reference = 0;
        double reference_audit = 0;
        int failures = 0;
        constexpr int rounds = 4;
        // Interleaved, so drift of the machine's load falls on every side.
        for (int round = 0; round < rounds; ++round) {
            clear();
            QVariantMap summary;
            ours += bench_support::seconds([&] { summary = sms::send_batch(ctx, rows); });
            failures += BATCH - summary.value(QStringLiteral("sent")).toInt();
            clear();
            reference += bench_support::seconds([&] { failures += BATCH - bare_batch(raw, panel.port, ca, rows, false); });
            clear();
            reference_audit +=
                bench_support::seconds([&] { failures += BATCH - bare_batch(raw, panel.port, ca, rows, true); });
        }
        if (failures)
            state.SkipWithError("some sends failed");
        bench_support::report(state, ours, reference, rounds * BATCH);
        state.counters["ref_audit_ms"] = reference_audit * 1000 / (rounds * BATCH);
        state.counters["ratio_audit"] = ours / reference_audit;
        bench_support::within_ratio(state, 1.3, "bare loop");
        std::printf("send_batch %d rows: %.2f ms a row; bare loop %.2f ms (ratio %.2f), with audit rows %.2f ms "
                    "(ratio %.2f)\n",
                    BATCH, ours * 1000 / (rounds * BATCH), reference * 1000 / (rounds * BATCH), ours / reference,
                    reference_audit * 1000 / (rounds * BATCH), ours / reference_audit);
    }
    sqlite3_finalize(raw.log);
    sqlite3_finalize(raw.audit);
    sqlite3_close(raw.db);
}
BENCHMARK(BM_SendBatch200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the batch's time goes: the capped send on its own thread beside the
// gateway call on the caller's, and the send-log write beside a raw insert.
void BM_BatchSteps(benchmark::State& state)
{
    bench_panel::Panel panel;
    if (panel.port == 0) {
        state.SkipWithError("the loopback panel did not start");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("steps.db"));
    app::core::db::Database db(path);
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    gw::SmsConfig cfg;
    cfg.url = QStringLiteral("https://127.0.0.1:%1/send?to={to}&text={text}&password={password}").arg(panel.port);
    cfg.password = PASSWORD;
    const QList<QVariantMap> rows = batch_rows();
    for (auto _ : state) {
        double hard = 0, plain = 0, fresh = 0, log = 0;
        for (int round = 0; round < 2; ++round) {
            hard += bench_support::seconds([&] {
                for (const QVariantMap& row : rows)
                    sms::_send_one_hard(cfg, row.value(QStringLiteral("mobile")), row.value(QStringLiteral("text")).toString());
            });
            plain += bench_support::seconds([&] {
                for (const QVariantMap& row : rows)
                    gw::send(cfg, row.value(QStringLiteral("mobile")), row.value(QStringLiteral("text")).toString());
            });
            fresh += bench_support::seconds([&] {
                for (const QVariantMap& row : rows) {
                    std::thread worker([&] {
                        gw::send(cfg, row.value(QStringLiteral("mobile")), row.value(QStringLiteral("text")).toString());
                    });
                    worker.join();
                }
            });
            log += bench_support::seconds([&] {
                for (const QVariantMap& row : rows)
                    sms::_log(ctx, {{QStringLiteral("kind"), QStringLiteral("bulk")},
                                    {QStringLiteral("mobile"), row.value(QStringLiteral("mobile"))},
                                    {QStringLiteral("name"), row.value(QStringLiteral("name"))},
                                    {QStringLiteral("driver_id"), row.value(QStringLiteral("id"))},
                                    {QStringLiteral("text"), row.value(QStringLiteral("text"))},
                                    {QStringLiteral("template"), row.value(QStringLiteral("template"))},
                                    {QStringLiteral("parts"), 2},
                                    {QStringLiteral("status"), QStringLiteral("sent")},
                                    {QStringLiteral("provider"), QStringLiteral("custom")},
                                    {QStringLiteral("provider_ref"), QStringLiteral("8792343")}});
            });
        }
        const int n = 2 * BATCH;
        state.counters["send_hard_ms"] = hard * 1000 / n;
        state.counters["send_ms"] = plain * 1000 / n;
        state.counters["log_ms"] = log * 1000 / n;
        state.counters["send_fresh_thread_ms"] = fresh * 1000 / n;
        // A step of the batch, held to the batch's time a message.
        bench_support::within_ms(state, 20, "send_hard_ms");
    }
}
BENCHMARK(BM_BatchSteps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The secret box keeps its key in the data folder: a fresh one of our own.
    QTemporaryDir data;
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    // Daytime, outside the quiet hours.
    app::core::clock::set_fixed(QDateTime(QDate::currentDate(), QTime(10, 0)));
    gw::global_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
