// Pulling the day's debtor bills into the sheet's driver-debt rows, and counting debtor bills without a debt.
#include "fixture.h"

using namespace daily_testing;

namespace {

QList<QVariantMap> rows_of(const QVariantMap& result)
{
    QList<QVariantMap> rows;
    for (const QVariant& v : result["rows"].toList())
        rows << v.toMap();
    return rows;
}

void expect_counts(const QVariantMap& r, qint64 added, qint64 kept, qint64 removed, qint64 blocked)
{
    EXPECT_EQ(r["added"].toLongLong(), added);
    EXPECT_EQ(r["kept"].toLongLong(), kept);
    EXPECT_EQ(r["removed"].toLongLong(), removed);
    EXPECT_EQ(r["blocked"].toLongLong(), blocked);
}

// Without rows: one new row per debtor bill with a driver, in bill order, filled from the bill.
TEST_F(DailyTest, PullNewRows)
{
    const qint64 a = bill(300000, {{"is_debtor", 1}, {"bill_no", "7001"}, {"destination", "یزد"}});
    bill(100000);
    const qint64 b = bill(200000, {{"is_debtor", 1}, {"is_after_receipt", 1}, {"driver_id", other_driver}});
    bill(50000, {{"is_debtor", 1}, {"driver_id", QVariant()}});
    const qint64 c = bill(70000, {{"is_debtor", 1}, {"bill_no", ""}});
    const QVariantMap r = daily::pull_debtors(*ctx, DAY);
    expect_counts(r, 3, 0, 0, 0);
    const QList<QVariantMap> rows = rows_of(r);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["bill_id"].toLongLong(), a);
    EXPECT_EQ(rows[0]["driver_id"].toLongLong(), driver);
    EXPECT_EQ(rows[0]["debit"].toLongLong(), 300000);
    EXPECT_EQ(rows[0]["destination"].toString(), QStringLiteral("یزد"));
    EXPECT_EQ(rows[0]["category"].toString(), QStringLiteral("commission"));
    EXPECT_EQ(rows[0]["description"].toString(), QStringLiteral("بارنامه 7001"));
    EXPECT_TRUE(rows[0]["id"].isNull());
    EXPECT_EQ(rows[0]["paid"].toLongLong(), 0);
    EXPECT_TRUE(rows[0]["due_date"].isNull());
    EXPECT_EQ(rows[0]["driver_name"].toString(), QStringLiteral("رضا کریمی"));
    EXPECT_EQ(rows[0]["plate"].toString(), QStringLiteral("ایران 45 - 513 ع 12"));
    EXPECT_EQ(rows[1]["bill_id"].toLongLong(), b);
    EXPECT_EQ(rows[1]["category"].toString(), QStringLiteral("after_receipt"));
    EXPECT_EQ(rows[2]["description"].toString(), QStringLiteral("بارنامه ") + QString::number(c));
    // The bill without a driver is pending but never pulled.
    EXPECT_EQ(daily::pending_debtors(*ctx, DAY), 4);
}

