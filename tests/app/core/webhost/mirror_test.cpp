#include "app/core/text.h"
#include "app/core/webhost/webhost.h"
#include "support/ftp_host.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <csignal>
#include <new>
#include <sys/resource.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace wh = app::core::webhost;
using testing_support::FtpHost;

void write_local(const QString& root, const QString& rel, const QByteArray& bytes)
{
    const QString path = root + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read_local(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A package's relative path as the site build names it: "d/<64 hex>.json".
QString package(int n)
{
    return QStringLiteral("d/%1.json")
        .arg(QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Sha256).toHex()));
}

// A page as the site build marks it.
QByteArray marked_page(const QByteArray& body)
{
    return "<html><head>" + wh::PAGE_MARK.toUtf8() + "0000000001\"></head><body>" + body + "</body></html>";
}

// A site as the build writes it: the page, the service worker, packages.
void write_site(const QString& root, const QByteArray& version, const QList<int>& packages)
{
    write_local(root, QStringLiteral("index.html"), marked_page(version));
    write_local(root, QStringLiteral("sw.js"), "const CACHE = 1;");
    for (int n : packages)
        write_local(root, package(n), "sealed " + QByteArray::number(n) + " " + version);
}

// What the prune keeps and removes in a company folder of its own: only files
// this program stored there (its upload state) and that left the local folder.
TEST(WebHostMirror, PruneRemovesLeftoversAndSparesServerFiles)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    for (const char* rel : {"acme/old.html", "acme/bazdid.php", "acme/bazdid.json", "acme/.htaccess", "acme/img/a.png",
                            "acme/img/b.png", "acme/archive/1.html", "acme/archive/2.html", "acme/archive/3.html",
                            "acme/theirs.html", "acme/their/page.html"})
        host.put(QLatin1String(rel), "old");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    QTemporaryDir local;
    wh::UploadState ours;
    for (const char* rel : {"old.html", "bazdid.php", "img/a.png", "img/b.png", "archive/1.html", "archive/2.html",
                            "archive/3.html", "index.html"})
        ours.append({QLatin1String(rel), QStringLiteral("0")});
    wh::_save_state(local.path(), ours, wh::_target_of(cfg));
    const int removed
        = wh::_prune_remote(cfg, local.path(), {QStringLiteral("index.html"), QStringLiteral("img/a.png")});
    EXPECT_EQ(removed, 5);
    for (const char* rel : {"acme/bazdid.php", "acme/bazdid.json", "acme/.htaccess", "acme/img/a.png",
                            "acme/theirs.html", "acme/their/page.html"})
        EXPECT_TRUE(host.exists(QLatin1String(rel))) << rel;
    for (const char* rel : {"acme/old.html", "acme/img/b.png", "acme/archive/1.html", "acme/archive/3.html"})
        EXPECT_FALSE(host.exists(QLatin1String(rel))) << rel;
    EXPECT_EQ(wh::_load_state(local.path(), wh::_target_of(cfg)).size(), 3);
}

// «توقف» heard by the clean-up: while it logs in, nothing is deleted; between
// its deletions, what was deleted is forgotten and the rest stays in the
// upload state for the next clean-up. Either way the stop is raised as one.
TEST(WebHostMirror, PruneHearsTheStop)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const QStringList left{QStringLiteral("a.html"), QStringLiteral("b.html"), QStringLiteral("c.html")};
    for (const QString& rel : left)
        host.put(QStringLiteral("acme/") + rel, "old");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    QTemporaryDir local;
    wh::UploadState ours{{QStringLiteral("index.html"), QStringLiteral("0")}};
    for (const QString& rel : left)
        ours.append({rel, QStringLiteral("0")});
    wh::_save_state(local.path(), ours, wh::_target_of(cfg));
    const auto stopped_by = [&](const std::function<bool()>& stop) {
        try {
            wh::_prune_remote(cfg, local.path(), {QStringLiteral("index.html")}, 10, stop);
        } catch (const wh::WebHostError& e) {
            return e.stopped() && e.message() == wh::PRUNE_STOPPED_TEXT;
        }
        return false;
    };
    EXPECT_TRUE(stopped_by([] { return true; }));
    EXPECT_TRUE(host.commands_of(QStringLiteral("DELE")).isEmpty());
    EXPECT_EQ(wh::_load_state(local.path(), wh::_target_of(cfg)), ours);

    // Pressed once the first deletion has reached the host: its answer may be
    // cut short, so its file stays known until a clean-up sees it gone.
    EXPECT_TRUE(stopped_by([&host] { return !host.commands_of(QStringLiteral("DELE")).isEmpty(); }));
    ASSERT_EQ(host.commands_of(QStringLiteral("DELE")).size(), 1);
    const wh::UploadState kept = wh::_load_state(local.path(), wh::_target_of(cfg));
    for (const QString& rel : left.mid(1)) {
        EXPECT_TRUE(host.exists(QStringLiteral("acme/") + rel)) << rel.toStdString();
        EXPECT_TRUE(kept.contains({rel, QStringLiteral("0")})) << rel.toStdString();
    }
    EXPECT_TRUE(kept.contains({QStringLiteral("index.html"), QStringLiteral("0")}));
    // The next clean-up deletes the rest and forgets them.
    EXPECT_EQ(wh::_prune_remote(cfg, local.path(), {QStringLiteral("index.html")}, 10), 2);
    EXPECT_EQ(wh::_load_state(local.path(), wh::_target_of(cfg)),
              wh::UploadState({{QStringLiteral("index.html"), QStringLiteral("0")}}));
    for (const QString& rel : left)
        EXPECT_FALSE(host.exists(QStringLiteral("acme/") + rel)) << rel.toStdString();
}

