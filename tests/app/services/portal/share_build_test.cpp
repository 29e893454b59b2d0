// Building the report site in its local folder: the build marker on the page,
// the files kept, the counter's list of page names, the archive of hard-linked
// days, and a publish refused before anything is built.
#include "share_fixture.h"

#include "app/core/jalali.h"
#include "app/services/portal/share.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

using namespace share_testing;
namespace share = app::services::share;
namespace site = app::services::portal_site;
namespace portal = app::services::portal;
namespace wh = app::core::webhost;

TEST_F(ShareTest, MarkerStandsOnceBeforeTheFirstHeadEnd)
{
    const QString marker = share::_marker(QStringLiteral("1403/05/10 10:00:00"), 3);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vc-build-\\d{10}$")).match(marker).hasMatch());
    EXPECT_EQ(marker, share::_marker(QStringLiteral("1403/05/10 10:00:00"), 3));
    EXPECT_NE(marker, share::_marker(QStringLiteral("1403/05/10 10:00:01"), 3));
    EXPECT_EQ(share::_mark_page(QStringLiteral("<head></head><p>\"</head>\"</p>"), marker),
              QStringLiteral("<head><meta name=\"vc-build\" content=\"") + marker
                  + QStringLiteral("\"></head><p>\"</head>\"</p>"));
    EXPECT_EQ(share::_mark_page(QStringLiteral("<p>x</p>"), marker), QStringLiteral("<p>x</p>"));
}

