/*
 * Checks the manifest, icons and cache script that let the portal site be installed as an app. The
 * fixture tests build from `ctx`, so a company name has to be set before the manifest is made.
 * Some read the manifest as parsed JSON, others as raw text, since parsing hides member order and
 * layout.
 */
#include "app/config.h"
#include "app/services/portal/site/site.h"
#include "app/services/portal/site/fixture.h"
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
    // Text that does not parse gives an empty object, so a broken manifest shows up as empty
    // values in the expectations.
    QJsonObject manifest() { return QJsonDocument::fromJson(site::pwa_manifest(*ctx).toUtf8()).object(); }
};

TEST_F(PwaTest, ShortNameCutsAtTwelveCodePoints)
{
    struct Case {
        QString name, full, short_name;
    };
    // The second name is cut after its twelfth character, a space, which is dropped too and leaves
    // 11. A blank name falls back to the program's own name in both members. In the last case the
    // zero-width non-joiner and the space count as well: 6 + 1 + 3 + 1 + 1 = 12.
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

// The two icons drawn from the program's mark at build time are listed and
// written; a name that is no icon gives nothing.
TEST_F(PwaTest, IconsDrawnFromTheMarkAreListedAndWritten)
{
    const QJsonArray list = manifest().value(QStringLiteral("icons")).toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("src")).toString(), site::PWA_ICON_192);
    EXPECT_EQ(list[1].toObject().value(QStringLiteral("src")).toString(), site::PWA_ICON_512);
    const auto files = site::pwa_files(*ctx);
    // Stops on a wrong count, because the fixed indexes below rely on it: manifest, script, then
    // the two icons.
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0].first, site::PWA_MANIFEST);
    EXPECT_EQ(files[1].first, site::PWA_SW);
    for (const qsizetype n : {2, 3})
        EXPECT_TRUE(files[n].second.startsWith("\x89PNG\r\n\x1a\n")) << files[n].first.toStdString();
    EXPECT_FALSE(site::_pwa_icon_bytes(QStringLiteral("no-such-icon.png")));
    // A folder where a file should be is no icon.
    EXPECT_FALSE(site::_pwa_icon_bytes(QStringLiteral("..")));
}

TEST_F(PwaTest, ManifestTextForm)
{
    set_name(QStringLiteral("باربری نمونه"));
    const QString text = site::pwa_manifest(*ctx);
    // Fixes the two-space indent, `short_name` directly after `name`, and Persian letters written
    // unescaped.
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n  \"name\": \"باربری نمونه\",\n  \"short_name\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("  \"theme_color\": \"#12508F\",\n")));
    EXPECT_TRUE(text.endsWith(QLatin1Char('}')));
    EXPECT_FALSE(QJsonDocument::fromJson(text.toUtf8()).isNull());
}

// The browser test (report_site_page_chromium) runs the script; here only its
// cache's name, which a new rule must change so that old entries go.
TEST(PwaScript, NetworkFirstForThePageCacheOnlyForTheStaticFiles)
{
    const QString js = site::PWA_SW_JS();
    EXPECT_TRUE(js.contains(QStringLiteral("const CACHE = \"") + site::PWA_CACHE + QStringLiteral("\";")));
    EXPECT_NE(site::PWA_CACHE, QStringLiteral("velcurin-portal-v1"));
    // With `ignoreSearch` the Cache API matches an entry whatever query string the request
    // carries.
    EXPECT_TRUE(js.contains(QStringLiteral("ignoreSearch: true")));
}

}  // namespace