// A company folder that is not one plain folder name ("/" for "no folder",
// or one that climbs) is refused before anything is touched: the base folder
// and the sites beside it stay byte for byte.
TEST(WebHostMirror, CompanyFolderNamesThatLeaveTheFolderTouchNothing)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const QStringList foreign{QStringLiteral("site/index.php"), QStringLiteral("site/wp-config.php"),
                              QStringLiteral("site/.htaccess"), QStringLiteral("site/index.html"),
                              QStringLiteral("site/other/index.html"), QStringLiteral("secret.txt")};
    for (const QString& rel : foreign)
        host.put(rel, rel.toUtf8());
    QTemporaryDir local;
    write_local(local.path(), QStringLiteral("index.html"), "our page");
    write_local(local.path(), QStringLiteral("d/p1.json"), "package");
    for (const char* slug : {"/", ".", "..", "a/..", "a\\..", " / ", "x\ny"}) {
        const wh::WebHost cfg = host.settings(QStringLiteral("/site"), QString::fromUtf8(slug));
        for (const auto& call : std::initializer_list<std::function<void()>>{
                 [&] { wh::upload_tree(cfg, local.path(), true, {}, 10, true); },
                 [&] { wh::upload_tree(cfg, local.path(), false, {}, 10, true); },
                 [&] { wh::prune_leftovers(cfg, local.path(), 10); }, [&] { wh::delete_all(cfg); }}) {
            try {
                call();
                ADD_FAILURE() << "accepted " << slug;
            } catch (const wh::WebHostError& e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("«پوشه این شرکت» باید نام یک پوشه باشد")))
                    << slug << ": " << e.message().toStdString();
            }
        }
        for (const QString& rel : foreign)
            EXPECT_EQ(host.read(rel), rel.toUtf8()) << slug << " " << rel.toStdString();
    }
    EXPECT_EQ(host.sessions(), 0);
    EXPECT_TRUE(wh::slug_problem(QStringLiteral(" acme ")).isEmpty());
    EXPECT_TRUE(wh::slug_problem(QStringLiteral("")).isEmpty());
    EXPECT_TRUE(wh::slug_problem(QStringLiteral("شرکت.نو")).isEmpty());
}

// A first publish into a folder that already holds someone's files writes
// nothing at all, in full mode too, and says which files and what to do; a
// shared base folder without a page of its own takes ours over the
// placeholder.
TEST(WebHostMirror, FirstPublishIntoSomeoneElsesFolderWritesNothing)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host.put(QStringLiteral("acme/index.html"), "their page");
    host.put(QStringLiteral("acme/blog.php"), "their script");
    host.put(QStringLiteral("acme/d/theirs.json"), "their data");
    QTemporaryDir local;
    write_local(local.path(), QStringLiteral("index.html"), "our page");
    write_local(local.path(), QStringLiteral("sw.js"), "worker");
    write_local(local.path(), QStringLiteral("d/p1.json"), "package");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    for (bool only_changed : {true, false}) {
        host.clear_commands();
        try {
            wh::upload_tree(cfg, local.path(), only_changed, {}, 10, true);
            ADD_FAILURE() << "published into someone else's folder";
        } catch (const wh::ForeignFolderError& e) {
            EXPECT_EQ(e.message(), wh::FOREIGN_FOLDER_TEXT.arg(QStringLiteral("/acme"),
                                                               QStringLiteral("blog.php، d، index.html")));
        }
        EXPECT_TRUE(host.commands_of(QStringLiteral("STOR")).isEmpty());
        EXPECT_TRUE(host.commands_of(QStringLiteral("DELE")).isEmpty());
        EXPECT_TRUE(host.commands_of(QStringLiteral("RNTO")).isEmpty());
        EXPECT_EQ(wh::prune_leftovers(cfg, local.path(), 10), 0);
        EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), QByteArray("their page"));
        EXPECT_EQ(host.read(QStringLiteral("acme/blog.php")), QByteArray("their script"));
        EXPECT_EQ(host.read(QStringLiteral("acme/d/theirs.json")), QByteArray("their data"));
        EXPECT_FALSE(host.exists(QStringLiteral("acme/sw.js")));
        EXPECT_FALSE(host.exists(QStringLiteral("acme/.htaccess")));
        EXPECT_FALSE(host.exists(QStringLiteral("robots.txt")));
    }
    QTemporaryDir shared;
    write_local(shared.path(), QStringLiteral("index.html"), "our page");
    const QVariantMap base = wh::upload_tree(host.settings(QStringLiteral("/empty")), shared.path());
    EXPECT_TRUE(base.value("failed").toStringList().isEmpty())
        << base.value("failed").toStringList().join(u'\n').toStdString();
    EXPECT_EQ(host.read(QStringLiteral("empty/index.html")), QByteArray("our page"));
}

// A company folder named like a folder of the office's own site (a blog):
// its rewrite rules, its scripts and its start page stay, nothing is written
// anywhere, and the message names the files.
TEST(WebHostMirror, CompanyFolderNamedLikeTheOfficesBlogIsLeftAlone)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const QByteArray rules = "# BEGIN WordPress\nRewriteEngine On\nRewriteRule . /blog/index.php [L]\n# END WordPress\n";
    host.put(QStringLiteral("public_html/blog/.htaccess"), rules);
    host.put(QStringLiteral("public_html/blog/index.php"), "<?php require 'wp-blog-header.php';");
    host.put(QStringLiteral("public_html/blog/wp-content/themes/x/style.css"), "theme");
    QTemporaryDir local;
    write_local(local.path(), QStringLiteral("index.html"), "our page");
    write_local(local.path(), QStringLiteral("d/p1.json"), "package");
    const wh::WebHost cfg = host.settings(QStringLiteral("public_html"), QStringLiteral("blog"));
    try {
        wh::upload_tree(cfg, local.path(), false, {}, 10, true);
        ADD_FAILURE() << "published into the blog";
    } catch (const wh::ForeignFolderError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("/public_html/blog"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral(".htaccess، index.php، wp-content")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("«پوشه این شرکت»")));
    }
    EXPECT_EQ(host.read(QStringLiteral("public_html/blog/.htaccess")), rules);
    EXPECT_FALSE(host.exists(QStringLiteral("public_html/blog/index.html")));
    EXPECT_FALSE(host.exists(QStringLiteral("public_html/blog/d")));
    EXPECT_FALSE(host.exists(QStringLiteral("public_html/robots.txt")));
    EXPECT_TRUE(host.commands_of(QStringLiteral("STOR")).isEmpty());
}

