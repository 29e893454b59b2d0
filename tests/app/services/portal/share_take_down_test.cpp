// The packages of accounts no longer served, on a web host on 127.0.0.1: kept
// until a publish takes them down, those of deleted accounts with any publish
// and those whose password cannot be read here only when the publish is told
// so.
#include "share_fixture.h"

#include "app/core/text.h"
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
    FtpHost first(plain_ftp());
    FtpHost second(plain_ftp());
    ASSERT_TRUE(first.running() && second.running());
    const QString earlier = publish_to_two_servers(first, second);
    ASSERT_FALSE(earlier.isEmpty());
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
    EXPECT_TRUE(said.contains(share::EARLIER_PLACE_TEXT.arg(QStringLiteral("1"), app::core::text::ltr(earlier))))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("رمز قبلی باز نمی‌شود"))) << said.toStdString();

    // Only a report out of reach is left: nothing is told as taken down.
    const QString alone = share::taken_down_text(after, after, share::Unreadable::Keep);
    EXPECT_FALSE(alone.contains(QStringLiteral("برداشته شد"))) << alone.toStdString();
    EXPECT_TRUE(alone.contains(earlier)) << alone.toStdString();
}

}  // namespace

namespace {

// Whether the package of `user` at `url` (a site folder's public address)
// opens with `password`: what the page's login does.
bool opens_at(const QString& url, const QString& key, const QString& password)
{
    const wh::FetchResult got = wh::_fetch(url + QStringLiteral("/d/%1.json").arg(key), 15, 1 << 20);
    if (got.status != 200)
        return false;
    try {
        site::unseal(QJsonDocument::fromJson(got.body).object().toVariantMap(), password);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// A new password seals the account's next package under it; the package that
// this computer put at an earlier folder with the same login was sealed under
// the old one and opens with it until a publish takes it down. Published to
// «acme», then to «acme2», the password changed and a publish made: at
// «acme» the old password opens nothing, at «acme2» the new one opens the
// report, and the other account's opens at both as before.
TEST_F(PublishTest, NewPasswordReachesAnEarlierFolderOfTheSameLogin)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings(QStringLiteral("/"), QStringLiteral("acme")));
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    portal::save_host(*ctx, {{"slug", "acme2"}});
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    const QString key = site::account_key(site::doc_salt(*ctx), QStringLiteral("cust0"));
    const QString kept = site::account_key(site::doc_salt(*ctx), QStringLiteral("cust1"));
    const QString earlier = host.web_url() + QStringLiteral("/acme");
    const QString saved = host.web_url() + QStringLiteral("/acme2");
    ASSERT_TRUE(opens_at(earlier, key, PW) && opens_at(saved, key, PW));

    // The same password saved again changes no login.
    site::save_account(*ctx, QStringLiteral("cust1"), PW, site::KIND_CUSTOMER, QStringLiteral("0012345601"));
    ASSERT_EQ(share::on_host(*ctx).earlier.size(), 1);
    EXPECT_EQ(share::on_host(*ctx).earlier.first().superseded, 0);
    EXPECT_EQ(share::to_take_down(share::on_host(*ctx)), 0);

    const QString renewed = QStringLiteral("beta-pass-02");
    site::save_account(*ctx, QStringLiteral("cust0"), renewed, site::KIND_CUSTOMER, QStringLiteral("0012345600"));
    const share::OnHost before = share::on_host(*ctx);
    ASSERT_EQ(before.earlier.size(), 1);
    EXPECT_TRUE(before.earlier.first().reachable);
    EXPECT_EQ(before.earlier.first().superseded, 1);
    EXPECT_EQ(before.earlier.first().unserved, 0);
    EXPECT_EQ(share::to_take_down(before), 1);
    EXPECT_EQ(share::to_take_down_texts(before), QStringList{share::SUPERSEDED_TEXT.arg(1)});
    EXPECT_TRUE(share::status(*ctx).value("can_publish").toBool());
    const QVariantMap r = share::publish_now(*ctx);
    ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_FALSE(opens_at(earlier, key, PW));
    EXPECT_TRUE(opens_at(saved, key, renewed));
    EXPECT_FALSE(opens_at(saved, key, PW));
    EXPECT_TRUE(opens_at(earlier, kept, PW) && opens_at(saved, kept, PW));
    const share::OnHost after = share::on_host(*ctx);
    EXPECT_EQ(share::to_take_down(after), 0);
    const QString said = share::taken_down_text(before, after, share::Unreadable::Keep);
    EXPECT_TRUE(said.contains(QStringLiteral("برداشته شد و با رمز قبلی باز نمی‌شود"))) << said.toStdString();
}

// Where the saved login cannot reach the earlier place, the package sealed
// under the old password stays there: what a publish says names that place
// and its count, and says nothing of the old password no longer opening.
TEST_F(PublishTest, NewPasswordAtAnEarlierPlaceOutOfReachIsNamed)
{
    FtpHost first(plain_ftp());
    FtpHost second(plain_ftp());
    ASSERT_TRUE(first.running() && second.running());
    const QString earlier = publish_to_two_servers(first, second);
    ASSERT_FALSE(earlier.isEmpty());
    const QString key = site::account_key(site::doc_salt(*ctx), QStringLiteral("cust0"));

    site::save_account(*ctx, QStringLiteral("cust0"), QStringLiteral("beta-pass-02"), site::KIND_CUSTOMER,
                       QStringLiteral("0012345600"));
    const share::OnHost before = share::on_host(*ctx);
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    EXPECT_TRUE(opens_at(first.web_url() + QStringLiteral("/acme"), key, PW));
    const share::OnHost after = share::on_host(*ctx);
    ASSERT_EQ(after.earlier.size(), 1);
    EXPECT_FALSE(after.earlier.first().reachable);
    EXPECT_EQ(after.earlier.first().superseded, 1);
    EXPECT_EQ(share::to_take_down(after), 0);
    const QString said = share::taken_down_text(before, after, share::Unreadable::Keep);
    EXPECT_TRUE(said.contains(share::SUPERSEDED_OUT_OF_REACH_TEXT.arg(QStringLiteral("1"), app::core::text::ltr(earlier))))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("باز نمی‌شود"))) << said.toStdString();
}

