// The report site's local folders, the sharing status, and publishing to a web
// host on 127.0.0.1 with the page read back over its public address.
#include "app/core/clock.h"
#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/core/secretbox.h"
#include "app/core/text.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/share.h"
#include "app/services/portal/site/fixture.h"
#include "app/services/portal/site/site.h"
#include "support/ftp_host.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

#include <thread>

namespace {

using namespace portal_site_testing;
namespace share = app::services::share;
namespace site = app::services::portal_site;
namespace portal = app::services::portal;
namespace wh = app::core::webhost;
using testing_support::FtpHost;
using testing_support::HostOptions;

const QString PW = QStringLiteral("alpha-pass-01");

// Records a result of the saved host as a work that began just now does.
portal::HostNoted record(Context& ctx, bool ok, const QString& error = {}, bool published = false)
{
    portal::HostResultMark mark = portal::mark_host_result(ctx, portal::host_of(ctx).value_or(wh::WebHost()));
    return portal::note_host_result(ctx, mark, ok, error, published);
}

class ShareTest : public SiteTest {
protected:
    void SetUp() override { set_company(QStringLiteral("باربری نمونه")); }

    void set(const QString& key, const QString& value) { company.db.set_setting(key, value); }
    void host_settings(const wh::WebHost& cfg, bool enabled = true)
    {
        set(QStringLiteral("host_server"), cfg.host);
        set(QStringLiteral("host_user"), cfg.user);
        set(QStringLiteral("host_password"), cfg.password);
        set(QStringLiteral("host_path"), cfg.base_path);
        set(QStringLiteral("host_url"), cfg.public_url);
        set(QStringLiteral("host_slug"), cfg.company_slug);
        set(QStringLiteral("host_port"), QString::number(cfg.port));
        set(QStringLiteral("host_tls"), cfg.use_tls ? QStringLiteral("1") : QStringLiteral("0"));
        set(QStringLiteral("host_verify"), QStringLiteral("1"));
        set(QStringLiteral("host_enabled"), enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }
    wh::WebHost dummy_host() const
    {
        wh::WebHost cfg;
        cfg.host = QStringLiteral("ftp.example.ir");
        cfg.user = QStringLiteral("office");
        cfg.password = QStringLiteral("host-secret");
        cfg.public_url = QStringLiteral("https://r.example.ir");
        return cfg;
    }
    void accounts(int with_password, const QStringList& without = {})
    {
        for (int n = 0; n < with_password; ++n)
            site::save_account(*ctx, QStringLiteral("cust%1").arg(n), PW, site::KIND_CUSTOMER,
                               QStringLiteral("00123456%1").arg(n, 2, 10, QLatin1Char('0')));
        for (qsizetype n = 0; n < without.size(); ++n)
            site::save_account(*ctx, without[n], PW, site::KIND_CUSTOMER, QStringLiteral("00990000%1").arg(n, 2, 10, QLatin1Char('0')));
        if (without.isEmpty())
            return;
        // A password sealed on another computer reads as none.
        const QString raw = company.db.get_setting(site::ACCOUNTS_KEY, QString()).toString();
        QString edited = raw;
        for (const QString& user : without) {
            const QString pw = site::_load(*ctx).entries.value(site::user_id(user)).value<app::core::json::OrderedMap>()
                                   .value(QStringLiteral("pw")).toString();
            edited.replace(pw, QStringLiteral("enc:v1:AAAA"));
        }
        set(site::ACCOUNTS_KEY, edited);
    }
    QString setting(const QString& key) { return company.db.get_setting(key, QString()).toString(); }
};

// ---- status and the reason publishing is blocked

TEST_F(ShareTest, StatusAndWhyNotTable)
{
    struct Case {
        const char* name;
        bool host;
        bool enabled;
        int ready;
        QStringList without;
        QString state;
        QString reason;  // its beginning
        bool link;
        wh::UploadState on_host = {};  // what the upload state says the host holds
    };
    const QString removed_package = QStringLiteral("d/%1.json").arg(QString(64, QLatin1Char('a')));
    const QList<Case> cases{
        {"no host", false, false, 0, {}, "unset", "اتصال هاست تنظیم نشده است.", false},
        {"switched off", true, false, 1, {}, "off", "انتشار روی هاست خاموش است.", false},
        {"no account", true, true, 0, {}, "untested", "هنوز برای هیچ مشتری‌ای نام کاربری و رمز نساخته‌اید.", true},
        {"no password", true, true, 0, {"bbb", "aaa"}, "untested", "هیچ‌کدام از حساب‌ها رمز ندارند: aaa، bbb", true},
        {"one ready", true, true, 1, {"zzz"}, "untested", "", true},
        // What the host holds of accounts gone can still be taken down; a
        // page alone is nothing to take down.
        {"no account, a package on the host", true, true, 0, {}, "untested", "", true,
         {{"index.html", ""}, {removed_package, ""}}},
        {"no account, the page on the host", true, true, 0, {}, "untested",
         "هنوز برای هیچ مشتری‌ای نام کاربری و رمز نساخته‌اید.", true, {{"index.html", ""}}},
        {"switched off, a package on the host", true, false, 0, {}, "off", "انتشار روی هاست خاموش است.", false,
         {{removed_package, ""}}},
    };
    ASSERT_TRUE(QDir().mkpath(share::site_dir(*ctx)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : {"host_server", "host_user", "host_url", "host_enabled", "portal_accounts"})
            set(QLatin1String(key), QString());
        if (c.host)
            host_settings(dummy_host(), c.enabled);
        wh::_save_state(share::site_dir(*ctx), c.on_host, wh::_target_of(dummy_host()));
        accounts(c.ready, c.without);
        const QVariantMap s = share::status(*ctx);
        EXPECT_EQ(s.size(), 13);
        EXPECT_EQ(s.value("host_set").toBool(), c.host);
        EXPECT_EQ(s.value("host_on").toBool(), c.host && c.enabled);
        EXPECT_EQ(s.value("state").toString(), c.state);
        EXPECT_EQ(s.value("ready").toInt(), c.ready);
        EXPECT_EQ(s.value("accounts").toInt(), c.ready + c.without.size());
        QStringList sorted = c.without;
        sorted.sort();
        EXPECT_EQ(s.value("no_password").toStringList(), sorted);
        EXPECT_EQ(s.value("built_at").toString(), QString());
        EXPECT_EQ(s.value("link").toString(), c.link ? QStringLiteral("https://r.example.ir/") : QString());
        EXPECT_EQ(s.value("can_publish").toBool(), c.reason.isEmpty());
        EXPECT_EQ(share::on_host(*ctx).unserved, c.on_host.contains(qMakePair(removed_package, QString())) ? 1 : 0);
        const QString reason = share::why_not(*ctx);
        if (c.reason.isEmpty())
            EXPECT_EQ(reason, QString());
        else
            EXPECT_TRUE(reason.startsWith(c.reason)) << reason.toStdString();
    }
}

TEST_F(ShareTest, HostStateFollowsTheLastContact)
{
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("unset"));
    host_settings(dummy_host());
    EXPECT_TRUE(portal::host_enabled(*ctx));
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("untested"));
    record(*ctx, true);
    QVariantMap state = portal::host_state(*ctx);
    EXPECT_EQ(state.value("state").toString(), QStringLiteral("ok"));
    EXPECT_EQ(state.value("last_ok").toString(), app::core::jalali::today());
    // A failure keeps the date of the last success; the message is cut by code
    // points.
    const QString long_error = QStringLiteral("  ") + QString(299, QLatin1Char('x')) + QString::fromUcs4(U"\U0001F600xyz");
    record(*ctx, false, long_error);
    state = portal::host_state(*ctx);
    EXPECT_EQ(state.value("state").toString(), QStringLiteral("failed"));
    EXPECT_EQ(state.value("last_ok").toString(), app::core::jalali::today());
    EXPECT_EQ(state.value("error").toString(), QString(299, QLatin1Char('x')) + QString::fromUcs4(U"\U0001F600"));
    EXPECT_FALSE(setting("host_last_try").isEmpty());
    set(QStringLiteral("host_enabled"), QStringLiteral("0"));
    EXPECT_FALSE(portal::host_enabled(*ctx));
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("off"));
}