// A first publish into a folder that holds only this program's own files (a
// connection test's probe, the counter set up first, the listing block) or
// what a hosting panel puts everywhere goes ahead.
TEST(WebHostMirror, FirstPublishBesideOurOwnFilesGoesAhead)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host.put(QStringLiteral("acme/.htaccess"), wh::HTACCESS);
    host.put(QStringLiteral("acme/velcurin_check.txt"), "probe");
    host.put(QStringLiteral("acme/bazdid.php"), "<?php");
    host.put(QStringLiteral("acme/bazdid.json"), "{}");
    host.put(QStringLiteral("acme/.well-known/acme-challenge/x"), "panel");
    host.put(QStringLiteral("acme/cgi-bin/.keep"), "");
    QTemporaryDir local;
    write_local(local.path(), QStringLiteral("index.html"), "our page");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    const QVariantMap result = wh::upload_tree(cfg, local.path(), true, {}, 10, true);
    EXPECT_EQ(result.value("sent").toInt(), 1);
    EXPECT_TRUE(result.value("failed").toStringList().isEmpty());
    EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), QByteArray("our page"));
    EXPECT_EQ(host.read(QStringLiteral("acme/.htaccess")), wh::HTACCESS);
    EXPECT_TRUE(host.exists(QStringLiteral("acme/bazdid.json")));
}

// Another computer, a restored company or a new installation has no upload
// state, and builds the very names already on the host: the host's own list
// and the page beside the packages prove them this program's. The page and
// every package go, in full mode too, and a package that has left the site is
// pruned though no local state ever named it.
TEST(WebHostMirror, SecondComputerPublishesWithoutTheLocalState)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    QTemporaryDir first;
    write_site(first.path(), "v1", {1, 2, 3});
    ASSERT_TRUE(wh::upload_tree(cfg, first.path(), true, {}, 10, true).value("failed").toStringList().isEmpty());
    const QByteArray list = host.read(QStringLiteral("acme/") + wh::SITE_LIST_NAME);
    EXPECT_EQ(list, QByteArray("{\"velcurin_site\": 1, \"files\": [\"index.html\", \"sw.js\"]}"));
    for (bool only_changed : {true, false}) {
        QTemporaryDir second;
        write_site(second.path(), only_changed ? "v2" : "v3", {1, 2, 4});
        const QVariantMap result = wh::upload_tree(cfg, second.path(), only_changed, {}, 10, true);
        EXPECT_TRUE(result.value("failed").toStringList().isEmpty())
            << result.value("failed").toStringList().join(u'\n').toStdString();
        EXPECT_EQ(result.value("sent").toInt(), 5);
        EXPECT_EQ(result.value("removed").toInt(), only_changed ? 1 : 0);
        EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), marked_page(only_changed ? "v2" : "v3"));
        EXPECT_EQ(host.read(QStringLiteral("acme/") + package(4)), "sealed 4 " + QByteArray(only_changed ? "v2" : "v3"));
        EXPECT_FALSE(host.exists(QStringLiteral("acme/") + package(3)));
        EXPECT_EQ(host.read(QStringLiteral("acme/") + wh::SITE_LIST_NAME), list);
    }
}

// A site published by an earlier version (no list on the host) is known by
// its page's build marker: beside it the packages are this program's, and a
// file holding the very bytes to be sent may be replaced. A package name
// without such a page is not.
TEST(WebHostMirror, SiteOfAnEarlierVersionIsKnownByItsPage)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host.put(QStringLiteral("acme/index.html"), marked_page("old"));
    host.put(QStringLiteral("acme/sw.js"), "const CACHE = 1;");
    host.put(QStringLiteral("acme/.htaccess"), wh::HTACCESS);
    host.put(QStringLiteral("acme/") + package(1), "old package");
    host.put(QStringLiteral("acme/") + package(9), "a customer who left");
    host.put(QStringLiteral("acme/d/notes.json"), "theirs");
    QTemporaryDir local;
    write_site(local.path(), "new", {1});
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    const QVariantMap result = wh::upload_tree(cfg, local.path(), true, {}, 10, true);
    EXPECT_TRUE(result.value("failed").toStringList().isEmpty())
        << result.value("failed").toStringList().join(u'\n').toStdString();
    EXPECT_EQ(result.value("sent").toInt(), 3);
    EXPECT_EQ(result.value("removed").toInt(), 1);
    EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), marked_page("new"));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/") + package(9)));
    EXPECT_EQ(host.read(QStringLiteral("acme/d/notes.json")), QByteArray("theirs"));

    // Someone else's folder with a package-like name and no page of ours.
    host.put(QStringLiteral("other/index.html"), "their page");
    host.put(QStringLiteral("other/") + package(1), "theirs");
    EXPECT_THROW(wh::upload_tree(host.settings(QStringLiteral("/"), QStringLiteral("other")), local.path()),
                 wh::ForeignFolderError);
    EXPECT_EQ(host.read(QStringLiteral("other/") + package(1)), QByteArray("theirs"));
}

// A first publish stopped before the page went, with its local state lost
// (as when the program is killed): the host list went first, so the next
// publish knows the folder as its own.
TEST(WebHostMirror, FirstPublishCutShortStillOwnsItsFolder)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    write_site(local.path(), "v1", {1, 2});
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    int seen = 0;
    EXPECT_THROW(wh::upload_tree(
                     cfg, local.path(), true, [&](int n, int, const QString&) { seen = n; }, 10, true,
                     [&] { return seen >= 3; }),
                 wh::WebHostError);
    EXPECT_TRUE(host.exists(QStringLiteral("acme/") + package(2)));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/index.html")));
    wh::forget_state(local.path());
    const QVariantMap next = wh::upload_tree(cfg, local.path(), true, {}, 10, true);
    EXPECT_TRUE(next.value("failed").toStringList().isEmpty())
        << next.value("failed").toStringList().join(u'\n').toStdString();
    EXPECT_EQ(next.value("sent").toInt(), 4);
    EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), marked_page("v1"));
}

