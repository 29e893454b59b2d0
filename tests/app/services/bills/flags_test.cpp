// Re-ticking and deleting bills: the debtor tick and the bill's debt, the payment lock, ordered refusals.
#include "fixture.h"

using namespace bills_testing;
namespace bills = app::services::bills;

namespace {


class FlagsTest : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        driver = add_driver(QStringLiteral("رضا"));
        bill = add_bill({{"driver_id", driver}, {"is_debtor", 1}});
        bills::connect_neighbours({{},
                                   [this](Context&, const QString& date) {
                                       refreshed << date;
                                       if (refresh_fails)
                                           throw std::runtime_error("sheet refresh failed");
                                   },
                                   [this](Context& c, qint64 debt_id, Connection& conn) {
                                       if (refuse_debt_delete)
                                           throw ServiceError(QStringLiteral("بدهی حذف نشد"));
                                       app::services::base::delete_row(c, QStringLiteral("debts"), debt_id,
                                                                       QStringLiteral("debt"), &conn);
                                   }});
    }
    qint64 add_debt(qint64 credit = 0)
    {
        return insert(QStringLiteral("debts"), {{"date", DAY}, {"driver_id", driver}, {"bill_id", bill},
                                                {"debit", 1550000}, {"credit", credit}, {"category", "commission"}});
    }
    qint64 flag(const char* name) { return scalar(QStringLiteral("SELECT %1 FROM bills WHERE id = :id").arg(QLatin1String(name)), {{"id", bill}}).toLongLong(); }
    qint64 debts() { return count(QStringLiteral("SELECT COUNT(*) FROM debts")); }

    qint64 driver = 0;
    qint64 bill = 0;
    QStringList refreshed;
    bool refuse_debt_delete = false;
    bool refresh_fails = false;
};

// Clearing the debtor tick deletes the bill's unpaid debt with it, refreshes the day and announces both topics.
TEST_F(FlagsTest, ClearingDebtorDeletesTheDebt)
{
    add_debt();
    const QVariantMap result = bills::set_flags(*ctx, bill, false);
    EXPECT_FALSE(result["is_debtor"].toBool());
    EXPECT_EQ(flag("is_debtor"), 0);
    EXPECT_EQ(debts(), 0);
    EXPECT_EQ(refreshed, QStringList {DAY});
    EXPECT_TRUE(topics.contains(QStringLiteral("debts")));
    EXPECT_TRUE(topics.contains(QStringLiteral("bills")));
}

// A debt with any receipt keeps the tick: refused and nothing changes.
TEST_F(FlagsTest, DebtWithReceiptKeepsTheTick)
{
    add_debt(1);
    EXPECT_EQ(refusal([&] { bills::set_flags(*ctx, bill, false); }),
              QStringLiteral("برای بدهی این بارنامه دریافت ثبت شده است و تیک بدهکار قابل برداشتن نیست."));
    EXPECT_EQ(flag("is_debtor"), 1);
    EXPECT_EQ(debts(), 1);
}

// The tick and the debt go together: a refused debt deletion leaves the tick as it was.
TEST_F(FlagsTest, RefusedDebtDeletionKeepsTheTick)
{
    add_debt();
    refuse_debt_delete = true;
    EXPECT_EQ(refusal([&] { bills::set_flags(*ctx, bill, false); }), QStringLiteral("بدهی حذف نشد"));
    EXPECT_EQ(flag("is_debtor"), 1);
    EXPECT_EQ(debts(), 1);
    EXPECT_EQ(audit_count(QStringLiteral("bill"), QStringLiteral("update")), 0);
}

// Without debts.delete the tick is not cleared at all when the bill has a debt; without a debt bills.edit suffices.
TEST_F(FlagsTest, BothPermissionsCheckedFirst)
{
    add_debt();
    auto editor = with_permissions({QStringLiteral("bills.edit")});
    EXPECT_EQ(refusal([&] { bills::set_flags(*editor, bill, false); }), DENIED);
    EXPECT_EQ(flag("is_debtor"), 1);
    exec(QStringLiteral("DELETE FROM debts"));
    EXPECT_NO_THROW(bills::set_flags(*editor, bill, false));
    EXPECT_EQ(flag("is_debtor"), 0);
}

