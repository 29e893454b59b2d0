// Delivery address nicknames: the white-space key, lookups in one query, setting and removing.
#include "app/services/address_alias.h"
#include "app/services/bills/fixture.h"

using namespace bills_testing;
namespace alias = app::services::address_alias;

namespace {

struct KeyCase {
    const char* name;
    QString address;
    QString key;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
class KeyTest : public ::testing::TestWithParam<KeyCase> {};

// Runs of white space (the exact set, U+001C..U+001F included) become one space; nothing else changes.
TEST_P(KeyTest, KeyOf) { EXPECT_EQ(alias::key_of(GetParam().address), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    ::testing::Values(KeyCase {"mixed_runs", QStringLiteral("  تهران\n\tخیابان  آزادی\r\n "), QStringLiteral("تهران خیابان آزادی")},
                      KeyCase {"nbsp_and_ideographic", QStringLiteral("a\u00A0\u3000b\u2003c"), QStringLiteral("a b c")},
                      KeyCase {"information_separators", QStringLiteral("a\u001Cb\u001Fc"), QStringLiteral("a b c")},
                      KeyCase {"zwnj_stays", QStringLiteral("می\u200Cرود"), QStringLiteral("می\u200Cرود")},
                      KeyCase {"zero_width_space_stays", QStringLiteral("a\u200Bb"), QStringLiteral("a\u200Bb")},
                      KeyCase {"case_and_letters_kept", QStringLiteral("Road ي ك ۱"), QStringLiteral("Road ي ك ۱")},  // text-as-typed
                      KeyCase {"blank", QStringLiteral(" \t "), QString()},
                      KeyCase {"empty", QString(), QString()}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// One nickname serves every spacing of an address; spaces around the nickname are trimmed; topic "bills".
TEST_F(CompanyTest, NicknameSharedAcrossSpacing)
{
    alias::set_nickname(*ctx, QStringLiteral(" تهران  خیابان\tآزادی "), QStringLiteral("  انبار  مرکزی "));
    EXPECT_EQ(alias::get_nickname(*ctx, QStringLiteral("تهران خیابان آزادی")), QStringLiteral("انبار  مرکزی"));
    alias::set_nickname(*ctx, QStringLiteral("تهران خیابان آزادی"), QStringLiteral("انبار"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM address_aliases")), 1);
    EXPECT_EQ(audit_count(QStringLiteral("address_alias"), QStringLiteral("update")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT updated_by FROM address_aliases")).toLongLong(), 7);
    EXPECT_EQ(topics, (QStringList {QStringLiteral("bills"), QStringLiteral("bills")}));
    EXPECT_EQ(alias::get_nickname(*ctx, QVariant()), QString());
    EXPECT_EQ(alias::get_nickname(*ctx, QStringLiteral("  ")), QString());
}

// A blank nickname removes the row when there is one and writes nothing otherwise.
TEST_F(CompanyTest, BlankNicknameRemoves)
{
    alias::set_nickname(*ctx, QStringLiteral("نشانی"), QStringLiteral("کوتاه"));
    alias::set_nickname(*ctx, QStringLiteral("نشانی"), QStringLiteral("   "));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM address_aliases")), 0);
    alias::set_nickname(*ctx, QStringLiteral("دیگر"), QVariant());
    EXPECT_EQ(audit_count(QStringLiteral("address_alias"), QStringLiteral("delete")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE entity = 'address_alias'")), 2);
}

// Many addresses in one call: duplicates give one entry, addresses without a nickname are absent.
TEST_F(CompanyTest, NicknamesFor)
{
    alias::set_nickname(*ctx, QStringLiteral("الف  ب"), QStringLiteral("یک"));
    alias::set_nickname(*ctx, QStringLiteral("ج"), QStringLiteral("دو"));
    exec(QStringLiteral("INSERT INTO address_aliases (address_key, nickname) VALUES ('خالی', '')"));
    const QVariantMap found = alias::nicknames_for(
        *ctx, {QStringLiteral("الف ب"), QStringLiteral(" الف ب "), QStringLiteral("خالی"), QStringLiteral("ناشناس"), QVariant(), QStringLiteral(" ")});
    EXPECT_EQ(found, (QVariantMap {{QStringLiteral("الف ب"), QStringLiteral("یک")}}));
    EXPECT_TRUE(alias::nicknames_for(*ctx, {QVariant(), QStringLiteral("  ")}).isEmpty());
    const auto all = alias::all_aliases(*ctx);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0]["nickname"].toString(), QStringLiteral("دو"));
}

// Without bills.edit setting is refused, even for an empty address.
TEST_F(CompanyTest, NicknameNeedsEdit)
{
    auto viewer = with_permissions({QStringLiteral("bills.view")});
    EXPECT_EQ(refusal([&] { alias::set_nickname(*viewer, QString(), QStringLiteral("x")); }), DENIED);
}

}  // namespace