// A result kept with a mark is recorded only for the host the mark was taken
// with while it is the saved one, and only while no other result was recorded
// since; under a newer result only the date of a page placed on that very host
// is kept. A page placed with files left out keeps its date and the failure.
TEST_F(ShareTest, MarkedResultIsRecordedOnlyForItsHostAndOverNothingNewer)
{
    const wh::WebHost saved = dummy_host();
    wh::WebHost other = saved;
    other.password = QStringLiteral("another-secret");
    struct Case {
        const char* name;
        wh::WebHost host;
        bool newer;  // another result is recorded after the mark is taken
        bool ok;
        bool published;  // the work placed its page on the host
        portal::HostNoted noted;
        QString error;  // host_last_error afterwards
        QString last_publish;
    };
    const QString today = app::core::jalali::today();
    const QString before = QStringLiteral("1402/05/06");
    const QString newer = QStringLiteral("530 Login incorrect.");
    const QList<Case> cases{
        {"its host, nothing newer", saved, false, true, true, portal::HostNoted::Recorded, {}, today},
        {"its host, failed", saved, false, false, false, portal::HostNoted::Recorded, QStringLiteral("late"), before},
        // Files left out for their size: the page stands, the publish failed.
        {"its host, a page with files left out", saved, false, false, true, portal::HostNoted::Recorded,
         QStringLiteral("late"), today},
        {"another host saved", other, false, true, true, portal::HostNoted::OtherHost, {}, before},
        {"a newer failure, a late failure", saved, true, false, false, portal::HostNoted::Newer, newer, before},
        {"a newer failure, a late page", saved, true, true, true, portal::HostNoted::Newer, newer, today},
        {"a newer failure, a late page with files left out", saved, true, false, true, portal::HostNoted::Newer,
         newer, today},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_settings(saved);
        set(QStringLiteral("host_last_error"), QString());
        set(QStringLiteral("host_last_ok"), before);
        set(QStringLiteral("host_last_publish"), before);
        portal::HostResultMark mark = portal::mark_host_result(*ctx, c.host);
        if (c.newer)
            record(*ctx, false, newer);
        const qint64 seq = setting(portal::RESULT_SEQ_KEY).toLongLong();
        EXPECT_EQ(portal::note_host_result(*ctx, mark, c.ok, QStringLiteral("late"), c.published), c.noted);
        EXPECT_EQ(setting("host_last_error").toStdString(), c.error.toStdString());
        EXPECT_EQ(setting("host_last_publish").toStdString(), c.last_publish.toStdString());
        EXPECT_EQ(setting(portal::RESULT_SEQ_KEY).toLongLong(), seq + (c.noted == portal::HostNoted::Recorded ? 1 : 0));
        if (c.noted == portal::HostNoted::Recorded) {
            // The mark follows its own record: the work's next result is no
            // older than it.
            EXPECT_EQ(portal::note_host_result(*ctx, mark, true), portal::HostNoted::Recorded);
        }
    }
}

// A work that began before the connection settings were changed records
// nothing afterwards, even when the saved host compares equal to its own by
// the time it records: the change counted in the same write that made it, so
// a save that slips in between the host's check and the record is caught.
// Saves that leave the connection as it was (the same password typed again,
// the switch) outdate nothing.
TEST_F(ShareTest, ConnectionChangeOutdatesTheResultsOfWorksBegunBefore)
{
    const wh::WebHost saved = dummy_host();
    struct Case {
        const char* name;
        QList<QVariantMap> saves;  // made after the mark, in order
        portal::HostNoted noted;
    };
    const QList<Case> cases{
        {"another server and back", {{{"server", "ftp.other.ir"}}, {{"server", saved.host}}}, portal::HostNoted::Newer},
        {"another password and back",
         {{{"password", "another-secret"}}, {{"password", saved.password}}},
         portal::HostNoted::Newer},
        {"another address and back",
         {{{"url", "https://other.example.ir"}}, {{"url", saved.public_url}}},
         portal::HostNoted::Newer},
        {"the same password again", {{{"password", saved.password}}}, portal::HostNoted::Recorded},
        {"the switch off and on", {{{"enabled", false}}, {{"enabled", true}}}, portal::HostNoted::Recorded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_settings(saved);
        set(QStringLiteral("host_last_error"), QString());
        portal::HostResultMark mark = portal::mark_host_result(*ctx, saved);
        for (const QVariantMap& fields : c.saves)
            portal::save_host(*ctx, fields);
        ASSERT_TRUE(portal::same_host(*portal::host_of(*ctx), saved));
        EXPECT_EQ(portal::note_host_result(*ctx, mark, false, QStringLiteral("late")), c.noted);
        EXPECT_EQ(setting("host_last_error").isEmpty(), c.noted != portal::HostNoted::Recorded);
    }
}

// Saving another host (any setting `same_host` compares) leaves nothing of
// the old host's results to tell: the new one is untested, with no date and
// no failure, until a work contacts it. A save that leaves the host as it was
// keeps them.
TEST_F(ShareTest, SaveOfAnotherHostTellsNothingOfTheOldOne)
{
    const wh::WebHost saved = dummy_host();
    struct Case {
        const char* name;
        QVariantMap fields;
        bool forgotten;
        QString blank = {};  // a setting stored empty first, which reads as its default
    };
    const QList<Case> cases{
        {"another folder and address", {{"path", "/public_html/empty"}, {"url", "https://r.example.ir/empty"}}, true},
        {"another company folder", {{"slug", "beta"}}, true},
        {"another password", {{"password", "another-secret"}}, true},
        {"another port", {{"port", 2121}}, true},
        {"the secure connection off", {{"tls", false}}, true},
        {"the same password typed again", {{"password", saved.password}}, false},
        {"the same server typed again", {{"server", saved.host}}, false},
        {"the switch off", {{"enabled", false}}, false},
        {"the folder an empty setting stood for", {{"path", "/"}}, false, QStringLiteral("host_path")},
    };
    const QString today = app::core::jalali::today();
    const QString refused = QStringLiteral("530 Login incorrect.");
    for (const bool failed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (failed ? ", after a failure" : ", after a publish"));
            host_settings(saved);
            ASSERT_EQ(record(*ctx, true, {}, true), portal::HostNoted::Recorded);
            if (failed) {
                ASSERT_EQ(record(*ctx, false, refused), portal::HostNoted::Recorded);
            }
            if (!c.blank.isEmpty())
                set(c.blank, QString());
            portal::save_host(*ctx, c.fields);
            const QVariantMap state = portal::host_state(*ctx);
            const QVariantMap s = share::status(*ctx);
            if (c.forgotten) {
                EXPECT_EQ(state.value("state").toString().toStdString(), "untested");
                EXPECT_EQ(s.value("state").toString().toStdString(), "untested");
                for (const char* key : {"last_ok", "last_publish", "error", "publish_error"})
                    EXPECT_EQ(state.value(key).toString().toStdString(), "") << key;
                for (const char* key : {"last_ok", "error", "contact_error"})
                    EXPECT_EQ(s.value(key).toString().toStdString(), "") << key;
            } else {
                EXPECT_EQ(state.value("last_ok").toString(), today);
                EXPECT_EQ(state.value("last_publish").toString(), today);
                EXPECT_EQ(state.value("error").toString(), failed ? refused : QString());
                EXPECT_EQ(s.value("last_ok").toString(), today);
            }
        }
    }
}

