// Administrator password reset by a support code signed by the maker.
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/core/security.h"
#include "app/services/admin/admin.h"
#include "support/company.h"
#include "support/signer.h"

using namespace app::services;
using testing_support::TestCompany;

namespace {

// Runs the administrator password reset end to end against a test company on a fixed day. The
// fixture prepares a locked, deactivated administrator, code() signs a set of fields with a test
// key, and reset() passes the code on and folds success or refusal into one string, so a test
// compares a single value. Tests vary one thing at a time, such as a signed field, the signature,
// the user name or the password, then read the users table or the audit rows to see what was
// stored. The fixed clock decides which expiry dates still count.
const QString NEW_PASSWORD = QStringLiteral("Taze-Ramz-7");

// Each test gets its own instance with a new company, so a code used in one test is still unused
// in the next.
class ResetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The account starts in the worst state: five failed attempts and inactive. A successful
        // login after the reset therefore shows that both were cleared.
        boss = company.add_user("boss", "admin", "forgotten-1",
                                {{"full_name", "مدیر اصلی"}, {"failed_attempts", 5}, {"is_active", 0}});
    }
    // Builds a code that is valid by default and lets a test spoil or add single fields. The
    // request text is read from the company on each call, so it fits the current database.
    QString code(const QVariantMap& overrides = {})
    {
        QVariantMap fields{{"t", "pwreset"}, {"req", admin::reset_request_code(company.db)}, {"exp", "1403/01/10"}};
        // Inserting a map replaces the values of keys already present and adds the others: {"exp",
        // ""} overwrites the default date, while {"n", "2"} becomes a fourth field.
        fields.insert(overrides);
        return testing_support::signed_code(maker, fields);
    }
    // Checks against the test maker's public key, so codes signed in code() can be verified. Only
    // ServiceError becomes text; another exception escapes and fails the test.
    QString reset(const QString& token, const QString& username = QStringLiteral("boss"),
                  const QString& password = NEW_PASSWORD)
    {
        try {
            return admin::reset_admin_password(company.db, token, username, password, maker.public_key);
        } catch (const base::ServiceError& e) {
            return QStringLiteral("refused: ") + e.message();
        }
    }
    QString password_hash() { return company.db.scalar("SELECT password_hash FROM users WHERE id=:i", {{"i", boss}}).toString(); }

    // Declared before the company, so it is built first and destroyed last: the company exists
    // only while the fixed day is in force.
    app::core::clock::FixedClock clock{QDateTime(QDate(2024, 3, 29), QTime(9, 0))};  // 1403/01/10
    // A fixed seed of 32 bytes, the length Ed25519 takes, gives the same key pair in every run.
    testing_support::Ed25519Keys maker = testing_support::ed25519_keys(QByteArray(32, '\x2a'));
    TestCompany company;
    qint64 boss = 0;
};

// The user name is given with blanks and capitals to show that the lookup ignores both, and the
// returned text is the stored full name.
TEST_F(ResetTest, AValidCodeResetsUnlocksAndReactivatesTheAccount)
{
    // The locked, deactivated administrator logs in at once with the new
    // password, not a temporary one; one password_reset entry with plain-text
    // details.
    ASSERT_EQ(app::core::jalali::today(), QStringLiteral("1403/01/10"));
    EXPECT_EQ(reset(code(), " BOSS "), QStringLiteral("مدیر اصلی"));
    const auto row = *company.db.fetchone("SELECT * FROM users WHERE id=:i", {{"i", boss}});
    EXPECT_EQ(row["failed_attempts"].toLongLong(), 0);
    EXPECT_EQ(row["is_active"].toLongLong(), 1);
    const auto session = admin::login(company.db, "boss", NEW_PASSWORD);
    EXPECT_FALSE(session.extra.value("must_change_password").toBool());
    // The rows run from oldest to newest, so first() is the reset entry even if the login above
    // adds one of its own.
    const auto entry = company.audit_rows().first();
    EXPECT_EQ(entry["action"].toString(), QStringLiteral("password_reset"));
    EXPECT_EQ(entry["user_id"].toLongLong(), boss);
    EXPECT_EQ(entry["username"].toString(), QStringLiteral("boss"));
    EXPECT_EQ(entry["details"].toString(), QStringLiteral("بازنشانی رمز با کد پشتیبانی"));
}

