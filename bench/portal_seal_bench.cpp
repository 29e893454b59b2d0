// Sealing of the report-site packages beside a bare OpenSSL loop doing the same
// work (PBKDF2-HMAC-SHA256 at the same count, AES-256-GCM over the same bytes).
// `ratio` is program / reference: ≈ 1 means the sealing adds nothing to the
// derivation. The pool benchmark seals 300 packages on the worker pool and
// compares the wall time with the ideal, one seal's time × 300 / workers
// (`ratio`), and with plain threads sealing the same packages
// (`ratio_bare_threads`), which shows what a loaded machine allows. Targets:
// a seal at most 1.1 times the bare loop, the pool at most 1.2 times the plain
// threads.
#include "app/services/portal/site/site.h"
#include "bench_support.h"

#include <QThread>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace site = app::services::portal_site;

namespace {

const QString PASSWORD = QStringLiteral("k7m2p9x4q8r3t6v5w");

QByteArray sample_plaintext()
{
    QString rows;
    for (int i = 0; i < 200; ++i)
        rows += QStringLiteral("[\"1403/02/%1\",\"%2\",\"راننده نمونه\",\"09120000000\",\"12ع345-67\",\"تهران\",\"انبار\",25000.0],")
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                    .arg(100000 + i);
    rows.chop(1);
    return QStringLiteral("{\"kind\":\"customer\",\"rows\":[%1]}").arg(rows).toUtf8();
}

// The reference: what any program must do to make one package.
QByteArray bare_seal(const QByteArray& plain, const QByteArray& password)
{
    unsigned char salt[16], nonce[12], key[32];
    RAND_bytes(salt, sizeof salt);
    RAND_bytes(nonce, sizeof nonce);
    PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), salt, sizeof salt, site::PBKDF2_ROUNDS,
                      EVP_sha256(), sizeof key, key);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int len = 0, fin = 0;
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce);
    EVP_EncryptUpdate(ctx.get(), dst, &len, reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx.get(), dst + len, &fin);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, dst + len + fin);
    return out.toBase64();
}

void BM_Seal(benchmark::State& state)
{
    const QByteArray plain = sample_plaintext();
    const QByteArray pw = PASSWORD.toUtf8();
    double ours = 0, reference = 0;
    int runs = 0;
    for (auto _ : state) {
        // Alternating the two sides spreads any load of the machine over both.
        ours += bench_support::seconds([&] { benchmark::DoNotOptimize(site::_seal_bytes(plain, PASSWORD)); });
        reference += bench_support::seconds([&] { benchmark::DoNotOptimize(bare_seal(plain, pw)); });
        ++runs;
    }
    bench_support::report(state, ours, reference, runs);
    bench_support::within_ratio(state, 1.1, "bare OpenSSL");
}
BENCHMARK(BM_Seal)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same packages sealed by plain threads, each taking the next job: what the
// machine gives right now, whatever else runs on it.
void bare_threads(const QByteArray& plain, const QList<QByteArray>& passwords, int workers)
{
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (qsizetype i = next++; i < passwords.size(); i = next++)
                benchmark::DoNotOptimize(bare_seal(plain, passwords[i]));
        });
    for (auto& t : threads)
        t.join();
}

void BM_SealPool300(benchmark::State& state)
{
    const QByteArray plain = sample_plaintext();
    QList<site::SealJob> jobs;
    QList<QByteArray> passwords;
    for (int i = 0; i < 300; ++i) {
        jobs.append({plain, PASSWORD + QString::number(i)});
        passwords.append(jobs.back().password.toUtf8());
    }
    const int workers = qMax(1, QThread::idealThreadCount());
    double ours = 0, one = 0, bare = 0;
    int runs = 0;
    for (auto _ : state) {
        // One seal's time on this machine now, over a few serial runs.
        constexpr int probes = 6;
        one += bench_support::seconds([&] {
                   for (int i = 0; i < probes; ++i)
                       benchmark::DoNotOptimize(site::_seal_bytes(plain, PASSWORD));
               })
            / probes;
        ours += bench_support::seconds([&] { benchmark::DoNotOptimize(site::seal_all(jobs)); });
        bare += bench_support::seconds([&] { bare_threads(plain, passwords, workers); });
        ++runs;
    }
    const double ideal = one * 300 / workers;
    bench_support::report(state, ours, ideal, runs);
    state.counters["workers"] = workers;
    state.counters["bare_threads_ms"] = bare * 1000 / runs;
    state.counters["ratio_bare_threads"] = ours / bare;
    // The ideal assumes every worker has a core of its own; plain threads on
    // the same jobs show what the machine gives now, the figure held to.
    bench_support::within_ratio(state, 1.2, "bare threads", "ratio_bare_threads");
}
BENCHMARK(BM_SealPool300)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
