// The offset ledger (the remainder read inside the payment's transaction, the
// three views and their orders) and the payment detail built on it.
#include "payments_fixture.h"

using namespace ar_testing;

namespace {

class OffsetLedgerTest : public PaymentsTest {
protected:
    void SetUp() override
    {
        PaymentsTest::SetUp();
        source = ar_bill(5000000);
    }
    QVariantMap debt_map(qint64 id) { return {{"id", id}, {"driver_id", driver}}; }
    // One offset as the payment records it: receipt, then the ledger row, on one connection.
    qint64 offset(qint64 debt, qint64 amount, const QString& date = DAY, qint64 bill = 0,
                  const QString& key = QStringLiteral("51345ع12"))
    {
        return db.write([&](Connection& c) {
            debts::add_payment(*ctx, debt, date, amount, QStringLiteral("offset"), false, {}, &c);
            return ar::_write_ledger(*ctx, date, bill ? bill : source, debt_map(debt), key, amount, &c);
        });
    }
    qint64 source = 0;
};

// The remainder stored is the one after this offset, read on the payment's own connection.
TEST_F(OffsetLedgerTest, RemainderIncludesTheReceiptOfTheSameTransaction)
{
    const qint64 debt = new_debt(1000);
    offset(debt, 300);
    const qint64 second_bill = ar_bill(100);
    offset(debt, 700, DAY, second_bill);
    const QList<QVariantMap> rows = table_rows(QStringLiteral("offset_ledger"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("debt_remaining_after").toLongLong(), 700);
    EXPECT_EQ(rows[1].value("debt_remaining_after").toLongLong(), 0);
    EXPECT_EQ(rows[1].value("driver_id").toLongLong(), driver);
    EXPECT_EQ(rows[1].value("created_by").toLongLong(), 7);
}

// Without the connection the committed remainder is stored (the receipt is not yet visible).
TEST_F(OffsetLedgerTest, WithoutTheConnectionTheCommittedRemainderIsRead)
{
    const qint64 debt = new_debt(1000);
    db.write([&](Connection& c) {
        debts::add_payment(*ctx, debt, DAY, 400, QStringLiteral("offset"), false, {}, &c);
        EXPECT_EQ(ar::_debt_remaining(*ctx, debt, &c), 600);
        EXPECT_EQ(ar::_debt_remaining(*ctx, debt), 1000);
    });
    EXPECT_EQ(ar::_debt_remaining(*ctx, 999999), 0);
    ar::_write_ledger(*ctx, DAY, source, debt_map(debt), QStringLiteral("k"), 400);
    EXPECT_EQ(scalar("SELECT debt_remaining_after FROM offset_ledger").toLongLong(), 600);
}

// A driver without a plate keeps the empty key (the column refuses null), and no user leaves created_by empty.
TEST_F(OffsetLedgerTest, EmptyPlateKeyAndNoUser)
{
    const qint64 debt = new_debt(1000);
    Context system(db, app::services::base::system_session());
    ar::_write_ledger(system, DAY, source, debt_map(debt), QString(), 100);
    const QList<QVariantMap> rows = ar::ledger_for_plate(*ctx, QString());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("plate_key").toString(), QString(""));
    EXPECT_TRUE(rows[0].value("created_by").isNull());
}

// A failing insert (a debt that does not exist) raises and writes nothing; a malformed debt map is refused first.
TEST_F(OffsetLedgerTest, BrokenRowsAreRefused)
{
    EXPECT_ANY_THROW(ar::_write_ledger(*ctx, DAY, source, debt_map(999999), QStringLiteral("k"), 100));
    EXPECT_THROW(ar::_write_ledger(*ctx, DAY, source, {{"id", new_debt(5)}}, QStringLiteral("k"), 100),
                 std::invalid_argument);
    EXPECT_EQ(count("SELECT COUNT(*) FROM offset_ledger"), 0);
}

// By bill: order of writing, with the debt's columns and the number and date of the debt's own bill.
TEST_F(OffsetLedgerTest, ByBillInWritingOrderWithTheDebtsBill)
{
    const qint64 commission_bill = debtor_bill(800, QStringLiteral("1403/04/01"));
    const qint64 commission = new_debt(800, QStringLiteral("1403/04/01"),
                                       {{"bill_id", commission_bill}, {"category", "commission"}, {"destination", "قم"}});
    const qint64 manual = new_debt(500, QStringLiteral("1403/03/01"));
    offset(commission, 800, QStringLiteral("1403/05/12"));
    offset(manual, 200, QStringLiteral("1403/05/11"));
    const QList<QVariantMap> rows = ar::ledger_for_bill(*ctx, QString::number(source));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("debt_id").toLongLong(), commission);
    EXPECT_EQ(rows[0].value("debt_bill_id").toLongLong(), commission_bill);
    EXPECT_EQ(rows[0].value("debt_bill_no").toString(), bill_row(commission_bill).value("bill_no").toString());
    EXPECT_EQ(rows[0].value("debt_bill_date").toString(), QStringLiteral("1403/04/01"));
    EXPECT_EQ(rows[0].value("debt_category").toString(), QStringLiteral("commission"));
    EXPECT_EQ(rows[0].value("debt_destination").toString(), QStringLiteral("قم"));
    EXPECT_EQ(rows[1].value("debt_date").toString(), QStringLiteral("1403/03/01"));
    EXPECT_TRUE(rows[1].value("debt_bill_no").isNull());
    EXPECT_TRUE(ar::ledger_for_bill(*ctx, 999999).isEmpty());
}

