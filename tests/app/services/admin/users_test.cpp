// User accounts: list, save, unlock, the guards around administrators.
#include "app/core/security.h"
#include "app/services/admin/admin.h"
#include "support/company.h"

using namespace app::services;
using app::core::security::verify_password;
using testing_support::TestCompany;

namespace {

// Exercises the account functions through sessions with different rights: a full administrator,
// the system session and custom sets of permissions. Most tests build a form, pass it to save_user
// or call unlock_user inside refusal(), and compare the returned message, because the exact
// message tells which guard answered. They then read the user's row again to see what was or
// wasn't stored. The guards overlap, so many tests add a second administrator or choose another
// session to keep all but one of them out of the way.
const QString PASSWORD = QStringLiteral("Yek-Ramz-1");

// Each test starts with a company whose only account is the active administrator boss, and with a
// context in which boss is the one acting.
class UsersTest : public ::testing::Test {
protected:
    // The account must exist before the context, because the session carries its id and the
    // own-account guard needs to know who is acting.
    void SetUp() override
    {
        boss = company.add_user("boss", "admin");
        ctx = std::make_unique<base::Context>(company.db, TestCompany::session("admin", boss, "boss"));
    }
    // Turns a call into text: the message of a ServiceError, or a marker when nothing was thrown.
    // A failed comparison then shows either the wrong refusal or that the call went through.
    // Exceptions of other types pass on and fail the test.
    static QString refusal(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const base::ServiceError& e) {
            return e.message();
        }
        return QStringLiteral("<accepted>");
    }
    // Reads the row anew on each call, so a value taken before a save can be compared with the one
    // after it. The id must exist, as the result is dereferenced unchecked.
    QVariantMap user(qint64 id) { return *company.db.fetchone("SELECT * FROM users WHERE id=:i", {{"i", id}}); }
    // The smallest form that can be saved for an existing account. Entries in `more` are added or
    // replace the defaults, and a key left out is different from a key with an empty value, as the
    // permission tests show.
    QVariantMap form(const QString& username, const QString& role, const QVariantMap& more = {})
    {
        QVariantMap data{{"username", username}, {"full_name", "نام " + username}, {"role", role}};
        data.insert(more);
        return data;
    }

    // Declared before the context so that it is destroyed after it; the context works on this
    // company's database.
    TestCompany company;
    qint64 boss = 0;
    // A pointer because the context can't be built with the other members: it needs the id that
    // SetUp obtains first.
    std::unique_ptr<base::Context> ctx;
};

TEST_F(UsersTest, ANewAccountNeedsAPasswordAndGetsATemporaryOne)
{
    // Creation applies the password rule; the password is temporary; one "create" entry, hash masked.
    EXPECT_EQ(refusal([&] { admin::save_user(*ctx, form("sara", "operator")); }),
              QStringLiteral("کلمه عبور باید حداقل ۶ کاراکتر باشد."));
    // The same form as the refused one but for a password and a capital letter, which is stored in
    // lower case as "sara".
    const qint64 id = admin::save_user(*ctx, form("Sara", "operator", {{"password", PASSWORD}}));
    const QVariantMap row = user(id);
    EXPECT_EQ(row["username"].toString(), QStringLiteral("sara"));
    EXPECT_EQ(row["must_change_password"].toLongLong(), 1);
    // No permissions were given, so none are stored and the account has those of its role.
    EXPECT_TRUE(row["permissions"].isNull());
    EXPECT_TRUE(verify_password(PASSWORD, row["password_hash"].toString()));
    const auto audit = company.audit_rows();
    // One entry in all: neither the refused attempt nor the accounts added by the fixture left
    // one. It also protects the indexing below.
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit[0]["entity_id"].toLongLong(), id);
    EXPECT_FALSE(audit[0]["details"].toString().contains(QStringLiteral("pbkdf2")));
}

