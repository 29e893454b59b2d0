// Passwords, signed codes, permissions and the session.
#include "app/core/security.h"
#include "support/signer.h"

#include <QRegularExpression>

using namespace app::core::security;

namespace {

const QString SALT = QStringLiteral("AAECAwQFBgcICQoLDA0ODw==");  // bytes 0..15
// Reference hashes made by Python's hashlib.pbkdf2_hmac on the same salt.
const QString SECRET1_1000 = QStringLiteral("pbkdf2_sha256$1000$") + SALT
                             + QStringLiteral("$b4kmzkylwlpSeG3S4SvEbhe9KJxOBzqPbQR+fvx0jIg=");
const QString PERSIAN_1200 = QStringLiteral("pbkdf2_sha256$1200$") + SALT
                             + QStringLiteral("$4juK3OENE8GybBLCgnHWAeHcB4KaEboSrVIgzdCoiCY=");

TEST(PasswordHash, NewHashHasTheStoredFormAndVerifies)
{
    // Hash text: scheme, 240000, 24-char salt, 44-char key: 90 characters, fresh salt each time.
    const QString a = hash_password(QStringLiteral("گذرواژه$1"));
    const QString b = hash_password(QStringLiteral("گذرواژه$1"));
    EXPECT_EQ(a.size(), 90);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^pbkdf2_sha256\$240000\$[A-Za-z0-9+/]{22}==\$[A-Za-z0-9+/]{43}=$)"))
                    .match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
    EXPECT_TRUE(verify_password(QStringLiteral("گذرواژه$1"), a));
    EXPECT_TRUE(verify_password(QStringLiteral("گذرواژه$1"), b));
    EXPECT_FALSE(verify_password(QStringLiteral("گذرواژه$2"), a));
    EXPECT_FALSE(verify_password(QStringLiteral(" گذرواژه$1"), a));
}

TEST(PasswordHash, AgreesWithTheStandardDerivationAtTheStoredCount)
{
    // The count written in the stored text is used, and the key is standard PBKDF2-HMAC-SHA256.
    EXPECT_TRUE(verify_password(QStringLiteral("secret1"), SECRET1_1000));
    EXPECT_TRUE(verify_password(QStringLiteral("رمز عبور"), PERSIAN_1200));
    EXPECT_FALSE(verify_password(QStringLiteral("secret2"), SECRET1_1000));
}

struct DerivationCase {
    const char* name;
    QByteArray password;
    QByteArray salt;
    qint64 rounds;
    int length;
    const char* hex;
};

class Derivation : public ::testing::TestWithParam<DerivationCase> {};

TEST_P(Derivation, GivesTheStandardKey)
{
    // The first two are RFC 7914's vectors; the others (from hashlib) cover a
    // password longer than a block, a key ending inside a block, and empties.
    const DerivationCase& c = GetParam();
    EXPECT_EQ(pbkdf2_sha256(c.password, c.salt, c.rounds, c.length).toHex(), QByteArray(c.hex));
}

INSTANTIATE_TEST_SUITE_P(
    Security, Derivation,
    ::testing::Values(
        DerivationCase{"rfc_one_round", "passwd", "salt", 1, 64,
                       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71"
                       "b845b1e30bd509112041d3a19783"},
        DerivationCase{"rfc_80000_rounds", "Password", "NaCl", 80000, 64,
                       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a27"
                       "2bdebba1d078478f62b397f33c8d"},
        DerivationCase{"password_past_a_block", QByteArray(65, 'x'), "salt", 3, 20,
                       "55f8286dda24a93939636b5584acff9694c9d255"},
        DerivationCase{"empty_password_and_salt", QByteArray(), QByteArray(), 2, 33,
                       "97398411d6aea43a77acef92226ab8278d4db0668bd1d7a76a725f7680ac45c504"},
        DerivationCase{"persian_password", QStringLiteral("رمز").toUtf8(), QByteArray::fromHex("0001"), 1000, 32,
                       "0de62c1c9cc73f36bbef94f2e8769ea0b7150113f623f80691cc4606082476b7"}),
    [](const ::testing::TestParamInfo<DerivationCase>& info) { return std::string(info.param.name); });