// By debt and by plate: pay date first, then writing order; plate bounds are inclusive and optional.
TEST_F(OffsetLedgerTest, ByDebtAndByPlateInPayDateOrder)
{
    const qint64 debt = new_debt(1000, QStringLiteral("1403/01/01"));
    const qint64 late = ar_bill(10);
    offset(debt, 100, QStringLiteral("1403/05/20"), late);
    offset(debt, 100, QStringLiteral("1403/05/10"));
    offset(debt, 100, QStringLiteral("1403/05/15"), 0, QStringLiteral("other"));
    const QList<QVariantMap> by_debt = ar::ledger_for_debt(*ctx, debt);
    ASSERT_EQ(by_debt.size(), 3);
    EXPECT_EQ(by_debt[0].value("pay_date").toString(), QStringLiteral("1403/05/10"));
    EXPECT_EQ(by_debt[2].value("source_bill_id").toLongLong(), late);
    EXPECT_EQ(by_debt[2].value("source_bill_no").toString(), bill_row(late).value("bill_no").toString());
    EXPECT_EQ(by_debt[2].value("source_destination").toString(), QStringLiteral("اصفهان"));

    const QString key = QStringLiteral("51345ع12");
    EXPECT_EQ(ar::ledger_for_plate(*ctx, key).size(), 2);
    const QList<QVariantMap> upto = ar::ledger_for_plate(*ctx, key, {}, QStringLiteral("1403/05/10"));
    ASSERT_EQ(upto.size(), 1);
    EXPECT_EQ(upto[0].value("source_bill_date").toString(), DAY);
    EXPECT_EQ(ar::ledger_for_plate(*ctx, key, QStringLiteral("1403/05/11"), QStringLiteral("1403/05/20")).size(), 1);
    EXPECT_TRUE(ar::ledger_for_debt(*ctx, 999999).isEmpty());
}

class PaymentDetailTest : public OffsetLedgerTest {};

// A missing bill is refused; a pending one shows nothing paid.
TEST_F(PaymentDetailTest, MissingAndPendingBills)
{
    EXPECT_EQ(refusal([&] { ar::payment_detail(*ctx, 999999); }), QStringLiteral("بارنامه پیدا نشد."));
    const QVariantMap detail = ar::payment_detail(*ctx, source);
    EXPECT_FALSE(detail.value("paid").toBool());
    EXPECT_EQ(detail.value("paid_at").toString(), QString(""));
    EXPECT_EQ(detail.value("paid_date").toString(), QString(""));
    EXPECT_EQ(detail.value("freight").toLongLong(), 0);
    EXPECT_TRUE(detail.value("items").toList().isEmpty());
    EXPECT_EQ(detail.value("bill").toMap().value("plate").toString(), QStringLiteral("ایران 45 - 513 ع 12"));
    EXPECT_EQ(detail.value("bill").toMap().value("driver_name").toString(), QStringLiteral("رضا کریمی"));
}

