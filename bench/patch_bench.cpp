// Applying a 50 MB update patch to a user install of 150 MB beside the standard
// tools doing the same work:
//   apply (no probe)   vs unzip of the patch + cp -al of the rest of the tree   target ratio <= 1.5
// Ours checks the signed manifest, the archive's and every file's SHA-256,
// builds the new version beside the old one (unchanged files linked), syncs it
// and switches "current"; the new version's self-test (`probe_ms`) is printed
// apart, as is the part of ours spent syncing the new version to the disk.
#include "app/core/json.h"
#include "app/core/update/patcher.h"
#include "app/core/update/updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zip.h>

#include "bench_support.h"

#include <cstdio>
#include <cstdlib>

namespace {

namespace patcher = app::core::patcher;
using bench_support::report;
using bench_support::seconds;

// Measures the patcher on a generated install against shell commands that build the same tree. A
// Fixture creates the old version, one patch archive and the signing key once; each round then
// stages that archive under a new version number, times the patcher, times the reference commands
// and puts the install back to 1.0.0. Only the calls wrapped in seconds() count towards the sums,
// so staging and cleaning up stay out of the ratio. A failure in the file and shell helpers ends
// the process, and a patch that was not applied ends the benchmark with an error.
constexpr int CHANGED = 50;     // files of 1 MB in the patch
constexpr int UNCHANGED = 100;  // files of 1 MB carried over
constexpr int MB = 1 << 20;

// The same seed gives the same megabyte. Sixteen equally likely letters carry 4 bits of
// information in each 8-bit byte, which is where the ratio of 2:1 comes from.
QByteArray text_like(quint32 seed)
{
    // Compresses about as well as program files do (roughly 2:1).
    QRandomGenerator random(seed);
    QByteArray out(MB, '\0');
    for (auto& c : out)
        c = char('a' + random.bounded(16));
    return out;
}

// Creates missing parent folders first; a short write counts as a failure just like a file that
// cannot be opened.
void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::exit(1);
}

// Runs through the system shell, so a timed command includes the start of that shell and of the
// tools.
void shell(const QString& command)
{
    if (std::system(command.toLocal8Bit().constData()) != 0) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(command));
        std::exit(1);
    }
}

// Quotes a path for the shell so that spaces survive; the path itself must not contain a single
// quote.
QString q(const QString& path) { return QStringLiteral("'") + path + QStringLiteral("'"); }

QString sha(const QByteArray& bytes) { return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()); }

// Makes an Ed25519 signature of 64 bytes; `seed` must hold the 32 bytes of the raw private key.
QByteArray sign(const QByteArray& seed, const QByteArray& message)
{
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(seed.constData()), 32);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    QByteArray sig(64, '\0');
    // Goes in as the room in the buffer and comes back as the length written.
    size_t size = 64;
    // No digest is named because Ed25519 does its own hashing; for the same reason the message is
    // signed in one call and not in pieces.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &size,
                   reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return sig;
}

// Derives the 32-byte public key from the seed that sign() uses, so the two always match.
QByteArray public_of(const QByteArray& seed)
{
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(seed.constData()), 32);
    QByteArray pub(32, '\0');
    size_t size = 32;
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(pub.data()), &size);
    EVP_PKEY_free(key);
    return pub;
}

struct Fixture {
    // Placed under the current directory, with the install, the archive and the reference tree all
    // inside it: hard links work only within one file system. The folder is deleted with the
    // fixture.
    QTemporaryDir dir {QDir::currentPath() + QStringLiteral("/patch_bench-XXXXXX")};
    QString root;
    QString zip;
    // Path inside the version folder, mapped to the SHA-256 of the new content; the archive's
    // entries use the same names.
    QVariantMap files;
    QByteArray seed = QByteArray(32, '\x33');