TEST(PasswordHash, CountsAboveTwoMillionAreADamagedHash)
{
    // A stored count decides how long a login works; beyond 2,000,000 the text is
    // refused before any derivation, even when its key is right for that count.
    EXPECT_TRUE(verify_password(QStringLiteral("secret1"), QStringLiteral("pbkdf2_sha256$2000000$") + SALT
                                + QStringLiteral("$HyWVMSVI20dyDMaXqEPI3puAELfRDR9plu62958SBKk=")));
    EXPECT_FALSE(verify_password(QStringLiteral("secret1"), QStringLiteral("pbkdf2_sha256$2000001$") + SALT
                                 + QStringLiteral("$mj7LIKRG1L7pfFTrYyimuqG+C4bwGBFT8wqabbmSoF4=")));
}

TEST(PasswordHash, BlanksInsideTheBase64FieldsAreSkipped)
{
    // Lenient Base64: ASCII outside the alphabet is skipped.
    QString spaced = SECRET1_1000;
    spaced.replace(QStringLiteral("AAEC"), QStringLiteral("AA EC\n"));
    spaced.replace(QStringLiteral("b4km"), QStringLiteral("b4 km"));
    EXPECT_TRUE(verify_password(QStringLiteral("secret1"), spaced));
}

class MalformedHash : public ::testing::TestWithParam<std::pair<const char*, QString>> {};

TEST_P(MalformedHash, IsRefusedWithoutRaising)
{
    // Every malformed stored text is a plain false.
    EXPECT_FALSE(verify_password(QStringLiteral("secret1"), GetParam().second));
}

const QString KEY = QStringLiteral("b4kmzkylwlpSeG3S4SvEbhe9KJxOBzqPbQR+fvx0jIg=");
INSTANTIATE_TEST_SUITE_P(
    Security, MalformedHash,
    ::testing::Values(
        std::pair{"three_fields", QStringLiteral("pbkdf2_sha256$1000$") + SALT},
        std::pair{"five_fields", SECRET1_1000 + QStringLiteral("$x")},
        std::pair{"other_scheme", QStringLiteral("pbkdf2_sha1$1000$") + SALT + '$' + KEY},
        std::pair{"scheme_in_capitals", QStringLiteral("PBKDF2_SHA256$1000$") + SALT + '$' + KEY},
        std::pair{"count_not_a_number", QStringLiteral("pbkdf2_sha256$12a$") + SALT + '$' + KEY},
        std::pair{"count_zero", QStringLiteral("pbkdf2_sha256$0$") + SALT + '$' + KEY},
        std::pair{"count_negative", QStringLiteral("pbkdf2_sha256$-5$") + SALT + '$' + KEY},
        std::pair{"count_past_int", QStringLiteral("pbkdf2_sha256$3000000000$") + SALT + '$' + KEY},
        std::pair{"salt_badly_padded", QStringLiteral("pbkdf2_sha256$1000$AAECAwQFBgcICQoLDA0ODw$") + KEY},
        std::pair{"salt_non_ascii", QStringLiteral("pbkdf2_sha256$1000$AAECAwQFBgcICQoLDA0ODwé=$") + KEY},
        std::pair{"key_short", QStringLiteral("pbkdf2_sha256$1000$") + SALT + QStringLiteral("$b4kmzkylwlpSeG3S4SvEbhe9KJxOBzqPbQR+fvx0jA==")},
        std::pair{"key_pad_inside", QStringLiteral("pbkdf2_sha256$1000$") + SALT + QStringLiteral("$b4km=zkylwlpSeG3S4SvEbhe9KJxOBzqPbQR+fvx0jIg=")},
        std::pair{"empty", QString()}),
    [](const auto& info) { return std::string(info.param.first); });

struct RuleCase {
    const char* name;
    QString password;
    std::optional<QString> problem;
};

class PasswordRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PasswordRule, JudgesTheNewPassword)
{
    // Length first (code points), then "only one or two distinct digits" is too simple.
    EXPECT_EQ(password_problem(GetParam().password), GetParam().problem);
}

