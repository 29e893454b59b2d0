// The manager reports of the report site, built from the report catalogue.
#include "fixture.h"

#include "app/core/clock.h"
#include "app/reports/catalog/catalog.h"

#include <QDateTime>

using namespace portal_testing;
using app::core::clock::FixedClock;

namespace {

QStringList keys_of(const QList<app::core::json::OrderedMap>& entries)
{
    QStringList keys;
    for (const auto& entry : entries)
        keys << entry.value("key").toString();
    return keys;
}

}  // namespace

class PortalManagerReportsTest : public PortalTest {};

// Catalogue order; never the reports of one driver, customer or bill; every
// entry carries a document with blocks; building them writes nothing.
TEST_F(PortalManagerReportsTest, BuildsTheCatalogueReportsThatNeedNoChoice)
{
    const FixedClock day(QDateTime(QDate(2024, 8, 1), QTime(12, 0)));
    add_company();
    const qint64 audits = db.scalar("SELECT COUNT(*) FROM audit_log").toLongLong();
    const qint64 settings = db.scalar("SELECT COUNT(*) FROM settings").toLongLong();
    const auto entries = portal::manager_reports(*ctx);
    const QStringList keys = keys_of(entries);
    ASSERT_FALSE(keys.isEmpty());
    for (const char* never : {"statement", "customer", "sales_invoice", "daily_sheet"})
        EXPECT_FALSE(keys.contains(QString::fromLatin1(never))) << never;
    for (const char* built : {"monthly", "bills", "customers", "routes"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(built))) << built;
    QStringList catalogue;
    for (const auto& entry : app::reports::catalog::CATALOG())
        if (keys.contains(entry.key))
            catalogue << entry.key;
    EXPECT_EQ(keys, catalogue);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.keys(), QStringList({"key", "title", "desc", "doc"}));
        const auto doc = entry.value("doc").value<app::core::json::OrderedMap>();
        EXPECT_FALSE(doc.value("blocks").toList().isEmpty()) << entry.value("key").toString().toStdString();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM audit_log").toLongLong(), audits);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM settings").toLongLong(), settings);
}

// Only what the user may see.
TEST_F(PortalManagerReportsTest, FollowsPermissions)
{
    add_company();
    auto clerk = with_permissions({"bills.view"});
    const QStringList keys = keys_of(portal::manager_reports(*clerk, "1403/01/01", "1403/05/31"));
    EXPECT_TRUE(keys.contains("bills"));
    for (const char* hidden : {"debtors", "collections", "monthly", "payroll", "expenses"})
        EXPECT_FALSE(keys.contains(QString::fromLatin1(hidden))) << hidden;
}

// A daily sheet on or before the end date brings the sheet of that day.
TEST_F(PortalManagerReportsTest, DailySheetOfTheLatestDay)
{
    add_company();
    insert("daily_sheets", {{"date", "1403/02/05"}});
    EXPECT_FALSE(keys_of(portal::manager_reports(*ctx, {}, "1403/02/04")).contains("daily_sheet"));
    EXPECT_TRUE(keys_of(portal::manager_reports(*ctx, {}, "1403/03/01")).contains("daily_sheet"));
}

TEST_F(PortalManagerReportsTest, RefusesAnEndWithoutYearAndMonth)
{
    EXPECT_THROW(portal::manager_reports(*ctx, {}, "1403"), std::invalid_argument);
    EXPECT_THROW(portal::manager_reports(*ctx, "x/y", "1403/02/01"), std::invalid_argument);
}

// The manager tab's list names the reports a build would give, in the same
// order, without building one; a user who may see fewer reports gets fewer.
TEST_F(PortalManagerReportsTest, TitlesWithoutBuilding)
{
    const FixedClock day(QDateTime(QDate(2024, 8, 1), QTime(12, 0)));
    add_company();
    QStringList listed;
    QStringList titles;
    for (const auto& [key, title] : portal::manager_report_titles(*ctx)) {
        listed << key;
        titles << title;
    }
    const auto built = portal::manager_reports(*ctx);
    EXPECT_EQ(listed, keys_of(built));
    for (const auto& entry : built)
        EXPECT_TRUE(titles.contains(entry.value("title").toString()));
    auto viewer = with_permissions({"bills.view"});
    EXPECT_LT(portal::manager_report_titles(*viewer).size(), listed.size());
}
