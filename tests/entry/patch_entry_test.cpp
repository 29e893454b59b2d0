// The staged-patch step of the process entry, on a fake user-kind install
// around the real program: a desktop start applies the patch and goes on as the
// new version, started through "current/velcurin" with its arguments; a start
// with "--no-update" leaves the patch staged.
#include "app/core/json.h"
#include "app/core/update/patcher.h"
#include "app/core/update/updater.h"
#include "entry/entry.h"
#include "support/signer.h"
#include "support/process_group.h"
#include "support/temp_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>
#include <zip.h>

#include <unistd.h>

namespace patcher = app::core::patcher;
namespace updater = app::core::updater;
using namespace testing_support;

namespace {

// Ed25519 takes a 32-byte seed. A fixed one gives the same key pair in each run, and the started
// program is handed only the public half.
const QByteArray ENTRY_SEED = QByteArray(32, '\x2a');

// Two processes work on one install: the test stages and inspects it through patcher, while the
// started program finds the same root and key through its environment. SetUp leaves 1.0.0 current
// with a patch to 1.0.1 staged, so a test only has to choose the arguments for start() and look at
// the result.
class PatchEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = env_.root() + QStringLiteral("/lib/velcurin");
        const QString folder = root_ + QStringLiteral("/versions/1.0.0");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/resources")));
        // A real copy, not a link: /proc/<pid>/exe resolves links, so a linked program would show
        // its build path instead of the version folder.
        ASSERT_TRUE(QFile::copy(program_path(), folder + QStringLiteral("/velcurin")));
        ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/velcurin"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // The link target is relative and resolves from root_, where "current" itself lies.
        ASSERT_TRUE(QFile::link(QStringLiteral("versions/1.0.0"), root_ + QStringLiteral("/current")));
        keys_ = ed25519_keys(ENTRY_SEED);
        updater::set_public_key_for_tests(keys_.public_key);
        // Must come before stage(): patcher::stage() is given no folder, so it relies on the root
        // set here.
        patcher::set_install_root_for_tests(root_);
        stage();
    }
    void TearDown() override
    {
        // The program and its self-test child, if one runs.
        testing_support::stop_group(process_);
        // These settings are process-wide, so they are cleared for later tests, after the program
        // using the install has been stopped.
        patcher::set_install_root_for_tests({});
        updater::set_public_key_for_tests({});
    }

    void stage()
    {
        const QString zip_path = env_.root() + QStringLiteral("/patch.zip");
        const QByteArray content = "patched";
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(zip_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        // With the last argument 0, libzip neither copies nor frees the buffer and reads it only
        // in zip_close(), so `content` must live until then.
        zip_source_t* source = zip_source_buffer(zip, content.constData(), zip_uint64_t(content.size()), 0);
        ASSERT_GE(zip_file_add(zip, "resources/note.txt", source, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(zip), 0);
        QFile file(zip_path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Hashed from disk after zip_close(), which is what writes the archive; this digest covers
        // the zip, while the one in `files` covers the unpacked note.
        const QString zip_sha = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        QVariantMap files;
        files.insert(QStringLiteral("resources/note.txt"),
                     QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        QVariantMap patch;
        patch.insert(QStringLiteral("from"), QStringList {QStringLiteral("1.0.0")});
        patch.insert(QStringLiteral("file"), QStringLiteral("patch.zip"));
        patch.insert(QStringLiteral("sha256"), zip_sha);
        patch.insert(QStringLiteral("files"), files);
        QVariantMap payload;
        payload.insert(QStringLiteral("version"), QStringLiteral("1.0.1"));
        payload.insert(QStringLiteral("file"), QStringLiteral("velcurin-1.0.1.zip"));
        payload.insert(QStringLiteral("sha256"), QString(64, QLatin1Char('0')));
        payload.insert(QStringLiteral("patch"), patch);
        QVariantMap doc;
        doc.insert(QStringLiteral("payload"), payload);
        // The signature covers the compact JSON bytes of the payload alone, so every field must be
        // in place before this line; a later change to `payload` would no longer match it.
        doc.insert(QStringLiteral("sig"), QString::fromLatin1(
                                              ed25519_sign(keys_.seed, app::core::json::dumps_compact(payload).toUtf8())
                                                  .toBase64()));
        patcher::stage(zip_path, QStringLiteral("1.0.1"), files, {}, QStringLiteral("notes"),
                       QJsonDocument(QJsonObject::fromVariantMap(doc)).toJson(QJsonDocument::Compact));
        ASSERT_TRUE(patcher::pending().has_value());
    }

    // Starts the installed program as the desktop would and waits until its
    // desktop start-up has reached the company step.
    void start(const QStringList& args)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), env_.home());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), env_.home() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("VELCURIN_DATA"), env_.data());
        environment.insert(QStringLiteral("VELCURIN_NO_DIALOG"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The setters called in SetUp reach only the test process; the child gets the same root
        // and key through these two variables.
        environment.insert(QStringLiteral("VELCURIN_TEST_INSTALL_ROOT"), root_);
        environment.insert(QStringLiteral("VELCURIN_TEST_MAKER_KEY"), QString::fromLatin1(keys_.public_key.toBase64()));
        process_.setProcessEnvironment(environment);
        testing_support::own_group(process_);
        process_.start(root_ + QStringLiteral("/current/velcurin"), args);
        ASSERT_TRUE(process_.waitForStarted(10000));
        const QString path = env_.data() + QStringLiteral("/logs/app.log");
        // Up to 1200 rounds of 50 ms, about a minute, reading the log anew each time.
        // waitForFinished() serves as the sleep, and returns at once if the program has died, so
        // the loop then runs out quickly.
        for (int waited = 0; waited < 60000 && !log().contains(QStringLiteral("step: companies")); waited += 50)
            process_.waitForFinished(50);
        ASSERT_TRUE(log().contains(QStringLiteral("step: companies"))) << log().toStdString();
        // The /proc lookups below need a live process, so having logged the step is not enough.
        ASSERT_EQ(process_.state(), QProcess::Running);
    }

    QString log() const { return QString::fromUtf8(read_bytes(env_.data() + QStringLiteral("/logs/app.log"))); }
    // The process id is the one first started, so this shows the new version only if the relaunch
    // replaces the process in place instead of spawning another.
    QString running_program() const
    {
        return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(process_.processId()));
    }
    QStringList running_args() const
    {
        const QByteArray raw = read_bytes(QStringLiteral("/proc/%1/cmdline").arg(process_.processId()));
        QStringList out;
        // Each argument in cmdline ends with a NUL, so "a\0b\0" splits into "a", "b" and an empty
        // tail. Only that one tail is dropped below, which keeps a genuine empty last argument.
        for (const QByteArray& part : raw.split('\0'))
            out << QString::fromLocal8Bit(part);
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    // The link's target ends in the version folder, so its file name is the version, such as
    // "1.0.1".
    QString current() const { return QFileInfo(QFile::symLinkTarget(root_ + QStringLiteral("/current"))).fileName(); }

    // Members are destroyed in reverse order, so process_ goes before the environment whose
    // folders it uses.
    TempEnv env_;
    QString root_;
    Ed25519Keys keys_;
    QProcess process_;
};