// Whether a result is still the saved host's is decided inside the write that
// records it: a save of another host landing between the check of the host
// and the write leaves the new host untested and undated, a late page
// included. A save of the same host there changes nothing.
TEST_F(ShareTest, SaveBetweenTheHostCheckAndTheWriteRecordsNothing)
{
    const wh::WebHost saved = dummy_host();
    const QVariantMap other_folder{{"path", "/public_html/empty"}, {"url", "https://r.example.ir/empty"}};
    struct Case {
        const char* name;
        QVariantMap saved_between;
        bool ok;
        bool published;
        portal::HostNoted noted;
    };
    const QList<Case> cases{
        {"another folder, a page", other_folder, true, true, portal::HostNoted::OtherHost},
        {"another folder, a page with files left out", other_folder, false, true, portal::HostNoted::OtherHost},
        {"another folder, a failure", other_folder, false, false, portal::HostNoted::OtherHost},
        {"the same password again, a page", {{"password", saved.password}}, true, true, portal::HostNoted::Recorded},
    };
    struct HookReset {
        ~HookReset() { portal::_set_record_hook({}); }
    } reset;
    const app::core::db::Database db = company.db;
    const std::optional<app::services::base::Session> session = ctx->session;
    const QString today = app::core::jalali::today();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_settings(saved);
        for (const char* key : {"host_last_error", "host_last_ok", "host_last_publish", "host_last_try"})
            set(QString::fromLatin1(key), QString());
        portal::HostResultMark mark = portal::mark_host_result(*ctx, saved);
        const QVariantMap fields = c.saved_between;
        portal::_set_record_hook([db, session, fields] {
            portal::_set_record_hook({});
            Context other(db, session);
            portal::save_host(other, fields);
        });
        EXPECT_EQ(portal::note_host_result(*ctx, mark, c.ok, QStringLiteral("late"), c.published), c.noted);
        portal::_set_record_hook({});
        const bool recorded = c.noted == portal::HostNoted::Recorded;
        EXPECT_EQ(setting("host_last_publish").toStdString(), recorded ? today.toStdString() : "");
        EXPECT_EQ(setting("host_last_try").isEmpty(), !recorded);
        EXPECT_EQ(share::status(*ctx).value("state").toString().toStdString(), recorded ? "ok" : "untested");
    }
}

// A connection test that went well published nothing: the site's status says
// so until a publish succeeds, and then carries the publish's date.
TEST_F(ShareTest, ConnectionTestIsNoPublish)
{
    host_settings(dummy_host());
    accounts(1);
    record(*ctx, true);
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("ok"));
    QVariantMap s = share::status(*ctx);
    EXPECT_EQ(s.value("state").toString(), QStringLiteral("untested"));
    EXPECT_EQ(s.value("last_ok").toString(), QString());
    record(*ctx, true, {}, true);
    s = share::status(*ctx);
    EXPECT_EQ(s.value("state").toString(), QStringLiteral("ok"));
    EXPECT_EQ(s.value("last_ok").toString(), app::core::jalali::today());
    EXPECT_EQ(portal::host_state(*ctx).value("last_publish").toString(), app::core::jalali::today());
}

// A company whose last contact came before the publish date was kept on its
// own: its last success stands for the last publish, through the next
// connection test and failure (told as the contact's, not the publish's),
// until a publish gives the date.
TEST_F(ShareTest, OlderLastSuccessStandsForTheLastPublish)
{
    host_settings(dummy_host());
    accounts(1);
    const QString earlier = QStringLiteral("1402/01/15");
    set(QStringLiteral("host_last_ok"), earlier);
    EXPECT_EQ(share::status(*ctx).value("state").toString(), QStringLiteral("ok"));
    EXPECT_EQ(share::status(*ctx).value("last_ok").toString(), earlier);
    for (const bool ok : {true, false}) {
        record(*ctx, ok, ok ? QString() : QStringLiteral("530 Login incorrect."));
        const QVariantMap s = share::status(*ctx);
        EXPECT_EQ(s.value("state").toString(), QStringLiteral("ok"));
        EXPECT_EQ(s.value("contact_error").toString(), ok ? QString() : QStringLiteral("530 Login incorrect."));
        EXPECT_EQ(s.value("last_ok").toString(), earlier);
        EXPECT_EQ(portal::host_state(*ctx).value("last_publish").toString(), earlier);
    }
    record(*ctx, true, {}, true);
    EXPECT_EQ(share::status(*ctx).value("last_ok").toString(), app::core::jalali::today());
}

// ---- build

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

// ---- publishing to a host on 127.0.0.1

class PublishTest : public ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        accounts(2);
    }
};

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