const QString TOO_SHORT = QStringLiteral("کلمه عبور باید حداقل ۶ کاراکتر باشد.");
const QString TOO_SIMPLE = QStringLiteral("کلمه عبور خیلی ساده است.");
INSTANTIATE_TEST_SUITE_P(
    Security, PasswordRule,
    ::testing::Values(RuleCase{"empty", QString(), TOO_SHORT},
                      RuleCase{"five_letters", QStringLiteral("abcde"), TOO_SHORT},
                      RuleCase{"five_digits", QStringLiteral("11111"), TOO_SHORT},
                      RuleCase{"six_equal_digits", QStringLiteral("111111"), TOO_SIMPLE},
                      RuleCase{"two_alternating_digits", QStringLiteral("121212"), TOO_SIMPLE},
                      RuleCase{"persian_equal_digits", QStringLiteral("۱۱۱۱۱۱"), TOO_SIMPLE},
                      RuleCase{"arabic_two_digits", QStringLiteral("١٢١٢١٢"), TOO_SIMPLE},  // text-as-typed
                      RuleCase{"three_digit_values", QStringLiteral("123123"), std::nullopt},
                      RuleCase{"six_equal_letters", QStringLiteral("aaaaaa"), std::nullopt},
                      RuleCase{"five_digits_and_a_letter", QStringLiteral("11111a"), std::nullopt},
                      RuleCase{"six_persian_letters", QStringLiteral("سلامبر"), std::nullopt},
                      RuleCase{"five_persian_letters", QStringLiteral("سلامب"), TOO_SHORT}),
    [](const auto& info) { return std::string(info.param.name); });

class SignedCodeTest : public ::testing::Test {
protected:
    testing_support::Ed25519Keys keys = testing_support::ed25519_keys(QByteArray(32, '\x07'));
    QVariantMap fields{{QStringLiteral("t"), QStringLiteral("pwreset")},
                       {QStringLiteral("req"), QStringLiteral("0123456789AB-CDEF")}};
};

TEST_F(SignedCodeTest, AGoodCodeGivesItsFieldsEvenBrokenOverLines)
{
    // The maker's signature holds: fields come back; pasted line breaks do not matter.
    QString code = testing_support::signed_code(keys, fields);
    code.insert(10, QStringLiteral("\n  "));
    const SignedCode read = verify_signed_code(code, keys.public_key);
    EXPECT_EQ(read.fields.value(QStringLiteral("t")).toString(), QStringLiteral("pwreset"));
    EXPECT_EQ(read.fields.value(QStringLiteral("req")).toString(), QStringLiteral("0123456789AB-CDEF"));
    EXPECT_EQ(read.fingerprint.size(), 64);
}

TEST_F(SignedCodeTest, TamperedOrForeignCodesAreRefused)
{
    // A changed payload, another signer's key or a garbled text never verifies.
    const QString code = testing_support::signed_code(keys, fields);
    const QString payload = code.section(QLatin1Char('.'), 0, 0);
    const QString signature = code.section(QLatin1Char('.'), 1, 1);
    QVariantMap forged = fields;
    forged[QStringLiteral("req")] = QStringLiteral("FFFFFFFFFFFF-CDEF");
    const QString forged_payload =
        testing_support::signed_code(keys, forged).section(QLatin1Char('.'), 0, 0);
    const auto other = testing_support::ed25519_keys(QByteArray(32, '\x09'));

    EXPECT_THROW(verify_signed_code(forged_payload + '.' + signature, keys.public_key), SignedCodeError);
    EXPECT_THROW(verify_signed_code(code, other.public_key), SignedCodeError);
    EXPECT_THROW(verify_signed_code(payload, keys.public_key), SignedCodeError);
    EXPECT_THROW(verify_signed_code(payload + QStringLiteral(".!!"), keys.public_key), SignedCodeError);
    EXPECT_THROW(verify_signed_code(QString(), keys.public_key), SignedCodeError);
    QString flipped = code;
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_THROW(verify_signed_code(flipped, keys.public_key), SignedCodeError);
}

TEST_F(SignedCodeTest, ASignedPayloadThatIsNotAnObjectIsUnreadable)
{
    // Signature first, then the content: a signed array is still not a code.
    try {
        verify_signed_code(testing_support::signed_code_over(keys, "[1, 2]"), keys.public_key);
        FAIL() << "accepted";
    } catch (const SignedCodeError& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("قالب کد درست نیست"));
    }
}

