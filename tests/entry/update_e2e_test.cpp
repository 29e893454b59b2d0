// A user-kind install updating itself from the stand-in update server, end to
// end: the automatic update run on the real updater and patcher checks the
// signed manifest and stages a patch (or downloads the whole tree, which the
// install step stages), and the next start of the installed program applies it
// and goes on as the new version. A patch archive changed after signing is
// refused at its download and nothing is staged.
#include "app/core/update/patcher.h"
#include "app/core/update/updater.h"
#include "app/services/autoupdate/autoupdate.h"
#include "support/company.h"
#include "support/process_group.h"
#include "support/temp_env.h"
#include "support/update_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

namespace au = app::services::autoupdate;
namespace patcher = app::core::patcher;
namespace updater = app::core::updater;
using app::services::base::Context;
using testing_support::read_bytes;
using testing_support::TestCompany;
using testing_support::write_text;

namespace {

const QString OLD_VERSION = QStringLiteral("3.9.5");
const QString NEW_VERSION = QStringLiteral("4.0.0");
const QByteArray OLD_NOTE = "old note";
const QByteArray NEW_NOTE = "new note";
const QByteArray KEPT = "kept as it was";

QString e2e_digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString e2e_reader_path()
{
    return QFileInfo(testing_support::program_path()).absolutePath() + QStringLiteral("/velcurin-xls-reader");
}

// One archive entry: the bytes, or the file at `from` when set.
struct E2eEntry {
    QString name;
    QByteArray data;
    QString from;
    unsigned mode = 0100644;
};

bool e2e_write_zip(const QString& path, const QList<E2eEntry>& entries)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    std::vector<QByteArray> keep;
    keep.reserve(size_t(entries.size()));
    for (const E2eEntry& entry : entries) {
        zip_source_t* source = nullptr;
        if (entry.from.isEmpty()) {
            keep.push_back(entry.data);
            source = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        } else {
            source = zip_source_file(zip, QFile::encodeName(entry.from).constData(), 0, -1);
        }
        const zip_int64_t index = source ? zip_file_add(zip, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8)
                                         : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
        // The programs are stored as they are: packing 70 MB would cost seconds.
        if (!entry.from.isEmpty())
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(entry.mode) << 16);
    }
    return zip_close(zip) == 0;
}

