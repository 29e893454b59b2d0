// Publishing to a web host on 127.0.0.1 with the page read back over its public
// address: the upload and its clean-up, the progress told, the office's own
// site published again from another data folder or company folder, the
// counter script, and the failures a publish meets on the way.
#include "share_fixture.h"

#include "app/core/db/db.h"
#include "app/core/secretbox.h"
#include "app/core/text.h"
#include "app/services/portal/share.h"
#include "support/ftp_host.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

using namespace share_testing;
namespace share = app::services::share;
namespace site = app::services::portal_site;
namespace portal = app::services::portal;
namespace wh = app::core::webhost;
using testing_support::FtpHost;
using testing_support::HostOptions;

TEST_F(PublishTest, PublishesVerifiesAndPrunesLeftovers)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    // A file an earlier publish stored and that has left the site since, and
    // one that someone else put there.
    host.put(QStringLiteral("acme/old-report.html"), "old");
    host.put(QStringLiteral("acme/theirs.html"), "theirs");
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    ASSERT_TRUE(QDir().mkpath(share::site_dir(*ctx)));
    wh::_save_state(share::site_dir(*ctx), {{QStringLiteral("old-report.html"), QStringLiteral("0")}},
                    wh::_target_of(cfg));
    host_settings(cfg);
    QList<int> positions;
    int total = 0;
    const QVariantMap r = share::publish_now(*ctx, [&](int n, int of, const QString&) {
        positions << n;
        total = of;
    });
    EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_TRUE(r.value("verified").toBool());
    EXPECT_FALSE(r.value("repaired").toBool());
    EXPECT_FALSE(r.contains("retryable"));
    EXPECT_FALSE(r.contains("suggested_path"));
    EXPECT_EQ(r.value("accounts").toInt(), 2);
    EXPECT_EQ(r.value("sent").toInt(), total);
    EXPECT_EQ(r.value("removed").toInt(), 1);
    EXPECT_EQ(r.value("link").toString(), host.web_url() + QStringLiteral("/acme/"));
    EXPECT_EQ(positions.size(), total);
    EXPECT_FALSE(host.exists(QStringLiteral("acme/old-report.html")));
    EXPECT_EQ(host.read(QStringLiteral("acme/theirs.html")), QByteArray("theirs"));
    EXPECT_TRUE(host.read(QStringLiteral("acme/index.html")).contains("vc-build-"));
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("ok"));
    // Nothing changed: at most the page goes again (a build within the same
    // second makes the same page); no package is sent.
    host.clear_commands();
    const QVariantMap again = share::publish_now(*ctx);
    EXPECT_TRUE(again.value("ok").toBool());
    EXPECT_LE(again.value("sent").toInt(), 1);
    EXPECT_TRUE(host.commands_of(QStringLiteral("STOR")).filter(QStringLiteral("/d/")).isEmpty());
    EXPECT_EQ(host.commands_of(QStringLiteral("DELE")).filter(QStringLiteral("d/")).size(), 0);
}

// The caller's progress is the upload's alone: before each file, its position
// from 1, the number of files and its path, the page last. The build's steps,
// the connection, the check and the clean-up are told through `note`, without
// a position.
TEST_F(ShareTest, ProgressTellsTheUploadsFilesAlone)
{
    accounts(3);
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings());
    struct Call {
        int n;
        int of;
        QString what;
    };
    QList<Call> calls;
    QStringList notes;
    int notes_before_files = -1;
    const QVariantMap r = share::publish_now(
        *ctx,
        [&](int n, int of, const QString& what) {
            if (calls.isEmpty())
                notes_before_files = int(notes.size());
            calls.append({n, of, what});
        },
        false, 30, true, {}, [&](const QString& text) { notes << text; });
    ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    QStringList files;
    const QString site_folder = share::site_dir(*ctx);
    for (QDirIterator it(site_folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString rel = QDir(site_folder).relativeFilePath(it.next());
        if (rel != wh::STATE_NAME)
            files << rel;
    }
    ASSERT_FALSE(files.isEmpty());
    ASSERT_EQ(calls.size(), files.size());
    for (qsizetype n = 0; n < calls.size(); ++n) {
        SCOPED_TRACE(calls[n].what.toStdString());
        EXPECT_EQ(calls[n].n, n + 1);
        EXPECT_EQ(calls[n].of, files.size());
        EXPECT_TRUE(files.contains(calls[n].what));
    }
    EXPECT_EQ(calls.last().what, QStringLiteral("index.html"));
    // The three accounts and the sealing, then the host.
    EXPECT_EQ(notes.filter(QStringLiteral("ساخت گزارش «")).size(), 3) << notes.join(u'\n').toStdString();
    ASSERT_GE(notes_before_files, 1);
    EXPECT_EQ(notes.at(notes_before_files - 1), share::CONNECTING_TEXT);
    ASSERT_GE(notes.size(), 2);
    EXPECT_EQ(notes.at(notes.size() - 2), share::CHECKING_TEXT);
    EXPECT_EQ(notes.last(), share::CLEANING_TEXT);
}

