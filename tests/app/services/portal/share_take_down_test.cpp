// The packages of accounts no longer served, on a web host on 127.0.0.1: kept
// until a publish takes them down, those of deleted accounts with any publish
// and those whose password cannot be read here only when the publish is told
// so.
#include "share_fixture.h"

#include "app/services/portal/share.h"
#include "support/ftp_host.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

using namespace share_testing;
namespace share = app::services::share;
namespace site = app::services::portal_site;
namespace wh = app::core::webhost;
namespace portal = app::services::portal;
using testing_support::FtpHost;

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
         "رمز هیچ‌کدام از حساب‌ها روی این رایانه خوانده نمی‌شود: cust0، cust1.", share::Unreadable::TakeDown, 2, false},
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

// A deleted account's report goes from every place this computer put it that
// the saved login reaches: published to the folder «acme», then to «acme2» on
// the same server with the same login, the account deleted and a publish
// made: its package is gone from both folders, and the web server answers 404
// for it in each, while the other account's opens in each as before.
TEST_F(PublishTest, DeletedAccountGoesFromAnEarlierFolderOfTheSameLogin)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings(QStringLiteral("/"), QStringLiteral("acme")));
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    portal::save_host(*ctx, {{"slug", "acme2"}});
    const share::OnHost fresh = share::on_host(*ctx);
    EXPECT_EQ(fresh.packages, 0);
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    const QString key = site::account_key(site::doc_salt(*ctx), QStringLiteral("cust0"));
    const QString kept = site::account_key(site::doc_salt(*ctx), QStringLiteral("cust1"));
    for (const QString& folder : {QStringLiteral("acme"), QStringLiteral("acme2")})
        ASSERT_TRUE(host.exists(folder + QStringLiteral("/d/") + key + QStringLiteral(".json")));

    site::delete_account(*ctx, QStringLiteral("cust0"));
    EXPECT_TRUE(share::status(*ctx).value("can_publish").toBool());
    const QVariantMap r = share::publish_now(*ctx);
    ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    for (const QString& folder : {QStringLiteral("acme"), QStringLiteral("acme2")}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(host.exists(folder + QStringLiteral("/d/") + key + QStringLiteral(".json")));
        EXPECT_EQ(wh::_fetch(host.web_url() + QStringLiteral("/%1/d/%2.json").arg(folder, key), 15, 1 << 20).status,
                  404);
        EXPECT_EQ(wh::_fetch(host.web_url() + QStringLiteral("/%1/d/%2.json").arg(folder, kept), 15, 1 << 20).status,
                  200);
    }
    EXPECT_EQ(share::on_host(*ctx).unserved, 0);
}

// Where the saved login cannot reach the earlier place (another server), the
// deleted account's report stays there: no sentence says it was taken down,
// and what a publish and the tab say names that place and its count.
TEST_F(PublishTest, EarlierPlaceOutOfReachIsNamedNotTakenDown)
{
    // Plain FTP: two hosts of their own test authority would not both be
    // trusted at once.
    testing_support::HostOptions plain;
    plain.plain = true;
    FtpHost first(plain);
    FtpHost second(plain);
    ASSERT_TRUE(first.running() && second.running());
    const auto settings_of = [](const FtpHost& host) {
        wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
        cfg.use_tls = false;
        return cfg;
    };
    host_settings(settings_of(first));
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    const QString earlier = wh::_target_of(*portal::host_of(*ctx));
    host_settings(settings_of(second));
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    const QString key = site::account_key(site::doc_salt(*ctx), QStringLiteral("cust0"));

    site::delete_account(*ctx, QStringLiteral("cust0"));
    const share::OnHost before = share::on_host(*ctx);
    ASSERT_EQ(before.earlier.size(), 1);
    EXPECT_EQ(before.earlier.first().place, earlier);
    EXPECT_FALSE(before.earlier.first().reachable);
    EXPECT_EQ(before.earlier.first().unserved, 1);
    EXPECT_EQ(share::to_take_down(before), 1);
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    EXPECT_FALSE(second.exists(QStringLiteral("acme/d/") + key + QStringLiteral(".json")));
    EXPECT_TRUE(first.exists(QStringLiteral("acme/d/") + key + QStringLiteral(".json")));
    const share::OnHost after = share::on_host(*ctx);
    EXPECT_EQ(share::to_take_down(after), 0);
    const QString said = share::taken_down_text(before, after, share::Unreadable::Keep);
    EXPECT_TRUE(said.contains(share::EARLIER_PLACE_TEXT.arg(1).arg(earlier))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("رمز قبلی باز نمی‌شود"))) << said.toStdString();

    // Only a report out of reach is left: nothing is told as taken down.
    const QString alone = share::taken_down_text(after, after, share::Unreadable::Keep);
    EXPECT_FALSE(alone.contains(QStringLiteral("برداشته شد"))) << alone.toStdString();
    EXPECT_TRUE(alone.contains(earlier)) << alone.toStdString();
}

}  // namespace
