// Update patches of a user-kind install: the path and archive rules, staging
// and its refusals, applying a patch and a whole tree to a fake install built
// around the real program, the refusals of a tampered or failing update, the
// attempt count, clean-up, and kill -9 at random points of an apply.
#include "app/core/update/patcher.h"
#include "app/core/platform.h"

#include "app/core/json.h"
#include "app/core/update/updater.h"
#include "app/core/user_error.h"
#include "support/signer.h"
#include "support/temp_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace patcher = app::core::patcher;
namespace updater = app::core::updater;
using testing_support::read_bytes;
using testing_support::write_text;

namespace {

// One entry for write_zip. A name ending in "/" becomes a folder entry and its data is ignored;
// any other name becomes a file with these bytes.
struct ZipItem {
    QString name;
    QByteArray data;
    unsigned mode = 0100644;  // the Unix mode kept in the entry
    bool store = false;       // no compression
};

// Packs the items into a new archive at `path`, replacing an earlier one, so a loop over cases can
// reuse the same path. The ASSERT lines end this helper alone: after a failure the caller still
// runs on, with the test already marked failed.
void write_zip(const QString& path, const QList<ZipItem>& items)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // libzip reads the buffers as late as zip_close, and the last argument 0 of zip_source_buffer
    // leaves their ownership here. The bytes therefore have to stay alive until the close below.
    std::vector<QByteArray> keep;
    keep.reserve(size_t(items.size()));
    for (const ZipItem& item : items) {
        const QByteArray name = item.name.toUtf8();
        zip_int64_t index = -1;
        if (item.name.endsWith(QLatin1Char('/'))) {
            index = zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            keep.push_back(item.data);
            zip_source_t* source = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
            // The overwrite flag replaces an entry of exactly the same name. Names are compared
            // with their letter case, so "a.txt" and "A.TXT" stay two entries, which the duplicate
            // name case relies on.
            index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (item.store)
                zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        ASSERT_GE(index, 0) << zip_strerror(zip);
        // For entries marked as Unix, the upper 16 bits of the external attributes hold the mode,
        // file type included: 0100755 is 0x81ED and is stored as 0x81ED0000. This is how a test
        // makes a symlink, a device or an executable without having one on disk.
        zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(item.mode) << 16);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// Lower-case hex SHA-256, the form in which the tests write digests into file lists and manifests.
QString sha_of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Same form as sha_of, but read from disk through the hash. A file that can't be opened gives an
// empty string, which matches no digest.
QString sha_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// An Ed25519 seed is 32 bytes long. SetUp installs the public key of this same seed, so what
// signed_manifest signs verifies in each test of the fixture.
const QByteArray SEED = QByteArray(32, '\x17');

// Signs the compact dump of the payload and not the bytes of the finished document. The verifier
// has to rebuild the same compact text from the parsed payload, so the layout QJsonDocument gives
// the outer document doesn't matter to the signature.
QByteArray signed_manifest(const QVariantMap& payload)
{
    const auto keys = testing_support::ed25519_keys(SEED);
    const QByteArray sig = testing_support::ed25519_sign(keys.seed, app::core::json::dumps_compact(payload).toUtf8());
    QVariantMap doc;
    doc.insert(QStringLiteral("payload"), payload);
    doc.insert(QStringLiteral("sig"), QString::fromLatin1(sig.toBase64()));
    return QJsonDocument(QJsonObject::fromVariantMap(doc)).toJson(QJsonDocument::Compact);
}

// Builds a manifest payload that offers a patch. `files` maps a relative path to its digest,
// `zip_sha` covers the patch archive as a whole, and "from" names 1.0.0, the version make_install
// builds by default.
QVariantMap patch_payload(const QString& version, const QString& zip_sha, const QVariantMap& files,
                          const QStringList& removes = {})
{
    QVariantMap patch;
    patch.insert(QStringLiteral("from"), QStringList {QStringLiteral("1.0.0")});
    patch.insert(QStringLiteral("file"), QStringLiteral("patch.zip"));
    patch.insert(QStringLiteral("sha256"), zip_sha);
    patch.insert(QStringLiteral("files"), files);
    patch.insert(QStringLiteral("removes"), removes);
    QVariantMap payload;
    payload.insert(QStringLiteral("version"), version);
    payload.insert(QStringLiteral("file"), QStringLiteral("velcurin-") + version + QStringLiteral(".zip"));
    payload.insert(QStringLiteral("sha256"), QString(64, QLatin1Char('0')));
    payload.insert(QStringLiteral("patch"), patch);
    return payload;
}

// The real program, copied once per test program and linked into each fake install.
QString program_copy()
{
    // Both statics live until the test program ends, so later tests link the same copy. Linking
    // from a copy also keeps the fake installs from sharing an inode with the built program
    // itself.
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.path() + QStringLiteral("/velcurin");
        QFile::copy(testing_support::program_path(), path);
        // The mode is 0755, written out. Hard links share the inode and with it these permissions,
        // so the program in a fake install is executable without a further step.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther);
    }
    return path;
}

// Tries a hard link first, which costs no copying, and falls back to a real copy where linking
// fails, for instance across file systems. Neither way overwrites, so an existing target gives
// false.
bool link_program(const QString& to)
{
    return ::link(QFile::encodeName(program_copy()).constData(), QFile::encodeName(to).constData()) == 0
        || QFile::copy(program_copy(), to);
}

// Runs the program's self-test and returns its exit code, 0 for a pass. -1 means it did not start
// or did not end within 30 seconds, and -2 that it crashed, so neither can be mistaken for a pass.
int selftest_status(const QString& program)
{
    // A data folder for this one run, removed on return. It is declared before the process, so it
    // is destroyed after it: a program still running at the timeout is killed by QProcess before
    // its folder goes.
    QTemporaryDir data;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELCURIN_DATA"), data.path());
    env.insert(QStringLiteral("VELCURIN_NO_DIALOG"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(program, {QStringLiteral("--selftest")});
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// Relative paths and contents of every file under `root` (the program by its size only).
QMap<QString, QByteArray> tree_of(const QString& root)
{
    // The map is sorted by path, so two trees compare with == whatever order the disk lists them
    // in. Empty folders and permissions leave no trace in the result.
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        // The size stands for the program's contents, since the kill test takes 200 of these
        // trees. The name is matched at the top of the root alone; a "velcurin" deeper down would
        // be read in full.
        out.insert(rel, rel == QLatin1String("velcurin") ? QByteArray::number(QFileInfo(path).size()) : read_bytes(path));
    }
    return out;
}

// Gives each test a fake install root in its own temporary folder, a public key matching SEED and
// default archive limits. The usual course is make_install, then stage_usual, then
// patcher::apply_pending, with current() and leftovers() to look at the outcome.
class PatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The root is just a path at this point. make_install creates it, and a test that never
        // calls that has no install on disk.
        root_ = dir_.path() + QStringLiteral("/lib/velcurin");
        updater::set_public_key_for_tests(testing_support::ed25519_keys(SEED).public_key);
        patcher::set_install_root_for_tests(root_);
    }
    void TearDown() override
    {
        // The root, the limits and the key are settings of the whole process. Left in place, they
        // would reach the next test and point it at a folder that is already deleted.
        patcher::set_install_root_for_tests({});
        patcher::set_archive_limits_for_tests(0, 0);
        updater::set_public_key_for_tests({});
    }

    // versions/<v> with the real program and a few files, and "current" naming it.
    void make_install(const QString& version = QStringLiteral("1.0.0"))
    {
        // May be called again for another version: the folders add up, and "current" names the
        // version made last. The clean-up test depends on that order.
        const QString folder = root_ + QStringLiteral("/versions/") + version;
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/resources/portal")));
        ASSERT_TRUE(link_program(folder + QStringLiteral("/velcurin")));
        ASSERT_TRUE(write_text(folder + QStringLiteral("/resources/a.txt"), "old a"));
        ASSERT_TRUE(write_text(folder + QStringLiteral("/resources/old.txt"), "going away"));
        ASSERT_TRUE(write_text(folder + QStringLiteral("/resources/portal/site.html"), "<html></html>"));
        // QFile::link fails when the name is taken, so the old link has to go first.
        QFile::remove(root_ + QStringLiteral("/current"));
        // The target is relative and resolves from the folder holding the link: "versions/1.0.0"
        // leads to root_/versions/1.0.0.
        ASSERT_TRUE(QFile::link(QStringLiteral("versions/") + version, root_ + QStringLiteral("/current")));
    }

    // Reads the version from the link's target alone, so it answers even if that folder does not
    // exist. With no link at all the result is empty, which the kill test checks for.
    QString current() const { return QFileInfo(QFile::symLinkTarget(root_ + QStringLiteral("/current"))).fileName(); }
    QString zip_path() const { return dir_.path() + QStringLiteral("/download.zip"); }

    // Folders named *.partial hold a version still being built. After an apply that ended, whether
    // it succeeded or was refused, none may remain.
    QStringList leftovers() const
    {
        return QDir(root_ + QStringLiteral("/versions")).entryList({QStringLiteral("*.partial")}, QDir::AllEntries);
    }

    // The usual patch: a.txt changed, new.txt added, old.txt removed.
    void stage_usual(const QString& version = QStringLiteral("1.0.1"), QList<ZipItem> extra = {})
    {
        // An `extra` entry is packed, listed and signed like the usual two. A spoilt program
        // passed this way therefore gets through the digest checks and fails later, at its
        // self-test.
        QList<ZipItem> items {{QStringLiteral("resources/a.txt"), "new a"}, {QStringLiteral("new.txt"), "added"}};
        items << extra;
        write_zip(zip_path(), items);
        QVariantMap files;
        for (const ZipItem& item : std::as_const(items))
            files.insert(item.name, sha_of(item.data));
        const QStringList removes {QStringLiteral("resources/old.txt")};
        // The archive must be complete by now, because its digest goes into the payload being
        // signed. The same `files` and `removes` go into the manifest and into the call, as stage
        // refuses lists that differ.
        const QByteArray manifest = signed_manifest(patch_payload(version, sha_file(zip_path()), files, removes));
        patcher::stage(zip_path(), version, files, removes, QStringLiteral("یادداشت"), manifest);
    }

    QTemporaryDir dir_;
    QString root_;
};

// ---- paths and archive entries

struct PathCase {
    const char* raw;
    const char* safe;  // "" when refused
};

// Cleaning comes before judging: outer blanks and leading slashes are dropped and backslashes
// become slashes, so "  /velcurin " ends as "velcurin". What remains is refused if it is empty or
// has an empty, "." or ".." part, a colon or a control character such as the newline.
TEST(PatcherPaths, SafeRelativePathTable)
{
    // The reserved names data, backups, config.json and _update count in any letter case, but just
    // as the whole first part of a path. "Data/companies/x.db" is refused, while "dataset/x" and
    // "resources/data/x" pass. A leading "//" is stripped, yet the inner one of "a//b" is refused.
    const PathCase cases[] = {
        {"resources/a.txt", "resources/a.txt"},
        {"  /velcurin ", "velcurin"},
        {"resources\\fonts\\x.ttf", "resources/fonts/x.ttf"},
        {"//lib/x.so", "lib/x.so"},
        {"", ""},
        {"   ", ""},
        {"../x", ""},
        {"a/../../x", ""},
        {"a/./b", ""},
        {"a//b", ""},
        {"c:/x", ""},
        {"a:b", ""},
        {"data", ""},
        {"Data/companies/x.db", ""},
        {"backups/b.vcb", ""},
        {"CONFIG.JSON", ""},
        {"_update/pending.json", ""},
        {"dataset/x", "dataset/x"},
        {"resources/data/x", "resources/data/x"},
        {"a\nb", ""},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(patcher::safe_relative_path(QString::fromUtf8(c.raw)), QString::fromUtf8(c.safe)) << c.raw;
}

// An archive that staging must refuse, with the limits to set for it. A limit of 0 keeps the
// default.
struct EntryCase {
    const char* name;
    QList<ZipItem> items;
    qint64 max_entries = 0;
    qint64 max_unpacked = 0;
};

// Each archive is refused at staging with a Persian message and leaves nothing staged.
TEST_F(PatcherTest, ArchiveEntryTable)
{
    make_install();
    // One MiB of zeros deflates to about a kilobyte, a ratio near 1000 to 1 and far over the 200
    // the case is named for.
    const QByteArray zeros(1 << 20, '\0');
    // Random bytes don't compress, and the case using them also stores them as they are. Its ratio
    // is 1, so the ratio rule can't be what refuses it.
    QByteArray noise(1 << 16, '\0');
    for (auto& b : noise)
        b = char(QRandomGenerator::global()->bounded(256));
    // In the last case each file has 65536 bytes and the limit is 65636: one file fits, the two
    // together make 131072. It takes a running total to refuse that archive, not a look at single
    // files. In the same way three entries exceed a limit of two.
    const QList<EntryCase> cases {
        {"unsafe path", {{QStringLiteral("../evil"), "x"}}},
        {"data folder", {{QStringLiteral("data/companies/a.db"), "x"}}},
        {"symlink", {{QStringLiteral("link"), "/etc/passwd", 0120777}}},
        {"char device", {{QStringLiteral("dev"), "", 0020644}}},
        {"fifo", {{QStringLiteral("fifo"), "", 0010644}}},
        {"ratio over 200", {{QStringLiteral("zeros.bin"), zeros}}},
        {"duplicate name", {{QStringLiteral("a.txt"), "1"}, {QStringLiteral("A.TXT"), "2"}}},
        {"file under a file", {{QStringLiteral("a"), "1"}, {QStringLiteral("a/b"), "2"}}},
        {"too many entries", {{QStringLiteral("1"), "1"}, {QStringLiteral("2"), "2"}, {QStringLiteral("3"), "3"}}, 2, 0},
        {"too large unpacked",
         {{QStringLiteral("n1"), noise, 0100644, true}, {QStringLiteral("n2"), noise, 0100644, true}},
         0,
         (1 << 16) + 100},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        patcher::set_archive_limits_for_tests(c.max_entries, c.max_unpacked);
        write_zip(zip_path(), c.items);
        // Names and digests are listed truthfully and the manifest is properly signed. That leaves
        // the archive's own form as the reason for the refusal.
        QVariantMap files;
        for (const ZipItem& item : c.items)
            files.insert(item.name, sha_of(item.data));
        const QByteArray manifest = signed_manifest(patch_payload(QStringLiteral("1.0.1"), sha_file(zip_path()), files));
        try {
            patcher::stage(zip_path(), QStringLiteral("1.0.1"), files, {}, {}, manifest);
            ADD_FAILURE() << "accepted";
        } catch (const app::core::UserError& e) {
            // The word looked for is Persian for "update": the refusal has to be a message meant
            // for the user. An exception of another type is not caught here and fails the test.
            EXPECT_TRUE(e.message().contains(QStringLiteral("به‌روزرسانی"))) << e.message().toStdString();
        }
        EXPECT_FALSE(patcher::pending().has_value());
        patcher::set_archive_limits_for_tests(0, 0);
    }
}

// ---- staging

TEST_F(PatcherTest, StagesAndDiscards)
{
    // Follows a patch from staging to discard through its record. The record must hold what a
    // later start needs: version, lists, notes and an attempt count that begins at 0.
    make_install();
    stage_usual();
    const auto record = patcher::pending();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value(QStringLiteral("version")).toString(), QStringLiteral("1.0.1"));
    EXPECT_EQ(record->value(QStringLiteral("attempts")).toInt(), 0);
    // Two files are listed, the changed a.txt and the added new.txt. The removed old.txt is kept
    // apart in "removes".
    EXPECT_EQ(record->value(QStringLiteral("files")).toMap().size(), 2);
    EXPECT_EQ(record->value(QStringLiteral("removes")).toStringList(), QStringList {QStringLiteral("resources/old.txt")});
    EXPECT_EQ(record->value(QStringLiteral("notes")).toString(), QStringLiteral("یادداشت"));
    // The archive and the manifest both stay on disk after staging, because apply_pending checks
    // them again at the next start.
    EXPECT_TRUE(QFileInfo::exists(root_ + QStringLiteral("/_update/staged")));
    EXPECT_TRUE(QFileInfo::exists(root_ + QStringLiteral("/_update/manifest.json")));
    patcher::discard();
    EXPECT_FALSE(patcher::pending().has_value());
    EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/_update/staged")));
    patcher::discard();  // twice is harmless
}

// One way to make the call, the archive and the signed manifest disagree. `change` runs before
// signing, so the signature itself stays good unless the tail is set.
struct StageCase {
    const char* name;
    // Changes the files listed (in the call and the manifest alike) or the call alone.
    std::function<void(QVariantMap& listed, QVariantMap& signed_files, QByteArray& manifest_tail)> change;
};

TEST_F(PatcherTest, StageRefusals)
{
    make_install();
    // The first three cases end with s = l: call and manifest agree, and the archive is what
    // differs from them. The fourth changes the signed list alone. In the fifth the text put into
    // `m` is a mere flag that is tested below.
    const QList<StageCase> cases {
        {"unlisted file", [](QVariantMap& l, QVariantMap& s, QByteArray&) { l.remove(QStringLiteral("new.txt")); s = l; }},
        {"listed file missing",
         [](QVariantMap& l, QVariantMap& s, QByteArray&) { l.insert(QStringLiteral("gone.txt"), sha_of("x")); s = l; }},
        {"digest mismatch",
         [](QVariantMap& l, QVariantMap& s, QByteArray&) { l.insert(QStringLiteral("new.txt"), sha_of("other")); s = l; }},
        {"list differs from the signed one",
         [](QVariantMap&, QVariantMap& s, QByteArray&) { s.insert(QStringLiteral("new.txt"), sha_of("other")); }},
        {"signature broken", [](QVariantMap&, QVariantMap&, QByteArray& m) { m = "broken"; }},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ZipItem> items {{QStringLiteral("resources/a.txt"), "new a"}, {QStringLiteral("new.txt"), "added"}};
        write_zip(zip_path(), items);
        QVariantMap listed;
        for (const ZipItem& item : items)
            listed.insert(item.name, sha_of(item.data));
        QVariantMap signed_files = listed;
        QByteArray tail;
        c.change(listed, signed_files, tail);
        QByteArray manifest = signed_manifest(patch_payload(QStringLiteral("1.0.1"), sha_file(zip_path()), signed_files));
        // Four more base64 letters keep the signature decodable but make it wrong: 88 characters
        // for 64 bytes become 92 characters for 67 bytes. The search text has no blank after the
        // colon, as the compact form writes none.
        if (!tail.isEmpty())
            manifest.replace("\"sig\":\"", "\"sig\":\"AAAA");
        EXPECT_THROW(patcher::stage(zip_path(), QStringLiteral("1.0.1"), listed, {}, {}, manifest), app::core::UserError);
        EXPECT_FALSE(patcher::pending().has_value());
        EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/_update/staged")));
    }
    // A build that is not a user-kind install stages nothing.
    patcher::set_install_root_for_tests({});
    // With no install root there is nowhere to stage, so the same stage_usual that works in other
    // tests has to throw.
    EXPECT_FALSE(patcher::install_root().has_value());
    EXPECT_THROW(stage_usual(), app::core::UserError);
}

// ---- applying

TEST_F(PatcherTest, AppliesAPatch)
{
    // The main path: the new version is built beside the old one from links, patch files and
    // removals, it passes its self-test, and "current" is switched to it.
    make_install();
    stage_usual();
    const QString old_program = root_ + QStringLiteral("/versions/1.0.0/velcurin");
    EXPECT_EQ(patcher::apply_pending(), QStringLiteral("1.0.1"));
    EXPECT_EQ(current(), QStringLiteral("1.0.1"));
    const QString now = root_ + QStringLiteral("/current");
    EXPECT_EQ(read_bytes(now + QStringLiteral("/resources/a.txt")), "new a");
    EXPECT_EQ(read_bytes(now + QStringLiteral("/new.txt")), "added");
    EXPECT_FALSE(QFileInfo::exists(now + QStringLiteral("/resources/old.txt")));
    EXPECT_EQ(read_bytes(now + QStringLiteral("/resources/portal/site.html")), "<html></html>");
    // new.txt is packed with mode 0100644, so it must not come out executable.
    EXPECT_EQ(QFileInfo(now + QStringLiteral("/new.txt")).permissions() & QFileDevice::ExeOwner, 0);
    // Unchanged files are links to the old version's; the old version is untouched.
    struct stat a {}, b {};
    // The same inode on both sides proves a hard link. For that reason a changed file has to be
    // written as a new file: writing through the link would alter version 1.0.0 as well, which the
    // "old a" check below would show.
    ASSERT_EQ(::stat(QFile::encodeName(old_program).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(now + QStringLiteral("/velcurin")).constData(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(read_bytes(root_ + QStringLiteral("/versions/1.0.0/resources/a.txt")), "old a");
    EXPECT_TRUE(QFileInfo::exists(root_ + QStringLiteral("/versions/1.0.0/resources/old.txt")));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(patcher::pending().has_value());
    EXPECT_EQ(selftest_status(now + QStringLiteral("/velcurin")), 0);
    // The applied record, once.
    const QVariantMap applied = patcher::consume_applied();
    EXPECT_EQ(applied.value(QStringLiteral("version")).toString(), QStringLiteral("1.0.1"));
    EXPECT_EQ(applied.value(QStringLiteral("notes")).toString(), QStringLiteral("یادداشت"));
    // Reading the record uses it up, so the user is told of an update once and not at each start.
    EXPECT_TRUE(patcher::consume_applied().isEmpty());
    // Nothing more to do.
    EXPECT_EQ(patcher::apply_pending(), QString());
}

TEST_F(PatcherTest, AppliesAWholeTree)
{
    make_install();
    // The program is stored uncompressed with mode 0100755, and the resources entry is a folder
    // with mode 040755. The executable check further down depends on the mode being taken from the
    // archive.
    QList<ZipItem> items {{QStringLiteral("velcurin"), read_bytes(program_copy()), 0100755, true},
                          {QStringLiteral("resources/"), {}, 040755},
                          {QStringLiteral("resources/portal/site.html"), "<html>2</html>"}};
    write_zip(zip_path(), items);
    // There is no "patch" part here. The top-level digest covers the whole archive, and stage_full
    // takes no list of files or removals.
    QVariantMap payload;
    payload.insert(QStringLiteral("version"), QStringLiteral("2.0.0"));
    payload.insert(QStringLiteral("file"), QStringLiteral("velcurin-2.0.0.zip"));
    payload.insert(QStringLiteral("sha256"), sha_file(zip_path()));
    patcher::stage_full(zip_path(), QStringLiteral("2.0.0"), QStringLiteral("n"), signed_manifest(payload));
    EXPECT_EQ(patcher::apply_pending(), QStringLiteral("2.0.0"));
    EXPECT_EQ(current(), QStringLiteral("2.0.0"));
    const QString now = root_ + QStringLiteral("/current");
    EXPECT_FALSE(QFileInfo::exists(now + QStringLiteral("/resources/a.txt")));  // built from the zip alone
    EXPECT_EQ(read_bytes(now + QStringLiteral("/resources/portal/site.html")), "<html>2</html>");
    EXPECT_TRUE(QFileInfo(now + QStringLiteral("/velcurin")).isExecutable());
    EXPECT_EQ(selftest_status(now + QStringLiteral("/velcurin")), 0);
    EXPECT_TRUE(leftovers().isEmpty());
}

// `spoil` changes what lies under root/_update after a good staging, so the refusal has to come
// from the checks made again at apply.
struct ApplyRefusal {
    const char* name;
    std::function<void(PatcherTest&, const QString& root)> spoil;
};

// Each is refused at apply: "current" still names the old version, no partial
// version is left, and the staged patch stays for another start (counted).
TEST_F(PatcherTest, ApplyRefusals)
{
    const QList<ApplyRefusal> cases {
        {"stored manifest tampered",
         [](PatcherTest&, const QString& root) {
             const QString path = root + QStringLiteral("/_update/manifest.json");
             QByteArray bytes = read_bytes(path);
             // The replacement has the same length and leaves the JSON readable, but the signature
             // no longer fits the payload.
             bytes.replace("1.0.1", "1.0.2");
             ASSERT_TRUE(write_text(path, bytes));
         }},
        {"staged archive tampered",
         [](PatcherTest&, const QString& root) {
             QFile file(root + QStringLiteral("/_update/staged/archive.zip"));
             // One added byte is enough to change the archive's digest. The QFile is closed when
             // the lambda returns, so the byte is on disk before the apply.
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("x");
         }},
        {"staged record tampered",
         [](PatcherTest&, const QString& root) {
             const QString path = root + QStringLiteral("/_update/pending.json");
             QByteArray bytes = read_bytes(path);
             // Manifest and archive stay intact, which leaves the changed record as the cause. If
             // the record were written with other spacing, the replace would change nothing, the
             // apply would succeed and the case would fail.
             bytes.replace("\"kind\":\"patch\"", "\"kind\":\"full\"");
             ASSERT_TRUE(write_text(path, bytes));
         }},
    };
    for (const ApplyRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty root. Otherwise the attempt counted for one case would
        // carry over, and the count of 1 expected below would not hold.
        QDir(root_).removeRecursively();
        make_install();
        stage_usual();
        c.spoil(*this, root_);
        EXPECT_EQ(patcher::apply_pending(), QString());
        EXPECT_EQ(current(), QStringLiteral("1.0.0"));
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/versions/1.0.1")));
        ASSERT_TRUE(patcher::pending().has_value());
        EXPECT_EQ(patcher::pending()->value(QStringLiteral("attempts")).toInt(), 1);
    }
}

// A new version whose self-test fails is never switched to; the third failed
// start drops the staged patch.
TEST_F(PatcherTest, FailingProbeIsRefusedAndTheThirdFailureDiscards)
{
    make_install();
    // The script takes the place of the program, with a correct digest and an executable mode. All
    // checks before the self-test pass, and exit code 1 is what stops the switch.
    stage_usual(QStringLiteral("1.0.1"), {{QStringLiteral("velcurin"), "#!/bin/sh\nexit 1\n", 0100755}});
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(patcher::apply_pending(), QString());
        EXPECT_EQ(current(), QStringLiteral("1.0.0"));
        EXPECT_TRUE(leftovers().isEmpty());
        // The first two failures leave the patch staged with counts 1 and 2. The third removes it,
        // so there is no count left to read.
        if (attempt < 3) {
            ASSERT_TRUE(patcher::pending().has_value());
            EXPECT_EQ(patcher::pending()->value(QStringLiteral("attempts")).toInt(), attempt);
        }
    }
    EXPECT_FALSE(patcher::pending().has_value());
    EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/_update/staged")));
    EXPECT_EQ(selftest_status(root_ + QStringLiteral("/current/velcurin")), 0);
}

// A start killed after the switch but before its bookkeeping: the next start
// finishes it without building the version again.
TEST_F(PatcherTest, FinishesAnApplyInterruptedAfterTheSwitch)
{
    make_install();
    stage_usual();
    // The folder is left empty on purpose. Building the version again would fill it, so the
    // isEmpty check at the end proves that nothing was rebuilt.
    QDir().mkpath(root_ + QStringLiteral("/versions/1.0.1"));
    QFile::remove(root_ + QStringLiteral("/current"));
    ASSERT_TRUE(QFile::link(QStringLiteral("versions/1.0.1"), root_ + QStringLiteral("/current")));
    EXPECT_EQ(patcher::apply_pending(), QStringLiteral("1.0.1"));  // the test program runs elsewhere: relaunch
    EXPECT_FALSE(patcher::pending().has_value());
    EXPECT_EQ(patcher::consume_applied().value(QStringLiteral("version")).toString(), QStringLiteral("1.0.1"));
    EXPECT_TRUE(QDir(root_ + QStringLiteral("/versions/1.0.1")).isEmpty());
}

TEST_F(PatcherTest, CleanupKeepsCurrentAndPrevious)
{
    // The versions must be ordered as numbers: 1.10.0 is newer than 1.2.0, though it sorts first
    // as text. Clean-up is to keep the current 1.9.0 and the newest of the others, 1.10.0.
    for (const char* v : {"1.0.0", "1.2.0", "1.10.0"})
        make_install(QString::fromLatin1(v));
    make_install(QStringLiteral("1.9.0"));  // current, not the newest
    // Stands for a build that was cut short, as current.tmp below does for an unfinished switch.
    // Clean-up has to remove both, even though 1.11.0 would be the highest number.
    ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/versions/1.11.0.partial/resources")));
    ASSERT_TRUE(write_text(root_ + QStringLiteral("/current.tmp"), "x"));
    patcher::cleanup();
    QStringList left = QDir(root_ + QStringLiteral("/versions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList {QStringLiteral("1.10.0"), QStringLiteral("1.9.0")}));
    EXPECT_EQ(current(), QStringLiteral("1.9.0"));
    EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/current.tmp")));
}

// ---- kill -9 at random points

// 200 applies in forked children, each killed after a random wait: after each
// one "current" names a whole version (the old tree or the patched one) and a
// sample of them passes its self-test.
// A start sweeps what earlier runs left in the private temporary folder once it
// is stale: the self-test folders of killed starts, and the package copies an
// install left when the program quit before its installer ended. Fresh ones stay.
TEST(PatcherSweep, StaleProbeAndInstallFoldersGo)
{
    // No fixture is used here, so this is the private temporary folder the test process really
    // has. The test must therefore remove by itself what the sweep leaves.
    const QString temp = QString::fromStdString(app::core::platform::private_temp_dir());
    ASSERT_FALSE(temp.isEmpty());
    const auto make = [&](const QString& name, bool stale) {
        const QString folder = temp + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(write_text(folder + QStringLiteral("/velcurin_9.9_amd64.deb"), "copy"));
        // The file inside is made read-only, so the sweep has to cope with a folder whose contents
        // can't be written.
        QFile::setPermissions(folder + QStringLiteral("/velcurin_9.9_amd64.deb"), QFileDevice::ReadOwner);
        if (stale) {
            // Sets the folder's times an hour back. This has to come last, since creating the file
            // inside renews the folder's modification time.
            const timeval old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            EXPECT_EQ(::utimes(QFile::encodeName(folder).constData(), old), 0);
        }
        return folder;
    };
    const QString old_copy = make(QStringLiteral("velcurin-install-Ab12Cd"), true);
    const QString old_probe = make(QStringLiteral("velcurin-probe-Ef34Gh"), true);
    const QString new_copy = make(QStringLiteral("velcurin-install-Ij56Kl"), false);
    const QString other = make(QStringLiteral("someone-else-Mn78"), true);
    // Two of four go. The third is too fresh, and the fourth is old enough but bears a name that
    // is not the updater's.
    EXPECT_EQ(patcher::sweep_stale_temp_folders(), 2);
    EXPECT_FALSE(QFileInfo::exists(old_copy));
    EXPECT_FALSE(QFileInfo::exists(old_probe));
    EXPECT_TRUE(QFileInfo::exists(new_copy));
    EXPECT_TRUE(QFileInfo::exists(other));
    for (const QString& folder : {new_copy, other}) {
        QFile::setPermissions(folder + QStringLiteral("/velcurin_9.9_amd64.deb"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QDir(folder).removeRecursively();
    }
}

TEST_F(PatcherTest, KillNineAtRandomPoints)
{
    // A temporary folder of the test's own: the self-tests' folders are its alone.
    testing_support::EnvGuard env;
    // Set before anything asks for a temporary folder, so that the search for probe folders at the
    // end sees this test's runs and no others.
    env.set("TMPDIR", dir_.path() + QStringLiteral("/tmp"));
    ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/tmp")));
    make_install();
    const QMap<QString, QByteArray> before = tree_of(root_ + QStringLiteral("/versions/1.0.0"));
    stage_usual(QStringLiteral("1.0.1"));
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(patcher::apply_pending(), QStringLiteral("1.0.1"));
    // The kills are drawn within one apply's time. The first apply, timed on
    // a crowded machine (a test run's first minute), can take seconds where
    // the next take a tenth of one: drawn from that, nearly every kill came
    // after its apply had ended, and the loop took minutes. Quiet, an apply
    // takes 70 to 120 ms, well inside the bound.
    const qint64 one_apply = std::clamp<qint64>(clock.elapsed(), 20, 500);
    const QMap<QString, QByteArray> after = tree_of(root_ + QStringLiteral("/versions/1.0.1"));
    // If the patch changed nothing, the comparison in the loop would accept any mixture as whole,
    // so the two trees must differ from the start.
    ASSERT_NE(before, after);

    int next = 2;
    int switched = 0;
    QString previous = current();
    clock.restart();
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const auto record = patcher::pending();
        // A third failed start would drop the patch, as the probe test shows. With two attempts
        // counted, a new version is staged, and the following kill again hits an apply that has
        // work to do.
        if (!record || record->value(QStringLiteral("attempts")).toInt() >= 2) {
            // The killed group's last process may still be on its way out with
            // the update lock: the lock is free once it is gone, within moments.
            const QString version = QStringLiteral("1.0.%1").arg(next++);
            QElapsedTimer waited;
            waited.start();
            // stage_usual throws a UserError while the lock is held, so it is tried every 5 ms for
            // up to 3 seconds. An error with another cause also ends in the assertion once that
            // time is over.
            for (;;) {
                try {
                    stage_usual(version);
                    break;
                } catch (const app::core::UserError&) {
                    ASSERT_LT(waited.elapsed(), 3000) << "the update lock outlived the killed apply";
                    ::usleep(5000);
                }
            }
        }
        // The same patch turns an old tree into the patched one and leaves a patched one as it is.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child does what a start does and leaves by _exit. That skips destructors and exit
        // handlers, so it can't delete the temporary folders it shares with the parent or go on
        // with the remaining tests.
        if (child == 0) {
            // A group of its own: the kill takes the new version's self-test with it.
            ::setpgid(0, 0);
            patcher::cleanup();
            patcher::apply_pending();
            ::_exit(0);
        }
        ::setpgid(child, child);
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(int(one_apply * 1200))));
        ::kill(-child, SIGKILL);
        // The wait before the kill runs up to 1.2 times one apply: at 100 ms it is below 120 ms,
        // so some children finish undisturbed. waitpid makes sure the child is gone before its
        // tree is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        const QString now = current();
        ASSERT_FALSE(now.isEmpty());
        ASSERT_FALSE(now.endsWith(QStringLiteral(".partial")));
        const QMap<QString, QByteArray> tree = tree_of(root_ + QStringLiteral("/versions/") + now);
        // A killed apply may leave the old tree or the patched one, but no mixture. That holds if
        // "current" is switched after the new folder is complete, and in a single step.
        ASSERT_TRUE(tree == before || tree == after) << now.toStdString();
        ASSERT_TRUE(QFileInfo(root_ + QStringLiteral("/current/velcurin")).isExecutable());
        switched += now != previous ? 1 : 0;
        previous = now;
        // True for i = 39, 79, 119, 159 and 199, so five self-tests are run over the whole loop.
        if (i % 40 == 39) {
            ASSERT_EQ(selftest_status(root_ + QStringLiteral("/current/velcurin")), 0);
        }
    }
    // A start that is not killed finishes whatever was left.
    patcher::cleanup();
    // The result is not checked, because the last child may have finished its work and left
    // nothing pending.
    patcher::apply_pending();
    EXPECT_FALSE(patcher::pending().has_value());
    EXPECT_EQ(tree_of(root_ + QStringLiteral("/current")), after);
    EXPECT_EQ(selftest_status(root_ + QStringLiteral("/current/velcurin")), 0);
    // Clean-up keeps two versions, the current and the previous one. The apply after it may add a
    // third.
    EXPECT_LE(QDir(root_ + QStringLiteral("/versions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    // The self-test folders of the killed starts are swept (as the next start
    // does once they are stale); none is left.
    patcher::sweep_stale_temp_folders(-1);
    const QString temp = QString::fromStdString(app::core::platform::private_temp_dir());
    EXPECT_TRUE(QDir(temp).entryList({QStringLiteral("velcurin-probe-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
    std::printf("kill test: %lld ms, one apply %lld ms, switched %d times\n", qint64(clock.elapsed()), one_apply,
                switched);
}

}  // namespace
