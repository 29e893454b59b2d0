// Reading the audit log: time range, search text, order and limit.
#include "app/core/db/schema.h"
#include "app/services/admin/admin.h"
#include "support/company.h"

using namespace app::services;
using testing_support::TestCompany;

namespace {

class AuditEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written out of time order on purpose: the newest id comes first, not the newest time stamp.
        add("1403/01/05 23:59:59", "create", "driver", R"({"full_name": "حسن کریمی"})");
        add("1403/01/06 00:00:00", "update", "bill", R"({"bill_no": ["12", "13"]})");
        add("1403/01/04 08:00:00", "login", "user", {});
        add("1403/01/06 12:30:00", "password_reset", "user", "بازنشانی رمز با کد پشتیبانی");
    }
    void add(const QString& ts, const QString& action, const QString& entity, const QVariant& details)
    {
        company.db.write([&](auto& c) {
            app::core::db::table("audit_log")
                .insert(c, {{"ts", ts}, {"username", "sara"}, {"action", action}, {"entity", entity}, {"details", details}});
        });
    }
    QStringList actions(const QList<QVariantMap>& rows)
    {
        QStringList out;
        for (const auto& row : rows)
            out << row["action"].toString();
        return out;
    }
    TestCompany company;
    base::Context ctx{company.db, TestCompany::session("accountant")};
};

TEST_F(AuditEntries, NewestWrittenFirstWithEveryColumn)
{
    // Without filters: every entry by id descending, all columns of the table.
    const auto rows = admin::audit_entries(ctx);
    EXPECT_EQ(actions(rows), (QStringList{"password_reset", "login", "update", "create"}));
    QStringList columns = app::core::db::table("audit_log").column_names();
    columns.sort();
    EXPECT_EQ(rows[0].keys(), columns);
}

TEST_F(AuditEntries, DateRangeIncludesWholeDays)
{
    // A date sorts before every stamp of that day, and the end day runs to 23:59:59.
    EXPECT_EQ(actions(admin::audit_entries(ctx, "1403/01/06", "1403/01/06")),
              (QStringList{"password_reset", "update"}));
    EXPECT_EQ(actions(admin::audit_entries(ctx, {}, "1403/01/05")), (QStringList{"login", "create"}));
    EXPECT_EQ(actions(admin::audit_entries(ctx, "1403/01/05")), (QStringList{"password_reset", "update", "create"}));
}

TEST_F(AuditEntries, SearchLooksInsideDetailsLiterally)
{
    // The text is found in JSON details; "_" is itself, no wildcard; it stays a bound value.
    EXPECT_EQ(actions(admin::audit_entries(ctx, {}, {}, "کریمی")), QStringList{"create"});
    EXPECT_EQ(actions(admin::audit_entries(ctx, {}, {}, "bill_no")), QStringList{"update"});
    EXPECT_TRUE(admin::audit_entries(ctx, {}, {}, "bill_n_").isEmpty());
    EXPECT_EQ(actions(admin::audit_entries(ctx, {}, {}, "PASSWORD")), QStringList{"password_reset"});
    EXPECT_TRUE(admin::audit_entries(ctx, {}, {}, "' OR 1=1 --").isEmpty());
}

TEST_F(AuditEntries, LimitAndPermission)
{
    // limit 0 gives nothing; reading needs audit.view.
    EXPECT_TRUE(admin::audit_entries(ctx, {}, {}, {}, 0).isEmpty());
    EXPECT_EQ(admin::audit_entries(ctx, {}, {}, {}, 2).size(), 2);
    base::Context operator_ctx(company.db, TestCompany::session("operator"));
    EXPECT_THROW(admin::audit_entries(operator_ctx), base::ServiceError);
}

TEST(AuditLabels, EveryActionAndEntityHasItsPersianLabel)
{
    // The viewer's label tables: 15 actions and 19 entities; password_reset has none.
    EXPECT_EQ(admin::ACTION_LABELS().size(), 15);
    EXPECT_EQ(admin::ENTITY_LABELS().size(), 19);
    EXPECT_EQ(admin::ACTION_LABELS().at(5), (QPair<QString, QString>{"login_failed", "ورود ناموفق"}));
    for (const auto& [key, label] : admin::ACTION_LABELS())
        EXPECT_NE(key, QStringLiteral("password_reset"));
}

// Hiding a smart check and showing it again are entries of their own, never
// read as a database backup or restore.
TEST(AuditLabels, SmartCheckEntriesHaveTheirOwnWords)
{
    const auto label = [](const QList<QPair<QString, QString>>& labels, const QString& key) {
        for (const auto& [k, text] : labels)
            if (k == key)
                return text;
        return QString();
    };
    const QList<QPair<QString, QString>> actions{{"backup", "پشتیبان‌گیری"},
                                                 {"restore", "بازیابی"},
                                                 {"dismiss", "پنهان کردن"},
                                                 {"show_again", "نمایش دوباره"}};
    for (const auto& [key, text] : actions)
        EXPECT_EQ(label(admin::ACTION_LABELS(), key), text) << key.toStdString();
    EXPECT_EQ(label(admin::ENTITY_LABELS(), "smart_check"), QStringLiteral("بررسی هوشمند"));
}

}  // namespace