// The company folder's .htaccess is replaced only when it is ours; rules
// someone wrote there later are kept, with the listing block's two lines
// added where missing, once.
TEST(WebHostMirror, SomeoneElsesHtaccessKeepsItsRules)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    write_local(local.path(), QStringLiteral("index.html"), "page");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    ASSERT_EQ(wh::upload_tree(cfg, local.path()).value("sent").toInt(), 1);
    EXPECT_EQ(host.read(QStringLiteral("acme/.htaccess")), wh::HTACCESS);
    struct Case {
        QByteArray theirs, after;
    };
    const QList<Case> cases{
        {"AddHandler application/x-httpd-php81 .php\n",
         "AddHandler application/x-httpd-php81 .php\nOptions -Indexes\nIndexIgnore *\n"},
        {"RewriteEngine On", "RewriteEngine On\nOptions -Indexes\nIndexIgnore *\n"},
        {"options   -Indexes\r\nDirectoryIndex index.html\r\n",
         "options   -Indexes\r\nDirectoryIndex index.html\r\nIndexIgnore *\r\n"},
        {"IndexIgnore *\nOptions -Indexes\n", "IndexIgnore *\nOptions -Indexes\n"},
    };
    for (const Case& c : cases) {
        host.put(QStringLiteral("acme/.htaccess"), c.theirs);
        for (int round = 0; round < 2; ++round) {
            write_local(local.path(), QStringLiteral("index.html"), "page " + QByteArray::number(round) + c.theirs);
            const QVariantMap result = wh::upload_tree(cfg, local.path());
            EXPECT_TRUE(result.value("failed").toStringList().isEmpty());
            EXPECT_EQ(host.read(QStringLiteral("acme/.htaccess")), c.after) << c.theirs.toStdString();
            EXPECT_FALSE(host.exists(QStringLiteral("acme/") + wh::HTACCESS_TEMP));
        }
    }
}

// The taken test ignores case: on a server that does (a Windows one), a
// foreign "Report.html" is the file "report.html" would replace.
TEST(WebHostMirror, ForeignNameInAnotherCaseIsTaken)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    write_local(local.path(), QStringLiteral("index.html"), "page");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    ASSERT_EQ(wh::upload_tree(cfg, local.path()).value("sent").toInt(), 1);
    host.put(QStringLiteral("acme/Report.html"), "theirs");
    host.put(QStringLiteral("acme/img/LOGO.png"), "theirs");
    write_local(local.path(), QStringLiteral("report.html"), "ours");
    write_local(local.path(), QStringLiteral("img/logo.png"), "ours");
    write_local(local.path(), QStringLiteral("img/other.png"), "ours");
    for (const bool without_mlsd : {false, true}) {
        host.set_faults({{QStringLiteral("no_mlsd"), without_mlsd}});
        const QVariantMap result = wh::upload_tree(cfg, local.path(), true, {}, 10, true);
        EXPECT_EQ(result.value("failed").toStringList(),
                  (QStringList{QStringLiteral("img/logo.png: ") + wh::NOT_OURS_NOTE,
                               QStringLiteral("report.html: ") + wh::NOT_OURS_NOTE}));
        EXPECT_FALSE(host.exists(QStringLiteral("acme/report.html")));
        EXPECT_FALSE(host.exists(QStringLiteral("acme/img/logo.png")));
        EXPECT_EQ(host.read(QStringLiteral("acme/Report.html")), QByteArray("theirs"));
        EXPECT_EQ(host.read(QStringLiteral("acme/img/other.png")), QByteArray("ours"));
    }
}

// Which files are published, and the order: packages first, the page last.
TEST(WebHostMirror, NewSubFoldersAreNotAskedAboutNameByName)
{
    // Folders the company folder's listing does not name held nothing before
    // the upload: neither they nor the names in them are listed or sized.
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    for (const char* rel : {"index.html", "img/a.png", "img/b.png", "d/x/y.json"})
        write_local(local.path(), QLatin1String(rel), QByteArray(rel));
    host.clear_commands();
    const QVariantMap result = wh::upload_tree(host.settings(QStringLiteral("/"), QStringLiteral("acme")), local.path());
    EXPECT_EQ(result.value("sent").toInt(), 4);
    EXPECT_EQ(host.read(QStringLiteral("acme/d/x/y.json")), QByteArray("d/x/y.json"));
    for (const QString& verb : {QStringLiteral("MLSD"), QStringLiteral("NLST"), QStringLiteral("SIZE")})
        for (const QString& line : host.commands_of(verb))
            EXPECT_FALSE((line.contains(QLatin1String("/acme/img")) || line.contains(QLatin1String("/acme/d")))
                         && !line.contains(QLatin1String("/.vc-part-")))
                << line.toStdString();
}

TEST(WebHostMirror, UploadSendsPublishableFilesPageLast)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    for (const char* rel : {"index.html", "d/p1.json", "d/p2.json", "Logo.PNG", "notes.md", "data.zip", ".hidden.html",
                            ".cache/a.json", "img/x.svg"})
        write_local(local.path(), QLatin1String(rel), QByteArray(rel));
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    QList<int> positions;
    const QVariantMap result = wh::upload_tree(cfg, local.path(), true,
                                               [&](int n, int total, const QString&) { positions << n * 100 + total; });
    EXPECT_EQ(result.value("sent").toInt(), 6);
    EXPECT_EQ(result.value("total").toInt(), 6);
    EXPECT_TRUE(result.value("failed").toStringList().isEmpty());
    EXPECT_EQ(positions, (QList<int>{106, 206, 306, 406, 506, 606}));
    EXPECT_EQ(host.read(QStringLiteral("acme/.cache/a.json")), QByteArray(".cache/a.json"));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/notes.md")));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/.hidden.html")));
    QStringList stored;
    for (const QString& line : host.commands_of(QStringLiteral("RNTO")))
        if (!line.endsWith(wh::SITE_LIST_NAME))
            stored << line.section(u' ', 1);
    EXPECT_EQ(stored.first(), QStringLiteral("/acme/d/p1.json"));
    EXPECT_EQ(stored.last(), QStringLiteral("/acme/index.html"));
    // No temporary names are left behind, and the sub-folder gets no .htaccess.
    EXPECT_FALSE(host.exists(QStringLiteral("acme/.vc-part-index.html")));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/img/.htaccess")));
    EXPECT_EQ(host.read(QStringLiteral("acme/.htaccess")), wh::HTACCESS);
    EXPECT_EQ(host.read(QStringLiteral("robots.txt")), wh::ROBOTS);
    EXPECT_EQ(host.read(QStringLiteral("index.html")), wh::BLANK_INDEX());

    host.clear_commands();
    positions.clear();
    const QVariantMap again = wh::upload_tree(cfg, local.path(), true,
                                              [&](int n, int total, const QString&) { positions << n * 100 + total; });
    EXPECT_EQ(again.value("sent").toInt(), 0);
    EXPECT_EQ(again.value("skipped").toInt(), 6);
    EXPECT_EQ(positions.size(), 6);
    // Nothing is written: the listing block and the host list stand as they are.
    EXPECT_EQ(host.commands_of(QStringLiteral("STOR")), QStringList{});

    const QVariantMap full = wh::upload_tree(cfg, local.path(), false);
    EXPECT_EQ(full.value("sent").toInt(), 6);
}