// An account that stops being served after a publish keeps its package on the
// host, and the package opens with the old user name and password, until a
// publish takes it down: with other accounts left as with none. A deleted
// account's goes with any publish; that of an account whose password cannot
// be read here only when the publish is told so, which the question before a
// publish names. Once nothing of the kind is left, the refusal for a company
// without a ready account is back. The login is what the page does: the
// package named by the user's key read over the public address and opened with
// the password.
TEST_F(PublishTest, PackagesNoAccountServesAreTakenDownByAPublish)
{
    struct Case {
        const char* name;
        std::function<void()> remove;
        QStringList gone;  // users whose login must open nothing afterwards
        QStringList kept;  // users whose login still opens
        QString refusal;  // the reason after the publish, its beginning
        share::Unreadable unreadable = share::Unreadable::Keep;
        int asked = 0;  // the reports the question names
        bool declined_publishes = true;  // «خیر» still leaves the publish something to do
        int packed = -1;  // accounts packed, when not those kept
    };
    const auto drop = [this](const QStringList& users) {
        return [this, users] {
            for (const QString& user : users)
                site::delete_account(*ctx, user);
        };
    };
    // A password sealed on another computer reads as none.
    const auto unreadable = [this](const QStringList& users) {
        return [this, users] {
            QString raw = setting(site::ACCOUNTS_KEY);
            for (const QString& user : users)
                raw.replace(site::_load(*ctx).entries.value(site::user_id(user)).value<app::core::json::OrderedMap>()
                                .value(QStringLiteral("pw")).toString(),
                            QStringLiteral("enc:v1:AAAA"));
            set(site::ACCOUNTS_KEY, raw);
        };
    };
    const QList<Case> cases{
        {"one of two deleted", drop({"cust0"}), {"cust0"}, {"cust1"}, ""},
        {"the last deleted", drop({"cust0", "cust1"}), {"cust0", "cust1"}, {},
         "هنوز برای هیچ مشتری‌ای نام کاربری و رمز نساخته‌اید."},
        {"no password left, taken down", unreadable({"cust0", "cust1"}), {"cust0", "cust1"}, {},
         "هیچ‌کدام از حساب‌ها رمز ندارند: cust0، cust1", share::Unreadable::TakeDown, 2, false},
        {"no password left, kept", unreadable({"cust0", "cust1"}), {}, {"cust0", "cust1"}, "",
         share::Unreadable::Keep, 2, false, 0},
        {"one deleted, one unreadable and kept",
         [&] {
             drop({"cust0"})();
             unreadable({"cust1"})();
         },
         {"cust0"}, {"cust1"}, "", share::Unreadable::Keep, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpHost host;
        ASSERT_TRUE(host.running());
        host_settings(host.settings(QStringLiteral("/"), QStringLiteral("acme")));
        accounts(2);
        const auto opens = [&](const QString& user) {
            const QString key = site::account_key(site::doc_salt(*ctx), user);
            const wh::FetchResult got
                = wh::_fetch(host.web_url() + QStringLiteral("/acme/d/%1.json").arg(key), 15, 1 << 20);
            if (got.status != 200)
                return false;
            try {
                site::unseal(QJsonDocument::fromJson(got.body).object().toVariantMap(), PW);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        // The accounts whose package the upload state lists, and those that
        // stand, each list sorted.
        const auto standing = [&] {
            QStringList users = share::on_host(*ctx).standing.values();
            users.sort();
            return users.join(u' ').toStdString();
        };
        const auto accounts_left = [&] {
            QStringList users;
            for (const QVariantMap& account : site::accounts(*ctx))
                users << account.value(QStringLiteral("user")).toString();
            users.sort();
            return users.join(u' ').toStdString();
        };
        ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
        ASSERT_TRUE(opens("cust0") && opens("cust1"));
        EXPECT_EQ(standing(), "cust0 cust1");

        c.remove();
        // Nothing is taken down by the deletion itself.
        EXPECT_TRUE(opens("cust0"));
        EXPECT_EQ(standing(), accounts_left());
        EXPECT_EQ(share::why_not(*ctx).toStdString(), "");
        EXPECT_TRUE(share::status(*ctx).value("can_publish").toBool());
        const share::TakeDownQuestion question = share::take_down_question(*ctx);
        EXPECT_EQ(question.unreadable, c.asked);
        EXPECT_EQ(share::on_host(*ctx).unreadable, c.asked);
        EXPECT_EQ(share::on_host(*ctx).unserved, c.gone.size() - (c.unreadable == share::Unreadable::TakeDown ? c.asked : 0));
        if (c.asked == 0) {
            EXPECT_EQ(question.text, QString());
        } else {
            EXPECT_TRUE(question.text.startsWith(QStringLiteral("رمز %1 حساب روی این رایانه خوانده نمی‌شود").arg(c.asked)))
                << question.text.toStdString();
            EXPECT_EQ(question.declined_publishes, c.declined_publishes);
        }
        QVariantMap r;
        try {
            r = share::publish_now(*ctx, {}, false, 30, true, {}, {}, c.unreadable);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "publish refused: " << e.what();
            continue;
        }
        EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
        EXPECT_EQ(r.value("accounts").toInt(), c.packed < 0 ? c.kept.size() : c.packed);
        EXPECT_EQ(r.value("removed").toInt(), c.gone.size());
        for (const QString& user : c.gone)
            EXPECT_FALSE(opens(user)) << user.toStdString();
        for (const QString& user : c.kept)
            EXPECT_TRUE(opens(user)) << user.toStdString();
        EXPECT_EQ(QDir(host.root() + QStringLiteral("/acme/d")).entryList(QDir::Files).size(), c.kept.size());
        EXPECT_EQ(standing(), c.kept.join(u' ').toStdString());
        EXPECT_TRUE(host.read(QStringLiteral("acme/index.html")).contains("vc-build-"));
        const QString reason = share::why_not(*ctx);
        EXPECT_TRUE(c.refusal.isEmpty() ? reason.isEmpty() : reason.startsWith(c.refusal)) << reason.toStdString();
        EXPECT_EQ(share::status(*ctx).value("can_publish").toBool(), c.refusal.isEmpty());
    }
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

// «توقف» heard while the clean-up logs in, once the new page stands and was
// read back: the publish has succeeded and says so, no failure is recorded,
// and the leftover, still known as this program's, goes with the next publish.
TEST_F(PublishTest, StopDuringTheCleanUpKeepsTheSuccess)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    host.put(QStringLiteral("acme/old-report.html"), "old");
    ASSERT_TRUE(QDir().mkpath(share::site_dir(*ctx)));
    wh::_save_state(share::site_dir(*ctx), {{QStringLiteral("old-report.html"), QStringLiteral("0")}},
                    wh::_target_of(cfg));
    host_settings(cfg);
    // The clean-up's session is the second to log in: its password is never
    // answered, and «توقف» is pressed from then on.
    host.set_faults(QJsonObject{{"hold", QJsonObject{{"match", "PASS"}, {"nth", 2}}}});
    const QVariantMap r = share::publish_now(*ctx, {}, false, 10, true, [&] { return !host.held().isEmpty(); });
    ASSERT_TRUE(host.held().startsWith(QStringLiteral("PASS"))) << host.held().toStdString();
    EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_TRUE(r.value("verified").toBool());
    EXPECT_FALSE(r.value("stopped").toBool());
    EXPECT_EQ(r.value("error").toString(), QString());
    EXPECT_EQ(r.value("removed").toInt(), 0);
    EXPECT_TRUE(host.exists(QStringLiteral("acme/old-report.html")));
    EXPECT_EQ(setting("host_last_error").toStdString(), "");
    EXPECT_EQ(setting("host_last_ok"), app::core::jalali::today());
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("ok"));

    host.set_faults({});
    const QVariantMap next = share::publish_now(*ctx);
    EXPECT_TRUE(next.value("ok").toBool()) << next.value("error").toString().toStdString();
    EXPECT_EQ(next.value("removed").toInt(), 1);
    EXPECT_FALSE(host.exists(QStringLiteral("acme/old-report.html")));
}

// A publish that goes on after another contact with the host recorded its
// result (a connection test while the publish's window was gone) records
// nothing over that newer result.
TEST_F(PublishTest, LateFailureLeavesANewerResultStanding)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings());
    // The login is never answered: the publish waits out its time-out.
    host.set_faults(QJsonObject{{"hold", QJsonObject{{"match", "PASS"}}}});
    app::core::db::Database db = company.db;
    const std::optional<app::services::base::Session> session = ctx->session;
    QVariantMap late;
    std::thread worker([&late, db, session] {
        Context other(db, session);
        late = share::publish_now(other, {}, false, 3);
    });
    QElapsedTimer waited;
    waited.start();
    while (host.held().isEmpty() && waited.elapsed() < 20000)
        QThread::msleep(20);
    const bool sending = !host.held().isEmpty();
    record(*ctx, true);
    worker.join();
    ASSERT_TRUE(sending);
    EXPECT_FALSE(late.value("ok").toBool());
    EXPECT_FALSE(late.value("error").toString().isEmpty());
    EXPECT_EQ(setting("host_last_error").toStdString(), "");
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("ok"));
}

