// Backups on the large company file, grown to VELCURIN_BACKUP_BENCH_MB (1024 by
// default) with a filler table, each beside the standard tools doing the same:
//   plain backup        vs sqlite3 .backup                          target ratio <= 1.2
//   encrypted backup    vs sqlite3 .backup + openssl enc aes-256-ctr target ratio <= 1.3
//   encrypted restore   vs its floor: openssl enc -d aes-256-ctr into the target + fsync, and sqlite3's
//                       full check with a large cache (what a checked restore cannot go below)
//                                                                    target <= 1.2 x floor
//   plain restore       vs sqlite3 PRAGMA integrity_check with a large cache     target ratio <= 1.2
//   validate            vs sqlite3 PRAGMA integrity_check with a large cache     target ratio <= 1.2
// `rss_mb` is this process's peak resident size (the tools run as children).
#include "app/core/backup.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

using bench_support::big_file;
using bench_support::need_big_file;
using bench_support::report;
using bench_support::seconds;
using bench_support::verdict;
using bench_support::within_ratio;

// Given to both make_backup and restore_backup; the encrypted restore can only read its own backup
// while the two calls use the same password.
const QString PASSWORD = QStringLiteral("bench-password");
// Only the openssl reference uses these: 64 hex digits make the 32-byte key and 32 the 16-byte
// counter block. CTR mode carries no integrity check, so decrypting with a different pair would
// end without an error and yield garbage.
const char* KEY = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char* IV = "0f0e0d0c0b0a090807060504030201ff";

// Lies beside the big company file, so the copies need free space on that disk. Calling it again
// is harmless, since mkpath accepts a folder that exists.
QString work_dir()
{
    const QString dir = QFileInfo(big_file()).absolutePath() + QStringLiteral("/backup_bench");
    QDir().mkpath(dir);
    return dir;
}

// Ends the whole run on a nonzero status, so the time of a failed command never enters a ratio.
// Commands joined with && count as failed when one of them fails.
void shell(const QString& command)
{
    if (std::system(command.toLocal8Bit().constData()) != 0) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(command));
        std::exit(1);
    }
}

QString q(const QString& path) { return QStringLiteral("'") + path + QStringLiteral("'"); }

// The big company copied and grown with a filler table to the wanted size; made once.
QString grown_file()
{
    const QString path = work_dir() + QStringLiteral("/grown.db");
    // An existing file is taken whatever its size: a new VELCURIN_BACKUP_BENCH_MB takes effect
    // only after grown.db is deleted.
    if (QFileInfo::exists(path))
        return path;
    const qint64 mb = qEnvironmentVariableIsSet("VELCURIN_BACKUP_BENCH_MB")
                          ? qEnvironmentVariableIntValue("VELCURIN_BACKUP_BENCH_MB")
                          : 1024;
    // Built under a .part name and renamed as the last step, so an interrupted build is not
    // mistaken for a finished file by the check above.
    shell(QStringLiteral("sqlite3 ") + q(big_file()) + QStringLiteral(" \".backup ") + q(path + ".part")
          + QStringLiteral("\""));
    const qint64 have = QFileInfo(path + ".part").size() / (1024 * 1024);
    // With 4096-byte pages a 4000-byte blob takes about one page, so 256 rows add about 1 MB: from
    // 300 MB to 1024 MB is 724 * 256 = 185344 rows. The checkpoint moves the pages from the WAL
    // into the main file, the only one renamed.
    if (mb > have)
        shell(QStringLiteral("sqlite3 ") + q(path + ".part")
              + QStringLiteral(" \"PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS bench_filler(b BLOB); "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
                               "INSERT INTO bench_filler SELECT randomblob(4000) FROM n; PRAGMA wal_checkpoint(TRUNCATE);\"")
                    .arg((mb - have) * 256));
    QFile::rename(path + ".part", path);
    return path;
}

// Linux gives ru_maxrss in KiB. It is a high-water mark of the whole process, so a later benchmark
// also shows the peak of those before it; run one alone to see its own.
double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Deletes everything below `dir`; pass a subfolder of work_dir(), never work_dir() itself, which
// holds grown.db.
void clear(const QString& dir)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
}

// Takes both times in seconds, for a single pass, hence the 1 given to report.
void finish(benchmark::State& state, double ours, double reference, const QString& file, double target_ratio,
            const char* reference_name)
{
    report(state, ours, reference, 1);
    within_ratio(state, target_ratio, reference_name);
    state.counters["size_mb"] = QFileInfo(file).size() / 1048576.0;
    state.counters["rss_mb"] = peak_rss_mb();
}

void BM_PlainBackup(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    // Fetched before the loop, so a first build of the file stays out of the timings.
    const QString file = grown_file();
    const QString out = work_dir() + QStringLiteral("/plain");
    app::core::db::Database db(file);
    double ours = 0, reference = 0;
    // Each pass overwrites both times instead of adding them up. The library's own time column
    // spans the clearing and both sides; the counters hold the separate figures.
    for (auto _ : state) {
        clear(out);
        reference = seconds([&] { shell(QStringLiteral("sqlite3 ") + q(file) + " \".backup " + q(out + "/ref.db") + "\""); });
        ours = seconds([&] { app::core::backup::make_backup(db, out, QStringLiteral("bench")); });
    }
    db.dispose();
    finish(state, ours, reference, file, 1.2, "sqlite3 .backup");
}