// ---- the office publishes its own site again, whatever the local state knows

// The packages on the host and in the site folder.
QStringList host_packages(const FtpHost& host, const QString& folder)
{
    QStringList names = QDir(host.root() + QLatin1Char('/') + folder + QStringLiteral("/d")).entryList(QDir::Files);
    names.sort();
    return names;
}
QStringList site_packages(Context& ctx)
{
    QStringList names = QDir(share::site_dir(ctx) + QStringLiteral("/d")).entryList(QDir::Files);
    names.sort();
    return names;
}

// A publish that went well, with every page and package of this build on the
// host and nothing else in its packages folder.
void expect_published(const QVariantMap& r, const FtpHost& host, const QString& folder, Context& ctx)
{
    EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_TRUE(r.value("verified").toBool());
    EXPECT_FALSE(r.value("repaired").toBool()) << r.value("error").toString().toStdString();
    EXPECT_EQ(host_packages(host, folder), site_packages(ctx));
    QFile page(share::site_dir(ctx) + QStringLiteral("/index.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(host.read(folder + QStringLiteral("/index.html")), page.readAll());
}

// (a) The company file copied to a second data folder (another computer, a
// restored backup, a new installation) publishes there, rebuilds everything
// there (the connection tab's «بازسازی کامل روی هاست»), and a customer it
// removes loses the package though its local state never named it.
TEST_F(PublishTest, CompanyCopiedToAnotherDataFolderPublishesAgain)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings(QStringLiteral("/"), QStringLiteral("acme")));
    expect_published(share::publish_now(*ctx), host, QStringLiteral("acme"), *ctx);
    const QStringList first = host_packages(host, QStringLiteral("acme"));
    ASSERT_EQ(first.size(), 2);

    const QString copy = company.env.root() + QStringLiteral("/elsewhere/company.db");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    company.db.backup_to(copy);
    // With the secret box's key, as a restore brings it (else the accounts'
    // passwords read as none there).
    const QString key = app::core::secretbox::_key_path();
    ASSERT_TRUE(QDir().mkpath(company.env.root() + QStringLiteral("/elsewhere/data")));
    ASSERT_TRUE(QFile::copy(key, company.env.root() + QStringLiteral("/elsewhere/data/") + app::core::secretbox::_KEY_NAME));
    testing_support::EnvGuard env;
    env.set("VELCURIN_DATA", company.env.root() + QStringLiteral("/elsewhere/data"));
    app::core::db::Database db(copy);
    db.initialize();
    Context other(db, testing_support::TestCompany::session(QStringLiteral("admin")));
    ASSERT_FALSE(QFileInfo::exists(share::site_dir(other) + QLatin1Char('/') + wh::STATE_NAME));
    expect_published(share::publish_now(other), host, QStringLiteral("acme"), other);
    EXPECT_EQ(host_packages(host, QStringLiteral("acme")), first);
    expect_published(share::publish_now(other, {}, true), host, QStringLiteral("acme"), other);
    site::delete_account(other, QStringLiteral("cust1"));
    expect_published(share::publish_now(other), host, QStringLiteral("acme"), other);
    EXPECT_EQ(host_packages(host, QStringLiteral("acme")).size(), 1);
}

