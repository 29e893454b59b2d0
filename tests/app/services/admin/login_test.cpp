// Login with lock-out, and the password change.
#include "app/core/security.h"
#include "app/services/admin/admin.h"
#include "support/company.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

using namespace app::services;
using testing_support::TestCompany;

namespace {

const QString WRONG = QStringLiteral("نام کاربری یا کلمه عبور اشتباه است.");
const QString LOCKED =
    QStringLiteral("به دلیل ورود ناموفق مکرر، حساب قفل شده است. مدیر سیستم باید کلمه عبور را بازنشانی کند.");
const QString INACTIVE = QStringLiteral("حساب کاربری شما غیرفعال است. با مدیر سیستم تماس بگیرید.");

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override { ali = company.add_user("ali", "operator", "right-pass"); }
    QString refusal(const QString& username, const QString& password)
    {
        try {
            admin::login(company.db, username, password);
        } catch (const base::ServiceError& e) {
            return e.message();
        }
        return QStringLiteral("<accepted>");
    }
    qint64 failures() { return company.db.scalar("SELECT failed_attempts FROM users WHERE id=:i", {{"i", ali}}).toLongLong(); }

    TestCompany company;
    qint64 ali = 0;
};

TEST_F(LoginTest, SucceedsWithTheStoredNameWhateverTheCaseTyped)
{
    // Name trimmed and lower-cased; the session carries the account as stored; a "login" entry by the user.
    const auto session = admin::login(company.db, "  ALI ", "right-pass");
    EXPECT_EQ(session.user_id, ali);
    EXPECT_EQ(session.username, QStringLiteral("ali"));
    EXPECT_EQ(session.role, QStringLiteral("operator"));
    EXPECT_FALSE(session.permissions.has_value());
    EXPECT_EQ(session.extra, (QVariantMap{{"must_change_password", false}}));
    const auto last = company.audit_rows().last();
    EXPECT_EQ(last["action"].toString(), QStringLiteral("login"));
    EXPECT_EQ(last["user_id"].toLongLong(), ali);
    EXPECT_EQ(last["username"].toString(), QStringLiteral("ali"));
    EXPECT_EQ(company.db.scalar("SELECT length(last_login) FROM users WHERE id=:i", {{"i", ali}}).toLongLong(), 19);
}

TEST_F(LoginTest, UnknownNamesAndWrongPasswordsGetOneTextButOnlyAccountsAreCounted)
{
    // Same text for both; the unknown name's entry has no entity id; the password is taken untrimmed.
    EXPECT_EQ(refusal("", "x"), WRONG);
    EXPECT_EQ(refusal("ali", " right-pass"), WRONG);
    EXPECT_EQ(failures(), 1);
    const auto rows = company.audit_rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]["entity_id"].isNull());
    EXPECT_EQ(QJsonDocument::fromJson(rows[0]["details"].toString().toUtf8()).object()["username"].toString(),
              QStringLiteral("نام کاربری ناشناخته"));
    EXPECT_EQ(rows[1]["entity_id"].toLongLong(), ali);
    EXPECT_EQ(rows[1]["username"].toString(), QStringLiteral("system"));
    EXPECT_EQ(rows[1]["action"].toString(), QStringLiteral("login_failed"));
}

