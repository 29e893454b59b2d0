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

}  // namespace
