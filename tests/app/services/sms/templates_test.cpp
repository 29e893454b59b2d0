// The allowed texts as the SMS service lists them for the pages.
#include "app/services/bills/fixture.h"
#include "app/services/sms/catalog.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/sms.h"

namespace sms = app::services::sms;
using namespace bills_testing;

namespace {

// Adds nothing to CompanyTest; the separate name gives these tests a suite of their own.
class SmsTemplatesTest : public CompanyTest {};

// Keeps the order of the list, so comparing the result checks the order of the texts as well as
// their keys.
QStringList template_keys(const QList<QVariantMap>& maps)
{
    QStringList keys;
    for (const QVariantMap& map : maps)
        keys << map.value(QStringLiteral("key")).toString();
    return keys;
}

TEST_F(SmsTemplatesTest, ListsTheChoosableTextsWithTheirPreviewAndParts)
{
    // The internal text "test_line" is absent from this list, although get_template still finds it
    // by key.
    const QList<QVariantMap> all = sms::templates(*ctx);
    ASSERT_EQ(all.size(), 13);
    EXPECT_FALSE(template_keys(all).contains(QStringLiteral("test_line")));
    const QStringList expected_keys{"key",      "title", "body",    "category", "category_title",
                                    "audience", "note",  "preview", "parts"};
    for (const QVariantMap& map : all) {
        // Equal size plus the presence of every expected key proves the exact key set, so an extra
        // field fails here too.
        EXPECT_EQ(QStringList(map.keys()).size(), expected_keys.size());
        for (const QString& key : expected_keys)
            EXPECT_TRUE(map.contains(key)) << key.toStdString();
        // The parts are counted on the filled preview, which can differ in length from the body
        // with its placeholders.
        EXPECT_EQ(map.value("parts").toInt(), app::services::sms_policy::parts(map.value("preview").toString()));
        EXPECT_FALSE(map.value("preview").toString().contains(QLatin1Char('{')));
    }
    const auto ask_bank = std::find_if(all.begin(), all.end(), [](const QVariantMap& m) {
        return m.value("key").toString() == QStringLiteral("ask_bank");
    });
    // Stops the test before the iterator is dereferenced, which is undefined at end().
    ASSERT_NE(ask_bank, all.end());
    EXPECT_EQ(ask_bank->value("category_title").toString(), QStringLiteral("واریز و حساب بانکی"));

    EXPECT_EQ(template_keys(sms::templates(*ctx, QStringLiteral("account"))),
              (QStringList{"portal_account", "portal_only_link"}));
    // A category with no choosable text gives an empty list and no refusal.
    EXPECT_TRUE(sms::templates(*ctx, QStringLiteral("sms")).isEmpty());
}

TEST_F(SmsTemplatesTest, GetTemplateFindsAnyTextWithoutParts)
{
    // An unknown or null key gives no value and does not throw.
    EXPECT_FALSE(sms::get_template(*ctx, QStringLiteral("no_such_text")).has_value());
    EXPECT_FALSE(sms::get_template(*ctx, QVariant()).has_value());
    // Spaces around the key are ignored: " payment_done " finds "payment_done".
    const std::optional<QVariantMap> done = sms::get_template(*ctx, QStringLiteral(" payment_done "));
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->value("key").toString(), QStringLiteral("payment_done"));
    EXPECT_FALSE(done->contains(QStringLiteral("parts")));
    // The nine fields of a listed text less "parts".
    EXPECT_EQ(done->size(), 8);
    EXPECT_EQ(done->value("preview").toString(), app::services::sms_catalog::get("payment_done")->preview());
    const std::optional<QVariantMap> internal = sms::get_template(*ctx, QStringLiteral("test_line"));
    ASSERT_TRUE(internal.has_value());
    // The preview shows a bracketed label where the company name goes.
    EXPECT_TRUE(internal->value("preview").toString().contains(QStringLiteral("[نام شرکت]")));
}

TEST_F(SmsTemplatesTest, BothNeedTheViewPermission)
{
    auto outsider = with_permissions({});
    EXPECT_EQ(refusal([&] { sms::templates(*outsider); }), DENIED);
    // The key is unknown on purpose: a lookup made before the permission check would return no
    // value here and throw nothing.
    EXPECT_EQ(refusal([&] { sms::get_template(*outsider, QStringLiteral("no_such_text")); }), DENIED);
    auto viewer = with_permissions({QStringLiteral("sms.view")});
    EXPECT_EQ(sms::templates(*viewer).size(), 13);
}

}  // namespace
