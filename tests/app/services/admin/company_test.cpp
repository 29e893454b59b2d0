// Company creation and the company profile.
#include "app/core/db/db.h"
#include "app/services/admin/admin.h"
#include "support/company.h"
#include "support/temp_env.h"

#include <QFile>
#include <QFileInfo>

using namespace app::services;
using app::core::db::Database;
using testing_support::TempEnv;
using testing_support::TestCompany;

namespace {

// Creates company databases through admin::create_company and edits the profile through
// admin::save_company, then checks the result with plain SQL on the same database. The creation
// tests work on a path inside a temporary folder, so they can also check whether a refused or
// failed call leaves a file there. Refusals are compared by their exact user text, which refusal()
// turns from an exception into a string. The SaveCompany tests start from one stored profile row
// and record the announced topics.
const QString GOOD_PASSWORD = QStringLiteral("Kh0sh-Ramz");
const QString NAME_RULE =
    QStringLiteral("نام کاربری باید ۳ تا ۳۰ کاراکتر و فقط شامل حروف انگلیسی، عدد، نقطه یا _ باشد.");

// Only a ServiceError becomes text; another exception type passes through and fails the test. A
// call that goes through gives "<accepted>", so a missing refusal shows up as a readable mismatch.
QString refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (const base::ServiceError& e) {
        return e.message();
    }
    return QStringLiteral("<accepted>");
}

struct NameCase {
    const char* name;
    QString typed;
    // As typed, trimmed and lower-cased: " Ali.Rezaei " is stored as "ali.rezaei".
    QString stored;  // empty: refused
};

class AdminUserName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AdminUserName, IsTrimmedLowerCasedAndChecked)
{
    // 3 to 30 of a-z, digits, "_" and "."; a refused name creates no file.
    TempEnv env;
    const QString path = env.root() + QStringLiteral("/c.db");
    const NameCase& c = GetParam();
    if (c.stored.isEmpty()) {
        EXPECT_EQ(refusal([&] { admin::create_company(path, {{"name", "شرکت"}}, c.typed, "مدیر", GOOD_PASSWORD); }),
                  NAME_RULE);
        EXPECT_FALSE(QFile::exists(path));
        return;
    }
    Database db = admin::create_company(path, {{"name", "شرکت"}}, c.typed, "مدیر", GOOD_PASSWORD);
    // No WHERE is needed, because the new file holds just the first administrator.
    EXPECT_EQ(db.scalar("SELECT username FROM users").toString(), c.stored);
}

// Both length limits are tested from each side: 2 is refused and 3 accepted, 30 accepted and 31
// refused. The first field becomes part of the test name, so it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Admin, AdminUserName,
    ::testing::Values(NameCase{"mixed_case_with_blanks", " Ali.Rezaei ", "ali.rezaei"},
                      NameCase{"three", "a_1", "a_1"},
                      NameCase{"thirty", QString(30, 'x'), QString(30, 'x')},
                      NameCase{"two", "ab", ""},
                      NameCase{"thirty_one", QString(31, 'x'), ""},
                      NameCase{"hyphen", "ali-r", ""},
                      NameCase{"persian", "علیرضا", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreateCompany, WritesProfileAndFirstAdministratorWithOneSystemEntry)
{
    // Row 1 as given (untrimmed, unknown keys ignored), an admin who need not change the password,
    // and exactly one audit entry: "create" of "user" by "system".
    TempEnv env;
    const QString path = env.root() + QStringLiteral("/c.db");
    Database db = admin::create_company(path, {{"name", "  باربری نمونه "}, {"city", "تبریز"}, {"nonsense", 1}},
                                        "Boss", " مدیر شرکت ", GOOD_PASSWORD);
    // The company name keeps its outer blanks here, while the administrator's name below is
    // trimmed.
    EXPECT_EQ(db.scalar("SELECT name FROM company WHERE id=1").toString(), QStringLiteral("  باربری نمونه "));
    EXPECT_EQ(db.scalar("SELECT city FROM company").toString(), QStringLiteral("تبریز"));
    const auto admin_row = db.fetchone("SELECT * FROM users");
    ASSERT_TRUE(admin_row);
    EXPECT_EQ((*admin_row)["full_name"].toString(), QStringLiteral("مدیر شرکت"));
    EXPECT_EQ((*admin_row)["role"].toString(), QStringLiteral("admin"));
    EXPECT_EQ((*admin_row)["must_change_password"].toLongLong(), 0);
    const auto audit = db.fetchall("SELECT * FROM audit_log");
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit[0]["action"].toString(), QStringLiteral("create"));
    EXPECT_EQ(audit[0]["entity"].toString(), QStringLiteral("user"));
    EXPECT_EQ(audit[0]["username"].toString(), QStringLiteral("system"));
    // Nobody is logged in while the company is being created, so the entry has no user id.
    EXPECT_TRUE(audit[0]["user_id"].isNull());
    // PBKDF2 is a password hashing method; its name in the details would mean the hash had reached
    // the log.
    EXPECT_FALSE(audit[0]["details"].toString().contains(QStringLiteral("pbkdf2")));
    // Login comes last because it writes an audit entry of its own, which would break the count of
    // one above.
    EXPECT_EQ(admin::login(db, "boss", GOOD_PASSWORD).role, QStringLiteral("admin"));
}

