/*
 * Checks the web app manifest, the files written with it and the service worker script. The
 * fixture stores a company name and parses the manifest made from it, so most checks compare JSON
 * values. The layout test reads the raw text instead, and the script is only searched for fixed
 * text, which needs no company.
 */
#include "app/config.h"
#include "app/services/portal_site/portal_site.h"
#include "app/services/portal_site/fixture.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace portal_site_testing;
namespace site = app::services::portal_site;

class PwaTest : public SiteTest {
protected:
    void set_name(const QString& name) { set_company(name); }
    QJsonObject manifest() { return QJsonDocument::fromJson(site::pwa_manifest(*ctx).toUtf8()).object(); }
};

TEST_F(PwaTest, ShortNameCutsAtTwelveCodePoints)
{
    struct Case {
        QString name, full, short_name;
    };
    // The second name's first twelve code points are eleven letters and a space, and the space is
    // dropped from the end. The joiner inside the Persian name counts as one, so the cut falls
    // after the first letter of its second word. A blank name gives the application's name in both
    // fields.
    const QList<Case> cases = {
        {QStringLiteral("abcdefghijkl"), QStringLiteral("abcdefghijkl"), QStringLiteral("abcdefghijkl")},
        {QStringLiteral("abcdefghijk mn"), QStringLiteral("abcdefghijk mn"), QStringLiteral("abcdefghijk")},
        {QStringLiteral("   "), app::config::APP_NAME_FA, app::config::APP_NAME_FA},
        {QStringLiteral("باربری‌های تهران"), QStringLiteral("باربری‌های تهران"), QStringLiteral("باربری‌های ت")},
    };
    for (const Case& c : cases) {
        set_name(c.name);
        const QJsonObject m = manifest();
        EXPECT_EQ(m.value(QStringLiteral("name")).toString(), c.full);
        EXPECT_EQ(m.value(QStringLiteral("short_name")).toString(), c.short_name) << c.name.toStdString();
    }
}

// The icons are optional: only those present are listed and written.
TEST_F(PwaTest, IconsOnlyWhenPresent)
{
    const QString icons = app::config::RESOURCES() + QStringLiteral("/icons");
    const bool had_small = QFile::exists(icons + QLatin1Char('/') + site::PWA_ICON_192);
    const bool had_large = QFile::exists(icons + QLatin1Char('/') + site::PWA_ICON_512);
    const QJsonArray list = manifest().value(QStringLiteral("icons")).toArray();
    EXPECT_EQ(list.size(), int(had_small) + int(had_large));
    const auto files = site::pwa_files(*ctx);
    // Stops the test here, since files[0] and files[1] are read next.
    ASSERT_GE(files.size(), 2);
    EXPECT_EQ(files[0].first, site::PWA_MANIFEST);
    EXPECT_EQ(files[1].first, site::PWA_SW);
    EXPECT_EQ(files.size(), 2 + int(had_small) + int(had_large));
    EXPECT_FALSE(site::_pwa_icon_bytes(QStringLiteral("no-such-icon.png")));
    // A folder where a file should be is no icon.
    EXPECT_FALSE(site::_pwa_icon_bytes(QStringLiteral("..")));
}

TEST_F(PwaTest, ManifestTextForm)
{
    set_name(QStringLiteral("باربری نمونه"));
    // Compared as raw text because parsing would lose the indentation and the order of the keys.
    const QString text = site::pwa_manifest(*ctx);
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n  \"name\": \"باربری نمونه\",\n  \"short_name\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("  \"theme_color\": \"#12508F\",\n")));
    EXPECT_TRUE(text.endsWith(QLatin1Char('}')));
    EXPECT_FALSE(QJsonDocument::fromJson(text.toUtf8()).isNull());
}

TEST(PwaScript, NetworkFirstForThePageAndPackages)
{
    const QString js = site::PWA_SW_JS();
    EXPECT_TRUE(js.contains(QStringLiteral("const CACHE = \"velcurin-portal-v1\";")));
    EXPECT_TRUE(js.contains(QStringLiteral("\"d/\"")));
    // Lets a request with a query string match an entry cached under another query or none.
    EXPECT_TRUE(js.contains(QStringLiteral("ignoreSearch: true")));
}

}  // namespace
