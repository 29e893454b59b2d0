// Service context: permission checks, audit entries and topics held for the commit.
#include "app/core/db/schema.h"
#include "app/core/json.h"
#include "app/services/admin/admin.h"
#include "app/services/base/base.h"
#include "support/company.h"

#include <QJsonDocument>

using namespace app::services::base;
using app::core::db::Connection;
using testing_support::TestCompany;

namespace {

// Expected rights per role, written out independently of the role tables:
// module → the letters of the actions allowed (v view, e edit, d delete).
struct MatrixCase {
    const char* name;
    // An empty optional stands for nobody being signed in, which differs from the system session.
    std::optional<Session> session;
    QMap<QString, QString> allowed;  // "*" key: every module, every action
};

// The test walks this list and not the keys of a case, so a module missing here goes unchecked
// even if a case names it. With three actions, the 15 modules give 45 permissions per case.
const QStringList MODULE_KEYS = {"dashboard", "drivers",  "bills",    "daily", "debts",
                                 "expenses",  "payroll",  "partners", "branches", "reports",
                                 "sms",       "settings", "users",    "audit", "backup"};

// Gives the same letters to the ten business modules. The modules sms, settings, users, audit and
// backup are left out, and absence from the map means refused.
QMap<QString, QString> business(const QString& actions)
{
    QMap<QString, QString> m;
    for (const char* key : {"dashboard", "drivers", "bills", "daily", "debts", "expenses", "payroll", "partners",
                            "branches", "reports"})
        m.insert(QString::fromLatin1(key), actions);
    return m;
}

// Starts from full rights on the business modules and adds narrower ones. The users module is
// never inserted, so viewing, editing and deleting users are all expected to be refused.
QMap<QString, QString> accountant()
{
    QMap<QString, QString> m = business(QStringLiteral("ved"));
    m.insert(QStringLiteral("backup"), QStringLiteral("ve"));
    m.insert(QStringLiteral("audit"), QStringLiteral("v"));
    m.insert(QStringLiteral("settings"), QStringLiteral("v"));
    m.insert(QStringLiteral("sms"), QStringLiteral("ve"));
    return m;
}

class PermissionMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(PermissionMatrix, EveryAreaAndActionFollowsTheRole)
{
    // Roles × areas × actions; no session is refused everything, the system session allowed everything.
    TestCompany company;
    const MatrixCase& c = GetParam();
    Context ctx(company.db, c.session);
    const QMap<QString, QChar> letters{{"view", 'v'}, {"edit", 'e'}, {"delete", 'd'}};
    for (const QString& module : MODULE_KEYS) {
        for (auto it = letters.cbegin(); it != letters.cend(); ++it) {
            const QString perm = module + QLatin1Char('.') + it.key();
            // A module absent from the map yields an empty string, which contains no letter. For
            // the operator, bills maps to "ve": bills.view and bills.edit are expected to pass and
            // bills.delete to be refused.
            const bool expected = c.allowed.contains(QStringLiteral("*"))
                                  || c.allowed.value(module).contains(it.value());
            EXPECT_EQ(ctx.can(perm), expected) << perm.toStdString();
            // The allowed side goes through require_write, which also covers the account check,
            // and the refused side through require. Both must agree with can.
            if (expected)
                EXPECT_NO_THROW(ctx.require_write(perm));
            else
                EXPECT_THROW(ctx.require(perm), ServiceError) << perm.toStdString();
        }
    }
    // A permission that does not exist passes just for the "*" cases. A mistyped name in a service
    // would thus go unnoticed when tried as admin, and show up as a refusal for the other roles.
    EXPECT_EQ(ctx.can(QStringLiteral("made.up")), c.allowed.contains(QStringLiteral("*")));
}

// In custom_set the session's own set replaces the rights of its role: the viewer loses the view
// right on the business modules and keeps sms.edit, without even sms.view. In custom_role a role
// name without a set of its own grants nothing.
INSTANTIATE_TEST_SUITE_P(
    Context, PermissionMatrix,
    ::testing::Values(
        MatrixCase{"admin", TestCompany::session("admin"), {{"*", "ved"}}},
        MatrixCase{"accountant", TestCompany::session("accountant"), accountant()},
        MatrixCase{"operator",
                   TestCompany::session("operator"),
                   {{"dashboard", "v"}, {"drivers", "ve"}, {"bills", "ve"}, {"daily", "ve"}, {"debts", "ve"},
                    {"branches", "v"}, {"reports", "v"}, {"sms", "v"}}},
        MatrixCase{"viewer", TestCompany::session("viewer"), business(QStringLiteral("v"))},
        MatrixCase{"custom_role", TestCompany::session("custom"), {}},
        MatrixCase{"custom_set", TestCompany::session("viewer", 7, "u", app::core::security::PermissionSet{"sms.edit"}),
                   {{"sms", "e"}}},
        MatrixCase{"no_session", std::nullopt, {}},
        MatrixCase{"system_session", system_session(), {{"*", "ved"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContextTest, RefusalCarriesThePermissionMessage)
{
    // The one permission text, from require and require_write alike.
    TestCompany company;
    Context ctx(company.db, TestCompany::session("viewer"));
    try {
        // A viewer lacks the edit right, so the refusal must carry the permission text and not the
        // one for a deactivated account, which require_write can also raise.
        ctx.require_write(QStringLiteral("bills.edit"));
        FAIL();
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("شما مجوز انجام این عملیات را ندارید."));
    }
}

TEST(ContextTest, AuditEntriesRecordWhoAndStoreDetailsAsCompactJson)
{
    // Maps and lists become JSON with ", " and ": " and Persian unescaped; texts and null stay as given.
    TestCompany company;
    Context user(company.db, TestCompany::session("operator", 12, "sara"));
    Context system(company.db, system_session());
    // An empty map is still a value and is stored as "{}", while the last entry below passes no
    // details and is stored as null.
    user.audit("create", "driver", 5, QVariantMap{});
    user.audit("update", "driver", 5, QVariantMap{{"full_name", QVariantList{"علی", "علی رضایی"}}, {"n", 2}});
    system.audit("import", "bill", {}, QVariantList{1, "دو", QVariant()});
    system.audit("backup", "system", {}, QStringLiteral("متن ساده"));
    system.audit("logout", "user");
    const auto rows = company.audit_rows();
    // The rows are read by index in the order they were written, so the count is asserted first; a
    // wrong count ends the test before an index can run past the end.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0]["details"].toString(), QStringLiteral("{}"));
    EXPECT_EQ(rows[0]["user_id"].toLongLong(), 12);
    EXPECT_EQ(rows[0]["username"].toString(), QStringLiteral("sara"));
    EXPECT_EQ(rows[0]["entity_id"].toLongLong(), 5);
    EXPECT_EQ(rows[1]["details"].toString(), QStringLiteral(R"({"full_name": ["علی", "علی رضایی"], "n": 2})"));
    EXPECT_EQ(rows[2]["details"].toString(), QStringLiteral(R"([1, "دو", null])"));
    EXPECT_TRUE(rows[2]["user_id"].isNull());
    // System work is recorded under the name "system" with a null user id, so queries on the log
    // cannot rely on user_id being set.
    EXPECT_EQ(rows[2]["username"].toString(), QStringLiteral("system"));
    EXPECT_TRUE(rows[2]["entity_id"].isNull());
    EXPECT_EQ(rows[3]["details"].toString(), QStringLiteral("متن ساده"));
    EXPECT_TRUE(rows[4]["details"].isNull());
    // The time stamp has 19 characters: ten for the date, one space and eight for the time, as in
    // "1300/01/01 00:00:00".
    EXPECT_EQ(rows[4]["ts"].toString().size(), 19);
}

TEST(ContextTest, AnEntryOnTheCallersConnectionGoesWithItsRollback)
{
    // A change and its audit entry are committed or rolled back together.
    TestCompany company;
    Context ctx(company.db, system_session());
    {
        auto tx = company.db.begin();
        // Passing the transaction's connection is what ties the entry to it, so the rollback that
        // follows takes the entry away too.
        ctx.audit("update", "company", 1, {}, &tx.conn());
        tx.rollback();
    }
    EXPECT_EQ(company.audit_count(), 0);
    {
        auto tx = company.db.begin();
        // The same call followed by a commit leaves one entry. This shows that the zero above came
        // from the rollback and not from an entry that was never written.
        ctx.audit("update", "company", 1, {}, &tx.conn());
        tx.commit();
    }
    EXPECT_EQ(company.audit_count(), 1);
}

TEST(ContextTest, SecretValuesNeverReachTheAuditLog)
{
    // Password hashes, passwords, keys and secret settings are replaced by the marker.
    TestCompany company;
    Context ctx(company.db, system_session());
    // The value under password_hash is a pair of old and new. The marker replaces the whole list,
    // not its items, as the last check of this test expects.
    ctx.audit("update", "user", 1,
              QVariantMap{{"password_hash", QVariantList{"pbkdf2_sha256$1$aaa$bbb", "pbkdf2_sha256$1$ccc$ddd"}},
                          {"full_name", "مینا"}});
    // Secrets come in two shapes. In a key/value pair the name sits in "key" and the secret in
    // "value", so looking at map keys alone would miss it; in the third map the keys themselves
    // are the secret names.
    ctx.audit("settings", "settings", {},
              QVariantList{QVariantMap{{"key", "sms_password"}, {"value", "hunter22"}},
                           QVariantMap{{"key", "sms_sender"}, {"value", "3000"}},
                           QVariantMap{{"sms_api_key", "k-123"}, {"ftp_password", "pw-9"}}});
    // Joins the details of both entries into one string, so that a single search covers the whole
    // log.
    const QString log = company.db.scalar("SELECT group_concat(details, '|') FROM audit_log").toString();
    for (const char* secret : {"pbkdf2", "aaa", "hunter22", "k-123", "pw-9"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret << " in " << log.toStdString();
    // Ordinary values must survive. Without these checks, masking everything would pass the loop
    // above.
    EXPECT_TRUE(log.contains(QStringLiteral("مینا")));
    EXPECT_TRUE(log.contains(QStringLiteral("3000")));
    EXPECT_TRUE(log.contains(QStringLiteral(R"("password_hash": "***")")));
}

// Details given as an insertion-ordered map keep their order in the stored JSON,
// and a secret inside one, or inside one nested in a plain map, list or hash, is masked.
TEST(ContextTest, OrderedDetailsKeepTheirOrderAndHideTheirSecrets)
{
    using app::core::json::OrderedMap;
    TestCompany company;
    Context ctx(company.db, system_session());
    // The keys are added against alphabetical order on purpose: a plain QVariantMap would sort
    // them and store "alpha" first.
    ctx.audit("update", "driver", 3, QVariant::fromValue(OrderedMap().add("zeta", 1).add("alpha", 2)));
    // The secret sits between two ordinary fields, which shows that the marker takes its place
    // without moving or dropping the neighbours.
    ctx.audit("update", "settings", {},
              QVariant::fromValue(OrderedMap().add("zeta", "z").add("sms_password", "hunter22").add("alpha", "a")));
    ctx.audit("update", "settings", {},
              QVariantList{QVariant::fromValue(OrderedMap().add("key", "ftp_password").add("value", "pw-9"))});
    // A QVariantHash has no fixed order, so this entry is checked piece by piece with contains.
    // The ordered map inside it must still list api_key before user.
    ctx.audit("update", "settings", {},
              QVariantHash{{"host", QVariant::fromValue(OrderedMap().add("api_key", "k-123").add("user", "u"))},
                           {"token", "t-77"}});
    const auto rows = company.audit_rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]["details"].toString(), QStringLiteral(R"({"zeta": 1, "alpha": 2})"));
    EXPECT_EQ(rows[1]["details"].toString(), QStringLiteral(R"({"zeta": "z", "sms_password": "***", "alpha": "a"})"));
    EXPECT_EQ(rows[2]["details"].toString(), QStringLiteral(R"([{"key": "ftp_password", "value": "***"}])"));
    const QString hashed = rows[3]["details"].toString();
    EXPECT_TRUE(hashed.contains(QStringLiteral(R"("host": {"api_key": "***", "user": "u"})"))) << hashed.toStdString();
    EXPECT_TRUE(hashed.contains(QStringLiteral(R"("token": "***")"))) << hashed.toStdString();
}

TEST(ContextTest, TopicsOfATransactionWaitForItsCommitAndDieWithItsRollback)
{
    // Listeners must never hear of a change that did not happen.
    TestCompany company;
    Context ctx(company.db, system_session());
    QStringList heard;
    ctx.add_listener([&](const QString& topic) { heard << topic; });
    {
        auto tx = company.db.begin();
        // Given a connection with an open transaction, notify holds the topic back, so listeners
        // that reload data do not read the state from before the commit.
        ctx.notify("bills", &tx.conn());
        EXPECT_TRUE(heard.isEmpty());
        tx.commit();
    }
    EXPECT_EQ(heard, QStringList{"bills"});
    {
        auto tx = company.db.begin();
        // The block ends with neither commit nor rollback, so leaving the scope is what abandons
        // the transaction, and the held topic must go with it.
        ctx.notify("debts", &tx.conn());
    }
    EXPECT_EQ(heard, QStringList{"bills"});
    // Without a connection the topic is delivered at once. The list then reads "bills", "users",
    // so "debts" was dropped for good and not kept for a later delivery.
    ctx.notify("users");
    EXPECT_EQ(heard, (QStringList{"bills", "users"}));
}

// An account deactivated while its session is open is refused its next write,
// not only its next login, and the refusal is announced so that the window can
// sign it out; reads go on, reactivation lifts it, the system's work is untouched.
TEST(ContextWrites, ADeactivatedAccountIsRefusedEveryWrite)
{
    TestCompany company;
    // The session below carries the id of a real users row, because the check depends on the
    // is_active value of that row.
    const qint64 id = company.add_user("sara", "admin");
    Context ctx(company.db, TestCompany::session("admin", id, "sara"));
    QStringList topics;
    ctx.add_listener([&](const QString& topic) { topics << topic; });
    // Changes the row directly and leaves the session in ctx as it was. The refusal can therefore
    // come just from looking at the database at the time of the write.
    auto set_active = [&](bool active) {
        company.db.write([&](Connection& c) {
            c.execute(QStringLiteral("UPDATE users SET is_active=:a WHERE id=:i"), {{"a", active}, {"i", id}});
        });
    };
    EXPECT_NO_THROW(ctx.require_write("bills.edit"));
    set_active(false);
    EXPECT_NO_THROW(ctx.require("bills.view"));
    // An admin holds all three rights, so a refusal here cannot be due to a missing permission;
    // the message check confirms the reason.
    for (const char* perm : {"bills.edit", "debts.delete", "users.edit"}) {
        try {
            ctx.require_write(QString::fromLatin1(perm));
            // Records the failure without leaving the test, so the remaining permissions are still
            // tried.
            ADD_FAILURE() << perm << " was allowed";
        } catch (const ServiceError& e) {
            EXPECT_EQ(e.message(), ACCOUNT_INACTIVE_TEXT);
        }
    }
    // Three refused writes announce the topic three times, with no folding of repeats. The
    // comparison stands before the save_company call, which is refused as well and could add to
    // the list.
    EXPECT_EQ(topics, QStringList(3, ACCOUNT_INACTIVE_TOPIC));
    const QString name_before = company.db.scalar("SELECT name FROM company WHERE id=1").toString();
    // Goes through a real service call to show that the refusal comes before any change: the
    // company name stays the same and no audit entry is left.
    EXPECT_THROW(app::services::admin::save_company(ctx, {{"name", QStringLiteral("شرکت تازه")}}), ServiceError);
    EXPECT_EQ(company.db.scalar("SELECT name FROM company WHERE id=1").toString(), name_before);
    EXPECT_EQ(company.audit_count(), 0);
    // The system session has no user id, so there is no account whose deactivation could block it.
    Context system(company.db, system_session());
    EXPECT_NO_THROW(system.require_write("bills.edit"));
    set_active(true);
    // The same context writes again after the row is switched back, without a new session, so the
    // refusal is not remembered in it.
    EXPECT_NO_THROW(ctx.require_write("bills.edit"));
}

}  // namespace
