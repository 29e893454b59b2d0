// The root side of a package install (velcurin-deb-install), through its test
// twin: apt-get is handed only a copy made in the helper's own folder whose
// digest the maker's signed manifest names; a package swapped after the
// program's check, a forged manifest and calls of any other shape install
// nothing; the copy goes once apt-get has ended.
#include "app/core/update/updater.h"

#include "support/temp_env.h"
#include "support/update_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace upd = app::core::updater;
using namespace Qt::StringLiterals;

namespace {

QString sha_hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool wait_for(const QString& path, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(path) && clock.elapsed() < ms)
        QThread::msleep(20);
    return QFileInfo::exists(path);
}

class DebInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFileInfo(testing_support::deb_install_twin()).isExecutable());
        ASSERT_TRUE(QDir().mkpath(work()));
        ASSERT_TRUE(QDir().mkpath(dir.path() + u"/downloads"_s));
        ASSERT_TRUE(testing_support::write_text(package(), body));
        manifest_bytes = testing_support::signed_manifest(
            QStringLiteral(R"({"version": "99.0", "file": "velcurin_99.0_amd64.deb", "sha256": "%1"})")
                .arg(sha_hex(body).toUpper())
                .toUtf8());
        ASSERT_FALSE(manifest_bytes.isEmpty());
        ASSERT_TRUE(testing_support::write_text(manifest(), manifest_bytes));
        // The stand-in apt-get writes what it was handed and the digest of the
        // file it would install, then ends as apt would.
        ASSERT_TRUE(testing_support::write_text(
            apt(), "#!/bin/sh\n{ for a in \"$@\"; do echo \"$a\"; done; sha256sum \"$3\" | cut -d' ' -f1; "
                   "stat -c '%a' \"$(dirname \"$3\")\" \"$3\"; } > '"
                       + record().toUtf8() + ".tmp' && mv '" + record().toUtf8() + ".tmp' '" + record().toUtf8() + "'\n"));
        QFile::setPermissions(apt(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.set("VELCURIN_TEST_APT_GET", apt());
        env.set("VELCURIN_TEST_WORK_DIR", work());
        env.set("VELCURIN_TEST_MAKER_KEY", QString::fromLatin1(testing_support::update_test_public_key().toBase64()));
    }
    void TearDown() override
    {
        upd::set_install_kind_for_tests({});
        upd::set_pkexec_for_tests({});
        upd::set_deb_helper_for_tests({});
    }

    QString work() const { return dir.path() + u"/root-side"_s; }
    QString package() const { return dir.path() + u"/downloads/velcurin_99.0_amd64.deb"_s; }
    QString manifest() const { return package() + u".manifest.json"_s; }
    QString apt() const { return dir.path() + u"/apt-get"_s; }
    QString record() const { return dir.path() + u"/apt-record.txt"_s; }
    QStringList handed() const
    {
        return QString::fromUtf8(testing_support::read_bytes(record())).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList left_in_work() const
    {
        return QDir(work()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The twin run directly with `args`; answers its exit status.
    int run(const QStringList& args)
    {
        QProcess p;
        p.start(testing_support::deb_install_twin(), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    const QByteArray body = QByteArray(300000, 'p') + "end of the maker's package";
    QByteArray manifest_bytes;
    QTemporaryDir dir;
    testing_support::EnvGuard env;
};

// The checked copy is what apt-get gets: in a new folder of the helper's own,
// with the signed digest, readable but not writable by others; it goes after.
TEST_F(DebInstall, AptGetsTheCheckedCopyOnly)
{
    EXPECT_EQ(run({package(), manifest()}), 0);
    const QStringList got = handed();
    ASSERT_EQ(got.size(), 6) << got.join(u'|').toStdString();
    EXPECT_EQ(got.mid(0, 2), (QStringList{u"install"_s, u"-y"_s}));
    EXPECT_TRUE(got[2].startsWith(work() + u"/velcurin-deb-"_s)) << got[2].toStdString();
    EXPECT_TRUE(got[2].endsWith(u"/package.deb"_s)) << got[2].toStdString();
    EXPECT_EQ(got[3], sha_hex(body));
    EXPECT_EQ(got.mid(4), (QStringList{u"755"_s, u"644"_s}));
    EXPECT_EQ(left_in_work(), QStringList());
    EXPECT_EQ(testing_support::read_bytes(package()), body);
}

struct RefusalCase {
    const char* name;
    int status;
};

class DebInstallRefusals : public DebInstall, public ::testing::WithParamInterface<RefusalCase> {};

// Every call but a package and the maker's manifest naming it installs nothing
// and leaves nothing in the helper's folder.
TEST_P(DebInstallRefusals, NothingInstalled)
{
    const std::string name = GetParam().name;
    QStringList args{package(), manifest()};
    if (name == "no_manifest") {
        args = {package()};
    } else if (name == "three_arguments") {
        args << manifest();
    } else if (name == "relative_path") {
        args[0] = u"downloads/velcurin_99.0_amd64.deb"_s;
    } else if (name == "control_character") {
        args[0] = package() + u"\n"_s;
    } else if (name == "forged_manifest") {
        QByteArray forged = manifest_bytes;
        forged.replace("99.0", "99.1");
        ASSERT_TRUE(testing_support::write_text(manifest(), forged));
    } else if (name == "another_key") {
        env.set("VELCURIN_TEST_MAKER_KEY", QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    } else if (name == "another_package") {
        ASSERT_TRUE(testing_support::write_text(package(), "not the maker's package"));
    } else if (name == "package_is_a_link") {
        ASSERT_TRUE(QFile::rename(package(), package() + u".real"_s));
        ASSERT_TRUE(QFile::link(package() + u".real"_s, package()));
    } else if (name == "package_is_a_folder") {
        args[0] = dir.path() + u"/downloads"_s;
    } else if (name == "package_is_a_pipe") {
        ASSERT_TRUE(QFile::remove(package()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(package()).constData(), 0600), 0);
    } else if (name == "manifest_is_missing") {
        ASSERT_TRUE(QFile::remove(manifest()));
    }
    EXPECT_EQ(run(args), GetParam().status) << name;
    EXPECT_FALSE(QFileInfo::exists(record())) << name;
    EXPECT_EQ(left_in_work(), QStringList()) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DebInstallRefusals,
    ::testing::Values(RefusalCase{"no_manifest", 2}, RefusalCase{"three_arguments", 2}, RefusalCase{"relative_path", 2},
                      RefusalCase{"control_character", 2}, RefusalCase{"forged_manifest", 3},
                      RefusalCase{"another_key", 3}, RefusalCase{"manifest_is_missing", 3},
                      RefusalCase{"another_package", 4}, RefusalCase{"package_is_a_link", 4},
                      RefusalCase{"package_is_a_folder", 4}, RefusalCase{"package_is_a_pipe", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's install through a stand-in pkexec that, once the program has
// checked the package and asked for the password, renames another file over
// it and then runs the helper as pkexec would: the other file is not
// installed. Without the swap the same call installs the maker's package.
TEST_F(DebInstall, PackageSwappedAfterTheCheckIsNotInstalled)
{
    const QString other = dir.path() + u"/downloads/other.deb"_s;
    const QString status = dir.path() + u"/status.txt"_s;
    const QString pkexec = dir.path() + u"/pkexec"_s;
    upd::set_install_kind_for_tests(u"deb"_s);
    upd::set_pkexec_for_tests(pkexec);
    upd::set_deb_helper_for_tests(testing_support::deb_install_twin());
    for (const bool swap : {true, false}) {
        QFile::remove(status);
        QFile::remove(record());
        ASSERT_TRUE(testing_support::write_text(other, "another package"));
        const QByteArray swapping = swap ? "mv -f '" + other.toUtf8() + "' \"$2\"\n" : QByteArray();
        ASSERT_TRUE(testing_support::write_text(
            pkexec, "#!/bin/sh\n" + swapping + "\"$1\" \"$2\" \"$3\"\necho $? > '" + status.toUtf8() + ".tmp' && mv '"
                        + status.toUtf8() + ".tmp' '" + status.toUtf8() + "'\n"));
        QFile::setPermissions(pkexec, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_EQ(upd::sha256_file(package()), sha_hex(body));
        upd::run_installer(package(), manifest());
        ASSERT_TRUE(wait_for(status)) << swap;
        const QString code = QString::fromUtf8(testing_support::read_bytes(status)).trimmed();
        if (swap) {
            EXPECT_EQ(code, u"4"_s);
            EXPECT_FALSE(QFileInfo::exists(record()));
            ASSERT_TRUE(testing_support::write_text(package(), body));
        } else {
            EXPECT_EQ(code, u"0"_s);
            ASSERT_EQ(handed().size(), 6);
            EXPECT_EQ(handed()[3], sha_hex(body));
        }
        EXPECT_EQ(left_in_work(), QStringList()) << swap;
    }
}

}  // namespace