// The caller's rows: a matched row keeps its values (category and display refreshed); a row whose bill lost its
// tick is dropped unless money was received on it; rows by hand stay at the end; of two rows for one bill the later counts.
TEST_F(DailyTest, PullKeepsDropsAndHoldsBack)
{
    const qint64 kept_bill = bill(300000, {{"is_debtor", 1}, {"is_after_receipt", 1}});
    const qint64 gone = bill(100000);
    const qint64 paid_gone = bill(100000, {}, DAY);
    const QList<QVariantMap> current {
        row(driver, 1, {{"bill_id", kept_bill}, {"description", "اول"}}),
        {{"driver_id", driver}, {"debit", 2}, {"description", "دستی"}},
        row(driver, 250000, {{"bill_id", kept_bill}, {"category", "commission"}, {"driver_name", "قدیمی"}, {"due_date", "1403/06/01"}}),
        row(driver, 100000, {{"bill_id", gone}, {"paid", 0}}),
        row(driver, 100000, {{"bill_id", paid_gone}, {"paid", 5000}}),
    };
    const QList<QVariantMap> given = current;
    const QVariantMap r = daily::pull_debtors(*ctx, DAY, current);
    EXPECT_EQ(current, given);
    expect_counts(r, 0, 1, 1, 1);
    const QList<QVariantMap> rows = rows_of(r);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["debit"].toLongLong(), 250000);
    EXPECT_EQ(rows[0]["due_date"].toString(), QStringLiteral("1403/06/01"));
    EXPECT_EQ(rows[0]["category"].toString(), QStringLiteral("after_receipt"));
    EXPECT_EQ(rows[0]["driver_name"].toString(), QStringLiteral("رضا کریمی"));
    EXPECT_EQ(rows[1]["bill_id"].toLongLong(), paid_gone);
    EXPECT_EQ(rows[2]["description"].toString(), QStringLiteral("دستی"));
}

// A debtor bill that already has a debt comes back with that debt's id, receipts and due date; with due dates on,
// a new row is due the default days later (a negative setting counts as 0).
TEST_F(DailyTest, PullExistingDebtAndDueDates)
{
    const qint64 booked = bill(300000, {{"is_debtor", 1}});
    const qint64 fresh = bill(100000, {{"is_debtor", 1}}, QStringLiteral("1403/05/05"));
    const qint64 debt = ledger_debt(300000, DAY, {{"bill_id", booked}, {"due_date", "1403/05/20"}});
    pay(debt, 1000);
    db.set_setting(QStringLiteral("use_due_dates"), true);
    QList<QVariantMap> rows = rows_of(daily::pull_debtors(*ctx, DAY));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["id"].toLongLong(), debt);
    EXPECT_EQ(rows[0]["paid"].toLongLong(), 1000);
    EXPECT_EQ(rows[0]["due_date"].toString(), QStringLiteral("1403/05/20"));

    rows = rows_of(daily::pull_debtors(*ctx, QStringLiteral("1403/05/05")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["bill_id"].toLongLong(), fresh);
    EXPECT_EQ(rows[0]["due_date"].toString(), QStringLiteral("1403/05/12"));
    db.set_setting(QStringLiteral("default_due_days"), -4);
    EXPECT_EQ(rows_of(daily::pull_debtors(*ctx, QStringLiteral("1403/05/05")))[0]["due_date"].toString(),
              QStringLiteral("1403/05/05"));
    EXPECT_TRUE(refusal([&] { daily::pull_debtors(*ctx, QStringLiteral("x")); }).startsWith(QStringLiteral("تاریخ معتبر نیست")));
}

// Pulled rows saved with the sheet leave no pending debtor bill; pulling and saving again never makes a second debt.
TEST_F(DailyTest, PulledRowsSavedOnce)
{
    const qint64 a = bill(300000, {{"is_debtor", 1}});
    const qint64 b = bill(200000, {{"is_debtor", 1}});
    bill(50000, {{"is_debtor", 1}, {"driver_id", QVariant()}});
    EXPECT_EQ(daily::pending_debtors(*ctx, DAY), 3);
    save(manual(0), rows_of(daily::pull_debtors(*ctx, DAY)));
    EXPECT_EQ(daily::pending_debtors(*ctx, DAY), 1);
    for (int i = 0; i < 2; ++i) {
        save(manual(0), rows_of(daily::pull_debtors(*ctx, DAY)));
        save(manual(0), rows_of(daily::pull_debtors(*ctx, DAY, rows_of(daily::pull_debtors(*ctx, DAY)))));
    }
    EXPECT_EQ(debts_of_bill(a), 1);
    EXPECT_EQ(debts_of_bill(b), 1);
    EXPECT_EQ(stored_sheet()["new_debts_total"].toLongLong(), 500000);
}

}  // namespace