// A publish that ends after the user saved another host records nothing of
// its own: its result is of a host the company no longer publishes to. A
// failure the new host's test recorded meanwhile stays, and a new host that
// was never tried stays untried.
TEST_F(PublishTest, LateResultOfAnotherHostIsNotRecorded)
{
    struct Case {
        const char* name;
        QString newer_failure;  // what a test of the new host recorded meanwhile; empty: nothing
        QString state;
    };
    const QList<Case> cases{
        {"the new host's test failed", QStringLiteral("530 Login incorrect."), QStringLiteral("failed")},
        {"the new host never tried", {}, QStringLiteral("untested")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : {"host_last_error", "host_last_ok", "host_last_publish", "host_last_try"})
            set(QString::fromLatin1(key), QString());
        FtpHost host;
        ASSERT_TRUE(host.running());
        host_settings(host.settings());
        // The page is read back slowly: the publish is still at it while the
        // settings change.
        host.set_faults(QJsonObject{{"web_delay", 2}});
        app::core::db::Database db = company.db;
        const std::optional<app::services::base::Session> session = ctx->session;
        QVariantMap late;
        std::thread worker([&late, db, session] {
            Context other(db, session);
            late = share::publish_now(other);
        });
        QElapsedTimer waited;
        waited.start();
        while (host.web_requests().isEmpty() && waited.elapsed() < 20000)
            QThread::msleep(20);
        const bool reading = !host.web_requests().isEmpty();
        wh::WebHost other = dummy_host();
        other.company_slug = QStringLiteral("beta");
        host_settings(other);
        if (!c.newer_failure.isEmpty())
            record(*ctx, false, c.newer_failure);
        worker.join();
        ASSERT_TRUE(reading);
        EXPECT_TRUE(late.value("ok").toBool()) << late.value("error").toString().toStdString();
        EXPECT_EQ(setting("host_last_error").toStdString(), c.newer_failure.toStdString());
        EXPECT_EQ(setting("host_last_ok").toStdString(), "");
        EXPECT_EQ(setting("host_last_publish").toStdString(), "");
        EXPECT_EQ(portal::host_state(*ctx).value("state").toString().toStdString(), c.state.toStdString());
    }
}

// Which of two results is the newer does not hang on the clock: a result
// recorded in the same second as a publish's first one, while the publish
// goes on, stays when the publish fails again afterwards.
TEST_F(PublishTest, NewerResultInTheSameSecondStands)
{
    const app::core::clock::FixedClock clock(QDateTime(QDate(2024, 7, 1), QTime(10, 0)));
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings());
    // The public address answers 404: the first attempt fails and is
    // recorded, the search finds no other folder, and the second attempt
    // fails as well.
    host.set_faults(QJsonObject{{"web", "404"}});
    app::core::db::Database db = company.db;
    const std::optional<app::services::base::Session> session = ctx->session;
    int starts = 0;
    QString first_failure;
    const QVariantMap r = share::publish_now(*ctx, [&](int n, int, const QString&) {
        if (n != 1 || ++starts != 2)
            return;
        // The second attempt begins: a connection test of the same host
        // records its success now.
        first_failure = setting("host_last_error");
        Context other(db, session);
        record(other, true);
    });
    ASSERT_EQ(starts, 2);
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_TRUE(r.value("repaired").toBool());
    EXPECT_TRUE(first_failure.contains(QStringLiteral("پاسخ 404 داد"))) << first_failure.toStdString();
    EXPECT_EQ(setting("host_last_error").toStdString(), "");
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString().toStdString(), "ok");
}

// The last publish and the last contact are told apart: a connection test
// that fails after a publish that went well leaves that publish's page
// standing with its date, the test's failure told beside it; a test that goes
// well after a failed publish leaves that publish failed.
TEST_F(PublishTest, FailedContactAfterAPublishIsToldApart)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings(QStringLiteral("/"), QStringLiteral("acme")));
    const QString today = app::core::jalali::today();
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    // A connection test as the connection tab makes it, with every new
    // connection refused.
    const auto test = [&]() {
        QString reply;
        try {
            portal::test_host(*ctx, *portal::host_of(*ctx));
        } catch (const std::exception& failure) {
            reply = QString::fromUtf8(failure.what());
        }
        EXPECT_EQ(record(*ctx, reply.isEmpty(), reply), portal::HostNoted::Recorded);
        return reply;
    };
    host.set_faults(QJsonObject{{"greeting_421", true}});
    const QString reply = test();
    ASSERT_FALSE(reply.isEmpty());
    QVariantMap s = share::status(*ctx);
    EXPECT_EQ(s.value("state").toString().toStdString(), "ok");
    EXPECT_EQ(s.value("last_ok").toString(), today);
    EXPECT_EQ(s.value("error").toString().toStdString(), "");
    EXPECT_EQ(s.value("contact_error").toString().toStdString(), reply.left(portal::HOST_ERROR_LIMIT).toStdString());
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString().toStdString(), "failed");

    const QVariantMap failed = share::publish_now(*ctx);
    ASSERT_FALSE(failed.value("ok").toBool());
    host.set_faults({});
    ASSERT_EQ(test(), QString());
    s = share::status(*ctx);
    EXPECT_EQ(s.value("state").toString().toStdString(), "failed");
    EXPECT_EQ(s.value("error").toString().toStdString(),
              failed.value("error").toString().left(portal::HOST_ERROR_LIMIT).toStdString());
    EXPECT_EQ(s.value("contact_error").toString().toStdString(), "");
    EXPECT_EQ(s.value("last_ok").toString(), today);
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString().toStdString(), "ok");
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