TEST_F(UsersTest, AnEmptyPasswordKeepsThePasswordAndANewOneUnlocks)
{
    // Edit without password: hash, flag and count unchanged; with one: new hash, temporary, count 0.
    const qint64 id = company.add_user("reza", "operator", "old-pass-1", {{"failed_attempts", 5}});
    const QString old_hash = user(id)["password_hash"].toString();
    // The password key is present but empty, which counts as not given. The count must stay at 5,
    // or editing a locked account's name would unlock it.
    admin::save_user(*ctx, form("reza", "operator", {{"password", ""}}), id);
    EXPECT_EQ(user(id)["password_hash"].toString(), old_hash);
    EXPECT_EQ(user(id)["failed_attempts"].toLongLong(), 5);
    // Setting a new password is also a way to unlock: the count goes from 5 to 0, and the user has
    // to choose another password.
    admin::save_user(*ctx, form("reza", "operator", {{"password", PASSWORD}}), id);
    EXPECT_TRUE(verify_password(PASSWORD, user(id)["password_hash"].toString()));
    EXPECT_EQ(user(id)["must_change_password"].toLongLong(), 1);
    EXPECT_EQ(user(id)["failed_attempts"].toLongLong(), 0);
}

TEST_F(UsersTest, UserNamesAreUniqueWithoutRegardToCase)
{
    // Another account's name in other letters is taken; one's own name is fine.
    const qint64 id = company.add_user("mina", "viewer");
    // The form has a valid password, so the name is the only thing left to refuse.
    EXPECT_EQ(refusal([&] { admin::save_user(*ctx, form("MINA", "viewer", {{"password", PASSWORD}})); }),
              QStringLiteral("این نام کاربری قبلا استفاده شده است."));
    // With the account's own id the name is not compared with itself, and an edit needs no
    // password. The save returns the same id.
    EXPECT_EQ(admin::save_user(*ctx, form("Mina", "viewer"), id), id);
}

// The steps build on each other: the set stored by one save is what the next one keeps, refuses to
// replace or clears, so their order matters.
TEST_F(UsersTest, RoleAndPermissionFieldsFollowTheirRules)
{
    // Unknown role refused; admin clears custom sets; "keep" keeps; only known strings are stored.
    const qint64 id = company.add_user("ali", "operator");
    EXPECT_EQ(refusal([&] { admin::save_user(*ctx, form("ali", "custom"), id); }),
              QStringLiteral("نقش کاربر نامعتبر است."));
    // Of the three strings only "bills.view" is known. The others are dropped without an error,
    // even "*", which must not slip in as a right to everything.
    admin::save_user(*ctx, form("ali", "operator", {{"permissions", QStringList{"bills.view", "nope", "*"}}}), id);
    EXPECT_EQ(user(id)["permissions"].toString(), QStringLiteral(R"(["bills.view"])"));
    // The form has no permissions key, so the custom set stays although the role changes from
    // operator to viewer.
    admin::save_user(*ctx, form("ali", "viewer"), id);
    EXPECT_EQ(user(id)["permissions"].toString(), QStringLiteral(R"(["bills.view"])"));
    // The set may also arrive as JSON text. Its only entry is unknown, so nothing is left after
    // filtering, and an empty custom set is refused.
    EXPECT_EQ(refusal([&] { admin::save_user(*ctx, form("ali", "viewer", {{"permissions", "[\"x.y\"]"}}), id); }),
              QStringLiteral("حداقل یک دسترسی برای کاربر انتخاب کنید."));
    // An administrator has no custom set, so saving this role replaces the stored one with null.
    admin::save_user(*ctx, form("ali", "admin"), id);
    EXPECT_TRUE(user(id)["permissions"].isNull());
    // A key with a null value asks for the role's own rights, unlike a missing key, which keeps
    // what is stored.
    admin::save_user(*ctx, form("ali", "operator", {{"permissions", QVariant()}}), id);
    EXPECT_TRUE(user(id)["permissions"].isNull());
    EXPECT_EQ(user(id)["role"].toString(), QStringLiteral("operator"));
}