// A cut on file 2 of 5 leaves the live file's old bytes, blocks the prune, and
// the next run sends that file only.
TEST(WebHostMirror, CutTransferKeepsOldBytesAndIsResentAlone)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    for (int i = 1; i <= 5; ++i)
        write_local(local.path(), QStringLiteral("f%1.html").arg(i), QByteArray(200000, char('a' + i)));
    // Files an earlier publish stored.
    host.put(QStringLiteral("acme/f2.html"), "old bytes of f2");
    host.put(QStringLiteral("acme/leftover.html"), "old");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    wh::_save_state(local.path(),
                    {{QStringLiteral("f2.html"), QStringLiteral("0")}, {QStringLiteral("leftover.html"), QStringLiteral("0")}},
                    wh::_target_of(cfg));
    // The whole name: the run's temporary names carry a random hex token,
    // which holds "f2" about one run in eighteen.
    host.set_faults({{QStringLiteral("cut"),
                      QJsonObject{{QStringLiteral("match"), QStringLiteral("f2.html")}, {QStringLiteral("after"), 50000}}}});
    const QVariantMap result = wh::upload_tree(cfg, local.path(), true, {}, 10, true);
    EXPECT_EQ(result.value("sent").toInt(), 4);
    const QStringList failed = result.value("failed").toStringList();
    ASSERT_EQ(failed.size(), 1) << failed.join(u'\n').toStdString();
    EXPECT_TRUE(failed[0].startsWith(QStringLiteral("f2.html: ")));
    EXPECT_EQ(result.value("removed").toInt(), 0);
    EXPECT_EQ(host.read(QStringLiteral("acme/f2.html")), QByteArray("old bytes of f2"));
    EXPECT_TRUE(host.exists(QStringLiteral("acme/leftover.html")));

    host.set_faults({});
    host.clear_commands();
    const QVariantMap next = wh::upload_tree(cfg, local.path(), true, {}, 10, true);
    EXPECT_EQ(next.value("sent").toInt(), 1);
    EXPECT_EQ(next.value("skipped").toInt(), 4);
    // The file, then the host list without the leftover the prune deleted.
    const QStringList stored = host.commands_of(QStringLiteral("STOR"));
    ASSERT_EQ(stored.size(), 2) << stored.join(u'\n').toStdString();
    EXPECT_TRUE(stored[0].startsWith(QStringLiteral("STOR /acme/.vc-part-")) && stored[0].endsWith(QStringLiteral("-f2.html")))
        << stored[0].toStdString();
    EXPECT_EQ(stored[1], QStringLiteral("STOR /acme/") + wh::SITE_LIST_NAME + QStringLiteral(".new"));
    EXPECT_EQ(host.read(QStringLiteral("acme/f2.html")), QByteArray(200000, 'c'));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/leftover.html")));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/.vc-part-f2.html")));
}

// Several uploads on one connection arrive whole (libcurl 7.88 lost the end of
// uploads over TLS 1.3 data connections; the host's SIZE answer tells).
TEST(WebHostMirror, ManyUploadsOnOneConnectionArriveWhole)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    for (int i = 0; i < 12; ++i)
        write_local(local.path(), QStringLiteral("p%1.json").arg(i), QByteArray(300000 + i, char('a' + i)));
    const QVariantMap result
        = wh::upload_tree(host.settings(QStringLiteral("/"), QStringLiteral("acme")), local.path());
    EXPECT_EQ(result.value("sent").toInt(), 12) << result.value("failed").toStringList().join(u'\n').toStdString();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(host.read(QStringLiteral("acme/p%1.json").arg(i)).size(), 300000 + i);
    EXPECT_EQ(host.sessions(), 1);
}

// A server that will not rename onto an existing file: the live file is moved
// aside under a name of this upload's own, the new one renamed in, the old one
// deleted.
TEST(WebHostMirror, RefusedRenameDeletesTheLiveFileFirst)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    write_local(local.path(), QStringLiteral("index.html"), "old page");
    ASSERT_EQ(wh::upload_tree(cfg, local.path()).value("sent").toInt(), 1);
    write_local(local.path(), QStringLiteral("index.html"), "new page");
    host.clear_commands();
    host.set_faults({{QStringLiteral("refuse_rename_existing"), true}});
    const QVariantMap result = wh::upload_tree(cfg, local.path());
    EXPECT_EQ(result.value("sent").toInt(), 1);
    EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), QByteArray("new page"));
    // The aside copy, once the new page stands, and nothing before.
    const QStringList deleted = host.commands_of(QStringLiteral("DELE"));
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_TRUE(deleted[0].startsWith(QStringLiteral("DELE /acme/.vc-old-")) && deleted[0].endsWith(QStringLiteral("-index.html")))
        << deleted[0].toStdString();
    EXPECT_FALSE(host.exists(deleted[0].mid(6)));

    // Refused outright: a failed line, the old page stays, no temporary file.
    host.set_faults({{QStringLiteral("refuse"), QJsonObject{{QStringLiteral("RNTO"), QJsonArray{QStringLiteral("*")}}}},
                     {QStringLiteral("refuse_rename_existing"), false}});
    write_local(local.path(), QStringLiteral("index.html"), "newer page");
    const QVariantMap refused = wh::upload_tree(cfg, local.path());
    EXPECT_EQ(refused.value("failed").toStringList().size(), 1);
    EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), QByteArray("new page"));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/.vc-part-index.html")));
}

