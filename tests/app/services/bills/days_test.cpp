// Final registration of a day's bills: status, the lock test, finalising and reopening, the day's summary.
#include "fixture.h"

using namespace bills_testing;
namespace bills = app::services::bills;

namespace {

const QString FOLLOWING_DAY = QStringLiteral("1403/05/11");

QString final_message(const QString& date)
{
    return QStringLiteral("بارنامه‌های روز ") + date
           + QStringLiteral(" ثبت نهایی شده‌اند؛ برای تغییر ابتدا «بازکردن روز» را بزنید.");
}

// A date without a row is open and passes; empty and null dates test nothing.
TEST_F(CompanyTest, DayWithoutRowIsOpen)
{
    EXPECT_EQ(bills::day_status(*ctx, DAY), QStringLiteral("open"));
    EXPECT_NO_THROW(bills::ensure_day_open(*ctx, {DAY, QString(), QString()}));
    EXPECT_NO_THROW(bills::ensure_day_open(*ctx, {}));
}

// The lock names the final date, also when it is the old date of a move.
TEST_F(CompanyTest, EnsureDayOpenNamesTheFinalDate)
{
    bills::set_day_status(*ctx, FOLLOWING_DAY, true);
    EXPECT_EQ(refusal([&] { bills::ensure_day_open(*ctx, {DAY, FOLLOWING_DAY, FOLLOWING_DAY}); }), final_message(FOLLOWING_DAY));
}

// Finalising stamps the user and the time, and again at a second call with a second audit entry; topic "bills".
TEST_F(CompanyTest, FinaliseTwiceRestamps)
{
    bills::set_day_status(*ctx, DAY, true);
    bills::set_day_status(*ctx, DAY, true);
    const auto row = db.fetchone(QStringLiteral("SELECT * FROM bill_days WHERE date = :d"), {{"d", DAY}});
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["status"].toString(), QStringLiteral("final"));
    EXPECT_EQ((*row)["finalized_by"].toLongLong(), 7);
    EXPECT_EQ((*row)["finalized_at"].toString().size(), 19);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bill_days")), 1);
    EXPECT_EQ(audit_count(QStringLiteral("bill_day"), QStringLiteral("finalize")), 2);
    EXPECT_EQ(topics.count(QStringLiteral("bills")), 2);
}

// Reopening a date without a row writes an open row with no stamp; typed Persian digits are normalised.
TEST_F(CompanyTest, ReopenWithoutRowWritesOpenRow)
{
    bills::set_day_status(*ctx, QStringLiteral("۱۴۰۳/۵/۱۰"), false);
    const auto row = db.fetchone(QStringLiteral("SELECT * FROM bill_days"));
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["date"].toString(), DAY);
    EXPECT_EQ((*row)["status"].toString(), QStringLiteral("open"));
    EXPECT_TRUE((*row)["finalized_by"].isNull());
    EXPECT_TRUE((*row)["finalized_at"].isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT details FROM audit_log WHERE action = 'reopen'")).toString().contains(DAY));
}

// Finalising needs bills.edit, reopening bills.delete; an invalid date is refused before any permission test.
TEST_F(CompanyTest, DayStatusPermissions)
{
    auto editor = with_permissions({QStringLiteral("bills.edit")});
    EXPECT_NO_THROW(bills::set_day_status(*editor, DAY, true));
    EXPECT_EQ(refusal([&] { bills::set_day_status(*editor, DAY, false); }), DENIED);
    EXPECT_EQ(bills::day_status(*ctx, DAY), QStringLiteral("final"));
    auto viewer = with_permissions({QStringLiteral("bills.view")});
    EXPECT_TRUE(refusal([&] { bills::set_day_status(*viewer, QStringLiteral("1403/13/01"), true); })
                    .startsWith(QStringLiteral("تاریخ معتبر نیست")));
}

// Reopening is refused while the day's cash sheet is closed, and the day stays final; finalising is not.
TEST_F(CompanyTest, ReopenRefusedWhileCashSheetClosed)
{
    const QString closed = QStringLiteral("صندوق روز بسته است");
    bills::connect_neighbours({[&](Context&, const QStringList& dates) {
                                   if (dates.contains(DAY))
                                       throw ServiceError(closed);
                               },
                               {}, {}});
    EXPECT_NO_THROW(bills::set_day_status(*ctx, DAY, true));
    EXPECT_EQ(refusal([&] { bills::set_day_status(*ctx, DAY, false); }), closed);
    EXPECT_EQ(bills::day_status(*ctx, DAY), QStringLiteral("final"));
    EXPECT_EQ(audit_count(QStringLiteral("bill_day"), QStringLiteral("reopen")), 0);
}

// Without a signed-in user the day is finalised with no user stamp.
TEST_F(CompanyTest, FinaliseAsSystem)
{
    Context system(db, app::services::base::system_session());
    bills::set_day_status(system, DAY, true);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT finalized_by FROM bill_days")).isNull());
}

// The summary counts every bill of the date (opening ones too); a bill both debtor and after-receipt counts twice.
TEST_F(CompanyTest, DaySummary)
{
    const qint64 driver = add_driver(QStringLiteral("رضا"));
    add_bill({{"driver_id", driver}, {"is_debtor", 1}, {"is_after_receipt", 1}});
    add_bill({{"driver_id", driver}, {"source", "opening"}, {"freight_amount", 2000000}, {"commission_amount", 300000}});
    add_bill({{"driver_id", driver}, {"date", FOLLOWING_DAY}});
    QVariantMap s = bills::day_summary(*ctx, DAY);
    EXPECT_EQ(s["count"].toLongLong(), 2);
    EXPECT_EQ(s["freight"].toLongLong(), 13550000);
    EXPECT_EQ(s["commission"].toLongLong(), 1850000);
    EXPECT_EQ(s["debtors"].toLongLong(), 1);
    EXPECT_EQ(s["debtor_amount"].toLongLong(), 1550000);
    EXPECT_EQ(s["after_receipt"].toLongLong(), 1);
    EXPECT_EQ(s["ar_freight"].toLongLong(), 11550000);
    EXPECT_EQ(s["status"].toString(), QStringLiteral("open"));

    s = bills::day_summary(*ctx, QStringLiteral("1403/06/01"));
    EXPECT_EQ(s["count"].toLongLong(), 0);
    EXPECT_EQ(s["freight"].toLongLong(), 0);
    EXPECT_FALSE(s["debtor_amount"].isNull());
}

}  // namespace