TEST_F(UsersTest, AnAdministratorCannotDemoteOrDeactivateThemself)
{
    // Own account: name and password may change (the password becomes temporary), role and state may not.
    company.add_user("second", "admin");
    // A second active administrator exists, so the rule about the last one can't be what refuses
    // these saves.
    const QString own = QStringLiteral("نمی‌توانید نقش یا وضعیت حساب خودتان را تغییر دهید.");
    EXPECT_EQ(refusal([&] { admin::save_user(*ctx, form("boss", "operator"), boss); }), own);
    EXPECT_EQ(refusal([&] { admin::save_user(*ctx, form("boss", "admin", {{"is_active", false}}), boss); }), own);
    // Role and state are as before, so the new name and password go through.
    admin::save_user(*ctx, form("big.boss", "admin", {{"password", PASSWORD}}), boss);
    EXPECT_EQ(user(boss)["username"].toString(), QStringLiteral("big.boss"));
    EXPECT_EQ(user(boss)["must_change_password"].toLongLong(), 1);
}

TEST_F(UsersTest, TheLastActiveAdministratorStays)
{
    // Nobody can take away the only active administrator; with a second one it is allowed.
    base::Context system(company.db, base::system_session());
    // The system session acts here, because boss editing his own account would be stopped by the
    // own-account guard and this rule would not be reached.
    const QString last = QStringLiteral("حداقل یک مدیر سیستم فعال باید وجود داشته باشد.");
    EXPECT_EQ(refusal([&] { admin::save_user(system, form("boss", "admin", {{"is_active", false}}), boss); }), last);
    EXPECT_EQ(refusal([&] { admin::save_user(system, form("boss", "accountant"), boss); }), last);
    // Active administrators go from one to two, so boss may step down. That leaves one again, and
    // the last check finds the rule now protecting the other account.
    const qint64 other = company.add_user("other", "admin");
    admin::save_user(system, form("boss", "accountant"), boss);
    EXPECT_EQ(user(boss)["role"].toString(), QStringLiteral("accountant"));
    EXPECT_EQ(refusal([&] { admin::save_user(system, form("other", "admin", {{"is_active", false}}), other); }), last);
}

TEST_F(UsersTest, UsersEditAloneCannotRaiseAnyonesRights)
{
    // Only a holder of every permission may touch an administrator or grant rights beyond its own.
    const qint64 clerk = company.add_user("clerk", "viewer");
    const qint64 target = company.add_user("target", "viewer");
    // This session may edit users but holds just three permissions, so each save is measured
    // against those three.
    base::Context manager(company.db, TestCompany::session("custom", clerk, "clerk",
                                                           app::core::security::PermissionSet{
                                                               "users.view", "users.edit", "bills.view"}));
    const QString denied = QStringLiteral("شما مجوز انجام این عملیات را ندارید.");
    EXPECT_EQ(refusal([&] { admin::save_user(manager, form("evil", "admin", {{"password", PASSWORD}})); }), denied);
    // Without this guard, someone who may edit users could set an administrator's password and log
    // in with it.
    EXPECT_EQ(refusal([&] { admin::save_user(manager, form("boss", "admin", {{"password", PASSWORD}}), boss); }), denied);
    // The form asks for no custom set and is still refused, so the rights that come with the
    // viewer role count as well.
    EXPECT_EQ(refusal([&] { admin::save_user(manager, form("target", "viewer"), target); }), denied);
    // One right held and one not: a single right beyond the manager's own is enough to refuse the
    // whole save.
    EXPECT_EQ(refusal([&] {
                  admin::save_user(manager, form("target", "viewer", {{"permissions", QStringList{"users.edit", "sms.edit"}}}),
                                   target);
              }),
              denied);
    // The new account gets only "bills.view", which the manager holds, so creating it is allowed
    // even though its role is viewer.
    const qint64 helper = admin::save_user(
        manager, form("helper", "viewer", {{"password", PASSWORD}, {"permissions", QStringList{"bills.view"}}}));
    EXPECT_EQ(user(helper)["permissions"].toString(), QStringLiteral(R"(["bills.view"])"));
    // This is the password add_user sets by default, so the refused save did not change it.
    EXPECT_TRUE(verify_password(QStringLiteral("secret-pass"), user(boss)["password_hash"].toString()));
}

