// Audited row helpers: cleaning, one audit entry per write, change details, shared transactions.
#include "app/core/db/schema.h"
#include "app/services/base/base.h"
#include "support/company.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace app::services::base;
using app::core::db::Row;
using testing_support::TestCompany;

namespace {

class RowsTest : public ::testing::Test {
protected:
    QJsonObject details_of_last()
    {
        const auto rows = company.audit_rows();
        return rows.isEmpty() ? QJsonObject()
                              : QJsonDocument::fromJson(rows.last()["details"].toString().toUtf8()).object();
    }
    qint64 add_branch(const QString& name)
    {
        return insert_row(ctx, "branches", {{"name", name}, {"code", "B1"}}, "branch");
    }
    TestCompany company;
    Context ctx{company.db, TestCompany::session("admin", 3, "boss")};
};

TEST_F(RowsTest, CleanKeepsColumnsTrimsTextsAndEmptiesToNull)
{
    // id and unknown keys are dropped; blanks are trimmed, blank-only text is null; other values pass.
    const Row cleaned = clean({{"id", 9}, {"nope", "x"}, {"name", " \u00a0شعبه یک\t"}, {"code", "   "},
                               {"is_main", false}, {"is_active", 0}},
                              "branches");
    EXPECT_EQ(cleaned.keys(), (QStringList{"code", "is_active", "is_main", "name"}));
    EXPECT_EQ(cleaned["name"].toString(), QStringLiteral("شعبه یک"));
    EXPECT_TRUE(cleaned["code"].isNull());
    EXPECT_EQ(cleaned["is_main"], QVariant(false));
    EXPECT_EQ(cleaned["is_active"], QVariant(0));
}

TEST_F(RowsTest, InsertStampsCreatorAndAuditsWhatWasGiven)
{
    // One "create" entry with the new id; created_by comes from the session unless given (even as null).
    const qint64 id = insert_row(ctx, "expense_categories", {{"name", "سوخت"}, {"code", "99"}}, "expense_category");
    const qint64 bill = insert_row(ctx, "sms_log",
                                   {{"date", "1403/01/01"}, {"mobile", "0912"}, {"text", "t"}}, "sms");
    const qint64 kept_null = insert_row(ctx, "sms_log",
                                        {{"date", "1403/01/01"}, {"mobile", "0912"}, {"text", "t"},
                                         {"created_by", QVariant()}},
                                        "sms");
    EXPECT_EQ(company.db.scalar("SELECT created_by FROM sms_log WHERE id=:i", {{"i", bill}}).toLongLong(), 3);
    EXPECT_TRUE(company.db.scalar("SELECT created_by FROM sms_log WHERE id=:i", {{"i", kept_null}}).isNull());
    const auto rows = company.audit_rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["action"].toString(), QStringLiteral("create"));
    EXPECT_EQ(rows[0]["entity_id"].toLongLong(), id);
    EXPECT_EQ(rows[1]["details"].toString().contains(QStringLiteral(R"("created_by": 3)")), true);
    EXPECT_FALSE(rows[0]["details"].toString().contains(QStringLiteral("\"id\"")));
}

TEST_F(RowsTest, SystemWorkNeverStampsACreator)
{
    // The system session has no user id.
    Context system(company.db, system_session());
    const qint64 id = insert_row(system, "sms_log", {{"date", "1403/01/01"}, {"mobile", "1"}, {"text", "t"}}, "sms");
    EXPECT_TRUE(company.db.scalar("SELECT created_by FROM sms_log WHERE id=:i", {{"i", id}}).isNull());
}

TEST_F(RowsTest, UpdateAuditsOnlyChangedColumnsAsOldAndNew)
{
    // Details map each changed column to [old, new]; 1 and true are the same value.
    const qint64 id = add_branch("مرکزی");
    update_row(ctx, "branches", id, {{"name", "شعبه مرکزی"}, {"code", "B1"}, {"is_active", true}}, "branch");
    EXPECT_EQ(company.audit_count(), 2);
    EXPECT_EQ(company.audit_rows().last()["details"].toString(),
              QStringLiteral(R"({"name": ["مرکزی", "شعبه مرکزی"]})"));
}

TEST_F(RowsTest, DetailsFollowTheTablesColumnOrder)
{
    // Create, update and delete list their fields as the table orders its columns, not by name
    // (national_code comes before mobile in drivers).
    const qint64 id = insert_row(ctx, "drivers",
                                 {{"mobile", "09120000000"}, {"national_code", "0013542419"}, {"full_name", "رضا"}},
                                 "driver");
    EXPECT_TRUE(company.audit_rows().last()["details"].toString().startsWith(
        QStringLiteral(R"({"full_name": "رضا", "national_code": "0013542419", "mobile": "09120000000")")));
    update_row(ctx, "drivers", id, {{"mobile", "09121111111"}, {"national_code", "0084575948"}}, "driver");
    EXPECT_EQ(company.audit_rows().last()["details"].toString(),
              QStringLiteral(R"({"national_code": ["0013542419", "0084575948"], "mobile": ["09120000000", "09121111111"]})"));
    delete_row(ctx, "drivers", id, "driver");
    EXPECT_TRUE(company.audit_rows().last()["details"].toString().startsWith(
        QStringLiteral(R"({"id": %1, "full_name": "رضا", "national_code": "0084575948", "mobile": "09121111111", )")
            .arg(id)));
}