// A file named like an aside copy that the upload state does not list (left by
// an older version, or someone else's) neither blocks the next publish nor is
// touched by it.
TEST(WebHostMirror, LeftoverAsideFileDoesNotBlockTheNextPublish)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    write_local(local.path(), QStringLiteral("index.html"), "old page");
    ASSERT_EQ(wh::upload_tree(cfg, local.path()).value("sent").toInt(), 1);
    host.put(QStringLiteral("acme/.vc-old-index.html"), "older page");
    host.set_faults({{QStringLiteral("refuse_rename_existing"), true}});
    for (const QByteArray& page : {QByteArray("new page"), QByteArray("newer page")}) {
        write_local(local.path(), QStringLiteral("index.html"), page);
        const QVariantMap result = wh::upload_tree(cfg, local.path());
        EXPECT_EQ(result.value("sent").toInt(), 1) << result.value("failed").toStringList().join(u'\n').toStdString();
        EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), page);
        EXPECT_EQ(host.read(QStringLiteral("acme/.vc-old-index.html")), QByteArray("older page"));
    }
}

// A server that refuses RNFR (502): every live file stays whole, through the
// full attempt too; the files are reported as failed.
TEST(WebHostMirror, RefusedRnfrKeepsTheLiveSite)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    write_local(local.path(), QStringLiteral("index.html"), "page 1");
    write_local(local.path(), QStringLiteral("d/p1.json"), "package 1");
    ASSERT_EQ(wh::upload_tree(cfg, local.path(), true, {}, 10, true).value("sent").toInt(), 2);
    write_local(local.path(), QStringLiteral("index.html"), "page 2");
    write_local(local.path(), QStringLiteral("d/p1.json"), "package 2");
    host.set_faults({{QStringLiteral("refuse"), QJsonObject{{QStringLiteral("RNFR"), QJsonArray{QStringLiteral("*")}}}},
                     {QStringLiteral("refuse_code"), 502}});
    for (bool only_changed : {true, false}) {
        const QVariantMap result = wh::upload_tree(cfg, local.path(), only_changed, {}, 10, true);
        EXPECT_EQ(result.value("failed").toStringList().size(), 2);
        EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), QByteArray("page 1"));
        EXPECT_EQ(host.read(QStringLiteral("acme/d/p1.json")), QByteArray("package 1"));
        EXPECT_FALSE(host.exists(QStringLiteral("acme/.vc-part-index.html")));
    }
    // The repair forgets the digests, never which files are ours.
    wh::forget_digests(local.path(), wh::_target_of(cfg));
    EXPECT_EQ(wh::upload_tree(cfg, local.path(), false, {}, 10, true).value("failed").toStringList().size(), 2);
    EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), QByteArray("page 1"));
    host.set_faults({});
    const QVariantMap healed = wh::upload_tree(cfg, local.path(), true, {}, 10, true);
    EXPECT_EQ(healed.value("sent").toInt(), 2);
    EXPECT_EQ(host.read(QStringLiteral("acme/index.html")), QByteArray("page 2"));
}

// Over 25 MiB: a failed line, never sent, never pruned; the prune still runs.
TEST(WebHostMirror, OversizeFileIsReportedAndKept)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    write_local(local.path(), QStringLiteral("index.html"), "page");
    QFile sparse(local.path() + QStringLiteral("/big.pdf"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(wh::MAX_FILE_BYTES + 1));
    sparse.close();
    host.put(QStringLiteral("acme/big.pdf"), "the copy on the host");
    host.put(QStringLiteral("acme/gone.html"), "old");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    wh::_save_state(local.path(), {{QStringLiteral("gone.html"), QStringLiteral("0")}}, wh::_target_of(cfg));
    const QVariantMap result = wh::upload_tree(cfg, local.path(), true, {}, 10, true);
    EXPECT_EQ(result.value("failed").toStringList(),
              QStringList{QStringLiteral("big.pdf: از ۲۵ مگابایت بزرگ‌تر است و "
                                         "فرستاده نشد")});
    EXPECT_EQ(result.value("oversize").toStringList(), QStringList{QStringLiteral("big.pdf")});
    EXPECT_EQ(result.value("total").toInt(), 2);
    EXPECT_EQ(result.value("removed").toInt(), 1);
    EXPECT_EQ(host.read(QStringLiteral("acme/big.pdf")), QByteArray("the copy on the host"));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/gone.html")));
}

// Without a company folder of its own, others' files in the base folder stay
// byte for byte; only files this program stored and that left are deleted.
TEST(WebHostMirror, SharedBaseFolderKeepsForeignFiles)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const QByteArray foreign_htaccess = "RewriteEngine On\n";
    const QByteArray foreign_robots = "User-agent: *\nAllow: /\n";
    const QByteArray foreign_index = "<html>their page</html>";
    host.put(QStringLiteral("outside.html"), "not ours");
    QTemporaryDir local;
    write_local(local.path(), QStringLiteral("report.html"), "ours");
    write_local(local.path(), QStringLiteral("old.html"), "ours too");
    const wh::WebHost cfg = host.settings(QStringLiteral("/site"));
    wh::upload_tree(cfg, local.path(), true, {}, 10, true);
    EXPECT_EQ(host.read(QStringLiteral("site/index.html")), wh::BLANK_INDEX());
    // Others put their files beside ours later.
    host.put(QStringLiteral("site/.htaccess"), foreign_htaccess);
    host.put(QStringLiteral("site/robots.txt"), foreign_robots);
    host.put(QStringLiteral("site/other.html"), "theirs");
    host.put(QStringLiteral("site/sub/theirs.png"), "theirs");
    host.put(QStringLiteral("site/index.html"), foreign_index);

    // old.html leaves the folder; a damaged state names a path outside.
    QFile::remove(local.path() + QStringLiteral("/old.html"));
    wh::UploadState state = wh::_load_state(local.path(), wh::_target_of(cfg));
    state.append({QStringLiteral("../outside.html"), QStringLiteral("0")});
    wh::_save_state(local.path(), state, wh::_target_of(cfg));
    const QVariantMap result = wh::upload_tree(cfg, local.path(), true, {}, 10, true);
    EXPECT_EQ(result.value("removed").toInt(), 1);
    EXPECT_FALSE(host.exists(QStringLiteral("site/old.html")));
    EXPECT_EQ(host.read(QStringLiteral("site/.htaccess")), foreign_htaccess);
    EXPECT_EQ(host.read(QStringLiteral("site/robots.txt")), foreign_robots);
    EXPECT_EQ(host.read(QStringLiteral("site/index.html")), foreign_index);
    EXPECT_TRUE(host.exists(QStringLiteral("site/other.html")));
    EXPECT_TRUE(host.exists(QStringLiteral("site/sub/theirs.png")));
    EXPECT_TRUE(host.exists(QStringLiteral("outside.html")));
    const wh::UploadState after = wh::_load_state(local.path(), wh::_target_of(cfg));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].first, QStringLiteral("report.html"));
}