TEST_F(ShareTest, BuildWritesTheSiteAndKeepsOnlyItsFiles)
{
    accounts(2);
    const QString site = share::site_dir(*ctx, true);
    EXPECT_TRUE(site.contains(company.db.company_uid().toString())) << site.toStdString();
    QDir().mkpath(site + QStringLiteral("/old/tree"));
    for (const char* rel : {"old/tree/a.html", "stray.txt", ".velcurin_upload.json", "d/gone.json"}) {
        QDir().mkpath(QFileInfo(site + QLatin1Char('/') + QLatin1String(rel)).path());
        QFile f(site + QLatin1Char('/') + QLatin1String(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    EXPECT_EQ(share::status(*ctx).value("built_at").toString(), QString());
    const QVariantMap r = share::build(*ctx);
    EXPECT_EQ(r.value("accounts").toInt(), 2);
    EXPECT_EQ(r.value("packages").toInt(), 2);
    EXPECT_EQ(r.value("folder").toString(), site);
    QStringList found;
    QDirIterator it(site, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(site).relativeFilePath(it.next());
    found.sort();
    QStringList expected{QStringLiteral(".velcurin_upload.json"), QStringLiteral("index.html")};
    expected << r.value("pwa").toStringList();
    for (const QString& name : {QStringLiteral("cust0"), QStringLiteral("cust1")})
        expected << QStringLiteral("d/%1.json").arg(site::account_key(site::doc_salt(*ctx), name));
    expected.sort();
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(r.value("pwa").toStringList().contains(QStringLiteral("sw.js")));
    QFile page(site + QStringLiteral("/index.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_EQ(html.count("<meta name=\"vc-build\" content=\"" + r.value("marker").toString().toUtf8() + "\"></head>"), 1);
    EXPECT_EQ(share::status(*ctx).value("built_at").toString(), app::core::jalali::today());
}

// With the visit counter on the host, the site carries the customers' page
// names for it, as a PHP list; a manager has no page name there.
TEST_F(ShareTest, BuildListsThePageNamesForTheCounter)
{
    accounts(2);
    site::save_account(*ctx, QStringLiteral("boss"), PW, site::KIND_MANAGER);
    set(portal::PHP_KEY, QStringLiteral("yes"));
    const QString site = share::build(*ctx).value("folder").toString();
    QFile list(site + QLatin1Char('/') + wh::PAGES_FILE);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QStringList names;
    for (int n = 0; n < 2; ++n)
        names << QStringLiteral("'%1'").arg(
            portal::view_slug(*ctx, {{"code", QStringLiteral("00123456%1").arg(n, 2, 10, QLatin1Char('0'))}}));
    names.sort();
    EXPECT_EQ(QString::fromUtf8(list.readAll()), QStringLiteral("<?php return array(") + names.join(u',') + ");\n");
}

// One folder of hard links per day: the same files, not copies; the oldest days
// beyond `portal_keep` go.
TEST_F(ShareTest, ArchiveKeepsHardLinkedDays)
{
    accounts(1);
    const QString archive = share::archive_dir(*ctx);
    set(QStringLiteral("portal_keep"), QStringLiteral("7"));
    for (int day = 1; day <= 9; ++day)
        QDir().mkpath(archive + QStringLiteral("/1390-01-%1").arg(day, 2, 10, QLatin1Char('0')));
    QDir().mkpath(archive + QStringLiteral("/notes"));
    const QVariantMap first = share::build(*ctx);
    const QVariantMap second = share::build(*ctx);
    const QString today = app::core::jalali::today().replace(QLatin1Char('/'), QLatin1Char('-'));
    QStringList days = QDir(archive).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    days.sort();
    QStringList expected{QStringLiteral("1390-01-04"), QStringLiteral("1390-01-05"), QStringLiteral("1390-01-06"),
                         QStringLiteral("1390-01-07"), QStringLiteral("1390-01-08"), QStringLiteral("1390-01-09"), today,
                         QStringLiteral("notes")};
    EXPECT_EQ(days, expected);
    const QString site = share::site_dir(*ctx);
    const QString day = archive + QLatin1Char('/') + today;
    EXPECT_FALSE(QFileInfo::exists(day + QStringLiteral("/.velcurin_upload.json")));
    // The day's copy holds the later page, linked to the live one.
    struct stat live {}, kept {};
    ASSERT_EQ(::stat(QFile::encodeName(site + QStringLiteral("/index.html")).constData(), &live), 0);
    ASSERT_EQ(::stat(QFile::encodeName(day + QStringLiteral("/index.html")).constData(), &kept), 0);
    EXPECT_EQ(live.st_ino, kept.st_ino);
    // A later build writes a new page and leaves the archived bytes alone.
    QFile archived(day + QStringLiteral("/index.html"));
    ASSERT_TRUE(archived.open(QIODevice::ReadOnly));
    EXPECT_TRUE(archived.readAll().contains(second.value("marker").toString().toUtf8()));
    archived.close();
    set(QStringLiteral("portal_keep"), QStringLiteral("1000"));
    EXPECT_EQ(share::archive_keep(*ctx), 400);
    set(QStringLiteral("portal_keep"), QStringLiteral("12.9"));
    EXPECT_EQ(share::archive_keep(*ctx), 12);
    set(QStringLiteral("portal_keep"), QStringLiteral("abc"));
    EXPECT_EQ(share::archive_keep(*ctx), 60);
}

TEST_F(ShareTest, PublishRefusedBeforeAnythingIsBuilt)
{
    accounts(1);
    host_settings(dummy_host(), false);
    EXPECT_TRUE(site_refusal([&] { share::publish_now(*ctx); }).startsWith(QStringLiteral("انتشار روی هاست خاموش")));
    Context nobody(company.db, testing_support::TestCompany::session(QStringLiteral("custom"), 7,
                                                                       QStringLiteral("user7"), QSet<QString>{}));
    EXPECT_EQ(site_refusal([&] { share::publish_now(nobody); }),
              QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    EXPECT_FALSE(QFileInfo::exists(share::site_dir(*ctx) + QStringLiteral("/index.html")));
    EXPECT_EQ(setting("host_last_try"), QString());
}

// The counter's answer and the counts kept are of the host they were asked
// of: after another folder is saved, the counter is not told as set up there,
// no count is told as that host's, and a build for it leaves the counter out;
// the folder saved back has them again.
TEST_F(ShareTest, CounterAndItsCountsStayWithTheirHost)
{
    accounts(1);
    host_settings(dummy_host());
    set(portal::PHP_KEY, QStringLiteral("yes"));
    set(portal::VIEWS_KEY, QStringLiteral(R"({"page": {"count": 9}})"));
    ASSERT_TRUE(portal::php_ready(*ctx));
    ASSERT_EQ(portal::total_views(*ctx), 9);
    const QString counter = share::site_dir(*ctx) + QLatin1Char('/') + wh::COUNTER_NAME;
    share::build(*ctx);
    ASSERT_TRUE(QFileInfo::exists(counter));

    portal::save_host(*ctx, {{"path", "/public_html/other"}, {"url", "https://r.example.ir/other"}});
    EXPECT_FALSE(portal::php_ready(*ctx));
    EXPECT_EQ(portal::total_views(*ctx), 0);
    EXPECT_TRUE(portal::_cached_views(*ctx).isEmpty());
    share::build(*ctx);
    EXPECT_FALSE(QFileInfo::exists(counter));
    EXPECT_FALSE(QFileInfo::exists(share::site_dir(*ctx) + QLatin1Char('/') + wh::PAGES_FILE));

    portal::save_host(*ctx, {{"path", "/"}, {"url", "https://r.example.ir"}});
    EXPECT_TRUE(portal::php_ready(*ctx));
    EXPECT_EQ(portal::total_views(*ctx), 9);
}

}  // namespace