TEST_F(RowsTest, AnUnchangedUpdateStillWritesButLeavesNoEntry)
{
    // Nothing changed (or only the logo): the row is written, no audit entry.
    const qint64 id = insert_row(ctx, "drivers", {{"full_name", "رضا"}}, "driver");
    company.db.write([&](auto& c) { c.execute("UPDATE drivers SET updated_at='1300/01/01 00:00:00' WHERE id=:i", {{"i", id}}); });
    update_row(ctx, "drivers", id, {{"full_name", " رضا "}}, "driver");
    EXPECT_NE(company.db.scalar("SELECT updated_at FROM drivers WHERE id=:i", {{"i", id}}).toString(),
              QStringLiteral("1300/01/01 00:00:00"));
    company.db.write([](auto& c) { c.execute("INSERT INTO company (id, name) VALUES (1, 'شرکت')"); });
    update_row(ctx, "company", 1, {{"logo", QByteArray("\x89PNG", 4)}}, "company");
    EXPECT_EQ(company.audit_count(), 1);
    EXPECT_EQ(company.db.scalar("SELECT logo FROM company").toByteArray(), QByteArray("\x89PNG", 4));
}

TEST_F(RowsTest, UpdateNeverChangesCreatorOrCreationTime)
{
    // created_by and created_at are not for updates.
    const qint64 id = insert_row(ctx, "sms_log", {{"date", "1403/01/01"}, {"mobile", "1"}, {"text", "t"}}, "sms");
    const QString created = company.db.scalar("SELECT created_at FROM sms_log").toString();
    update_row(ctx, "sms_log", id, {{"created_by", 99}, {"created_at", "1300/01/01 00:00:00"}, {"text", "u"}}, "sms");
    const auto row = get_row(ctx, "sms_log", id);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["created_by"].toLongLong(), 3);
    EXPECT_EQ((*row)["created_at"].toString(), created);
    EXPECT_EQ((*row)["text"].toString(), QStringLiteral("u"));
}

TEST_F(RowsTest, UpdatingAMissingRowIsRefusedAndWritesNothing)
{
    // Not found: the user text, no row, no entry.
    try {
        update_row(ctx, "branches", 404, {{"name", "x"}}, "branch");
        FAIL();
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."));
    }
    EXPECT_EQ(company.audit_count(), 0);
    EXPECT_FALSE(get_row(ctx, "branches", 404));
}

TEST_F(RowsTest, DeleteAuditsTheOldRowWithoutBinaryValues)
{
    // The whole old row goes to the details, except the logo; a missing row is silently nothing.
    company.db.write([](auto& c) {
        c.execute("INSERT INTO company (id, name, logo) VALUES (1, 'شرکت', :l)", {{"l", QByteArray("\x01\x02", 2)}});
    });
    delete_row(ctx, "company", 1, "company");
    delete_row(ctx, "company", 1, "company");
    ASSERT_EQ(company.audit_count(), 1);
    const QJsonObject details = details_of_last();
    EXPECT_EQ(details["name"].toString(), QStringLiteral("شرکت"));
    EXPECT_EQ(details["id"].toInt(), 1);
    EXPECT_TRUE(details.contains("created_at"));
    EXPECT_FALSE(details.contains("logo"));
}

TEST_F(RowsTest, HelpersOnACallersTransactionRollBackWithIt)
{
    // Every write leaves exactly one entry, and a rolled back transaction leaves neither rows nor entries.
    const qint64 branches = company.db.scalar("SELECT COUNT(*) FROM branches").toLongLong();
    {
        auto tx = company.db.begin();
        const qint64 id = insert_row(ctx, "branches", {{"name", "الف"}}, "branch", &tx.conn());
        update_row(ctx, "branches", id, {{"name", "ب"}}, "branch", &tx.conn());
        delete_row(ctx, "branches", id, "branch", &tx.conn());
        EXPECT_EQ(tx.conn().scalar("SELECT COUNT(*) FROM audit_log").toLongLong(), 3);
    }
    EXPECT_EQ(company.audit_count(), 0);
    EXPECT_EQ(company.db.scalar("SELECT COUNT(*) FROM branches").toLongLong(), branches);
}

TEST_F(RowsTest, AFailingInsertLeavesNoEntry)
{
    // A broken rule (not null) reaches the caller as a database error, and nothing stays.
    EXPECT_THROW(insert_row(ctx, "branches", {{"code", "X"}}, "branch"), app::core::db::DatabaseError);
    EXPECT_EQ(company.audit_count(), 0);
}

TEST_F(RowsTest, PasswordHashesAreMaskedInRowDetails)
{
    // A users row written through the helpers never shows its hash.
    const qint64 id = insert_row(ctx, "users",
                                 {{"username", "neda"}, {"full_name", "ندا"}, {"password_hash", "pbkdf2_sha256$1$s$k"}},
                                 "user");
    update_row(ctx, "users", id, {{"password_hash", "pbkdf2_sha256$2$t$m"}}, "user");
    delete_row(ctx, "users", id, "user");
    const QString log = company.db.scalar("SELECT group_concat(details, '|') FROM audit_log").toString();
    EXPECT_FALSE(log.contains(QStringLiteral("pbkdf2"))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral(R"("password_hash": "***")")), 3);
}

}  // namespace