// A stop keeps what was sent in the upload state and leaves the old page on
// the host; the host's last result stands.
TEST_F(PublishTest, StopKeepsTheOldPage)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    // The page an earlier publish stored.
    host.put(QStringLiteral("index.html"), "old page");
    ASSERT_TRUE(QDir().mkpath(share::site_dir(*ctx)));
    wh::_save_state(share::site_dir(*ctx), {{QStringLiteral("index.html"), QStringLiteral("0")}},
                    wh::_target_of(host.settings()));
    host_settings(host.settings());
    int calls = 0;
    const auto count = [&](int, int, const QString&) { ++calls; };
    const QVariantMap r = share::publish_now(*ctx, count, false, 30, true, [&] { return calls >= 2; });
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_FALSE(r.value("repaired").toBool());
    EXPECT_EQ(r.value("error").toString(), wh::STOPPED_TEXT);
    EXPECT_EQ(setting("host_last_error").toStdString(), "");
    EXPECT_EQ(setting("host_last_try").toStdString(), "");
    EXPECT_EQ(host.read(QStringLiteral("index.html")), QByteArray("old page"));
    // The page, and the one package stored before the stop.
    EXPECT_EQ(wh::_load_state(share::site_dir(*ctx), wh::_target_of(host.settings())).size(), 2);
}

// ---- «توقف» and the host's recorded result

// The host result settings and the state read from them, a line each.
std::string recorded_result(Context& ctx)
{
    QStringList out;
    for (const char* key : {"host_last_error", "host_last_ok", "host_last_publish", "host_last_try"})
        out << QString::fromLatin1(key) + QLatin1Char('=') + ctx.db.get_setting(QString::fromLatin1(key), QString()).toString();
    const QVariantMap state = portal::host_state(ctx);
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        out << it.key() + QLatin1Char('=') + it.value().toString();
    return out.join(QLatin1Char('\n')).toStdString();
}

// True when every entry of the upload state has lost its digest, as a repair
// leaves it.
bool digests_forgotten(Context& ctx, const wh::WebHost& cfg)
{
    const wh::UploadState state = wh::_load_state(share::site_dir(ctx), wh::_target_of(cfg));
    return std::all_of(state.begin(), state.end(), [](const auto& entry) { return entry.second.isEmpty(); });
}

// A host the company has published to once, with a result recorded on an
// earlier day, so that any new record shows.
class StoppedPublishTest : public PublishTest {
protected:
    void published_once(FtpHost& host)
    {
        host_settings(host.settings());
        ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
        set(QStringLiteral("host_last_ok"), QStringLiteral("1402/05/06"));
        set(QStringLiteral("host_last_publish"), QStringLiteral("1402/05/06"));
        set(QStringLiteral("host_last_try"), QStringLiteral("1402/05/06 10:00:00"));
        old_page = host.read(QStringLiteral("index.html"));
        host.clear_commands();
    }
    QByteArray old_page;
};

// «توقف» in one attempt says nothing of the host unless it changed what the
// host serves: in the build, while logging in or between files, the host's
// last result and state stay as they were, no repair runs and the map says the
// publish was stopped. Heard while the page is read back, the new page is
// already in place: it is recorded as published today, over the older date,
// though the map still says the read-back was stopped. A stop that leaves a
// live file missing is recorded with its own sentence as a failure, and asks
// for no repair either.
TEST_F(StoppedPublishTest, StopRecordsNothingUnlessTheHostIsLeftIncomplete)
{
    // What the host's last result says afterwards.
    enum class Record { AsBefore, Published, Failure };
    // What the host serves afterwards: the page it had, a whole page (the
    // new one, or the old one when both were built within the same second),
    // or whatever the stop left.
    enum class Page { Old, Whole, Missing };
    struct Case {
        const char* name;
        QJsonObject faults;
        // The stop test for this host; `hit` is set once it has answered true.
        std::function<bool(FtpHost&, bool& hit)> stop;
        QString error;  // the map's error; for a missing file, its beginning
        Record recorded;
        Page page;
        bool contacts = true;  // the host hears from the publish at all
    };
    const QString incomplete = wh::STOPPED_INCOMPLETE_TEXT.section(QStringLiteral("%1"), 0, 0);
    const QList<Case> cases{
        {"in the build", {}, [](FtpHost&, bool&) { return true; }, wh::STOPPED_TEXT, Record::AsBefore, Page::Old,
         false},
        {"while logging in",
         {{QStringLiteral("hold"), QJsonObject{{QStringLiteral("at"), 1}}}},
         [](FtpHost& host, bool&) { return !host.held().isEmpty(); },
         wh::STOPPED_TEXT,
         Record::AsBefore,
         Page::Old},
        {"between files", {}, [](FtpHost& host, bool&) { return !host.commands_of(QStringLiteral("STOR")).isEmpty(); },
         wh::STOPPED_TEXT, Record::AsBefore, Page::Old},
        // The upload has said goodbye to the host: the read-back is next.
        {"reading the page back", {},
         [](FtpHost& host, bool&) { return !host.commands_of(QStringLiteral("QUIT")).isEmpty(); },
         share::CHECK_STOPPED_TEXT, Record::Published, Page::Whole},
        // The page moved aside on a host that will not rename onto a name,
        // which from the stop on refuses every rename, so it cannot go back.
        {"leaving a live file missing",
         {{QStringLiteral("refuse_rename_existing"), true},
          {QStringLiteral("hold"), QJsonObject{{QStringLiteral("match"), QStringLiteral("RNTO /.vc-old-")},
                                               {QStringLiteral("done"), true}}}},
         [](FtpHost& host, bool& hit) {
             if (!hit && !host.held().isEmpty()) {
                 host.set_faults({{QStringLiteral("refuse"),
                                   QJsonObject{{QStringLiteral("RNTO"), QJsonArray{QStringLiteral("*")}}}}});
                 hit = true;
             }
             return hit;
         },
         incomplete,
         Record::Failure,
         Page::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpHost host;
        ASSERT_TRUE(host.running());
        published_once(host);
        const std::string before = recorded_result(*ctx);
        host.set_faults(c.faults);
        bool hit = false;
        // In full, so that every file goes whatever the last upload sent.
        const QVariantMap r = share::publish_now(*ctx, {}, true, 10, true, [&] { return c.stop(host, hit); });
        host.set_faults({});
        EXPECT_FALSE(r.value("ok").toBool());
        EXPECT_FALSE(r.value("repaired").toBool());
        EXPECT_FALSE(r.contains("suggested_path"));
        const QString error = r.value("error").toString();
        const bool failure = c.recorded == Record::Failure;
        EXPECT_TRUE(failure ? error.startsWith(c.error) : error == c.error) << error.toStdString();
        EXPECT_EQ(r.value("stopped").toBool(), !failure);
        EXPECT_FALSE(digests_forgotten(*ctx, host.settings()));
        if (c.recorded == Record::Failure) {
            EXPECT_EQ(setting("host_last_error"), error.left(portal::HOST_ERROR_LIMIT));
            EXPECT_NE(setting("host_last_try"), QStringLiteral("1402/05/06 10:00:00"));
            EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("failed"));
            EXPECT_EQ(setting("host_last_publish"), QStringLiteral("1402/05/06"));
        } else if (c.recorded == Record::Published) {
            EXPECT_EQ(setting("host_last_error").toStdString(), "");
            EXPECT_EQ(setting("host_last_publish").toStdString(), app::core::jalali::today().toStdString());
            EXPECT_EQ(setting("host_last_ok").toStdString(), app::core::jalali::today().toStdString());
            EXPECT_EQ(portal::host_state(*ctx).value("state").toString().toStdString(), "ok");
        } else {
            EXPECT_EQ(recorded_result(*ctx), before);
        }
        const QByteArray page = host.read(QStringLiteral("index.html"));
        if (c.page == Page::Old) {
            EXPECT_EQ(page, old_page);
        } else if (c.page == Page::Whole) {
            EXPECT_TRUE(page.contains("vc-build-"));
        }
        if (!c.contacts) {
            EXPECT_EQ(host.commands(), QStringList());
        }
    }
}

