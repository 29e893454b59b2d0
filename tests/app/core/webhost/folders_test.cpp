#include "app/core/webhost/webhost.h"
#include "support/ftp_host.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

namespace wh = app::core::webhost;
using testing_support::FtpHost;

TEST(WebHostFolders, FixedBodies)
{
    EXPECT_EQ(wh::ROBOTS.size(), 26);
    EXPECT_EQ(wh::HTACCESS.size(), 31);
    EXPECT_EQ(wh::BLANK_INDEX().size(), 652);
    EXPECT_EQ(QString::fromUtf8(wh::BLANK_INDEX()).size(), 591);
}

// Every level is asked for by its absolute path; "already there" is passed
// over.
TEST(WebHostFolders, EnsureDirMakesEachLevel)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    wh::ConnectionPtr ftp = wh::connect(host.settings(), 10);
    wh::_ensure_dir(*ftp, QStringLiteral("/"));
    wh::_ensure_dir(*ftp, QString());
    EXPECT_TRUE(host.commands_of(QStringLiteral("MKD")).isEmpty());
    wh::_ensure_dir(*ftp, QStringLiteral("public_html//reports/"));
    wh::_ensure_dir(*ftp, QStringLiteral("/public_html/reports/acme"));
    EXPECT_EQ(host.commands_of(QStringLiteral("MKD")),
              (QStringList{"MKD /public_html", "MKD /public_html/reports", "MKD /public_html",
                           "MKD /public_html/reports", "MKD /public_html/reports/acme"}));
    EXPECT_TRUE(host.exists(QStringLiteral("public_html/reports/acme")));
    // A refusal that is not "already there" ends the call.
    host.set_faults(
        {{QStringLiteral("refuse"), QJsonObject{{QStringLiteral("MKD"), QJsonArray{QStringLiteral("/x")}}}}});
    host.put(QStringLiteral("x"), "a file where a folder must be");
    EXPECT_NO_THROW(wh::_ensure_dir(*ftp, QStringLiteral("/x/y")));  // 550 reads as "exists"
    ftp->quit();
}

// The base folder is shared: its files are created where missing, never
// replaced.
TEST(WebHostFolders, BaseFolderFilesOnlyCreatedWhenAbsent)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host.put(QStringLiteral("public_html/.htaccess"), "theirs\n");
    wh::ConnectionPtr ftp = wh::connect(host.settings(), 10);
    wh::_put_robots(*ftp, host.settings(QStringLiteral("public_html"), QStringLiteral("acme")));
    EXPECT_EQ(host.read(QStringLiteral("public_html/.htaccess")), QByteArray("theirs\n"));
    EXPECT_EQ(host.read(QStringLiteral("public_html/robots.txt")), wh::ROBOTS);
    EXPECT_EQ(host.read(QStringLiteral("public_html/index.html")), wh::BLANK_INDEX());
    EXPECT_FALSE(host.exists(QStringLiteral("public_html/acme")));
    // The company's own folder gets its listing block where it has none, and
    // someone's rules there get the two lines added, never replaced.
    wh::_protect_dir(*ftp, QStringLiteral("/public_html/acme/"), false, true);
    EXPECT_FALSE(host.exists(QStringLiteral("public_html/acme/.htaccess")));  // no folder yet
    host.put(QStringLiteral("public_html/acme/page.html"), "page");
    wh::_protect_dir(*ftp, QStringLiteral("/public_html/acme/"), false, true);
    EXPECT_EQ(host.read(QStringLiteral("public_html/acme/.htaccess")), wh::HTACCESS);
    host.put(QStringLiteral("public_html/acme/.htaccess"), "stale\n");
    wh::_protect_dir(*ftp, QStringLiteral("/public_html/acme/"), false, true);
    EXPECT_EQ(host.read(QStringLiteral("public_html/acme/.htaccess")), "stale\n" + wh::HTACCESS);
    EXPECT_FALSE(host.exists(QStringLiteral("public_html/acme/index.html")));
    ftp->quit();
}

}  // namespace