// After receipt ticked on sets the debtor tick whatever is_debtor says; null keeps the stored value.
TEST_F(FlagsTest, AfterReceiptForcesDebtor)
{
    QVariantMap result = bills::set_flags(*ctx, bill, false, true);
    EXPECT_TRUE(result["is_debtor"].toBool());
    EXPECT_TRUE(result["is_after_receipt"].toBool());
    result = bills::set_flags(*ctx, bill, false, std::nullopt);
    EXPECT_FALSE(result["is_debtor"].toBool());
    EXPECT_TRUE(result["is_after_receipt"].toBool());
}

// A paid after-receipt bill keeps its tick; a missing bill is reported.
TEST_F(FlagsTest, PaidAndMissing)
{
    exec(QStringLiteral("UPDATE bills SET is_after_receipt = 1, ar_status = 'paid'"));
    EXPECT_EQ(refusal([&] { bills::set_flags(*ctx, bill, std::nullopt, false); }),
              QStringLiteral("کرایه این بارنامه پرداخت شده است؛ ابتدا پرداخت را لغو کنید."));
    EXPECT_EQ(refusal([&] { bills::set_flags(*ctx, 9999, true); }), QStringLiteral("بارنامه یافت نشد."));
}

// Deleting: a missing id returns quietly; a debt row of any state or a paid bill refuses; otherwise audited.
TEST_F(FlagsTest, DeleteRules)
{
    EXPECT_NO_THROW(bills::remove(*ctx, 9999));
    EXPECT_TRUE(topics.isEmpty());
    const qint64 debt = add_debt(1550000);
    EXPECT_EQ(refusal([&] { bills::remove(*ctx, bill); }),
              QStringLiteral("از این بارنامه در صندوق روزانه بدهی ایجاد شده است؛ ابتدا آن را در صندوق همان روز حذف کنید."));
    exec(QStringLiteral("DELETE FROM debts WHERE id = :id"), {{"id", debt}});
    exec(QStringLiteral("UPDATE bills SET ar_status = 'paid'"));
    EXPECT_EQ(refusal([&] { bills::remove(*ctx, bill); }), QStringLiteral("کرایه این بارنامه پرداخت شده است و قابل حذف نیست."));
    exec(QStringLiteral("UPDATE bills SET ar_status = 'pending'"));
    bills::remove(*ctx, bill);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bills")), 0);
    EXPECT_EQ(audit_count(QStringLiteral("bill"), QStringLiteral("delete")), 1);
    EXPECT_EQ(refreshed, QStringList {DAY});
    EXPECT_EQ(topics, QStringList {QStringLiteral("bills")});
}

// Once the change is committed a failing refresh of the day's sheet is no
// failure of the call: an error would invite the user to do it again.
TEST_F(FlagsTest, RefreshFailureAfterCommitReportsSuccess)
{
    refresh_fails = true;
    add_debt();
    EXPECT_NO_THROW(bills::set_flags(*ctx, bill, false));
    EXPECT_EQ(flag("is_debtor"), 0);
    EXPECT_EQ(debts(), 0);
    EXPECT_NO_THROW(bills::remove(*ctx, bill));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bills")), 0);
    EXPECT_EQ(refreshed, (QStringList {DAY, DAY}));
    EXPECT_TRUE(topics.contains(QStringLiteral("bills")));
}

// Deleting needs bills.delete.
TEST_F(FlagsTest, DeleteNeedsPermission)
{
    auto editor = with_permissions({QStringLiteral("bills.edit")});
    EXPECT_EQ(refusal([&] { bills::remove(*editor, bill); }), DENIED);
}

}  // namespace