TEST(Permissions, VocabularyHasFortyFivePermissions)
{
    // Every module with every action, and "*" is not among them.
    const PermissionSet all = all_permissions();
    EXPECT_EQ(all.size(), 45);
    EXPECT_TRUE(all.contains(QStringLiteral("users.delete")));
    EXPECT_TRUE(all.contains(QStringLiteral("audit.edit")));
    EXPECT_FALSE(all.contains(QStringLiteral("*")));
    EXPECT_EQ(ROLE_PERMISSIONS().value(QStringLiteral("accountant")).size(), 36);
    EXPECT_EQ(ROLE_PERMISSIONS().value(QStringLiteral("operator")).size(), 12);
    EXPECT_EQ(ROLE_PERMISSIONS().value(QStringLiteral("viewer")).size(), 10);
}

TEST(Permissions, EblRightsAreHeldOnlyThroughFullAccess)
{
    // No module of the grid carries them, so no role but full access holds them.
    const PermissionSet ebl{QStringLiteral("ebl.view"), QStringLiteral("ebl.edit"), QStringLiteral("ebl.delete")};
    EXPECT_EQ(FULL_ACCESS_ONLY(), ebl);
    EXPECT_FALSE(all_permissions().intersects(ebl));
    for (auto it = ROLE_PERMISSIONS().cbegin(); it != ROLE_PERMISSIONS().cend(); ++it) {
        Session user;
        user.role = it.key();
        for (const QString& perm : ebl)
            EXPECT_EQ(user.can(perm), it.key() == QLatin1String("admin"))
                << qPrintable(it.key() + QLatin1Char(' ') + perm);
    }
}

struct PermissionParseCase {
    const char* name;
    QVariant raw;
    CustomPermissions expected;
};

class ParsePermissions : public ::testing::TestWithParam<PermissionParseCase> {};