TEST_F(UsersTest, ANonAdministratorCannotSaveTheirOwnRecord)
{
    // The own-account guard compares with "admin", so even an unchanged save is refused.
    const qint64 self = company.add_user("self", "custom", "secret-pass",
                                         {{"permissions", R"(["users.edit", "users.view"])"}});
    // The session carries the account's own id, which brings the own-account guard into play.
    base::Context own(company.db, TestCompany::session("custom", self, "self",
                                                       app::core::security::PermissionSet{"users.view", "users.edit"}));
    // The permissions asked for are exactly those the session holds. The message expected is the
    // own-account one and not the one about missing rights, so it is this guard that refuses.
    EXPECT_EQ(refusal([&] {
                  admin::save_user(own, form("self", "viewer", {{"permissions", QStringList{"users.view", "users.edit"}}}),
                                   self);
              }),
              QStringLiteral("نمی‌توانید نقش یا وضعیت حساب خودتان را تغییر دهید."));
}

TEST_F(UsersTest, ListShowsActiveFirstWithLabelsAndNoSecrets)
{
    // Active before inactive whatever the name; locked from 5 failures; role labels and summaries.
    company.add_user("zz", "viewer", "secret-pass", {{"full_name", "الف غیرفعال"}, {"is_active", 0}});
    // Four failures, one below the limit, against five for the next account: together they fix
    // where locking begins.
    company.add_user("four", "operator", "secret-pass", {{"full_name", "ب چهار"}, {"failed_attempts", 4}});
    company.add_user("five", "operator", "secret-pass",
                     {{"full_name", "پ پنج"}, {"failed_attempts", 5}, {"permissions", R"(["bills.view"])"}});
    const auto rows = admin::list_users(*ctx);
    // Three accounts added here and boss from the fixture; the inactive one is listed too.
    ASSERT_EQ(rows.size(), 4);
    // The full name of this account begins with the first letter of the alphabet, so sorting by
    // name alone would put it at the top.
    EXPECT_EQ(rows.last()["username"].toString(), QStringLiteral("zz"));
    for (const auto& row : rows) {
        EXPECT_FALSE(row.contains("password_hash"));
        EXPECT_FALSE(row.contains("must_change_password"));
    }
    // Returns an empty map for an unknown name. A missing account would then look unlocked, but
    // the label checks further down would fail for it.
    const auto by_name = [&](const QString& name) {
        for (const auto& row : rows)
            if (row["username"].toString() == name)
                return row;
        return QVariantMap();
    };
    EXPECT_FALSE(by_name("four")["locked"].toBool());
    EXPECT_TRUE(by_name("five")["locked"].toBool());
    // A custom set takes the place of the role in the label: this account is an operator, like
    // "four", which shows the role's own label.
    EXPECT_EQ(by_name("five")["role_label"].toString(), QStringLiteral("دسترسی سفارشی"));
    EXPECT_EQ(by_name("five")["perm_summary"].toString(), QStringLiteral("بارنامه‌ها (فقط مشاهده)"));
    EXPECT_EQ(by_name("four")["role_label"].toString(), QStringLiteral("اپراتور"));
    EXPECT_EQ(by_name("boss")["role_label"].toString(), QStringLiteral("مدیر سیستم"));
    EXPECT_TRUE(by_name("boss")["is_admin"].toBool());
    // Reading the list needs a right as well, and the plain viewer role does not have it.
    base::Context viewer(company.db, TestCompany::session("viewer"));
    EXPECT_THROW(admin::list_users(viewer), base::ServiceError);
}