// The last call adds a field "n" because code() signs the same fields each time; the extra field
// makes the content, and so the code, a different one.
TEST_F(ResetTest, ACodeWorksOnlyOnce)
{
    // Replaying a used code is refused and changes nothing.
    const QString token = code();
    EXPECT_EQ(reset(token), QStringLiteral("مدیر اصلی"));
    const QString hash = password_hash();
    // The replay asks for another password, so if it were accepted the stored hash would change
    // and the next check would fail.
    EXPECT_EQ(reset(token, "boss", "Digar-Ramz-8"), QStringLiteral("refused: این کد قبلا استفاده شده است. کد تازه بگیرید."));
    EXPECT_EQ(password_hash(), hash);
    // A fresh code for the same request still works.
    EXPECT_EQ(reset(code({{"n", "2"}}), "boss", "Digar-Ramz-8"), QStringLiteral("مدیر اصلی"));
}

TEST_F(ResetTest, TamperedOrForeignlySignedCodesAreUnreadable)
{
    // The signature must be the maker's over exactly this content.
    const QString token = code();
    QString tampered = token;
    // Changes one character and can't leave it as it was: an 'A' becomes 'B', anything else
    // becomes 'A'.
    tampered[3] = tampered[3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // Another seed gives another key pair, so this code is well formed and correctly signed, but
    // not by the key that reset() checks against.
    const auto stranger = testing_support::ed25519_keys(QByteArray(32, '\x01'));
    const QString foreign = testing_support::signed_code(
        stranger, {{"t", "pwreset"}, {"req", admin::reset_request_code(company.db)}});
    const QString prefix = QStringLiteral("refused: کد پشتیبانی خوانده نشد: ");
    const QString tail = QStringLiteral("\nکد را کامل و بدون تغییر بچسبانید.");
    // Only the start is compared, because the reason in the middle depends on what the changed
    // character breaks.
    EXPECT_TRUE(reset(tampered).startsWith(prefix)) << reset(tampered).toStdString();
    EXPECT_EQ(reset(foreign), prefix + QStringLiteral("امضای کد معتبر نیست") + tail);
    EXPECT_EQ(reset(QStringLiteral("not a code")), prefix + QStringLiteral("قالب کد درست نیست") + tail);
    // After three kinds of unreadable code the original password must still match.
    EXPECT_TRUE(app::core::security::verify_password("forgotten-1", password_hash()));
}

// One row of the table below: the fields to change in an otherwise valid code and the outcome
// expected.
struct CodeCase {
    const char* name;
    // A value may hold the placeholder {req}, since the rows are built before a company exists
    // whose request text could be used.
    QVariantMap overrides;
    QString result;  // "ok" or the refusal text
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ResetCodeChecks : public ResetTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ResetCodeChecks, KindRequestAndExpiryAreChecked)
{
    // A code binds its kind, this company and computer, and its last valid day.
    QVariantMap overrides = GetParam().overrides;
    const QString request = admin::reset_request_code(company.db);
    // Works on a copy, as the parameter is const. With a request text of "abc-PC", the value
    // "{req}X" becomes "abc-PCX"; values without the placeholder keep their text.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        it.value() = it.value().toString().replace(QStringLiteral("{req}"), request);
    const QString outcome = reset(code(overrides));
    EXPECT_EQ(outcome, GetParam().result == "ok" ? QStringLiteral("مدیر اصلی") : "refused: " + GetParam().result);
}

const QString WRONG_PLACE = QStringLiteral("این کد برای این شرکت یا این رایانه صادر نشده است.");
// The two expiry rows sit on either side of the limit: with today at 1403/01/10, that same date is
// accepted and 1403/01/09 is refused. An empty expiry means no limit, but an empty kind is refused
// like a wrong one. The request must match as a whole, so extra text before or after it is refused
// while blanks are not. The lambda turns each name into the test's suffix, so names must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Admin, ResetCodeChecks,
    ::testing::Values(
        CodeCase{"another_kind", {{"t", "license"}}, "این کد برای بازیابی رمز نیست."},
        CodeCase{"no_kind", {{"t", ""}}, "این کد برای بازیابی رمز نیست."},
        CodeCase{"other_computer", {{"req", "{req}X"}}, WRONG_PLACE},
        CodeCase{"other_company", {{"req", "000000000000-{req}"}}, WRONG_PLACE},
        CodeCase{"blanks_around", {{"req", "  {req}  "}}, "ok"},
        CodeCase{"expires_today", {{"exp", "1403/01/10"}}, "ok"},
        CodeCase{"no_expiry", {{"exp", ""}}, "ok"},
        CodeCase{"expired_yesterday", {{"exp", "1403/01/09"}},
                 "این کد منقضی شده است (اعتبار تا 1403/01/09). کد تازه بگیرید."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResetTest, RequestCodeMatchesInAnyCaseAndWithPersianDigits)
{
    // "req" is compared after digits are made Latin, blanks trimmed and letters upper-cased.
    QString typed = admin::reset_request_code(company.db).toLower();
    const QString persian = QStringLiteral("۰۱۲۳۴۵۶۷۸۹");
    // The position in the string is the digit's value, so '3' is replaced by persian[3], '۳'.
    for (int d = 0; d < 10; ++d)
        typed.replace(QChar(u'0' + d), persian[d]);
    EXPECT_EQ(reset(code({{"req", typed}})), QStringLiteral("مدیر اصلی"));
}

// The code is valid in each call, so the refusals come from the account or the password. A refusal
// must not use the code up either: the later calls sign the same fields and don't expect the
// already-used message.
TEST_F(ResetTest, TheAccountMustBeAnExistingAdministrator)
{
    // Unknown names are shown as typed; other roles are refused even with a valid code; the rule applies last.
    company.add_user("clerk", "accountant");
    EXPECT_EQ(reset(code(), " Nobody "), QStringLiteral("refused: کاربری با نام « Nobody » در این شرکت نیست."));
    EXPECT_EQ(reset(code(), "clerk"), QStringLiteral("refused: فقط رمز مدیر سیستم با این روش بازنشانی می‌شود."));
    // Five characters, one below the minimum of six.
    EXPECT_EQ(reset(code(), "boss", "12345"), QStringLiteral("refused: کلمه عبور باید حداقل ۶ کاراکتر باشد."));
    EXPECT_EQ(company.audit_count(), 0);
}

TEST_F(ResetTest, TheNameFallsBackToTheUserName)
{
    // An empty full name gives the user name.
    company.db.write([&](auto& c) { c.execute("UPDATE users SET full_name='' WHERE id=:i", {{"i", boss}}); });
    EXPECT_EQ(reset(code()), QStringLiteral("boss"));
}

TEST_F(ResetTest, RequestCodeNamesCompanyAndComputer)
{
    // First 12 characters of the company identity, a hyphen, this computer; "?" without an identity.
    const QString uid = company.db.company_uid().toString();
    EXPECT_EQ(admin::reset_request_code(company.db), uid.left(12) + '-' + admin::computer_identity());
    // The identity must stay the same between calls, or a code issued for an earlier request would
    // no longer match.
    EXPECT_EQ(admin::computer_identity(), admin::computer_identity());
    company.db.write([](auto& c) { c.execute("DELETE FROM meta WHERE key='company_uid'"); });
    EXPECT_TRUE(admin::reset_request_code(company.db).startsWith(QStringLiteral("?-")));
}

}  // namespace
