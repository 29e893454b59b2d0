// The report portal's reads on the large company file (VELCURIN_BIG_COMPANY),
// each beside its reference, with the ratio:
//   bills_of, the customer with the most bills, all dates   <= 1.5x raw SQL
//     (fetch_compact_ms: the same statement through the database layer alone,
//     which turns every value of the wide bill rows into Qt values)
//   manager_reports over the manager range (m3)             <= 1.5x the builders called bare
//   overview, saved range "all", 300 phones kept            <= 1.5x its raw SQL
//   build_site, 300 customer accounts and a manager, "all", run pinned on two
//   cores (taskset -c 0,1):
//     cold (empty cache folder)                             < 60 s
//       beside: the same bills read raw, the manager reports built bare and
//       the same number of packages of the same sizes sealed by bare OpenSSL
//       on as many threads
//     nothing changed (same cache folder)                   < 5 s
//       beside: the same bills read raw and the manager reports built bare
// The receiver indexes are made at opening; a file generated before they
// existed is copied once beside itself and the copy gets its indexes, so the
// generated file is never written.
#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/serialize.h"
#include "app/services/base/base.h"
#include "app/services/portal/portal.h"
#include "bench_support.h"
#include "portal_company.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace app::core::db;
namespace base = app::services::base;
namespace portal = app::services::portal;
namespace catalog = app::reports::catalog;

using namespace bench_support;

