// Bulk settling, bulk deletion and the settled toggle: per-debt results, and no
// debt left with only part of its receipts taken back.
#include "fixture.h"

#include "app/core/jalali.h"

using namespace debts_testing;

namespace {

class BulkTest : public LedgerTest {};

// Settling skips missing and settled debts, reports a debt the date cannot settle, and sums the rest.
TEST_F(BulkTest, SettleReportsPerDebt)
{
    EXPECT_EQ(debts::bulk_settle(*ctx, {}),
              (QVariantMap {{"done", qint64(0)}, {"amount", qint64(0)}, {"errors", QStringList()}}));
    const qint64 a = new_debt(1000);
    const qint64 b = new_debt(2000, QStringLiteral("1403/05/15"));
    const qint64 settled = new_debt(300);
    pay(a, 400);
    pay(settled, 300);
    const QVariantMap result = debts::bulk_settle(*ctx, {a, 999, settled, b, a}, QStringLiteral("1403/05/12"));
    EXPECT_EQ(result["done"].toLongLong(), 1);
    EXPECT_EQ(result["amount"].toLongLong(), 600);
    EXPECT_EQ(result["errors"].toStringList(),
              QStringList {QStringLiteral("رضا کریمی: تاریخ دریافت نمی‌تواند قبل از تاریخ بدهی باشد.")});
    EXPECT_EQ(debt_row(a)["status"].toString(), QStringLiteral("settled"));
    EXPECT_EQ(debt_row(b)["status"].toString(), QStringLiteral("open"));
}

// On a closed day every debt with something remaining is reported and none is settled.
TEST_F(BulkTest, SettleOnClosedDaySettlesNothing)
{
    const qint64 a = new_debt(1000);
    const qint64 b = new_debt(2000);
    add_sheet(DAY, QStringLiteral("closed"));
    const QVariantMap result = debts::bulk_settle(*ctx, {a, b}, DAY);
    EXPECT_EQ(result["done"].toLongLong(), 0);
    EXPECT_EQ(result["errors"].toStringList().size(), 2);
    EXPECT_TRUE(result["errors"].toStringList()[0].endsWith(CLOSED_DAY_MESSAGE));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM debt_payments")), 0);
}

// Without receipts taken along, a debt with receipts is refused and the others go.
TEST_F(BulkTest, DeleteWithoutPaymentsRefusesPaidDebts)
{
    const qint64 paid = new_debt(1234567);
    const qint64 plain = new_debt(10);
    pay(paid, 5);
    const QVariantMap result = debts::bulk_delete(*ctx, {paid, plain, 999});
    EXPECT_EQ(result["done"].toLongLong(), 1);
    EXPECT_EQ(result["errors"].toStringList(),
              QStringList {QStringLiteral("رضا کریمی (1,234,567): برای این بدهی دریافتی ثبت شده است؛ ابتدا دریافت‌ها را حذف کنید.")});
    EXPECT_FALSE(debt_row(paid).isEmpty());
    EXPECT_TRUE(debt_row(plain).isEmpty());
}

// With receipts taken along, the receipts go first, then the debt, each day's sheet refreshed.
TEST_F(BulkTest, DeleteWithPaymentsRemovesReceiptsThenDebt)
{
    const qint64 id = new_debt(1000);
    pay(id, 100, QStringLiteral("1403/05/12"));
    pay(id, 100, QStringLiteral("1403/05/11"));
    refreshed.clear();
    topics.clear();
    const QVariantMap result = debts::bulk_delete(*ctx, {id}, true);
    EXPECT_EQ(result["done"].toLongLong(), 1);
    EXPECT_TRUE(debt_row(id).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM debt_payments")), 0);
    EXPECT_EQ(refreshed, (QStringList {"1403/05/11", "1403/05/12"}));
    EXPECT_EQ(topics, QStringList {"debts"});
    EXPECT_EQ(audit_count("debt_payment", "delete"), 2);
}

// A debt whose receipts cannot all go keeps every one of them (and itself).
TEST_F(BulkTest, DeleteIsAllOrNothingPerDebt)
{
    const qint64 id = new_debt(1000);
    pay(id, 100, QStringLiteral("1403/05/12"));
    pay(id, 100, QStringLiteral("1403/05/11"));
    const qint64 other = new_debt(50);
    add_sheet(QStringLiteral("1403/05/12"), QStringLiteral("closed"));
    const QVariantMap result = debts::bulk_delete(*ctx, {id, other}, true);
    EXPECT_EQ(result["done"].toLongLong(), 1);
    EXPECT_EQ(result["errors"].toStringList(),
              QStringList {QStringLiteral("رضا کریمی (1,000): صندوق روز 1403/05/12") + CLOSED_DAY_MESSAGE});
    EXPECT_EQ(receipts_of(id), 2);
    EXPECT_EQ(debt_row(id)["credit"].toLongLong(), 200);
    EXPECT_EQ(audit_count("debt_payment", "delete"), 0);
}

// An offset-settled debt is refused by bulk deletion either way and by the toggle's take-back.
TEST_F(BulkTest, OffsetDebtIsLeftAlone)
{
    const qint64 id = new_debt(1000);
    offset_receipt(id, 1000);
    EXPECT_EQ(debts::bulk_delete(*ctx, {id}, true)["errors"].toStringList(),
              QStringList {QStringLiteral("رضا کریمی (1,000): با کرایه پس از رسید تهاتر شده است.")});
    EXPECT_EQ(debts::bulk_delete(*ctx, {id}, false)["done"].toLongLong(), 0);
    EXPECT_EQ(refusal([&] { debts::toggle_settled(*ctx, id); }),
              QStringLiteral("این بدهی با کرایه پس از رسید تهاتر شده است؛ لغو آن فقط از بخش «پس از رسید» ممکن است."));
    EXPECT_EQ(receipts_of(id), 1);
    EXPECT_EQ(debt_row(id)["status"].toString(), QStringLiteral("settled"));
}

// The toggle settles a partly paid debt, then takes every receipt back, leaving it open.
TEST_F(BulkTest, ToggleSettlesThenTakesBack)
{
    const qint64 id = new_debt(1000);
    pay(id, 300);
    EXPECT_TRUE(debts::toggle_settled(*ctx, id, QStringLiteral("1403/05/14")));
    EXPECT_EQ(debt_row(id)["settled_date"].toString(), QStringLiteral("1403/05/14"));
    EXPECT_FALSE(debts::toggle_settled(*ctx, id, QStringLiteral("1403/05/20")));
    EXPECT_EQ(debt_row(id)["status"].toString(), QStringLiteral("open"));
    EXPECT_EQ(receipts_of(id), 0);
    EXPECT_TRUE(debts::toggle_settled(*ctx, id));
    EXPECT_EQ(debt_row(id)["settled_date"].toString(), app::core::jalali::today());
    EXPECT_EQ(refusal([&] { debts::toggle_settled(*ctx, 999); }), QStringLiteral("بدهی یافت نشد."));
}

// Taking back needs debts.delete, checked before anything; settling needs debts.edit only.
TEST_F(BulkTest, TogglePermissions)
{
    auto editor = with_permissions({"debts.view", "debts.edit"});
    const qint64 id = new_debt(1000);
    EXPECT_TRUE(debts::toggle_settled(*editor, id));
    EXPECT_EQ(refusal([&] { debts::toggle_settled(*editor, id); }), DENIED);
    EXPECT_EQ(receipts_of(id), 1);
}

// A take-back that meets a receipt of a closed day deletes none of the receipts.
TEST_F(BulkTest, ToggleTakeBackIsAllOrNothing)
{
    const qint64 id = new_debt(1000);
    pay(id, 400, QStringLiteral("1403/05/11"));
    pay(id, 600, QStringLiteral("1403/05/12"));
    add_sheet(QStringLiteral("1403/05/11"), QStringLiteral("closed"));
    EXPECT_EQ(refusal([&] { debts::toggle_settled(*ctx, id); }), QStringLiteral("صندوق روز 1403/05/11") + CLOSED_DAY_MESSAGE);
    EXPECT_EQ(receipts_of(id), 2);
    EXPECT_EQ(debt_row(id)["status"].toString(), QStringLiteral("settled"));
}

}  // namespace