// The road prunes only after it has read the new page back: an upload without
// pruning, then the leftovers on their own.
TEST(WebHostMirror, PruneLeftoversAfterTheUpload)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    write_local(local.path(), QStringLiteral("index.html"), "page");
    host.put(QStringLiteral("acme/old.html"), "old");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    wh::_save_state(local.path(), {{QStringLiteral("old.html"), QStringLiteral("0")}}, wh::_target_of(cfg));
    EXPECT_EQ(wh::upload_tree(cfg, local.path()).value("removed").toInt(), 0);
    EXPECT_TRUE(host.exists(QStringLiteral("acme/old.html")));
    EXPECT_EQ(wh::prune_leftovers(cfg, local.path()), 1);
    EXPECT_FALSE(host.exists(QStringLiteral("acme/old.html")));
    EXPECT_TRUE(host.exists(QStringLiteral("acme/index.html")));
}

// A stop keeps what was stored in the state and says the old page stays.
TEST(WebHostMirror, StopSavesTheStateAndSaysSo)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QTemporaryDir local;
    for (int i = 1; i <= 4; ++i)
        write_local(local.path(), QStringLiteral("p%1.html").arg(i), QByteArray::number(i));
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    int seen = 0;
    try {
        wh::upload_tree(
            cfg, local.path(), true, [&](int n, int, const QString&) { seen = n; }, 10, true,
            [&] { return seen >= 3; });
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.stopped());
        EXPECT_EQ(e.message(), wh::STOPPED_TEXT);
    }
    EXPECT_EQ(wh::_load_state(local.path(), wh::_target_of(cfg)).size(), 2);
    EXPECT_EQ(wh::upload_tree(cfg, local.path()).value("sent").toInt(), 2);
}

// The state file: one line, ASCII escapes, one state per target, the last
// saved first; the form of earlier versions is read for its one target.
TEST(WebHostState, FormatAndTarget)
{
    QTemporaryDir local;
    const wh::UploadState state{{QStringLiteral("گزارش.html"), QStringLiteral("ab")},
                                {QStringLiteral("a\"b"), QStringLiteral("cd")}};
    wh::_save_state(local.path(), state, QStringLiteral("u@ftp.example:21/acme"));
    EXPECT_EQ(read_local(wh::_state_path(local.path())), QByteArray("{\"u@ftp.example:21/acme\": {"
                                                                    "\"\\u06af\\u0632\\u0627\\u0631\\u0634.html\": "
                                                                    "\"ab\", \"a\\\"b\": \"cd\"}}"));
    EXPECT_EQ(wh::_load_state(local.path(), QStringLiteral("u@ftp.example:21/acme")), state);
    EXPECT_TRUE(wh::_load_state(local.path(), QStringLiteral("u@other.example:21/acme")).isEmpty());
    for (const QByteArray& damaged : {QByteArray("[1,2]"), QByteArray("{not json"), QByteArray("{\"a\": \"b\"}")}) {
        write_local(local.path(), wh::STATE_NAME, damaged);
        EXPECT_TRUE(wh::_load_state(local.path(), QStringLiteral("u@ftp.example:21/acme")).isEmpty());
    }
    write_local(local.path(), wh::STATE_NAME,
                "{\".velcurin_target\": \"u@ftp.example:21/acme\", \"index.html\": \"ab\"}");
    EXPECT_EQ(wh::_load_state(local.path(), QStringLiteral("u@ftp.example:21/acme")),
              (wh::UploadState{{QStringLiteral("index.html"), QStringLiteral("ab")}}));
    EXPECT_TRUE(wh::_load_state(local.path(), QStringLiteral("u@ftp.example:21/other")).isEmpty());
    wh::forget_state(local.path());
    EXPECT_FALSE(QFile::exists(wh::_state_path(local.path())));
    wh::forget_state(local.path());
}

// Another target's state stays when one is saved: a folder changed and
// changed back, or two copies of a company sharing the site folder; the
// oldest go past MAX_STATE_TARGETS.
TEST(WebHostState, EachTargetKeepsItsOwnState)
{
    QTemporaryDir local;
    write_local(local.path(), wh::STATE_NAME, "{\".velcurin_target\": \"t0\", \"index.html\": \"00\"}");
    for (int n = 1; n <= wh::MAX_STATE_TARGETS; ++n)
        wh::_save_state(local.path(), {{QStringLiteral("index.html"), QString::number(n)}},
                        QStringLiteral("t%1").arg(n));
    for (int n = 1; n <= wh::MAX_STATE_TARGETS; ++n)
        EXPECT_EQ(wh::_load_state(local.path(), QStringLiteral("t%1").arg(n)),
                  (wh::UploadState{{QStringLiteral("index.html"), QString::number(n)}}))
            << n;
    EXPECT_TRUE(wh::_load_state(local.path(), QStringLiteral("t0")).isEmpty());
    wh::_save_state(local.path(), {{QStringLiteral("a.html"), QStringLiteral("x")}}, QStringLiteral("t1"));
    EXPECT_EQ(wh::_load_state(local.path(), QStringLiteral("t2")).size(), 1);
    EXPECT_EQ(wh::_load_state(local.path(), QStringLiteral("t1")),
              (wh::UploadState{{QStringLiteral("a.html"), QStringLiteral("x")}}));
    wh::forget_digests(local.path(), QStringLiteral("t2"));
    EXPECT_EQ(wh::_load_state(local.path(), QStringLiteral("t2")),
              (wh::UploadState{{QStringLiteral("index.html"), QString()}}));
    EXPECT_EQ(wh::_load_state(local.path(), QStringLiteral("t3")).value(0).second, QStringLiteral("3"));
}