TEST_P(ParsePermissions, ReadsOnlyAJsonArrayAsACustomSet)
{
    // Anything but an array (or a collection) means "follow the role".
    EXPECT_EQ(parse_permissions(GetParam().raw), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Security, ParsePermissions,
    ::testing::Values(
        PermissionParseCase{"null", QVariant(), std::nullopt},
        PermissionParseCase{"empty_text", QStringLiteral(""), std::nullopt},
        PermissionParseCase{"null_text", QStringLiteral("null"), std::nullopt},
        PermissionParseCase{"array", QStringLiteral(R"(["bills.view", "sms.edit"])"),
                  PermissionSet{QStringLiteral("bills.view"), QStringLiteral("sms.edit")}},
        PermissionParseCase{"empty_array", QStringLiteral("[]"), PermissionSet{}},
        PermissionParseCase{"repeated", QStringLiteral(R"(["a.view","a.view"])"), PermissionSet{QStringLiteral("a.view")}},
        PermissionParseCase{"object", QStringLiteral(R"({"a": 1})"), std::nullopt},
        PermissionParseCase{"json_string", QStringLiteral(R"("bills.view")"), std::nullopt},
        PermissionParseCase{"number", QStringLiteral("12"), std::nullopt},
        PermissionParseCase{"not_json", QStringLiteral("bills.view,"), std::nullopt},
        PermissionParseCase{"string_list", QStringList{QStringLiteral("x.view"), QStringLiteral("x.view")},
                  PermissionSet{QStringLiteral("x.view")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Permissions, DumpIsSortedOneLineAndReadsBack)
{
    // Stored form: sorted by code point, ", " between items, no escapes for Persian.
    const PermissionSet set{QStringLiteral("sms.view"), QStringLiteral("bills.view"),
                            QStringLiteral("bills.edit"), QStringLiteral("ب.view")};
    const QVariant text = dump_permissions(set);
    EXPECT_EQ(text.toString(), QStringLiteral(R"(["bills.edit", "bills.view", "sms.view", "ب.view"])"));
    EXPECT_EQ(parse_permissions(text), CustomPermissions(set));
    EXPECT_TRUE(dump_permissions(std::nullopt).isNull());
}

TEST(Permissions, EffectiveSetFollowsRoleOrReplacesIt)
{
    // Admin is always "*"; a custom set replaces the role's set, never merges.
    const PermissionSet custom{QStringLiteral("bills.view")};
    EXPECT_EQ(effective_permissions(QStringLiteral("admin"), custom), PermissionSet{QStringLiteral("*")});
    EXPECT_EQ(effective_permissions(QStringLiteral("operator")).size(), 12);
    EXPECT_TRUE(effective_permissions(QStringLiteral("operator"), PermissionSet{}).isEmpty());
    EXPECT_TRUE(effective_permissions(QStringLiteral("custom")).isEmpty());
    EXPECT_TRUE(effective_permissions(QStringLiteral("nobody")).isEmpty());
    EXPECT_EQ(effective_permissions(QStringLiteral("viewer"), QVariant(QStringLiteral(R"(["debts.edit"])"))),
              PermissionSet{QStringLiteral("debts.edit")});
}

struct SummaryCase {
    const char* name;
    QString role;
    CustomPermissions custom;
    QString summary;
};

class PermissionSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(PermissionSummary, DescribesTheAccessInOneLine)
{
    // Modules in key order, four titles then a count, and the access word.
    EXPECT_EQ(permission_summary(GetParam().role, GetParam().custom), GetParam().summary);
}

INSTANTIATE_TEST_SUITE_P(
    Security, PermissionSummary,
    ::testing::Values(
        SummaryCase{"admin", QStringLiteral("admin"), std::nullopt, QStringLiteral("دسترسی کامل")},
        SummaryCase{"accountant", QStringLiteral("accountant"), std::nullopt,
                    QStringLiteral("رویدادنگاری، پشتیبان‌گیری، بارنامه‌ها، شعبه‌ها و 10 بخش دیگر (ثبت و ویرایش)")},
        SummaryCase{"operator", QStringLiteral("operator"), std::nullopt,
                    QStringLiteral("بارنامه‌ها، شعبه‌ها، صندوق روزانه، داشبورد و 4 بخش دیگر (ثبت و ویرایش)")},
        SummaryCase{"viewer", QStringLiteral("viewer"), std::nullopt,
                    QStringLiteral("بارنامه‌ها، شعبه‌ها، صندوق روزانه، داشبورد و 6 بخش دیگر (فقط مشاهده)")},
        SummaryCase{"custom_role", QStringLiteral("custom"), std::nullopt, QStringLiteral("بدون دسترسی")},
        SummaryCase{"two_views", QStringLiteral("operator"),
                    PermissionSet{QStringLiteral("bills.view"), QStringLiteral("debts.view")},
                    QStringLiteral("بارنامه‌ها، بدهکاران (فقط مشاهده)")},
        SummaryCase{"users_delete", QStringLiteral("viewer"), PermissionSet{QStringLiteral("users.delete")},
                    QStringLiteral("کاربران (ثبت و ویرایش)")},
        SummaryCase{"custom_star", QStringLiteral("viewer"), PermissionSet{QStringLiteral("*")},
                    QStringLiteral("دسترسی کامل")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionTest, CanIsPlainMembershipOrStar)
{
    // "*" passes everything; no other pattern is understood.
    Session admin{1, QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("admin"), std::nullopt, {}};
    Session viewer{2, QStringLiteral("v"), QStringLiteral("V"), QStringLiteral("viewer"), std::nullopt, {}};
    Session starred{3, QStringLiteral("s"), QStringLiteral("S"), QStringLiteral("operator"),
                    PermissionSet{QStringLiteral("*")}, {}};
    Session pattern{4, QStringLiteral("p"), QStringLiteral("P"), QStringLiteral("custom"),
                    PermissionSet{QStringLiteral("bills"), QStringLiteral("debts.*")}, {}};
    EXPECT_TRUE(admin.can(QStringLiteral("anything.at_all")));
    EXPECT_TRUE(viewer.can(QStringLiteral("bills.view")));
    EXPECT_FALSE(viewer.can(QStringLiteral("bills.edit")));
    EXPECT_TRUE(starred.can(QStringLiteral("users.edit")));
    EXPECT_FALSE(starred.is_admin());
    EXPECT_FALSE(pattern.can(QStringLiteral("bills.view")));
    EXPECT_FALSE(pattern.can(QStringLiteral("debts.edit")));
    viewer.role = QStringLiteral("admin");
    EXPECT_TRUE(viewer.can(QStringLiteral("bills.edit")));
}

}  // namespace