// The name of an earlier place comes from the user's settings: set into a
// Persian sentence, it stands as one left-to-right run, "/acme" not read
// "acme/", whatever signs the user name holds.
TEST(SharePlaceText, EarlierPlaceStandsAsOneLeftToRightRun)
{
    const QString place = QStringLiteral("<b>office</b>@ftp.example.ir:21/public_html/acme");
    share::OnHost after;
    after.earlier.append({place, false, 2, 1});
    share::OnHost before = after;
    const QString said = share::taken_down_text(before, after, share::Unreadable::Keep);
    EXPECT_TRUE(said.contains(QStringLiteral("«") + app::core::text::ltr(place) + QStringLiteral("»")))
        << said.toStdString();
}

// The removal's question asks whether the account's report stands anywhere
// this computer put it: published to «acme» and another folder saved with
// nothing sent there yet, the package stands at «acme», which the saved login
// reaches; after a publish to a server the saved login cannot reach, it still
// stands there, named as out of reach.
TEST_F(PublishTest, PackageAtAnEarlierPlaceStandsForTheRemovalQuestion)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host_settings(host.settings(QStringLiteral("/"), QStringLiteral("acme")));
    ASSERT_TRUE(share::publish_now(*ctx).value("ok").toBool());
    const QString earlier = wh::_target_of(*portal::host_of(*ctx));
    portal::save_host(*ctx, {{"slug", "acme2"}});
    EXPECT_TRUE(share::package_on_host(*ctx, QStringLiteral("cust0")));
    share::PackagePlaces places = share::package_places(*ctx, QStringLiteral("cust0"));
    EXPECT_FALSE(places.saved);
    EXPECT_EQ(places.reachable, QStringList{earlier});
    EXPECT_TRUE(places.out_of_reach.isEmpty());
    EXPECT_FALSE(share::package_on_host(*ctx, QStringLiteral("nobody")));

    portal::save_host(*ctx, {{"server", "ftp.example.ir"}, {"slug", "acme"}});
    EXPECT_TRUE(share::package_on_host(*ctx, QStringLiteral("cust0")));
    places = share::package_places(*ctx, QStringLiteral("cust0"));
    EXPECT_TRUE(places.reachable.isEmpty());
    EXPECT_EQ(places.out_of_reach, QStringList{earlier});
    // The question names that place, and promises no take-down there.
    const QString said = share::removal_follows(*ctx, QStringLiteral("cust0"), QStringLiteral("این مشتری"));
    EXPECT_TRUE(said.contains(QStringLiteral("«") + app::core::text::ltr(earlier) + QStringLiteral("»")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("آن را برمی‌دارد"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("نمی‌تواند وارد شود"))) << said.toStdString();
}