// (b) The company folder changed to another name, published, changed back
// and published: the first folder is still this program's.
TEST_F(PublishTest, CompanyFolderChangedAndBackPublishesAgain)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings(QStringLiteral("/"), QStringLiteral("acme")));
    expect_published(share::publish_now(*ctx), host, QStringLiteral("acme"), *ctx);
    set(QStringLiteral("host_slug"), QStringLiteral("acme-new"));
    expect_published(share::publish_now(*ctx), host, QStringLiteral("acme-new"), *ctx);
    set(QStringLiteral("host_slug"), QStringLiteral("acme"));
    site::save_account(*ctx, QStringLiteral("cust9"), PW, site::KIND_CUSTOMER, QStringLiteral("0012345699"));
    expect_published(share::publish_now(*ctx), host, QStringLiteral("acme"), *ctx);
    EXPECT_EQ(host_packages(host, QStringLiteral("acme")).size(), 3);
    // And with the local state gone as well.
    wh::forget_state(share::site_dir(*ctx));
    set(QStringLiteral("host_slug"), QStringLiteral("acme-new"));
    expect_published(share::publish_now(*ctx), host, QStringLiteral("acme-new"), *ctx);
}

// (c) Two copies of one company (one company id, so one local site folder)
// publish to two folders, each in turn, again and again.
TEST_F(PublishTest, TwoCopiesOfOneCompanyPublishToTwoFolders)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings(QStringLiteral("/"), QStringLiteral("one")));
    expect_published(share::publish_now(*ctx), host, QStringLiteral("one"), *ctx);
    const QString copy = company.env.root() + QStringLiteral("/copy.db");
    company.db.backup_to(copy);
    app::core::db::Database db(copy);
    db.initialize();
    db.set_setting(QStringLiteral("host_slug"), QStringLiteral("two"));
    Context other(db, testing_support::TestCompany::session(QStringLiteral("admin")));
    ASSERT_EQ(share::site_dir(other), share::site_dir(*ctx));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        expect_published(share::publish_now(other), host, QStringLiteral("two"), other);
        expect_published(share::publish_now(*ctx), host, QStringLiteral("one"), *ctx);
    }
}

// A company folder named like a folder of the office's own site: the blog
// keeps its rewrite rules and its front page, nothing of the report site is
// written there, and the publish says so and what to do.
TEST_F(PublishTest, CompanyFolderOfTheOfficesBlogIsLeftAlone)
{
    HostOptions options;
    options.web_subdir = QStringLiteral("public_html");
    FtpHost host(options);
    ASSERT_TRUE(host.running());
    const QByteArray rules = "# BEGIN WordPress\nRewriteEngine On\nRewriteRule . /blog/index.php [L]\n# END WordPress\n";
    host.put(QStringLiteral("public_html/blog/.htaccess"), rules);
    host.put(QStringLiteral("public_html/blog/index.php"), "<?php require 'wp-blog-header.php';");
    host.put(QStringLiteral("public_html/blog/wp-content/index.php"), "<?php");
    host_settings(host.settings(QStringLiteral("/public_html"), QStringLiteral("blog")));
    const QVariantMap r = share::publish_now(*ctx);
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_EQ(r.value("sent").toInt(), 0);
    EXPECT_TRUE(r.value("error").toString().startsWith(QStringLiteral("پوشه «") + app::core::text::ltr(QStringLiteral("/public_html/blog"))
                                                       + QStringLiteral("» روی هاست")))
        << r.value("error").toString().toStdString();
    EXPECT_TRUE(r.value("error").toString().contains(QStringLiteral("«پوشه این شرکت»")));
    EXPECT_EQ(host.read(QStringLiteral("public_html/blog/.htaccess")), rules);
    EXPECT_FALSE(host.exists(QStringLiteral("public_html/blog/index.html")));
    EXPECT_FALSE(host.exists(QStringLiteral("public_html/blog/d")));
    EXPECT_TRUE(host.commands_of(QStringLiteral("STOR")).filter(QStringLiteral("/blog/")).isEmpty());
    EXPECT_EQ(setting("host_last_error"), r.value("error").toString().left(300));
}