TEST_F(PatchEntryTest, StartAppliesTheStagedPatchAndGoesOnAsTheNewVersion)
{
    // "--no-update=1" is not the exact switch, so it must neither hold the patch back nor be
    // dropped on relaunch.
    start({QStringLiteral("--keep-me"), QStringLiteral("--no-update=1")});
    EXPECT_EQ(current(), QStringLiteral("1.0.1"));
    // The kernel reports the resolved path, so root_ is made canonical in case the temporary
    // folder is reached through a link.
    EXPECT_EQ(running_program(), QDir(root_).canonicalPath() + QStringLiteral("/versions/1.0.1/velcurin"));
    // The first argument still names the "current" link, although the running file lies in
    // versions/1.0.1.
    EXPECT_EQ(running_args(), (QStringList {root_ + QStringLiteral("/current/velcurin"), QStringLiteral("--keep-me"),
                                             QStringLiteral("--no-update=1")}));
    EXPECT_FALSE(patcher::pending().has_value());
    EXPECT_EQ(read_bytes(root_ + QStringLiteral("/current/resources/note.txt")), "patched");
    QStringList versions = QDir(root_ + QStringLiteral("/versions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    versions.sort();
    EXPECT_EQ(versions, (QStringList {QStringLiteral("1.0.0"), QStringLiteral("1.0.1")}));
    // The new version's own start found nothing left to apply.
    EXPECT_EQ(log().count(QStringLiteral("step: qt-import")), 1);
}

TEST_F(PatchEntryTest, NoUpdateLeavesThePatchStaged)
{
    start({QStringLiteral("--no-update")});
    EXPECT_EQ(current(), QStringLiteral("1.0.0"));
    EXPECT_EQ(running_program(), QDir(root_).canonicalPath() + QStringLiteral("/versions/1.0.0/velcurin"));
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(patcher::pending().has_value());
    // Zero attempts shows that the start did not even try the patch, rather than trying and
    // failing.
    EXPECT_EQ(patcher::pending()->value(QStringLiteral("attempts")).toInt(), 0);
}

TEST(PatchEntryArgs, RelaunchDropsOnlyNoUpdate)
{
    // Six arguments go in and three come out: the leading program path and both exact
    // "--no-update" entries go, while "a b" stays one argument and the order is kept.
    EXPECT_EQ(entry::_relaunch_args({"/x/velcurin", "--no-update", "a b", "--no-update", "--no-update=1", "-x"}),
              (std::vector<std::string> {"a b", "--no-update=1", "-x"}));
}

}  // namespace