// Killed while writing, the state file holds the old state or the new one.
TEST(WebHostState, KillLeavesOldOrNew)
{
    QTemporaryDir local;
    const QString target = QStringLiteral("t");
    wh::UploadState a, b;
    for (int i = 0; i < 2000; ++i) {
        a.append({QStringLiteral("a%1.html").arg(i), QStringLiteral("1")});
        b.append({QStringLiteral("b%1.html").arg(i), QStringLiteral("2")});
    }
    wh::_save_state(local.path(), a, target);
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                wh::_save_state(local.path(), i % 2 ? a : b, target);
        }
        usleep(20000 + round * 7000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const wh::UploadState now = wh::_load_state(local.path(), target);
        EXPECT_TRUE(now == a || now == b) << "round " << round;
    }
}

// Without MLSD the listing goes through NLST and CWD; a name from outside the
// listed folder is dropped.
TEST(WebHostMirror, WalkWithoutMlsdStaysInsideTheFolder)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host.put(QStringLiteral("acme/a.html"), "a");
    host.put(QStringLiteral("acme/sub/b.html"), "b");
    host.put(QStringLiteral("keep.html"), "outside");
    host.set_faults(
        {{QStringLiteral("no_mlsd"), true},
         {QStringLiteral("nlst_extra"), QJsonArray{QStringLiteral("/keep.html"), QStringLiteral("/etc/passwd")}}});
    wh::ConnectionPtr ftp = wh::connect(host.settings(), 10);
    const auto [files, folders] = wh::_walk_remote(*ftp, QStringLiteral("/acme"));
    EXPECT_EQ(files, QStringList{QStringLiteral("/acme/a.html")});
    EXPECT_EQ(folders, QStringList{QStringLiteral("/acme/sub")});
    wh::Removal removed;
    wh::_delete_tree(*ftp, QStringLiteral("/acme"), removed);
    EXPECT_EQ(removed.files, 2);
    EXPECT_EQ(removed.folders, 2);
    EXPECT_TRUE(host.exists(QStringLiteral("keep.html")));
    wh::_delete_tree(*ftp, QStringLiteral("/missing"), removed);
    EXPECT_EQ(removed.failed, QStringList{QStringLiteral("/missing/")});
    ftp->quit();
}

// A listing of 200 MB is cut at its cap with a message, in a child whose
// address space is held to 400 MB above what it had: no memory runs out.
TEST(WebHostMirror, HugeListingStopsAtItsCapUnderAMemoryLimit)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host.put(QStringLiteral("acme/a.html"), "a");
    host.set_faults({{QStringLiteral("mlsd_flood"), 200 * 1024 * 1024}});
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QFile status(QStringLiteral("/proc/self/statm"));
        rlim_t pages = 0;
        if (status.open(QIODevice::ReadOnly))
            pages = rlim_t(status.readAll().split(' ').value(0).toULongLong());
        const rlimit limit{pages * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(400) << 20),
                           pages * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(400) << 20)};
        setrlimit(RLIMIT_AS, &limit);
        int code = 3;
        try {
            wh::ConnectionPtr ftp = wh::connect(cfg, 20);
            wh::_walk_remote(*ftp, QStringLiteral("/acme"));
            code = 1;  // read whole: no cap
        } catch (const wh::WebHostError& e) {
            code = e.message() == wh::LISTING_TOO_LONG.arg(QStringLiteral("/acme")) ? 0 : 2;
        } catch (const std::bad_alloc&) {
            code = 4;
        } catch (...) {
            code = 5;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WebHostMirror, MissingLocalFolderOpensNoConnection)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    try {
        wh::upload_tree(host.settings(), QStringLiteral("/nonexistent/site"));
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("پوشه محلی گزارش‌ها پیدا "
                                              "نشد:\n")
                                   + app::core::text::ltr(QStringLiteral("/nonexistent/site")));
    }
    EXPECT_EQ(host.sessions(), 0);
}

}  // namespace

namespace {

// A stricter server: vsftpd without MLSD, TLS session reuse required on every
// data connection, several uploads on one connection, then a prune listed by
// NLST and CWD.
TEST(WebHostVsftpd, MirrorsAndPrunesWithoutMlsd)
{
    testing_support::Vsftpd server;
    ASSERT_TRUE(server.running());
    QTemporaryDir local;
    for (int i = 0; i < 6; ++i)
        write_local(local.path(), QStringLiteral("d/p%1.json").arg(i), QByteArray(200000 + i, char('a' + i)));
    write_local(local.path(), QStringLiteral("index.html"), "page");
    const wh::WebHost cfg = server.settings(QStringLiteral("acme"));
    const QVariantMap first = wh::upload_tree(cfg, local.path(), true, {}, 30, true);
    EXPECT_EQ(first.value("sent").toInt(), 7) << first.value("failed").toStringList().join(u'\n').toStdString();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(QFileInfo(server.root() + QStringLiteral("/upload/acme/d/p%1.json").arg(i)).size(), 200000 + i);
    QFile::remove(local.path() + QStringLiteral("/d/p5.json"));
    write_local(local.path(), QStringLiteral("index.html"), "page 2");
    const QVariantMap second = wh::upload_tree(cfg, local.path(), true, {}, 30, true);
    EXPECT_EQ(second.value("sent").toInt(), 1);
    EXPECT_EQ(second.value("removed").toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(server.root() + QStringLiteral("/upload/acme/d/p5.json")));
    EXPECT_EQ(read_local(server.root() + QStringLiteral("/upload/acme/index.html")), QByteArray("page 2"));
    EXPECT_EQ(read_local(server.root() + QStringLiteral("/upload/acme/.htaccess")), wh::HTACCESS);
}

}  // namespace