// A file that failed to go makes the upload write the host's list again after
// the page, and «توقف» heard in that write comes once the new page is renamed
// in: it is told and recorded as a stop at the read-back, with the page's date
// and the file that did not go, never as the old page standing.
TEST_F(StoppedPublishTest, StopInTheLastListWriteIsTheStopOfAPlacedPage)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    published_once(host);
    // The service worker is new to the host again: gone from it, from its
    // list and from the upload state, so that the upload plans it afresh.
    ASSERT_TRUE(QFile::remove(host.root() + QStringLiteral("/") + site::PWA_SW));
    const wh::WebHost cfg = host.settings();
    const QString dir = share::site_dir(*ctx);
    wh::UploadState state = wh::_load_state(dir, wh::_target_of(cfg));
    state.removeIf([](const auto& entry) { return entry.first == site::PWA_SW; });
    wh::_save_state(dir, state, wh::_target_of(cfg));
    QJsonObject list = QJsonDocument::fromJson(host.read(wh::SITE_LIST_NAME)).object();
    QJsonArray names = list.value(QStringLiteral("files")).toArray();
    for (qsizetype n = names.size() - 1; n >= 0; --n)
        if (names[n].toString() == site::PWA_SW)
            names.removeAt(n);
    list[QStringLiteral("files")] = names;
    host.put(wh::SITE_LIST_NAME, QJsonDocument(list).toJson(QJsonDocument::Compact));
    // The list naming the worker goes first; the worker then loses its data
    // connection at once, the page goes last, and the list write that follows
    // it, without the worker, is held unanswered.
    host.set_faults({{QStringLiteral("cut"),
                      QJsonObject{{QStringLiteral("match"), QStringLiteral("-") + site::PWA_SW}, {QStringLiteral("after"), 0}}},
                     {QStringLiteral("hold"), QJsonObject{{QStringLiteral("match"), QStringLiteral("STOR /") + wh::SITE_LIST_NAME},
                                                          {QStringLiteral("nth"), 2}}}});
    const QVariantMap r
        = share::publish_now(*ctx, {}, true, 10, true, [&] { return !host.held().isEmpty(); });
    const QString held = host.held();
    host.set_faults({});
    EXPECT_TRUE(held.startsWith(QStringLiteral("STOR /") + wh::SITE_LIST_NAME)) << held.toStdString();
    EXPECT_TRUE(host.read(QStringLiteral("index.html")).contains("vc-build-"));
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_FALSE(r.value("repaired").toBool());
    EXPECT_TRUE(r.value("stopped").toBool());
    EXPECT_FALSE(r.contains("page_in_place"));
    const QString error = r.value("error").toString();
    const QString left_out = share::CHECK_STOPPED_LEFT_OUT_TEXT.section(QStringLiteral("%1"), 0, 0);
    EXPECT_TRUE(error.startsWith(left_out)) << error.toStdString();
    EXPECT_TRUE(error.contains(site::PWA_SW)) << error.toStdString();
    EXPECT_EQ(setting("host_last_publish").toStdString(), app::core::jalali::today().toStdString());
    // The failure recorded is the file that did not go, with the page's date.
    EXPECT_TRUE(setting("host_last_error").contains(site::PWA_SW)) << setting("host_last_error").toStdString();
    EXPECT_NE(setting("host_last_try"), QStringLiteral("1402/05/06 10:00:00"));
    // The held write was never carried out: the list still names the worker.
    EXPECT_TRUE(host.read(wh::SITE_LIST_NAME).contains(site::PWA_SW.toUtf8()));
    EXPECT_FALSE(digests_forgotten(*ctx, host.settings()));
}

// A file that fails before the page (the service worker, its data connection
// cut) leaves the new page, sent after it, on the host: the page is dated as
// today's publish beside the failure, in the first attempt and in the full
// one after the repair, as a stop with it in place is.
TEST_F(StoppedPublishTest, PageInPlaceAfterAFailedFileIsDated)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    published_once(host);
    QThread::msleep(1100);  // the page's build marker counts whole seconds
    host.set_faults({{QStringLiteral("cut"),
                      QJsonObject{{QStringLiteral("match"), QStringLiteral("-") + site::PWA_SW}, {QStringLiteral("after"), 0}}}});
    const QVariantMap r = share::publish_now(*ctx, {}, true, 10);
    host.set_faults({});
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_FALSE(r.value("stopped").toBool());
    EXPECT_TRUE(r.value("repaired").toBool());
    const QString error = r.value("error").toString();
    EXPECT_TRUE(error.startsWith(site::PWA_SW + QStringLiteral(": "))) << error.toStdString();
    const QByteArray page = host.read(QStringLiteral("index.html"));
    EXPECT_TRUE(page.contains("vc-build-"));
    EXPECT_NE(page, old_page);
    EXPECT_EQ(setting("host_last_publish").toStdString(), app::core::jalali::today().toStdString());
    EXPECT_EQ(setting("host_last_error"), error.left(portal::HOST_ERROR_LIMIT));
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("failed"));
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