TEST(CreateCompany, ChecksComeInOrderBeforeAnyFileExists)
{
    // Company name, user name, administrator's name, password; nothing on disk for any of them.
    TempEnv env;
    const QString path = env.root() + QStringLiteral("/c.db");
    // Each call breaks the rule under test and the ones after it, so the text returned shows which
    // check ran first. Here the name is blank, "x" is too short and the rest is empty, yet the
    // company name is reported.
    EXPECT_EQ(refusal([&] { admin::create_company(path, {{"name", "   "}}, "x", "", ""); }),
              QStringLiteral("وارد کردن «نام شرکت» الزامی است."));
    EXPECT_EQ(refusal([&] { admin::create_company(path, {{"name", "ش"}}, "x", "", ""); }), NAME_RULE);
    EXPECT_EQ(refusal([&] { admin::create_company(path, {{"name", "ش"}}, "boss", " ", ""); }),
              QStringLiteral("وارد کردن «نام مدیر سیستم» الزامی است."));
    EXPECT_EQ(refusal([&] { admin::create_company(path, {{"name", "ش"}}, "boss", "م", "111111"); }),
              QStringLiteral("کلمه عبور خیلی ساده است."));
    // All four calls share this path, so one look at the end is enough.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(CreateCompany, NeverTouchesAnExistingFile)
{
    // An existing file at the path is refused and left exactly as it was.
    TestCompany existing;
    // The bytes are read before the call, so that a changed file is noticed as well as a deleted
    // one.
    const QByteArray before = testing_support::read_bytes(existing.path);
    EXPECT_ANY_THROW(admin::create_company(existing.path, {{"name", "ش"}}, "boss", "م", GOOD_PASSWORD));
    EXPECT_TRUE(QFile::exists(existing.path));
    EXPECT_EQ(testing_support::read_bytes(existing.path), before);
}

TEST(CreateCompany, AFailureAfterCreationRemovesTheNewFile)
{
    // A half-made company file does not stay behind.
    TempEnv env;
    const QString path = env.root() + QStringLiteral("/c.db");
    // The hook is static and outlives this test, so it must be cleared before another test opens a
    // database. EXPECT_THROW does not leave the function when it fails, so the reset below still
    // runs.
    Database::set_migration_hook([](const QString&) { throw std::runtime_error("disk trouble"); });
    EXPECT_THROW(admin::create_company(path, {{"name", "ش"}}, "boss", "م", GOOD_PASSWORD), std::runtime_error);
    Database::set_migration_hook({});
    EXPECT_FALSE(QFile::exists(path));
    // SQLite keeps its write-ahead log beside the database under this suffix; it has to go too.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}

class SaveCompany : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written straight to the table rather than through the service, so the audit log is still
        // empty when a test starts.
        company.db.write([](auto& c) { c.execute("INSERT INTO company (id, name, city) VALUES (1, 'الف', 'قم')"); });
        ctx.add_listener([this](const QString& topic) { heard << topic; });
    }
    TestCompany company;
    // Declared after company because it is built from company.db.
    base::Context ctx{company.db, TestCompany::session("admin")};
    QStringList heard;
};

TEST_F(SaveCompany, ChangesAreAuditedAndAnnounced)
{
    // The profile is cleaned, saved with one "update" entry of the changes, and "company" is announced.
    admin::save_company(ctx, {{"name", " ب "}, {"city", "قم"}});
    EXPECT_EQ(company.db.scalar("SELECT name FROM company").toString(), QStringLiteral("ب"));
    // Only changed fields are listed, each as old then new value: " ب " is trimmed before it is
    // compared, and the city is left out because it is still "قم".
    EXPECT_EQ(company.audit_rows().last()["details"].toString(), QStringLiteral(R"({"name": ["الف", "ب"]})"));
    EXPECT_EQ(heard, QStringList{"company"});
}

TEST_F(SaveCompany, NoChangeOrLogoOnlyLeavesNoEntryButIsAnnounced)
{
    // Same values, or just a new logo: saved and announced, not audited.
    admin::save_company(ctx, {{"name", "الف"}});
    admin::save_company(ctx, {{"name", "الف"}, {"logo", QByteArray("png")}});
    EXPECT_EQ(company.audit_count(), 0);
    EXPECT_EQ(heard, (QStringList{"company", "company"}));
}

TEST_F(SaveCompany, RefusalsWriteNothing)
{
    // Without settings.edit, or without a name, nothing is written or announced.
    base::Context viewer(company.db, TestCompany::session("accountant"));
    // The name given is valid, so the missing permission is the sole reason for the refusal.
    EXPECT_EQ(refusal([&] { admin::save_company(viewer, {{"name", "ج"}}); }),
              QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    EXPECT_EQ(refusal([&] { admin::save_company(ctx, {{"city", "یزد"}}); }),
              QStringLiteral("وارد کردن «نام شرکت» الزامی است."));
    // The second call carried a new city, so the old value shows that the missing name stopped the
    // whole save.
    EXPECT_EQ(company.db.scalar("SELECT city FROM company").toString(), QStringLiteral("قم"));
    EXPECT_TRUE(heard.isEmpty());
}

}  // namespace