ino_t e2e_inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class UpdateE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host_.running());
        root_ = env_.root() + QStringLiteral("/lib/velcurin");
        const QString folder = version_dir(OLD_VERSION);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/resources")));
        for (const QString& program : {testing_support::program_path(), e2e_reader_path()}) {
            const QString to = folder + u'/' + QFileInfo(program).fileName();
            ASSERT_TRUE(QFile::copy(program, to)) << program.toStdString();
            ASSERT_TRUE(QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        ASSERT_TRUE(write_text(folder + QStringLiteral("/resources/note.txt"), OLD_NOTE));
        ASSERT_TRUE(write_text(folder + QStringLiteral("/resources/kept.txt"), KEPT));
        ASSERT_TRUE(QFile::link(QStringLiteral("versions/") + OLD_VERSION, root_ + QStringLiteral("/current")));

        updater::set_public_key_for_tests(testing_support::update_test_public_key());
        updater::set_install_kind_for_tests(QStringLiteral("user"));
        updater::set_update_url_for_tests(host_.url(QStringLiteral("/files/manifest.json")));
        patcher::set_install_root_for_tests(root_);

        // Automatic updates on, never checked: a check is due.
        au::set_enabled(ctx_, true);
        ASSERT_TRUE(au::due(ctx_));
    }
    void TearDown() override
    {
        // The program and its self-test child, if one runs.
        testing_support::stop_group(process_);
        patcher::set_install_root_for_tests({});
        updater::set_public_key_for_tests({});
        updater::set_install_kind_for_tests({});
        updater::set_update_url_for_tests(std::nullopt);
    }

    QString version_dir(const QString& version) const { return root_ + QStringLiteral("/versions/") + version; }
    QString current() const { return QFileInfo(QFile::symLinkTarget(root_ + QStringLiteral("/current"))).fileName(); }

    // Publishes a signed manifest for the new version: the whole tree as
    // `whole_zip` and, when `patch_zip` is set, a patch for the old version.
    void publish(const QString& whole_zip, const QString& patch_zip, const QByteArray& whole_bytes_signed,
                 const QByteArray& patch_bytes_signed)
    {
        QString patch;
        if (!patch_zip.isEmpty())
            patch = QStringLiteral(", \"patch\": {\"from\": [\"%1\"], \"file\": \"%2\", \"sha256\": \"%3\", \"size\": %4, "
                                   "\"files\": {\"resources/note.txt\": \"%5\"}}")
                        .arg(OLD_VERSION, patch_zip, e2e_digest(patch_bytes_signed))
                        .arg(patch_bytes_signed.size())
                        .arg(e2e_digest(NEW_NOTE));
        const QByteArray payload =
            QStringLiteral("{\"version\": \"%1\", \"file\": \"%2\", \"sha256\": \"%3\", \"size\": %4, \"notes\": \"n\"%5}")
                .arg(NEW_VERSION, whole_zip, e2e_digest(whole_bytes_signed))
                .arg(whole_bytes_signed.size())
                .arg(patch)
                .toUtf8();
        const QByteArray manifest = testing_support::signed_manifest(payload);
        ASSERT_FALSE(manifest.isEmpty());
        host_.put(QStringLiteral("manifest.json"), manifest);
    }

    // Bytes of a zip of `entries`.
    QByteArray zip_bytes(const QList<E2eEntry>& entries)
    {
        const QString path = env_.root() + QStringLiteral("/made.zip");
        if (!e2e_write_zip(path, entries))
            return {};
        const QByteArray bytes = read_bytes(path);
        QFile::remove(path);
        return bytes;
    }

    // The patch: resources/note.txt changed.
    QByteArray patch_bytes() { return zip_bytes({{QStringLiteral("resources/note.txt"), NEW_NOTE, {}}}); }

    // Writes the whole new tree as a zip straight into the server's folder and
    // answers its digest (the programs are too large to hold twice).
    QByteArray whole_zip_into(const QString& name)
    {
        const QString path = host_.root() + u'/' + name;
        const QList<E2eEntry> entries {
            {QStringLiteral("velcurin"), {}, testing_support::program_path(), 0100755},
            {QStringLiteral("velcurin-xls-reader"), {}, e2e_reader_path(), 0100755},
            {QStringLiteral("resources/note.txt"), NEW_NOTE, {}},
            {QStringLiteral("resources/kept.txt"), KEPT, {}},
        };
        if (!e2e_write_zip(path, entries))
            return {};
        return read_bytes(path);
    }

    // Starts the installed program as the desktop would and waits until its
    // start-up reached the company step (after any apply and relaunch).
    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), env_.home());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), env_.home() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("VELCURIN_DATA"), env_.data() + QStringLiteral("/program"));
        environment.insert(QStringLiteral("VELCURIN_NO_DIALOG"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VELCURIN_TEST_INSTALL_ROOT"), root_);
        environment.insert(QStringLiteral("VELCURIN_TEST_MAKER_KEY"),
                           QString::fromLatin1(testing_support::update_test_public_key().toBase64()));
        process_.setProcessEnvironment(environment);
        testing_support::own_group(process_);
        process_.start(root_ + QStringLiteral("/current/velcurin"), {});
        ASSERT_TRUE(process_.waitForStarted(10000));
        for (int waited = 0; waited < 30000 && !log().contains(QStringLiteral("step: companies")); waited += 50)
            process_.waitForFinished(50);
        ASSERT_TRUE(log().contains(QStringLiteral("step: companies"))) << log().toStdString();
        ASSERT_EQ(process_.state(), QProcess::Running);
    }
    void stop() { testing_support::kill_group(process_); }

    QString log() const { return QString::fromUtf8(read_bytes(env_.data() + QStringLiteral("/program/logs/app.log"))); }
    QString running_program() const
    {
        return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(process_.processId()));
    }

    // What a start after a staged update must leave: the new version current
    // and running, the new bytes in place, the apply recorded once.
    void expect_applied_at_start()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        EXPECT_EQ(current(), NEW_VERSION);
        EXPECT_EQ(running_program(), QDir(root_).canonicalPath() + QStringLiteral("/versions/") + NEW_VERSION
                                         + QStringLiteral("/velcurin"));
        // The new version's own start found nothing left to apply.
        EXPECT_EQ(log().count(QStringLiteral("step: qt-import")), 1);
        EXPECT_FALSE(patcher::pending().has_value());
        const QString now = version_dir(NEW_VERSION);
        EXPECT_EQ(read_bytes(now + QStringLiteral("/resources/note.txt")), NEW_NOTE);
        EXPECT_EQ(read_bytes(now + QStringLiteral("/resources/kept.txt")), KEPT);
        EXPECT_TRUE(QFileInfo(now + QStringLiteral("/velcurin-xls-reader")).isExecutable());
        EXPECT_EQ(read_bytes(version_dir(OLD_VERSION) + QStringLiteral("/resources/note.txt")), OLD_NOTE);
        stop();
        const QVariantMap applied = patcher::consume_applied();
        EXPECT_EQ(applied.value(QStringLiteral("version")).toString(), NEW_VERSION);
        EXPECT_EQ(applied.value(QStringLiteral("notes")).toString(), QStringLiteral("n"));
        EXPECT_TRUE(patcher::consume_applied().isEmpty());
    }

    TestCompany co_;
    testing_support::TempEnv& env_ = co_.env;
    Context ctx_ {co_.db, TestCompany::session(QStringLiteral("admin"))};
    testing_support::UpdateHost host_;
    QString root_;
    QProcess process_;
};