// Each deduction shows the bill its debt came from; a debt without a bill shows none.
TEST_F(PaymentDetailTest, LedgerItemsNameTheSourceBill)
{
    const qint64 commission_bill = debtor_bill(800, QStringLiteral("1403/04/01"));
    const qint64 commission = new_debt(800, QStringLiteral("1403/04/01"), {{"bill_id", commission_bill}});
    const qint64 manual = new_debt(500, QStringLiteral("1403/03/01"));
    offset(commission, 800);
    offset(manual, 200);
    exec(QStringLiteral("UPDATE bills SET ar_status='paid', ar_paid_date=:d, ar_paid_at='1403/05/10 09:00:00',"
                        " ar_offset_amount=1000, ar_paid_amount=4000000 WHERE id=:b"),
         {{"d", DAY}, {"b", source}});
    const QVariantMap detail = ar::payment_detail(*ctx, source);
    EXPECT_TRUE(detail.value("paid").toBool());
    EXPECT_EQ(detail.value("freight").toLongLong(), 4001000);
    EXPECT_EQ(detail.value("paid_at").toString(), QStringLiteral("1403/05/10 09:00:00"));
    const QVariantList items = detail.value("items").toList();
    ASSERT_EQ(items.size(), 2);
    const QVariantMap first = items[0].toMap();
    EXPECT_EQ(first.value("amount").toLongLong(), 800);
    EXPECT_EQ(first.value("src_bill_id").toLongLong(), commission_bill);
    EXPECT_EQ(first.value("bill_date").toString(), QStringLiteral("1403/04/01"));
    EXPECT_EQ(first.value("remaining_after").toLongLong(), 0);
    const QVariantMap second = items[1].toMap();
    EXPECT_TRUE(second.value("bill_no").isNull());
    EXPECT_TRUE(second.value("src_bill_id").isNull());
    EXPECT_EQ(second.value("remaining_after").toLongLong(), 300);
}

// A payment older than the ledger is read from its receipts, bills without a date first; paid_at from the earliest.
TEST_F(PaymentDetailTest, ReceiptsStandInForAMissingLedger)
{
    const qint64 commission_bill = debtor_bill(800, QStringLiteral("1403/04/01"));
    const qint64 commission = new_debt(800, QStringLiteral("1403/04/01"), {{"bill_id", commission_bill}});
    const qint64 manual = new_debt(500, QStringLiteral("1403/03/01"));
    const qint64 first = offset_receipt(commission, 800);
    const qint64 second = offset_receipt(manual, 200);
    exec(QStringLiteral("UPDATE debt_payments SET offset_bill_id=:b, created_at=:t WHERE id=:p"),
         {{"b", source}, {"t", "1403/05/10 10:00:00"}, {"p", first}});
    exec(QStringLiteral("UPDATE debt_payments SET offset_bill_id=:b, created_at=:t WHERE id=:p"),
         {{"b", source}, {"t", "1403/05/10 08:00:00"}, {"p", second}});
    exec(QStringLiteral("UPDATE bills SET ar_status='paid', ar_offset_amount=1000 WHERE id=:b"), {{"b", source}});
    const QVariantMap detail = ar::payment_detail(*ctx, source);
    EXPECT_EQ(detail.value("paid_at").toString(), QStringLiteral("1403/05/10 08:00:00"));
    const QVariantList items = detail.value("items").toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].toMap().value("bill_no").isNull());
    EXPECT_EQ(items[0].toMap().value("amount").toLongLong(), 200);
    EXPECT_EQ(items[1].toMap().value("src_bill_id").toLongLong(), commission_bill);
    EXPECT_FALSE(items[1].toMap().contains("remaining_after"));
}

// A bill without a driver file has an empty plate and a null plate key.
TEST_F(PaymentDetailTest, BillWithoutDriverFile)
{
    const qint64 orphan = add_bill({{"is_after_receipt", 1}});
    const QVariantMap bill = ar::payment_detail(*ctx, orphan).value("bill").toMap();
    EXPECT_EQ(bill.value("plate").toString(), QString(""));
    EXPECT_TRUE(bill.value("plate_key").isNull());
}

}  // namespace
