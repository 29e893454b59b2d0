// Password hashing at the stored iteration count, beside two standard tools
// deriving the same PBKDF2-HMAC-SHA256 key: `openssl kdf` (one process per
// derivation, so its start-up is included) and Python's hashlib (timed inside the
// interpreter). Counters give the reference time in milliseconds and the ratio
// program / reference; ≈ 1 means the program adds nothing to the derivation.
// Targets: hashing and checking at most 1.1 times hashlib, a login at most 1.2
// times the bare password check.
#include "app/core/security.h"
#include "app/services/admin/admin.h"

#include <benchmark/benchmark.h>

#include "verdict.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace security = app::core::security;

namespace {

const QString PASSWORD = QStringLiteral("Velcurin-1403");
const QString SALT_HEX = QStringLiteral("000102030405060708090a0b0c0d0e0f");

// Mean milliseconds of one `openssl kdf` run over five; nullopt when it cannot run.
std::optional<double> openssl_kdf_ms()
{
    static const std::optional<double> measured = []() -> std::optional<double> {
        const QStringList args = {
            QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"),
            QStringLiteral("-kdfopt"), QStringLiteral("digest:SHA256"),
            QStringLiteral("-kdfopt"), QStringLiteral("pass:") + PASSWORD,
            QStringLiteral("-kdfopt"), QStringLiteral("hexsalt:") + SALT_HEX,
            QStringLiteral("-kdfopt"), QStringLiteral("iter:%1").arg(security::ITER),
            QStringLiteral("PBKDF2")};
        constexpr int runs = 5;
        double total = 0;
        for (int i = 0; i < runs; ++i) {
            QProcess process;
            QElapsedTimer timer;
            timer.start();
            process.start(QStringLiteral("openssl"), args);
            if (!process.waitForFinished(60000) || process.exitCode() != 0)
                return std::nullopt;
            total += double(timer.nsecsElapsed()) / 1e6;
        }
        return total / runs;
    }();
    return measured;
}

// Mean milliseconds of one hashlib.pbkdf2_hmac call over ten, timed in Python.
std::optional<double> python_hashlib_ms()
{
    static const std::optional<double> measured = []() -> std::optional<double> {
        const QString script = QStringLiteral(
            "import hashlib, time\n"
            "salt = bytes.fromhex('%1')\n"
            "t = time.perf_counter()\n"
            "for _ in range(10):\n"
            "    hashlib.pbkdf2_hmac('sha256', '%2'.encode(), salt, %3)\n"
            "print((time.perf_counter() - t) * 100)\n")
                                   .arg(SALT_HEX, PASSWORD)
                                   .arg(security::ITER);
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return std::nullopt;
        bool ok = false;
        const double ms = QString::fromUtf8(process.readAllStandardOutput()).trimmed().toDouble(&ok);
        return ok ? std::optional<double>(ms) : std::nullopt;
    }();
    return measured;
}

void add_reference_counters(benchmark::State& state, double own_ms)
{
    if (const auto ms = openssl_kdf_ms()) {
        state.counters["openssl_kdf_ms"] = *ms;
        state.counters["ratio_vs_openssl"] = own_ms / *ms;
    }
    // hashlib times the derivation alone inside the interpreter (openssl kdf
    // pays a process start): the reference the ratio is held to.
    if (const auto ms = python_hashlib_ms()) {
        state.counters["python_ms"] = *ms;
        state.counters["ratio_vs_python"] = own_ms / *ms;
        bench_verdict::within_ratio(state, 1.1, "hashlib", "ratio_vs_python");
    } else {
        state.SkipWithError("python3 could not time hashlib's derivation");
    }
}

double mean_ms(const benchmark::State& state, qint64 total_ns)
{
    return double(total_ns) / 1e6 / double(state.iterations());
}

void BM_hash_password(benchmark::State& state)
{
    QElapsedTimer timer;
    qint64 total = 0;
    for (auto _ : state) {
        timer.start();
        benchmark::DoNotOptimize(security::hash_password(PASSWORD));
        total += timer.nsecsElapsed();
    }
    state.counters["own_ms"] = mean_ms(state, total);
    add_reference_counters(state, mean_ms(state, total));
}
BENCHMARK(BM_hash_password)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_verify_password(benchmark::State& state)
{
    const QString stored = security::hash_password(PASSWORD);
    QElapsedTimer timer;
    qint64 total = 0;
    for (auto _ : state) {
        timer.start();
        benchmark::DoNotOptimize(security::verify_password(PASSWORD, stored));
        total += timer.nsecsElapsed();
    }
    state.counters["own_ms"] = mean_ms(state, total);
    add_reference_counters(state, mean_ms(state, total));
}
BENCHMARK(BM_verify_password)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One whole login (account lookup, password check, count reset, last-login stamp,
// audit entry) beside the bare password check it is built on.
void BM_login(benchmark::State& state)
{
    QTemporaryDir dir;
    auto db = app::services::admin::create_company(dir.filePath(QStringLiteral("company.db")),
                                                   {{QStringLiteral("name"), QStringLiteral("بنچمارک")}},
                                                   QStringLiteral("boss"), QStringLiteral("مدیر"), PASSWORD);
    const QString stored = security::hash_password(PASSWORD);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 5; ++i)
        benchmark::DoNotOptimize(security::verify_password(PASSWORD, stored));
    const double verify_ms = double(timer.nsecsElapsed()) / 1e6 / 5;
    qint64 total = 0;
    for (auto _ : state) {
        timer.start();
        benchmark::DoNotOptimize(app::services::admin::login(db, QStringLiteral("boss"), PASSWORD));
        total += timer.nsecsElapsed();
    }
    state.counters["own_ms"] = mean_ms(state, total);
    state.counters["verify_ms"] = verify_ms;
    state.counters["ratio_vs_verify"] = mean_ms(state, total) / verify_ms;
    bench_verdict::within_ratio(state, 1.2, "password check", "ratio_vs_verify");
}
BENCHMARK(BM_login)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
