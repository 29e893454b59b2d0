// Packages that did not change are taken from the build cache without being
// read, while their files still show the size and time the cache recorded;
// a cache file or a site file altered, replaced or gone is read, checked and
// sealed or written again, so the site never publishes other bytes than the
// build made.
#include "app/core/clock.h"
#include "app/services/portal/share.h"
#include "app/services/portal/site/fixture.h"
#include "app/services/portal/site/site.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>

namespace {

using namespace portal_site_testing;
namespace site = app::services::portal_site;
namespace share = app::services::share;
namespace fs = std::filesystem;

class UnreadPackagesTest : public SiteTest {
protected:
    QTemporaryDir cache;
    QDateTime moment{QDate(2024, 8, 1), QTime(10, 0, 0)};

    UnreadPackagesTest() { app::core::clock::set_fixed(moment); }
    ~UnreadPackagesTest() override { app::core::clock::reset(); }

    void later()
    {
        moment = moment.addSecs(5);
        app::core::clock::set_fixed(moment);
    }
    void seed()
    {
        site::save_account(*ctx, QStringLiteral("ali"), PW_A, site::KIND_CUSTOMER, CODE_A);
        site::save_account(*ctx, QStringLiteral("reza"), PW_B, site::KIND_CUSTOMER, CODE_B);
        add_bill(CODE_A, 1000);
        add_bill(CODE_B, 2000);
    }
    site::BuildResult stamped()
    {
        later();
        return site::build_site(*ctx, {}, {}, cache.path());
    }
    // Taken from the cache without being read: named by its cache file, no text.
    bool unread(const site::BuildResult& r, const QString& user)
    {
        const QString rel = rel_of(user);
        for (const auto& [path, text] : r.packages)
            if (path == rel)
                return text.isEmpty() && r.cached.value(rel) == cache_file(user);
        return false;
    }
    QString key_of(const QString& user) { return site::account_key(site::doc_salt(*ctx), user); }
    QString rel_of(const QString& user) { return QStringLiteral("d/%1.json").arg(key_of(user)); }
    QString cache_file(const QString& user) { return cache.path() + QStringLiteral("/%1.json").arg(key_of(user)); }
    static QByteArray bytes_of(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void overwrite(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(bytes);
        file.resize(bytes.size());
    }
    // The package opens under its password and names its customer.
    void expect_opens(const QByteArray& text, const QString& password)
    {
        const QVariantMap blob = QJsonDocument::fromJson(text).object().toVariantMap();
        const auto payload = site::unseal(blob, password).value<app::core::json::OrderedMap>();
        EXPECT_EQ(payload.value(QStringLiteral("kind")).toString(), site::KIND_CUSTOMER);
    }
};

// The second build reads no package: each is named by its cache file, and
// its text, read there, is the first build's.
TEST_F(UnreadPackagesTest, UnchangedPackagesAreTakenUnread)
{
    seed();
    const auto first = stamped();
    EXPECT_EQ(first.sealed, 2);
    for (const QString& user : {QStringLiteral("ali"), QStringLiteral("reza")}) {
        EXPECT_FALSE(unread(first, user));
        EXPECT_EQ(first.cached.value(rel_of(user)), cache_file(user));
    }
    const auto second = stamped();
    EXPECT_EQ(second.made, 0);
    EXPECT_EQ(second.sealed, 0);
    EXPECT_TRUE(unread(second, QStringLiteral("ali")));
    EXPECT_TRUE(unread(second, QStringLiteral("reza")));
    EXPECT_EQ(texts(second), texts(first));
}

// A cache file that no longer shows its recorded size and time is read: the
// same bytes are taken (and recorded anew), anything else is sealed again.
TEST_F(UnreadPackagesTest, AlteredCacheFileIsReadAndChecked)
{
    struct Case {
        const char* what;
        std::function<void(const QString& path)> alter;
        int sealed;
    };
    const QList<Case> cases{
        {"touched only",
         [](const QString& path) {
             fs::last_write_time(path.toStdString(), fs::last_write_time(path.toStdString()) + std::chrono::seconds(3));
         },
         0},
        {"one byte changed, same size",
         [](const QString& path) {
             QByteArray bytes = bytes_of(path);
             const qsizetype at = bytes.indexOf("\"data\": \"") + 10;
             bytes[at] = bytes[at] == 'A' ? 'B' : 'A';
             overwrite(path, bytes);
         },
         1},
        {"cut short", [](const QString& path) { overwrite(path, bytes_of(path).left(40)); }, 1},
        {"gone", [](const QString& path) { QFile::remove(path); }, 1},
    };
    seed();
    stamped();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = cache_file(QStringLiteral("ali"));
        c.alter(path);
        const auto r = stamped();
        EXPECT_EQ(r.made, c.sealed);  // a package to seal again needs its payload
        EXPECT_EQ(r.sealed, c.sealed);
        EXPECT_FALSE(unread(r, QStringLiteral("ali")));
        EXPECT_TRUE(unread(r, QStringLiteral("reza")));
        expect_opens(package_text(r, QStringLiteral("ali")).toUtf8(), PW_A);
        EXPECT_EQ(bytes_of(path), package_text(r, QStringLiteral("ali")).toUtf8());
        // Recorded again: the next build takes it unread.
        EXPECT_TRUE(unread(stamped(), QStringLiteral("ali")));
    }
}

// The site folder names the cache's own files: an unchanged build neither
// reads nor writes them, while a site file gone, replaced or edited where it
// stands is put right from a checked package.
TEST_F(UnreadPackagesTest, SiteFilesFollowTheCache)
{
    seed();
    share::build(*ctx);
    const QString site = share::site_dir(*ctx);
    const QString cache_dir = share::root(*ctx) + QLatin1Char('/') + share::CACHE_DIR;
    const QString ali = site + QLatin1Char('/') + rel_of(QStringLiteral("ali"));
    const QString ali_cached = cache_dir + QStringLiteral("/%1.json").arg(key_of(QStringLiteral("ali")));
    const QByteArray first = bytes_of(ali);
    later();
    share::build(*ctx);
    EXPECT_TRUE(fs::equivalent(ali.toStdString(), ali_cached.toStdString()));
    const auto time = fs::last_write_time(ali.toStdString());
    later();
    share::build(*ctx);
    EXPECT_TRUE(fs::equivalent(ali.toStdString(), ali_cached.toStdString()));
    EXPECT_EQ(fs::last_write_time(ali.toStdString()), time);
    EXPECT_EQ(bytes_of(ali), first);

    struct Case {
        const char* what;
        std::function<void()> alter;
    };
    const QList<Case> cases{
        {"gone", [&] { QFile::remove(ali); }},
        {"replaced",
         [&] {
             QFile::remove(ali);
             overwrite(ali, "{\"salt\": \"x\"}");
         }},
        {"edited where it stands", [&] { overwrite(ali, bytes_of(ali).replace("\"rounds\": 250000", "\"rounds\": 1")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.alter();
        later();
        share::build(*ctx);
        expect_opens(bytes_of(ali), PW_A);
        EXPECT_TRUE(fs::equivalent(ali.toStdString(), ali_cached.toStdString()));
        expect_opens(bytes_of(site + QLatin1Char('/') + rel_of(QStringLiteral("reza"))), PW_B);
    }
}

}  // namespace

namespace {

// A payload too large to publish is left out again, without being made, while
// its stamp holds; a change makes it once more.
TEST_F(UnreadPackagesTest, OversizedPayloadIsNotMadeAgainWhileUnchanged)
{
    seed();
    const qint64 big = add_bill(CODE_A, 1, {{QStringLiteral("address"), QString(26 * 1024 * 1024, QLatin1Char('x'))}});
    ctx->db.set_setting(QStringLiteral("portal_columns"), QStringLiteral("date,address"));
    const QStringList left_out{QStringLiteral("\u2066ali\u2069 ") + site::TOO_BIG_TEXT};
    const auto first = stamped();
    EXPECT_EQ(first.made, 2);
    EXPECT_EQ(first.summary.value(QStringLiteral("skipped")).toStringList(), left_out);
    const auto again = stamped();
    EXPECT_EQ(again.made, 0);
    EXPECT_EQ(again.summary.value(QStringLiteral("skipped")).toStringList(), left_out);
    EXPECT_EQ(again.summary.value(QStringLiteral("users")).toStringList(), QStringList{QStringLiteral("reza")});

    company.db.write([&](app::core::db::Connection& c) {
        return c.execute(QStringLiteral("DELETE FROM bills WHERE id = :i"), {{QStringLiteral("i"), big}});
    });
    const auto smaller = stamped();
    EXPECT_EQ(smaller.made, 1);
    EXPECT_TRUE(smaller.summary.value(QStringLiteral("skipped")).toStringList().isEmpty());
    expect_opens(package_text(smaller, QStringLiteral("ali")).toUtf8(), PW_A);
}

}  // namespace
