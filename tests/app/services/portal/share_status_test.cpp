// What the sharing status says of the site and why a publish is refused, and
// the host's recorded results: a result kept only for the host the work began
// with and over nothing newer, connection saves that outdate works begun
// before, a connection test told apart from a publish, and the late results of
// publishes to a host on 127.0.0.1.
#include "share_fixture.h"

#include "app/core/clock.h"
#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/core/secretbox.h"
#include "app/services/portal/share.h"
#include "support/ftp_host.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <thread>

namespace {

using namespace share_testing;
namespace share = app::services::share;
namespace portal = app::services::portal;
namespace wh = app::core::webhost;
using testing_support::FtpHost;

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
        {"no password that reads here", true, true, 0, {"bbb", "aaa"}, "untested",
         "رمز هیچ‌کدام از حساب‌ها روی این رایانه خوانده نمی‌شود: aaa، bbb.", true},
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
        EXPECT_EQ(s.size(), 14);
        EXPECT_EQ(s.value("host_set").toBool(), c.host);
        EXPECT_EQ(s.value("host_on").toBool(), c.host && c.enabled);
        EXPECT_EQ(s.value("state").toString(), c.state);
        EXPECT_EQ(s.value("ready").toInt(), c.ready);
        EXPECT_EQ(s.value("accounts").toInt(), c.ready + c.without.size());
        QStringList sorted = c.without;
        sorted.sort();
        EXPECT_EQ(s.value("no_password").toStringList(), sorted);
        EXPECT_EQ(s.value("password_lost").toStringList(), sorted);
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

// With no account ready, the reason names the accounts whose password cannot
// be read on this computer apart from those that have none, and says how the
// former come back.
TEST_F(ShareTest, NoReadyAccountIsToldByWhatBecameOfItsPassword)
{
    host_settings(dummy_host());
    const QString again = QStringLiteral(
        " رمز هر کدام را دوباره بگذارید (مشتری در «نام کاربری و رمز»، مدیر در تب «اشتراک با مدیران»).");
    struct Case {
        const char* name;
        QStringList lost;
        QStringList none;
        QString reason;
    };
    const QList<Case> cases{
        {"unreadable here", {"aaa", "bbb"}, {}, QStringLiteral("رمز هیچ‌کدام از حساب‌ها روی این رایانه خوانده نمی‌شود: aaa، bbb.") + again},
        {"none stored", {}, {"ccc"}, QStringLiteral("هیچ‌کدام از حساب‌ها رمز ندارند: ccc")},
        {"both", {"aaa"}, {"ccc"},
         QStringLiteral("هیچ حسابی رمزی ندارد که روی این رایانه خوانده شود. رمز این حساب‌ها خوانده نمی‌شود: aaa؛ و این "
                        "حساب‌ها رمز ندارند: ccc.") + again},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(app::services::portal_site::ACCOUNTS_KEY, QString());
        accounts(0, c.lost);
        // A store that holds no password at all for an account.
        for (qsizetype n = 0; n < c.none.size(); ++n) {
            namespace site = app::services::portal_site;
            site::save_account(*ctx, c.none[n], PW, site::KIND_CUSTOMER, QStringLiteral("00880000%1").arg(n, 2, 10, QLatin1Char('0')));
            const QString pw = site::_load(*ctx).entries.value(site::user_id(c.none[n])).value<app::core::json::OrderedMap>()
                                   .value(QStringLiteral("pw")).toString();
            set(site::ACCOUNTS_KEY, setting(site::ACCOUNTS_KEY).replace(pw, QString()));
        }
        EXPECT_EQ(share::status(*ctx).value("password_lost").toStringList(), c.lost);
        EXPECT_EQ(share::why_not(*ctx), c.reason);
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
        QVariantMap stored = {};  // settings stored so first, as another spelling of the same place
        bool new_key = false;  // the password sealed, then the secret box's key made anew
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
        // Spellings of one place are one place.
        {"the folder with a slash at its end", {{"path", "/public_html/"}}, false, {}, {{"host_path", "/public_html"}}},
        {"the folder without its slash", {{"path", "/public_html"}}, false, {}, {{"host_path", "public_html/"}}},
        {"the user stored with blanks", {{"user", saved.user}}, false, {}, {{"host_user", " office "}}},
        {"the port in the server, then as its own", {{"server", saved.host}, {"port", 2121}}, false, {},
         {{"host_server", "ftp.example.ir:2121"}, {"host_port", "21"}}},
        {"the port as text", {{"port", "2121"}}, false, {}, {{"host_port", "2121.0"}}},
        {"the address with a slash at its end", {{"url", "https://r.example.ir/"}}, false},
        // A password that cannot be read here is no sign of another host.
        {"the same password typed again after a new key", {{"password", saved.password}}, false, {}, {}, true},
    };
    const QString today = app::core::jalali::today();
    const QString refused = QStringLiteral("530 Login incorrect.");
    for (const bool failed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (failed ? ", after a failure" : ", after a publish"));
            host_settings(saved);
            for (auto it = c.stored.cbegin(); it != c.stored.cend(); ++it)
                set(it.key(), it.value().toString());
            if (c.new_key) {
                set(QStringLiteral("host_password"), app::core::secretbox::encrypt(saved.password));
                ASSERT_TRUE(QFile::remove(app::core::secretbox::_key_path()));
                ASSERT_TRUE(portal::host_of(*ctx)->password.isEmpty());
            }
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

}  // namespace