// «توقف» once the first attempt has failed on its own: heard during the
// repair's search for the folder, it ends the publish with the first
// attempt's failure recorded, no upload state forgotten and no second attempt;
// heard in the second attempt, it leaves that failure recorded. Either way the
// publish failed before the stop, and the map does not say it was stopped.
TEST_F(StoppedPublishTest, StopAroundTheRepairKeepsTheFirstFailure)
{
    struct Case {
        const char* name;
        std::function<void(FtpHost&)> arrange;
        std::function<bool(FtpHost&, int starts)> stop;
        QString error;  // text the map's error holds
        QString first_failure;  // text the recorded failure holds
        bool repaired;
        int starts;  // upload runs begun (first files reported)
    };
    const QList<Case> cases{
        // The public address answers 404: the search probes the one folder
        // there is before «/» and hears the stop before «/».
        {"during the repair",
         [](FtpHost& host) {
             ASSERT_TRUE(QDir().mkpath(host.root() + QStringLiteral("/public_html")));
             host.set_faults({{QStringLiteral("web"), QStringLiteral("404")}});
         },
         [](FtpHost& host, int) {
             return host.commands_of(QStringLiteral("STOR")).filter(wh::PROBE_NAME).size() > 0;
         },
         QStringLiteral("پاسخ 404 داد"), QStringLiteral("پاسخ 404 داد"), false, 1},
        // The packages are gone from the host: the same folder is found, the
        // state forgotten, and the second attempt stopped at its first file.
        {"in the second attempt",
         [](FtpHost& host) { QDir(host.root() + QStringLiteral("/d")).removeRecursively(); },
         [](FtpHost&, int starts) { return starts >= 2; }, wh::STOPPED_TEXT,
         QStringLiteral("بسته‌های گزارش به آن نرسیده‌اند"), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpHost host;
        ASSERT_TRUE(host.running());
        published_once(host);
        c.arrange(host);
        int starts = 0;
        const auto count = [&](int n, int, const QString&) { starts += n == 1 ? 1 : 0; };
        const QVariantMap r = share::publish_now(*ctx, count, false, 10, true, [&] { return c.stop(host, starts); });
        host.set_faults({});
        EXPECT_FALSE(r.value("ok").toBool());
        EXPECT_EQ(r.value("repaired").toBool(), c.repaired);
        EXPECT_FALSE(r.value("stopped").toBool());
        EXPECT_TRUE(r.value("error").toString().contains(c.error)) << r.value("error").toString().toStdString();
        EXPECT_TRUE(setting("host_last_error").contains(c.first_failure)) << setting("host_last_error").toStdString();
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(digests_forgotten(*ctx, host.settings()), c.repaired);
        EXPECT_TRUE(host.read(QStringLiteral("index.html")).contains("vc-build-"));
        EXPECT_FALSE(host.exists(QStringLiteral("public_html/") + wh::PROBE_NAME));
        EXPECT_FALSE(host.exists(wh::PROBE_NAME));
    }
}

// «توقف» at the read-back of the repair's second attempt comes once its new
// page is in place: the publish is recorded as published today, and the map
// says it was stopped there, so that every screen tells it as the same stop
// in the first attempt.
TEST_F(StoppedPublishTest, StopAtTheSecondReadBackIsTheStopOfAPlacedPage)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    published_once(host);
    // The packages are gone: the first read-back fails, the same folder is
    // found and the second attempt sends everything again.
    QDir(host.root() + QStringLiteral("/d")).removeRecursively();
    int checks = 0;
    const auto note = [&](const QString& what) { checks += what == share::CHECKING_TEXT ? 1 : 0; };
    const QVariantMap r = share::publish_now(*ctx, {}, false, 10, true, [&] { return checks >= 2; }, note);
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_TRUE(r.value("repaired").toBool());
    EXPECT_TRUE(r.value("stopped").toBool());
    EXPECT_FALSE(r.contains("page_in_place"));
    EXPECT_EQ(r.value("error").toString(), share::CHECK_STOPPED_TEXT);
    EXPECT_EQ(setting("host_last_error").toStdString(), "");
    EXPECT_EQ(setting("host_last_publish").toStdString(), app::core::jalali::today().toStdString());
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString().toStdString(), "ok");
    EXPECT_TRUE(host.exists(QStringLiteral("d")));
}

// A read-back that finished and failed is the host's answer even when «توقف»
// is pressed as it comes back: the failure is recorded and the older publish
// date stays. Here the public address has no scheme, so the read fails at once
// without asking the stop, and the stop is true from then on.
TEST_F(StoppedPublishTest, StopAfterAFailedReadBackKeepsTheFailure)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    published_once(host);
    set(QStringLiteral("host_url"), host.web_url().section(QStringLiteral("://"), 1));
    bool checking = false;
    const auto note = [&](const QString& what) { checking = checking || what == share::CHECKING_TEXT; };
    const QVariantMap r = share::publish_now(*ctx, {}, true, 10, true, [&] { return checking; }, note);
    ASSERT_TRUE(checking);
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_FALSE(r.value("stopped").toBool());
    EXPECT_FALSE(r.value("verified").toBool());
    EXPECT_TRUE(r.value("error").toString().contains(QStringLiteral("آدرس عمومی باز نشد")))
        << r.value("error").toString().toStdString();
    EXPECT_EQ(setting("host_last_error"), r.value("error").toString().left(portal::HOST_ERROR_LIMIT));
    EXPECT_EQ(setting("host_last_publish"), QStringLiteral("1402/05/06"));
    EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), QStringLiteral("failed"));
}

// The read-back tells a read cut by the stop from one that finished: only the
// first says nothing of what the host serves.
TEST_F(StoppedPublishTest, ReadBackTellsAStopFromAnAnswer)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    published_once(host);
    const QString page = QString::fromUtf8(host.read(QStringLiteral("index.html")));
    static const QRegularExpression marker(QStringLiteral("vc-build-[0-9]{10}"));
    const QString served = marker.match(page).captured(0);
    ASSERT_FALSE(served.isEmpty());
    struct Case {
        const char* name;
        QJsonObject faults;
        QString marker;
        bool stop;
        share::Readback result;
    };
    const QList<Case> cases{
        {"served", {}, served, false, share::Readback::Passed},
        {"an older build", {}, QStringLiteral("vc-build-0000000000"), false, share::Readback::Failed},
        {"not found", {{QStringLiteral("web"), QStringLiteral("404")}}, served, false, share::Readback::Failed},
        {"cut by the stop", {{QStringLiteral("web_delay"), 0.5}}, served, true, share::Readback::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.set_faults(c.faults);
        const share::Verified read = share::_verify(host.settings(), c.marker, {}, [&] { return c.stop; });
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.message.isEmpty(), c.result != share::Readback::Failed) << read.message.toStdString();
    }
    host.set_faults({});
}

}  // namespace