// Where the host runs PHP, the publish sends the counter script with the list
// of pages: an office that set the counter up with an older version gets the
// current script, which counts only the listed pages. A publish that changes
// nothing sends neither again.
TEST_F(PublishTest, PublishSendsTheCounterScriptAgain)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    // What an older version put there at «راه‌اندازی آمار بازدید».
    host.put(QStringLiteral("acme/bazdid.php"), "<?php // an older counter\n");
    host.put(QStringLiteral("acme/bazdid.json"), "{}");
    host_settings(host.settings(QStringLiteral("/"), QStringLiteral("acme")));
    set(portal::PHP_KEY, QStringLiteral("yes"));
    const QVariantMap r = share::publish_now(*ctx);
    EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_EQ(host.read(QStringLiteral("acme/bazdid.php")), wh::COUNTER_PHP().toUtf8());
    EXPECT_TRUE(host.read(QStringLiteral("acme/") + wh::PAGES_FILE).startsWith("<?php return array('"));
    EXPECT_EQ(host.read(QStringLiteral("acme/bazdid.json")), QByteArray("{}"));
    host.clear_commands();
    EXPECT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    EXPECT_TRUE(host.commands_of(QStringLiteral("STOR")).filter(QStringLiteral("bazdid")).isEmpty());
}

// With the name check off and a key accepted, a publish to a server that now
// shows another key is refused before the login and keeps the accepted key:
// only «آزمایش اتصال» asks to take the new one.
TEST_F(PublishTest, ChangedServerKeyIsRefusedWithoutAsking)
{
    HostOptions options;
    options.cert = testing_support::HostCert::SevenNames;
    FtpHost host(options);
    ASSERT_TRUE(host.running());
    const wh::WebHost cfg = host.settings(QStringLiteral("/"));
    host_settings(cfg);
    set(QStringLiteral("host_verify"), QStringLiteral("0"));
    const QString pin = wh::_server_key(cfg) + QStringLiteral(" sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    set(QStringLiteral("host_pin"), pin);
    const QVariantMap r = share::publish_now(*ctx);
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_TRUE(r.value("error").toString().contains(QStringLiteral("کلید گواهی این سرور با کلیدی که برای آن پذیرفته بودید")))
        << r.value("error").toString().toStdString();
    EXPECT_EQ(setting("host_pin"), pin);
    EXPECT_TRUE(host.commands_of(QStringLiteral("USER")).isEmpty());
    EXPECT_FALSE(host.exists(QStringLiteral("index.html")));
}

// The public address serves another folder: the page is not found, the folder
// that is served is offered, and the saved folder stays as it was.
TEST_F(PublishTest, WrongFolderGivesSuggestedPath)
{
    HostOptions options;
    options.web_subdir = QStringLiteral("www/127.0.0.1");
    FtpHost host(options);
    ASSERT_TRUE(host.running());
    QDir().mkpath(host.root() + QStringLiteral("/www/127.0.0.1"));
    host_settings(host.settings(QStringLiteral("/")));
    const QVariantMap r = share::publish_now(*ctx);
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_FALSE(r.value("repaired").toBool());
    EXPECT_EQ(r.value("suggested_path").toString(), QStringLiteral("/www/127.0.0.1"));
    EXPECT_EQ(setting("host_path"), QStringLiteral("/"));
    EXPECT_FALSE(r.value("error").toString().isEmpty());
    EXPECT_EQ(setting("host_last_error"), r.value("error").toString().left(300));
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("failed"));
    // The folder holds the web server's folder, not ours: nothing was written
    // there, and the folder that is served is offered.
    EXPECT_FALSE(host.exists(QStringLiteral("index.html")));
    EXPECT_TRUE(r.value("error").toString().contains(QStringLiteral("www"))) << r.value("error").toString().toStdString();
    EXPECT_TRUE(host.commands_of(QStringLiteral("DELE")).filter(QStringLiteral("/d/")).isEmpty());
}

// The upload state says the packages are on the host but the host lost them:
// the page alone would pass, the package read back does not; the repair finds
// the same folder, forgets the state and the full second attempt passes.
TEST_F(PublishTest, StaleStatePassesAtTheFullAttempt)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings());
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    QDir(host.root() + QStringLiteral("/d")).removeRecursively();
    QList<int> positions;
    const QVariantMap r = share::publish_now(*ctx, [&](int n, int, const QString&) {
        positions << n;
    });
    EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_TRUE(r.value("repaired").toBool());
    EXPECT_TRUE(r.value("verified").toBool());
    EXPECT_EQ(r.value("error").toString(), QString());
    EXPECT_FALSE(r.contains("suggested_path"));
    const int total = int(QDir(share::site_dir(*ctx)).entryList(QDir::Files).size()) + 2;  // and the two packages
    EXPECT_EQ(r.value("sent").toInt(), total);
    EXPECT_EQ(positions.count(1), 2);
    EXPECT_EQ(QDir(host.root() + QStringLiteral("/d")).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(setting("host_path"), QStringLiteral("/"));
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("ok"));
}