// The run stages the patch; the next start applies it and relaunches as the
// new version, whose unchanged files are links to the old version's.
TEST_F(UpdateE2eTest, PatchIsStagedByTheRunAndAppliedAtTheNextStart)
{
    const QByteArray patch = patch_bytes();
    ASSERT_FALSE(patch.isEmpty());
    host_.put(QStringLiteral("patch-4.0.0.zip"), patch);
    // The whole tree is offered too but never fetched while the patch fits.
    publish(QStringLiteral("velcurin-4.0.0.zip"), QStringLiteral("patch-4.0.0.zip"), "whole", patch);

    const QVariantMap r = au::run_now(ctx_);
    ASSERT_TRUE(r.value(QStringLiteral("ok")).toBool()) << r.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_TRUE(r.value(QStringLiteral("patch")).toBool());
    EXPECT_EQ(r.value(QStringLiteral("version")).toString(), NEW_VERSION);
    const auto staged = patcher::pending();
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->value(QStringLiteral("version")).toString(), NEW_VERSION);
    EXPECT_TRUE(au::ready(ctx_).value(QStringLiteral("version")).toString().isEmpty());
    EXPECT_FALSE(au::due(ctx_));
    EXPECT_FALSE(host_.requests().join(u'\n').contains(QStringLiteral("velcurin-4.0.0.zip")));
    EXPECT_EQ(current(), OLD_VERSION);

    ASSERT_NO_FATAL_FAILURE(expect_applied_at_start());
    for (const char* name : {"velcurin", "velcurin-xls-reader", "resources/kept.txt"}) {
        const QString rel = QString::fromLatin1(name);
        const ino_t old_inode = e2e_inode(version_dir(OLD_VERSION) + u'/' + rel);
        EXPECT_NE(old_inode, ino_t(0)) << name;
        EXPECT_EQ(e2e_inode(version_dir(NEW_VERSION) + u'/' + rel), old_inode) << name;
    }
    EXPECT_NE(e2e_inode(version_dir(NEW_VERSION) + QStringLiteral("/resources/note.txt")),
              e2e_inode(version_dir(OLD_VERSION) + QStringLiteral("/resources/note.txt")));
}

// No patch for this version: the run downloads the whole tree and records it
// ready; installing stages it and asks for a restart, which applies it.
TEST_F(UpdateE2eTest, WholeTreeIsDownloadedInstalledAndAppliedAtTheNextStart)
{
    const QByteArray whole = whole_zip_into(QStringLiteral("velcurin-4.0.0.zip"));
    ASSERT_FALSE(whole.isEmpty());
    publish(QStringLiteral("velcurin-4.0.0.zip"), {}, whole, {});

    const QVariantMap r = au::run_now(ctx_);
    ASSERT_TRUE(r.value(QStringLiteral("ok")).toBool()) << r.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_FALSE(r.value(QStringLiteral("patch")).toBool());
    EXPECT_FALSE(patcher::pending().has_value());
    const QVariantMap record = au::ready(ctx_);
    EXPECT_EQ(record.value(QStringLiteral("version")).toString(), NEW_VERSION);
    EXPECT_EQ(updater::sha256_file(record.value(QStringLiteral("file")).toString()), e2e_digest(whole));

    EXPECT_TRUE(au::install_restarts());
    EXPECT_EQ(au::install(ctx_), record.value(QStringLiteral("file")).toString());
    const auto staged = patcher::pending();
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->value(QStringLiteral("version")).toString(), NEW_VERSION);
    EXPECT_EQ(current(), OLD_VERSION);

    ASSERT_NO_FATAL_FAILURE(expect_applied_at_start());
}

// A patch archive changed after the manifest was signed is refused at its
// download, and so is the whole tree changed the same way: nothing is staged
// or made ready, and the install stays as it was.
TEST_F(UpdateE2eTest, ArchiveChangedAfterSigningIsRefused)
{
    const QByteArray patch = patch_bytes();
    ASSERT_FALSE(patch.isEmpty());
    publish(QStringLiteral("velcurin-4.0.0.zip"), QStringLiteral("patch-4.0.0.zip"), "whole", patch);
    QByteArray spoiled = patch;
    spoiled[spoiled.size() / 2] = char(spoiled[spoiled.size() / 2] ^ 0x01);
    host_.put(QStringLiteral("patch-4.0.0.zip"), spoiled);
    host_.put(QStringLiteral("velcurin-4.0.0.zip"), "whale");  // as long as signed: refused by its digest

    const QVariantMap r = au::run_now(ctx_);
    EXPECT_FALSE(r.value(QStringLiteral("ok")).toBool());
    // The digest refusal of the download itself.
    EXPECT_TRUE(r.value(QStringLiteral("error")).toString().contains(QStringLiteral("اثر انگشت فایل نمی‌خواند")))
        << r.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_TRUE(host_.requests().join(u'\n').contains(QStringLiteral("patch-4.0.0.zip")));
    EXPECT_FALSE(patcher::pending().has_value());
    EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/_update/staged")));
    EXPECT_TRUE(au::ready(ctx_).value(QStringLiteral("version")).toString().isEmpty());
    EXPECT_EQ(current(), OLD_VERSION);
    EXPECT_EQ(QDir(root_ + QStringLiteral("/versions")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList {OLD_VERSION});
    const QStringList left = QDir(au::updates_dir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

}  // namespace
