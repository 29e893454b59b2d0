/*
 * Each test starts its own FTP host, seeds it with small files and runs one of the folder calls of
 * `webhost` against it. The result is checked twice: by the counts and names the call returns, and
 * by what is still on the host. Files put outside the company folder show whether a removal
 * strayed.
 */
#include "app/core/webhost/webhost.h"
#include "support/ftp_host.h"

#include <gtest/gtest.h>

namespace {

namespace wh = app::core::webhost;
using testing_support::FtpHost;

// Folder names are cleaned; anything that could leave the company folder is
// skipped.
TEST(WebHostCleanup, DeleteFoldersCleansNames)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    for (const char* rel : {"acme/c1/1.html", "acme/c1/2.html", "acme/c1/3.html", "acme/c1/sub/4.html",
                            "acme/c1/sub/5.html", "acme/c2/x.html", "acme/keep/y.html", "other/z.html"})
        host.put(QLatin1String(rel), "x");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    // Only "c1", once its blanks and slashes are trimmed, and "missing" get as far as the host;
    // the other entries are dropped without being reported as failures.
    const wh::Removal removed = wh::delete_folders(
        cfg, {QStringLiteral("  /c1/ "), QStringLiteral("../other"), QStringLiteral("a/b"), QStringLiteral(".."),
              QStringLiteral("."), QString(), QVariant(), QStringLiteral("missing")});
    // Three files directly in c1 and two in c1/sub; the two folders are c1/sub and c1 itself.
    EXPECT_EQ(removed.files, 5);
    EXPECT_EQ(removed.folders, 2);
    EXPECT_EQ(removed.failed, QStringList{QStringLiteral("/acme/missing/")});
    EXPECT_FALSE(host.exists(QStringLiteral("acme/c1")));
    EXPECT_TRUE(host.exists(QStringLiteral("acme/c2/x.html")));
    EXPECT_TRUE(host.exists(QStringLiteral("other/z.html")));
    const wh::Removal none = wh::delete_folders(cfg, {});
    EXPECT_EQ(none.files + none.folders, 0);
    EXPECT_TRUE(none.failed.isEmpty());
}

TEST(WebHostCleanup, ListCustomersByCharacterCode)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    for (const char* rel : {"acme/b/1.html", "acme/a/1.html", "acme/C/1.html", "acme/file.html"})
        host.put(QLatin1String(rel), "x");
    // Upper case sorts first: "C" is 67, "a" 97, "b" 98. The plain file beside the folders is not
    // listed.
    EXPECT_EQ(wh::list_customers(host.settings(QStringLiteral("/"), QStringLiteral("acme"))),
              (QStringList{QStringLiteral("C"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(wh::list_customers(host.settings(QStringLiteral("/"), QStringLiteral("nothing"))).isEmpty());
}

// Emptying needs a company folder of its own, and leaves that folder in place.
TEST(WebHostCleanup, DeleteAllStaysInsideTheCompanyFolder)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    try {
        // A blank name trims to nothing, which would make the base folder itself the target.
        wh::delete_all(host.settings(QStringLiteral("/"), QStringLiteral("   ")));
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("برای حذف گروهی، «پوشه این شرکت»")));
    }
    // The refusal comes before any connection is made.
    EXPECT_EQ(host.sessions(), 0);
    for (const char* rel :
         {"acme/index.html", "acme/.htaccess", "acme/bazdid.php", "acme/c/1.html", "robots.txt", "other/1.html"})
        host.put(QLatin1String(rel), "x");
    const wh::Removal removed = wh::delete_all(host.settings(QStringLiteral("/"), QStringLiteral("acme")));
    // The hidden .htaccess counts among the four; the one folder is c, as acme itself is not
    // counted.
    EXPECT_EQ(removed.files, 4);
    EXPECT_EQ(removed.folders, 1);
    // Without the Hidden filter, a leftover .htaccess would go unnoticed.
    EXPECT_TRUE(
        QDir(host.root() + QStringLiteral("/acme")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(host.exists(QStringLiteral("robots.txt")));
    EXPECT_TRUE(host.exists(QStringLiteral("other/1.html")));
}

}  // namespace
