// The services connected as in the program: the bills service and the debts ledger honour the day lock and keep
// the stored sheet current, and the debtor tick takes the bill's debt with it.
#include "app/services/bills/bills.h"
#include "app/services/neighbours.h"
#include "app/services/daily/fixture.h"

using namespace daily_testing;
namespace bills = app::services::bills;

namespace {

const QString LOCKED = QStringLiteral(" بسته شده است؛ برای ثبت یا تغییر اطلاعات آن روز، ابتدا صندوق را باز کنید.");

class WiredTest : public DailyTest {
protected:
    void SetUp() override
    {
        DailyTest::SetUp();
        app::services::neighbours::connect_all();
        app::services::neighbours::connect_all();  // connecting twice is the same as once
    }
    QVariantMap bill_form(qint64 commission, const QVariantMap& extra = {})
    {
        QVariantMap data {{"date", DAY}, {"driver_id", driver}, {"freight_amount", commission * 10},
                          {"commission_amount", commission}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            data.insert(it.key(), it.value());
        return data;
    }
};

// Clearing the debtor tick of a bill whose debt the sheet made deletes that debt and refreshes the sheet.
TEST_F(WiredTest, ClearingDebtorTickDeletesTheDebt)
{
    const qint64 b = bills::save(*ctx, bill_form(300000, {{"is_debtor", 1}}));
    QList<QVariantMap> rows;
    for (const QVariant& r : daily::pull_debtors(*ctx, DAY)["rows"].toList())
        rows << r.toMap();
    save({{"commission_source", "bills"}}, rows);
    ASSERT_EQ(debts_of_bill(b), 1);
    bills::set_flags(*ctx, b, false);
    EXPECT_EQ(debts_of_bill(b), 0);
    EXPECT_EQ(stored_sheet()["new_debts_total"].toLongLong(), 0);
    EXPECT_EQ(stored_sheet()["shortage"].toLongLong(), 300000);
}

// A closed day refuses bill, debt and receipt changes through their own services; reopening lifts the lock.
TEST_F(WiredTest, ClosedDayLocksBillsDebtsAndReceipts)
{
    const qint64 b = bills::save(*ctx, bill_form(300000, {{"is_debtor", 1}}));
    const qint64 older = ledger_debt(80000);
    const qint64 receipt = pay(older, 10000);
    save(manual(0), {row(driver, 300000, {{"bill_id", b}})});
    const qint64 sheet_debt = sheet_debts(stored_sheet()["id"].toLongLong())[0]["id"].toLongLong();
    daily::set_status(*ctx, DAY, true, true);
    const QString before = snapshot();
    const QString locked = QStringLiteral("صندوق روز ") + DAY + LOCKED;

    EXPECT_EQ(refusal([&] { bills::save(*ctx, bill_form(100000)); }), locked);
    EXPECT_EQ(refusal([&] { bills::save(*ctx, bill_form(310000), b); }), locked);
    EXPECT_EQ(refusal([&] { bills::save(*ctx, bill_form(310000, {{"date", NEXT_DAY}}), b); }), locked);
    EXPECT_EQ(refusal([&] { bills::set_flags(*ctx, b, false); }), locked);
    EXPECT_EQ(refusal([&] { bills::remove(*ctx, b); }), locked);
    EXPECT_EQ(refusal([&] { pay(older, 10000); }), locked);
    EXPECT_EQ(refusal([&] { debts::delete_payment(*ctx, receipt); }), locked);
    EXPECT_FALSE(refusal([&] { debts::delete_(*ctx, sheet_debt); }).isEmpty());
    EXPECT_EQ(snapshot(), before);
    // Money outside the day's cash and other days are not locked.
    EXPECT_NO_THROW(pay(older, 5000, DAY, false));
    EXPECT_NO_THROW(bills::save(*ctx, bill_form(100000, {{"date", NEXT_DAY}})));

    daily::set_status(*ctx, DAY, false);
    EXPECT_NO_THROW(pay(older, 10000));
    EXPECT_NO_THROW(bills::set_flags(*ctx, b, false));
    EXPECT_NO_THROW(bills::save(*ctx, bill_form(100000)));
}

// Bill and receipt changes made elsewhere bring the stored sheet's totals up to date.
TEST_F(WiredTest, TotalsFollowChangesMadeElsewhere)
{
    save({{"commission_source", "bills"}, {"cash_total", 100000}});
    const qint64 b = bills::save(*ctx, bill_form(300000));
    EXPECT_EQ(stored_sheet()["commission_total"].toLongLong(), 300000);
    EXPECT_EQ(stored_sheet()["shortage"].toLongLong(), 200000);

    bills::save(*ctx, bill_form(300000, {{"date", NEXT_DAY}}), b);
    EXPECT_EQ(stored_sheet()["commission_total"].toLongLong(), 0);

    const qint64 older = ledger_debt(80000);
    const qint64 receipt = pay(older, 30000);
    EXPECT_EQ(stored_sheet()["prev_debts_received"].toLongLong(), 30000);
    EXPECT_EQ(stored_sheet()["shortage"].toLongLong(), -70000);
    debts::delete_payment(*ctx, receipt);
    EXPECT_EQ(stored_sheet()["prev_debts_received"].toLongLong(), 0);

    const qint64 id = save({{"commission_source", "bills"}, {"cash_total", 100000}}, {row(driver, 40000)});
    debts::save(*ctx, {{"date", DAY}, {"driver_id", driver}, {"debit", 60000}}, sheet_debts(id)[0]["id"].toLongLong());
    EXPECT_EQ(stored_sheet()["new_debts_total"].toLongLong(), 60000);
}

// Pulling the debtors again and saving, around changes of the bill, never gives a bill a second debt.
TEST_F(WiredTest, PullNeverDuplicatesABillsDebt)
{
    const qint64 b = bills::save(*ctx, bill_form(300000, {{"is_debtor", 1}}));
    for (int round = 0; round < 3; ++round) {
        QList<QVariantMap> rows;
        for (const QVariant& r : daily::pull_debtors(*ctx, DAY)["rows"].toList())
            rows << r.toMap();
        save({{"commission_source", "bills"}}, rows);
        bills::save(*ctx, bill_form(300000 + round, {{"is_debtor", 1}}), b);
    }
    EXPECT_EQ(debts_of_bill(b), 1);
    EXPECT_EQ(daily::pending_debtors(*ctx, DAY), 0);
}

}  // namespace