void BM_EncryptedBackup(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    const QString file = grown_file();
    const QString out = work_dir() + QStringLiteral("/sealed");
    app::core::db::Database db(file);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        clear(out);
        // The plain copy is an intermediate file here, so its removal counts in the reference too.
        reference = seconds([&] {
            shell(QStringLiteral("sqlite3 ") + q(file) + " \".backup " + q(out + "/ref.db") + "\" && openssl enc "
                  "-aes-256-ctr -K " + KEY + " -iv " + IV + " -in " + q(out + "/ref.db") + " -out " + q(out + "/ref.enc")
                  + " && rm " + q(out + "/ref.db"));
        });
        ours = seconds([&] { app::core::backup::make_backup(db, out, QStringLiteral("bench"), PASSWORD); });
    }
    db.dispose();
    finish(state, ours, reference, file, 1.3, "sqlite3 .backup + openssl");
}

// sqlite3's full check of `path` on a page cache sized to the file, as the reference of a check.
void reference_check(const QString& path)
{
    // Ten percent above the file size, so pages need not be evicted and read again: 1 GiB is
    // 1048576 KiB and gives 1153433. The minus sign makes SQLite read the number as KiB, not
    // pages.
    const qint64 kib = QFileInfo(path).size() / 1024 * 11 / 10;
    shell(QStringLiteral("sqlite3 -readonly ") + q(path) + QStringLiteral(" \"PRAGMA cache_size=-%1\" \"PRAGMA integrity_check\" >/dev/null").arg(kib));
}

void BM_EncryptedRestore(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    const QString file = grown_file();
    const QString out = work_dir() + QStringLiteral("/restore");
    clear(out);
    app::core::db::Database db(file);
    const QString sealed = app::core::backup::make_backup(db, out, QStringLiteral("bench"), PASSWORD);
    db.dispose();
    // Encrypts the grown file itself, once and outside the timing, as input for the decryption
    // below.
    shell(QStringLiteral("openssl enc -aes-256-ctr -K ") + KEY + " -iv " + IV + " -in " + q(file) + " -out "
          + q(out + "/ref.enc"));
    double ours = 0, reference = 0, check = 0;
    for (auto _ : state) {
        // Both targets go before each pass, so neither side writes over an existing file.
        QFile::remove(out + "/target.db");
        QFile::remove(out + "/ref_target.db");
        // The sync makes the reference wait for the disk; without it the time could end with data
        // still in the page cache.
        reference = seconds([&] {
            shell(QStringLiteral("openssl enc -d -aes-256-ctr -K ") + KEY + " -iv " + IV + " -in " + q(out + "/ref.enc")
                  + " -out " + q(out + "/ref_target.db") + " && sync " + q(out + "/ref_target.db"));
        });
        // Needs the file the reference has just decrypted, so it runs after it.
        check = seconds([&] { reference_check(out + "/ref_target.db"); });
        ours = seconds([&] { app::core::backup::restore_backup(sealed, out + "/target.db", PASSWORD); });
    }
    report(state, ours, reference, 1);
    state.counters["size_mb"] = QFileInfo(file).size() / 1048576.0;
    state.counters["rss_mb"] = peak_rss_mb();
    // finish is not used because the target is set against the sum of decryption and check. With 2
    // s, 3 s and 5.5 s for ours, floor_ms is 5000 and x_floor 1.1, within 1.2, while `ratio` shows
    // 2.75 against decryption alone.
    state.counters["floor_ms"] = (reference + check) * 1000;
    state.counters["x_floor"] = ours / (reference + check);
    verdict(state, ours / (reference + check), 1.2, "x floor");
}

void BM_PlainRestore(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    const QString file = grown_file();
    const QString out = work_dir() + QStringLiteral("/plain_restore");
    clear(out);
    app::core::db::Database db(file);
    const QString plain = app::core::backup::make_backup(db, out, QStringLiteral("bench"));
    db.dispose();
    double ours = 0, reference = 0;
    for (auto _ : state) {
        QFile::remove(out + "/target.db");
        // The reference only checks the backup and copies nothing, so the restore's writing has to
        // fit into the 20 percent allowance.
        reference = seconds([&] { reference_check(plain); });
        ours = seconds([&] { app::core::backup::restore_backup(plain, out + "/target.db"); });
    }
    finish(state, ours, reference, file, 1.2, "sqlite3 check");
}

void BM_Validate(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    const QString file = grown_file();
    const QString out = work_dir() + QStringLiteral("/validate");
    clear(out);
    app::core::db::Database db(file);
    const QString plain = app::core::backup::make_backup(db, out, QStringLiteral("bench"));
    db.dispose();
    double ours = 0, reference = 0;
    // Validation gets no target path, so nothing is cleared between passes.
    for (auto _ : state) {
        reference = seconds([&] { reference_check(plain); });
        ours = seconds([&] { app::core::backup::validate_backup(plain); });
    }
    finish(state, ours, reference, file, 1.2, "sqlite3 check");
}

}  // namespace

// One fixed pass per case, since each works through the whole grown file; this also keeps the
// library from choosing a count itself.
BENCHMARK(BM_PlainBackup)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptedBackup)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptedRestore)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRestore)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Validate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