TEST_F(LoginTest, AFailedLoginRecordsTheTypedNameOnlyWhenItIsAnAccount)
{
    // A password typed into the name box must not land in the audit log: an unknown name is recorded as
    // "unknown user name", a known one as its normalised name.
    const struct {
        const char* typed;
        const char* recorded;
    } cases[] = {
        {"My-Secret-Pass1", "نام کاربری ناشناخته"},
        {"  ALI-PASS ", "نام کاربری ناشناخته"},
        {"", "نام کاربری ناشناخته"},
        {"  ALI ", "ali"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(refusal(QString::fromUtf8(c.typed), "wrong-pass"), WRONG);
        const auto last = company.audit_rows().last();
        EXPECT_EQ(last["action"].toString(), QStringLiteral("login_failed"));
        const QString details = last["details"].toString();
        EXPECT_EQ(QJsonDocument::fromJson(details.toUtf8()).object()["username"].toString(), QString::fromUtf8(c.recorded));
        EXPECT_FALSE(details.contains(QStringLiteral("PASS"), Qt::CaseInsensitive));
    }
}

TEST_F(LoginTest, FiveWrongPasswordsLockTheAccountWithAHintBeforeIt)
{
    // Hints at 2, 1 and 0 tries left; then the lock text even for the right password, count stays 5.
    const QStringList expected = {WRONG, WRONG, WRONG + " (2 تلاش باقی‌مانده)", WRONG + " (1 تلاش باقی‌مانده)",
                                  WRONG + " (0 تلاش باقی‌مانده)"};
    for (const QString& text : expected)
        EXPECT_EQ(refusal("ali", "nope-nope"), text);
    EXPECT_EQ(refusal("ali", "right-pass"), LOCKED);
    EXPECT_EQ(refusal("ali", "nope-nope"), LOCKED);
    EXPECT_EQ(failures(), 5);
}

TEST_F(LoginTest, OnlyConsecutiveFailuresCount)
{
    // A success after four failures clears the count, so the next failure shows no hint.
    for (int i = 0; i < 4; ++i)
        refusal("ali", "nope-nope");
    admin::login(company.db, "ali", "right-pass");
    EXPECT_EQ(failures(), 0);
    EXPECT_EQ(refusal("ali", "nope-nope"), WRONG);
}

TEST_F(LoginTest, InactiveAccountsAreRefusedFirstAndNotCounted)
{
    // Inactive beats locked, and nothing is counted or audited.
    company.db.write([&](auto& c) {
        c.execute("UPDATE users SET is_active=0, failed_attempts=5 WHERE id=:i", {{"i", ali}});
    });
    EXPECT_EQ(refusal("ali", "right-pass"), INACTIVE);
    EXPECT_EQ(failures(), 5);
    EXPECT_EQ(company.audit_count(), 0);
}

TEST_F(LoginTest, AMalformedStoredHashCountsAsAWrongPassword)
{
    // A damaged hash never lets anyone in and locks like any wrong password.
    company.db.write([&](auto& c) { c.execute("UPDATE users SET password_hash='garbage' WHERE id=:i", {{"i", ali}}); });
    EXPECT_EQ(refusal("ali", "garbage"), WRONG);
    EXPECT_EQ(failures(), 1);
}

TEST_F(LoginTest, TemporaryPasswordIsReportedInTheSession)
{
    // must_change_password reaches the login window through the session's extras.
    company.add_user("temp", "viewer", "right-pass", {{"must_change_password", 1}, {"permissions", R"(["bills.view"])"}});
    const auto session = admin::login(company.db, "temp", "right-pass");
    EXPECT_TRUE(session.extra.value("must_change_password").toBool());
    EXPECT_EQ(session.permissions, app::core::security::CustomPermissions({"bills.view"}));
}

TEST_F(LoginTest, SimultaneousWrongPasswordsAreEachCounted)
{
    // The count is raised in SQL, so two attempts at once leave 2, not 1.
    std::thread first([&] { EXPECT_THROW(admin::login(company.db, "ali", "wrong-one"), base::ServiceError); });
    std::thread second([&] { EXPECT_THROW(admin::login(company.db, "ali", "wrong-two"), base::ServiceError); });
    first.join();
    second.join();
    EXPECT_EQ(failures(), 2);
}

class ChangePassword : public LoginTest {
protected:
    base::Context ctx{company.db, TestCompany::session("operator", 0, "ali")};
    void SetUp() override
    {
        LoginTest::SetUp();
        ctx.session->user_id = ali;
        company.db.write([&](auto& c) { c.execute("UPDATE users SET must_change_password=1 WHERE id=:i", {{"i", ali}}); });
    }
    QString change_refusal(const QString& old_password, const QString& new_password)
    {
        try {
            admin::change_password(ctx, old_password, new_password);
        } catch (const base::ServiceError& e) {
            return e.message();
        }
        return QStringLiteral("<accepted>");
    }
};

TEST_F(ChangePassword, ReplacesThePasswordAndClearsTheTemporaryFlag)
{
    // Old stops working, new works, flag cleared, one change_password entry of the user.
    admin::change_password(ctx, "right-pass", "new-pass-9");
    const auto session = admin::login(company.db, "ali", "new-pass-9");
    EXPECT_FALSE(session.extra.value("must_change_password").toBool());
    EXPECT_EQ(refusal("ali", "right-pass"), WRONG);
    const auto rows = company.db.fetchall("SELECT * FROM audit_log WHERE action='change_password'");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["user_id"].toLongLong(), ali);
    EXPECT_TRUE(rows[0]["details"].isNull());
}

TEST_F(ChangePassword, RefusalsLeaveEverythingAsItWas)
{
    // Wrong current password is not counted; a rule-breaking new one is refused; no session is refused.
    EXPECT_EQ(change_refusal("wrong", "new-pass-9"), QStringLiteral("کلمه عبور فعلی اشتباه است."));
    EXPECT_EQ(change_refusal("right-pass", "12121212"), QStringLiteral("کلمه عبور خیلی ساده است."));
    base::Context nobody(company.db);
    EXPECT_THROW(admin::change_password(nobody, "right-pass", "new-pass-9"), base::ServiceError);
    EXPECT_EQ(failures(), 0);
    EXPECT_EQ(company.audit_count(), 0);
    EXPECT_EQ(company.db.scalar("SELECT must_change_password FROM users WHERE id=:i", {{"i", ali}}).toLongLong(), 1);
}

}  // namespace