    Fixture()
    {
        root = dir.path() + QStringLiteral("/lib/velcurin");
        const QString old = root + QStringLiteral("/versions/1.0.0");
        QDir().mkpath(old);
        if (!QFile::copy(QStringLiteral(VELCURIN_PROGRAM), old + QStringLiteral("/velcurin")))
            std::exit(1);
        QFile::setPermissions(old + QStringLiteral("/velcurin"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The seeds 0 to 99, 1000 to 1049 and 5000 to 5049 do not overlap, so every patched file
        // really differs from its old version.
        for (int i = 0; i < UNCHANGED; ++i)
            write_file(old + QStringLiteral("/lib/keep%1.bin").arg(i), text_like(quint32(i)));
        for (int i = 0; i < CHANGED; ++i)
            write_file(old + QStringLiteral("/resources/part%1.bin").arg(i), text_like(quint32(1000 + i)));
        // The link text is relative, and so is resolved from the folder that holds "current".
        QFile::link(QStringLiteral("versions/1.0.0"), root + QStringLiteral("/current"));
        // The patch: every "part" file changed.
        zip = dir.path() + QStringLiteral("/patch.zip");
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        // zip_source_buffer is told not to take over the data (last argument 0), and libzip reads
        // it only in zip_close, so the buffers have to live until then.
        std::vector<QByteArray> keep;
        keep.reserve(CHANGED);
        for (int i = 0; i < CHANGED; ++i) {
            keep.push_back(text_like(quint32(5000 + i)));
            const QString name = QStringLiteral("resources/part%1.bin").arg(i);
            files.insert(name, sha(keep.back()));
            zip_source_t* source = zip_source_buffer(archive, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
            zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        }
        // The compressing and writing happen here, so this is where a failure to write the archive
        // shows up.
        if (zip_close(archive) != 0)
            std::exit(1);
        // Both settings have to be in place before the first stage() and apply.
        app::core::updater::set_public_key_for_tests(public_of(seed));
        patcher::set_install_root_for_tests(root);
    }

    // Offers the same archive under the given version. The signature covers only the payload, in
    // the exact text that dumps_compact produces; it is then stored as base64 beside the payload.
    void stage(const QString& version)
    {
        QFile file(zip);
        file.open(QIODevice::ReadOnly);
        // The patch is declared for 1.0.0 only, which is why each round has to end with "current"
        // back on that version.
        QVariantMap patch {{QStringLiteral("from"), QStringList {QStringLiteral("1.0.0")}},
                           {QStringLiteral("file"), QStringLiteral("patch.zip")},
                           {QStringLiteral("sha256"), sha(file.readAll())},
                           {QStringLiteral("files"), files}};
        QVariantMap payload {{QStringLiteral("version"), version},
                             {QStringLiteral("file"), QStringLiteral("full.zip")},
                             {QStringLiteral("sha256"), QString(64, QLatin1Char('0'))},
                             {QStringLiteral("patch"), patch}};
        QVariantMap doc {{QStringLiteral("payload"), payload},
                         {QStringLiteral("sig"), QString::fromLatin1(
                                                     sign(seed, app::core::json::dumps_compact(payload).toUtf8()).toBase64())}};
        patcher::stage(zip, version, files, {}, {}, QJsonDocument(QJsonObject::fromVariantMap(doc)).toJson(QJsonDocument::Compact));
    }
};

void BM_ApplyPatch(benchmark::State& state)
{
    Fixture fixture;
    const QString old = fixture.root + QStringLiteral("/versions/1.0.0");
    double ours = 0, reference = 0, probe = 0, sync = 0;
    int runs = 0;
    for (auto _ : state) {
        // Rounds give 1.0.1, 1.0.2 and 1.0.3, so the new folder never collides with 1.0.0.
        const QString version = QStringLiteral("1.0.%1").arg(runs + 1);
        fixture.stage(version);
        // Flushes what the setup left unwritten, so that the patcher's own syncing is not charged
        // for it.
        shell(QStringLiteral("sync"));
        QString applied;
        ours += seconds([&] { applied = patcher::apply_pending(); });
        if (applied != version) {
            state.SkipWithError("the patch was not applied");
            return;
        }
        // Converts milliseconds to seconds, the unit of the other sums, and is read in each round
        // because it covers the last apply only.
        probe += double(patcher::last_probe_ms()) / 1000;
        // What syncing the same new files costs on this disk, for the record.
        const QString copy = fixture.dir.path() + QStringLiteral("/synced");
        // Unpacking is left outside the timer; only the sync that follows is measured.
        shell(QStringLiteral("rm -rf ") + q(copy) + QStringLiteral(" && mkdir -p ") + q(copy)
              + QStringLiteral(" && unzip -q ") + q(fixture.zip) + QStringLiteral(" -d ") + q(copy));
        sync += seconds([&] { shell(QStringLiteral("sync")); });
        // The standard tools: the patch unpacked, the rest of the tree linked in beside it.
        const QString target = fixture.dir.path() + QStringLiteral("/ref");
        // Removes the previous round's tree and flushes that work before the clock starts.
        shell(QStringLiteral("rm -rf ") + q(target) + QStringLiteral(" && sync"));
        // The patch is unpacked first, and cp -n then leaves existing files alone, so the old
        // versions of the changed files do not replace the new ones. With -l the remaining files
        // are linked instead of copied, and "/." takes the content of the folder and not the
        // folder itself.
        reference += seconds([&] {
            shell(QStringLiteral("mkdir -p ") + q(target) + QStringLiteral(" && unzip -q ") + q(fixture.zip)
                  + QStringLiteral(" -d ") + q(target) + QStringLiteral(" && cp -al -n ") + q(old + QStringLiteral("/."))
                  + QLatin1Char(' ') + q(target));
        });
        // Back to the first version for the next round.
        QFile::remove(fixture.root + QStringLiteral("/current"));
        // A link cannot be created over an existing one, hence the removal just before.
        QFile::link(QStringLiteral("versions/1.0.0"), fixture.root + QStringLiteral("/current"));
        // The 1.0.0 folder is left in place for the next round, and only the version just built is
        // deleted.
        QDir(fixture.root + QStringLiteral("/versions/") + version).removeRecursively();
        ++runs;
    }
    // The timed call includes the self-test, so its sum is taken out before the comparison: 1.5 s
    // with 0.3 s of probing counts as 1.2 s.
    ours -= probe;
    report(state, ours, reference, runs);
    bench_support::within_ratio(state, 1.5, "unzip + cp -al");
    // From a sum in seconds to the mean in milliseconds per round.
    state.counters["probe_ms"] = probe * 1000 / runs;
    state.counters["disk_sync_ms"] = sync * 1000 / runs;
    std::printf("apply without probe %.0f ms (of which syncing ~%.0f ms), unzip + cp -al %.0f ms, ratio %.2f, "
                "target <= 1.5; probe %.0f ms\n",
                ours * 1000 / runs, sync * 1000 / runs, reference * 1000 / runs, ours / reference, probe * 1000 / runs);
}
// A fixed count keeps the library from repeating this disk-heavy round until its own time target
// is met.
BENCHMARK(BM_ApplyPatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