TEST_F(UsersTest, UnlockClearsTheCountAndAuditsOnlyAChange)
{
    // From 3 the count goes to 0 with an entry; from 0 nothing is audited.
    const qint64 three = company.add_user("three", "viewer", "secret-pass", {{"failed_attempts", 3}});
    const qint64 zero = company.add_user("zero", "viewer");
    // Must come before the other unlock, as the next check expects no entry in the whole log.
    admin::unlock_user(*ctx, zero);
    EXPECT_EQ(company.audit_count(), 0);
    admin::unlock_user(*ctx, three);
    EXPECT_EQ(user(three)["failed_attempts"].toLongLong(), 0);
    // The entry holds the pair of old and new count, compared as exact text, so even the spacing
    // counts.
    EXPECT_EQ(company.audit_rows().last()["details"].toString(), QStringLiteral(R"({"failed_attempts": [3, 0]})"));
    // No account has this id, and that is an error, unlike an account with nothing to unlock.
    EXPECT_THROW(admin::unlock_user(*ctx, 999), base::ServiceError);
}

TEST_F(UsersTest, UnlockingAnAdministratorNeedsEveryPermission)
{
    // users.edit alone may not reopen an administrator to password guessing; it may unlock others, and a holder
    // of every permission may unlock the administrator.
    const qint64 clerk = company.add_user("clerk", "viewer");
    const qint64 locked_admin = company.add_user("root2", "admin", "secret-pass", {{"failed_attempts", 5}});
    // The custom set is within what the manager holds, so the two locked accounts differ in the
    // one respect that matters here.
    const qint64 locked_viewer = company.add_user("viewer2", "viewer", "secret-pass",
                                                  {{"failed_attempts", 5}, {"permissions", R"(["users.view"])"}});
    base::Context manager(company.db, TestCompany::session("custom", clerk, "clerk",
                                                           app::core::security::PermissionSet{"users.view", "users.edit"}));
    EXPECT_EQ(refusal([&] { admin::unlock_user(manager, locked_admin); }),
              QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    // The refused call must leave the count alone, and the account is still locked for the
    // administrator's unlock at the end.
    EXPECT_EQ(user(locked_admin)["failed_attempts"].toLongLong(), 5);
    admin::unlock_user(manager, locked_viewer);
    EXPECT_EQ(user(locked_viewer)["failed_attempts"].toLongLong(), 0);
    admin::unlock_user(*ctx, locked_admin);
    EXPECT_EQ(user(locked_admin)["failed_attempts"].toLongLong(), 0);
}

TEST_F(UsersTest, UnlockingAnAccountWithRightsTheUnlockerLacksIsRefused)
{
    // Unlocking is refused wherever editing the account would be: a role or a custom set holding a right the
    // unlocker does not hold. The account stays locked.
    const qint64 clerk = company.add_user("clerk", "viewer");
    base::Context manager(company.db, TestCompany::session("custom", clerk, "clerk",
                                                           app::core::security::PermissionSet{"users.view", "users.edit"}));
    // A null set means that the rights of the role are the ones compared. In the mixed case the
    // manager holds "users.view" but not "debts.delete", and that one is enough to refuse. The
    // last case asks for exactly what the manager has, so equal rights are allowed.
    const struct {
        const char* name;
        const char* role;
        QVariant permissions;
        bool allowed;
    } cases[] = {
        {"op", "operator", QVariant(), false},
        {"custom_bills", "viewer", R"(["bills.edit"])", false},
        {"custom_mixed", "viewer", R"(["users.view", "debts.delete"])", false},
        {"custom_within", "viewer", R"(["users.view", "users.edit"])", true},
    };
    for (const auto& c : cases) {
        // Adds the case's name to failures inside the loop, which would otherwise all point at the
        // same lines.
        SCOPED_TRACE(c.name);
        const qint64 id = company.add_user(c.name, c.role, "secret-pass",
                                           {{"failed_attempts", 5}, {"permissions", c.permissions}});
        const QString answer = refusal([&] { admin::unlock_user(manager, id); });
        EXPECT_EQ(answer, c.allowed ? QStringLiteral("<accepted>") : QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
        // The stored count confirms the answer: 0 after an accepted unlock, still 5 after a
        // refusal.
        EXPECT_EQ(user(id)["failed_attempts"].toLongLong(), c.allowed ? 0 : 5);
    }
}

}  // namespace