TEST_F(PublishTest, PublicAddressFailuresTable)
{
    struct Case {
        const char* name;
        bool dead_web;
        QString fragment;
    };
    const QList<Case> cases{
        {"404", false, QStringLiteral("آدرس عمومی پاسخ 404 داد")},
        {"no answer", true, QStringLiteral("آدرس عمومی پاسخ 0 داد")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpHost host;
        ASSERT_TRUE(host.running());
        wh::WebHost cfg = host.settings();
        if (c.dead_web)
            cfg.public_url = QStringLiteral("http://127.0.0.1:%1").arg(testing_support::free_port());
        else
            host.set_faults({{QStringLiteral("web"), QStringLiteral("404")}});
        host_settings(cfg);
        const QVariantMap r = share::publish_now(*ctx, {}, false, 30, true);
        EXPECT_FALSE(r.value("ok").toBool());
        EXPECT_FALSE(r.value("verified").toBool());
        EXPECT_TRUE(r.value("error").toString().contains(c.fragment)) << r.value("error").toString().toStdString();
        // Discovery found nothing: the state was forgotten and all was sent again.
        EXPECT_TRUE(r.value("repaired").toBool());
        EXPECT_EQ(setting("host_path"), QStringLiteral("/"));
        // Verification off: a clean upload is enough.
        const QVariantMap unchecked = share::publish_now(*ctx, {}, false, 30, false);
        EXPECT_TRUE(unchecked.value("ok").toBool());
        EXPECT_FALSE(unchecked.value("verified").toBool());
    }
}

TEST_F(PublishTest, WrongPasswordIsNotRetried)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    wh::WebHost cfg = host.settings();
    cfg.password = QStringLiteral("not-the-password");
    host_settings(cfg);
    const QVariantMap r = share::publish_now(*ctx);
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_EQ(r.value("sent").toInt(), 0);
    EXPECT_FALSE(r.value("repaired").toBool());
    EXPECT_FALSE(r.value("error").toString().isEmpty());
    EXPECT_FALSE(r.value("error").toString().contains(QStringLiteral("not-the-password")));
    EXPECT_EQ(host.sessions(), 1);
}

// A company open only to look (another window of the program holds it
// writable) runs no work on its host: the publish, the connection test, the
// path finding and the counter's set-up are refused with one Persian sentence
// before anything is sent, and the host hears nothing.
TEST_F(PublishTest, ReadOnlyCompanyRunsNoHostWork)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings());
    app::services::base::Context viewer(app::core::db::Database::open_read_only(company.db.path()), ctx->session);
    const QString refusal = QStringLiteral(
        "این شرکت در این پنجره فقط برای دیدن باز است و از اینجا کاری روی هاست انجام نمی‌شود؛ ارسال به هاست، آزمایش "
        "اتصال، پیدا کردن مسیر و آمار بازدید را از پنجره‌ای بزنید که شرکت در آن برای ثبت باز است.");
    const wh::WebHost cfg = host.settings();
    const QList<std::pair<const char*, std::function<void()>>> works{
        {"publish", [&] { share::publish_now(viewer); }},
        {"connection test", [&] { portal::test_host(viewer, cfg); }},
        {"path finding", [&] { portal::find_base_path(viewer, cfg); }},
        {"counter", [&] { portal::setup_counter(viewer); }},
    };
    for (const auto& [name, work] : works) {
        SCOPED_TRACE(name);
        host.clear_commands();
        try {
            work();
            ADD_FAILURE() << "not refused";
        } catch (const app::services::base::ServiceError& e) {
            EXPECT_EQ(e.message(), refusal);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(host.commands(), QStringList());
        EXPECT_EQ(host.web_requests(), QStringList());
    }
    for (const portal::HostWork work : {portal::HostWork::Publish, portal::HostWork::Test})
        EXPECT_EQ(portal::host_busy(viewer, work), refusal);
    EXPECT_EQ(setting("host_last_try"), QString());
    viewer.db.dispose();
}

}  // namespace