namespace {

// The file to read: the generated one when it has the current indexes, else its indexed copy.
QString company_file()
{
    return bench_portal::indexed_company_file();
}

constexpr int CUSTOMER_ACCOUNTS = 300;

// One writable copy with 300 customer accounts and a manager for the
// benchmarks of the site build and the overview.
bench_portal::Company& published_company()
{
    static bench_portal::Company company(CUSTOMER_ACCOUNTS);
    return company;
}

// The same rows through the C API: the bills of one code by date with the
// driver file joined, every value read.
const QString BILLS_SQL = QStringLiteral(
    "SELECT b.*, CASE WHEN b.driver_name IS NULL OR b.driver_name = '' THEN d.full_name ELSE b.driver_name END"
    " AS driver_name, d.mobile AS driver_mobile, d.plate_two AS plate_two, d.plate_letter AS plate_letter,"
    " d.plate_three AS plate_three, d.plate_iran AS plate_iran"
    " FROM bills b LEFT JOIN drivers d ON d.id = b.driver_id WHERE TRIM(b.receiver_national_code) = :code"
    " ORDER BY b.date, b.id");

void BM_BillsOf(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(company_file());
    base::Context ctx(db, base::system_session());
    sqlite3* raw = raw_open(company_file());
    const QString code = db.scalar(QStringLiteral("SELECT TRIM(receiver_national_code) FROM bills"
                                                  " WHERE TRIM(receiver_national_code) <> ''"
                                                  " GROUP BY 1 ORDER BY COUNT(*) DESC LIMIT 1"))
                             .toString();
    portal::bills_of(ctx, code);
    double ours = 0, reference = 0, ours_cpu = 0, reference_cpu = 0, layer = 0;
    int runs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double t = seconds(ours_cpu, [&] { rows = portal::bills_of(ctx, code).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds(reference_cpu, [&] { raw_rows(raw, BILLS_SQL, {{QStringLiteral("code"), code}}); });
        // The same SQL through the database layer alone: what reading the values costs.
        layer += seconds([&] {
            benchmark::DoNotOptimize(db.fetch_compact(BILLS_SQL, {{QStringLiteral("code"), code}}).size());
        });
        ++runs;
    }
    state.counters["fetch_compact_ms"] = layer * 1000 / runs;
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    report_cpu(state, ours_cpu, reference_cpu, runs);
    within_ratio(state, 1.5, "raw SQL");
    state.counters["bills"] = double(rows);
}

// The reference: the same builders called bare with the same arguments and
// turned into their online form, with no choosing, checking or skipping.
qsizetype bare_reports(base::Context& ctx, const portal::Range& range)
{
    const QString to = range.to.isEmpty() ? app::core::jalali::today() : range.to;
    const QString frm = range.from.isEmpty() ? portal::MIN_DATE : range.from;
    const int y = to.left(4).toInt();
    const int m = to.mid(5, 2).toInt();
    const auto start = app::core::jalali::shift_month(y, m, -2);
    const QString sheet = ctx.db.scalar(QStringLiteral("SELECT MAX(date) FROM daily_sheets WHERE date <= :to"),
                                        {{QStringLiteral("to"), to}})
                              .toString();
    const QVariantMap none;
    qsizetype built = 0;
    for (const catalog::CatalogEntry& entry : catalog::CATALOG()) {
        if (entry.params == QLatin1String("driver") || entry.params == QLatin1String("customer") || entry.writes)
            continue;
        catalog::ReportArgs args;
        args.y = y;
        args.m = m;
        args.y1 = range.from.isEmpty() ? start.year : range.from.left(4).toInt();
        args.m1 = range.from.isEmpty() ? start.month : range.from.mid(5, 2).toInt();
        args.y2 = y;
        args.m2 = m;
        args.date = sheet;
        args.as_of = to;
        args.date_from = frm;
        args.date_to = to;
        if (entry.params == QLatin1String("date") && sheet.isEmpty())
            continue;
        try {
            const auto doc = app::reports::serialize::report_to_json(
                entry.fn(ctx, args, entry.filters.isEmpty() ? nullptr : &none));
            built += !doc.value(QStringLiteral("blocks")).toList().isEmpty();
        } catch (const std::exception&) {
        }
    }
    return built;
}

void BM_ManagerReports(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(company_file());
    base::Context ctx(db, base::system_session());
    // The manager range ends at the last bill of the generated history.
    const QString last = db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
    const int y = last.left(4).toInt();
    const int m = last.mid(5, 2).toInt();
    const auto start = app::core::jalali::shift_month(y, m, -3);
    const portal::Range range{QStringLiteral("%1/%2/01").arg(start.year, 4, 10, QLatin1Char('0'))
                                  .arg(start.month, 2, 10, QLatin1Char('0')),
                              last};
    qsizetype entries = portal::manager_reports(ctx, range.from, range.to).size();
    double ours = 0, reference = 0;
    int runs = 0;
    qsizetype bare = 0;
    for (auto _ : state) {
        const double t = seconds([&] { entries = portal::manager_reports(ctx, range.from, range.to).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds([&] { bare = bare_reports(ctx, range); });
        ++runs;
    }
    report(state, ours, reference, runs);
    within_ratio(state, 1.5, "builders called bare");
    state.counters["reports"] = double(entries);
    state.counters["ref_reports"] = double(bare);
}


// ---- overview

// The customers tab's read through the C API: with the range "all" the
// all-time list is also the range list, so the bills are read once.
const QString CUSTOMERS_SQL = QStringLiteral(
    "SELECT receiver_national_code AS code, receiver_name AS name, COUNT(*) AS bills,"
    " TOTAL(weight) AS weight, MIN(date) AS first_date, MAX(date) AS last_date FROM bills"
    " GROUP BY receiver_national_code, receiver_name");

// The published company copy, or none with the benchmark skipped.
bench_portal::Company* ready_company(benchmark::State& state)
{
    if (!need_big_file(state))
        return nullptr;
    bench_portal::Company& company = published_company();
    if (!company.ready()) {
        state.SkipWithError("the company copy could not be made");
        return nullptr;
    }
    return &company;
}

void BM_Overview(benchmark::State& state)
{
    bench_portal::Company* made = ready_company(state);
    if (!made)
        return;
    bench_portal::Company& company = *made;
    base::Context& ctx = company.ctx();
    // The offices keep a mobile for the customers they share the site with.
    static bool phones_set = false;
    if (!phones_set) {
        for (qsizetype n = 0; n < company.codes().size(); ++n)
            portal::set_phone(ctx, company.codes()[n], QStringLiteral("0912%1").arg(1000000 + n, 7, 10, QLatin1Char('0')));
        phones_set = true;
    }
    sqlite3* raw = raw_open(company.file());
    qsizetype rows = portal::overview(ctx).size();
    double ours = 0, reference = 0;
    int runs = 0;
    for (auto _ : state) {
        const double t = seconds([&] { rows = portal::overview(ctx).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds([&] { raw_rows(raw, CUSTOMERS_SQL); });
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    within_ratio(state, 1.5, "raw SQL");
    state.counters["rows"] = double(rows);
}

// ---- site build

// What any build must do with the data: every account's bills read raw and
// the manager reports built bare over the manager range.
void bare_reads(base::Context& ctx, sqlite3* raw, const QStringList& codes)
{
    for (const QString& code : codes)
        raw_rows(raw, BILLS_SQL, {{QStringLiteral("code"), code}});
    bare_reports(ctx, portal::manager_range(ctx));
}

// Bare OpenSSL sealing of plaintexts of the given sizes at the same count, on
// as many threads as the pool uses.
void bare_seal_all(const QList<qsizetype>& sizes)
{
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        const QByteArray password = bench_portal::CUSTOMER_PASSWORD.toUtf8();
        for (qsizetype n = next++; n < sizes.size(); n = next++) {
            QByteArray plain(sizes[n], 'x');
            unsigned char salt[16], nonce[12], key[32];
            RAND_bytes(salt, sizeof salt);
            RAND_bytes(nonce, sizeof nonce);
            PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), salt, sizeof salt,
                              app::services::portal_site::PBKDF2_ROUNDS, EVP_sha256(), sizeof key, key);
            EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
            QByteArray out(plain.size() + 16, Qt::Uninitialized);
            auto* dst = reinterpret_cast<unsigned char*>(out.data());
            int len = 0, fin = 0;
            EVP_EncryptInit_ex(c, EVP_aes_256_gcm(), nullptr, key, nonce);
            EVP_EncryptUpdate(c, dst, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                              int(plain.size()));
            EVP_EncryptFinal_ex(c, dst + len, &fin);
            EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, dst + len + fin);
            EVP_CIPHER_CTX_free(c);
            benchmark::DoNotOptimize(out.toBase64().size());
        }
    };
    std::vector<std::thread> threads;
    for (int n = 0; n < qMax(1, QThread::idealThreadCount()); ++n)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
}

// Plaintext sizes of the packages built (their Base64 data less the tag).
QList<qsizetype> plaintext_sizes(const app::services::portal_site::BuildResult& built)
{
    QList<qsizetype> sizes;
    for (const auto& [rel, text] : built.packages) {
        const qsizetype at = text.indexOf(QStringLiteral("\"data\":\"")) + 8;
        const qsizetype end = text.indexOf(QLatin1Char('"'), at);
        sizes << qMax<qsizetype>(0, (end - at) / 4 * 3 - 16);
    }
    return sizes;
}

// The cache folder the cold build leaves, which the unchanged builds reuse.
QTemporaryDir& site_cache()
{
    static QTemporaryDir dir;
    return dir;
}
bool site_cache_filled = false;

void BM_BuildSiteCold(benchmark::State& state)
{
    bench_portal::Company* made = ready_company(state);
    if (!made)
        return;
    bench_portal::Company& company = *made;
    base::Context& ctx = company.ctx();
    sqlite3* raw = raw_open(company.file());
    namespace site = app::services::portal_site;
    for (auto _ : state) {
        QDir(site_cache().path()).removeRecursively();
        QDir().mkpath(site_cache().path());
        site::BuildResult cold_build;
        const double cold =
            seconds([&] { cold_build = site::build_site(ctx, QVariant(), QVariant(), site_cache().path()); });
        site_cache_filled = true;
        const double cold_reference = seconds([&] {
            bare_reads(ctx, raw, company.codes());
            bare_seal_all(plaintext_sizes(cold_build));
        });
        // The manager range follows today; when the generated history ends
        // before it, the reports are built over its last three months here.
        const QString last = ctx.db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
        const auto start = app::core::jalali::shift_month(last.left(4).toInt(), last.mid(5, 2).toInt(), -3);
        const QString from = QStringLiteral("%1/%2/01").arg(start.year, 4, 10, QLatin1Char('0'))
                                 .arg(start.month, 2, 10, QLatin1Char('0'));
        const double history_reports = seconds([&] { portal::manager_reports(ctx, from, last); });

        state.SetIterationTime(cold);
        state.counters["cold_ms"] = cold * 1000;
        state.counters["cold_ref_ms"] = cold_reference * 1000;
        state.counters["cold_ratio"] = cold / cold_reference;
        verdict(state, cold * 1000, 60000, "ms");
        state.counters["packages"] = double(cold_build.packages.size());
        state.counters["sealed_cold"] = cold_build.sealed;
        state.counters["page_kb"] = double(cold_build.page.toUtf8().size()) / 1024;
        qint64 bytes = 0;
        for (const auto& [rel, text] : cold_build.packages)
            bytes += text.size();
        state.counters["packages_mb"] = double(bytes) / 1e6;
        state.counters["reports_at_history_end_ms"] = history_reports * 1000;
        for (const QString& line : cold_build.summary.value(QStringLiteral("skipped")).toStringList())
            std::fprintf(stderr, "left out of the site: %s\n", qPrintable(line));
    }
    sqlite3_close(raw);
}

// Builds again over the cold build's cache folder, nothing changed.
void BM_BuildSiteUnchanged(benchmark::State& state)
{
    bench_portal::Company* made = ready_company(state);
    if (!made)
        return;
    bench_portal::Company& company = *made;
    base::Context& ctx = company.ctx();
    namespace site = app::services::portal_site;
    if (!site_cache_filled) {
        site::build_site(ctx, QVariant(), QVariant(), site_cache().path());
        site_cache_filled = true;
    }
    sqlite3* raw = raw_open(company.file());
    for (auto _ : state) {
        constexpr int rounds = 3;
        double warm = 0, warm_reference = 0;
        int resealed = 0;
        for (int n = 0; n < rounds; ++n) {
            warm += seconds([&] { resealed += site::build_site(ctx, QVariant(), QVariant(), site_cache().path()).sealed; });
            warm_reference += seconds([&] { bare_reads(ctx, raw, company.codes()); });
        }
        state.SetIterationTime(warm / rounds);
        state.counters["unchanged_ms"] = warm * 1000 / rounds;
        state.counters["unchanged_ref_ms"] = warm_reference * 1000 / rounds;
        state.counters["unchanged_ratio"] = warm / warm_reference;
        state.counters["resealed_unchanged"] = resealed;
        verdict(state, warm * 1000 / rounds, 5000, "ms");
    }
    sqlite3_close(raw);
}

}  // namespace

BENCHMARK(BM_BillsOf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ManagerReports)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Overview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildSiteCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BuildSiteUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return big_company::run_core_benchmarks(argc, argv); }
