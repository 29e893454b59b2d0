// Paying after-receipt freight and undoing it: the checks before any write,
// the one transaction of a payment, preview == payment, and an undo that puts
// every row back as it was.
#include "payments_fixture.h"

#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/daily/daily.h"
#include "app/services/neighbours.h"

using namespace ar_testing;

namespace {

const QString PAY_DAY = QStringLiteral("1403/05/20");

class PayTest : public PaymentsTest {
protected:
    // The pending list rows of the given bills, as the payment page holds them.
    QList<QVariantMap> rows_of(const QList<qint64>& ids, const QString& pay_date = PAY_DAY)
    {
        return listed_rows(ids, pay_date);
    }
    // The rows a payment and its undo touch, without the time stamps of the last change.
    QMap<QString, QList<QVariantMap>> snapshot()
    {
        QMap<QString, QList<QVariantMap>> tables;
        for (const QString& table : {QStringLiteral("bills"), QStringLiteral("debts"), QStringLiteral("debt_payments"),
                                     QStringLiteral("offset_ledger")}) {
            QList<QVariantMap> rows = table_rows(table);
            for (QVariantMap& row : rows)
                row.remove(QStringLiteral("updated_at"));
            tables.insert(table, rows);
        }
        return tables;
    }
    qint64 receipts() { return count("SELECT COUNT(*) FROM debt_payments"); }
    qint64 ledger_rows() { return count("SELECT COUNT(*) FROM offset_ledger"); }
};

// The worked example: A takes its own debt, D1 and part of D2; B the rest of D2 and the unbooked
// commission U; C's debt waits for C. The payment records what the preview and the list showed.
TEST_F(PayTest, PaymentRecordsThePreviewedPlan)
{
    const qint64 a = ar_bill(5000000, QStringLiteral("1403/01/05"));
    const qint64 b = ar_bill(3000000, QStringLiteral("1403/01/09"));
    const qint64 c = ar_bill(1000000, QStringLiteral("1403/01/10"));
    debt_of(400000, QStringLiteral("1403/01/05"), {{"bill_id", a}, {"category", "commission"}});
    const qint64 d1 = debt_of(2000000, QStringLiteral("1402/12/20"));
    const qint64 d2 = debt_of(4000000, QStringLiteral("1403/01/02"));
    const qint64 held = debt_of(500000, QStringLiteral("1403/01/10"), {{"bill_id", c}});
    const qint64 u = debtor_bill(300000, QStringLiteral("1403/01/02"));

    const QList<QVariantMap> rows = rows_of({a, b});
    const QVariantMap preview = ar::allocate_preview(*ctx, rows, PAY_DAY);
    topics.clear();
    const QVariantMap result = ar::pay(*ctx, {b, a}, PAY_DAY);

    EXPECT_EQ(result.value("count").toLongLong(), 2);
    EXPECT_EQ(result.value("offset").toLongLong(), preview.value("deduction").toLongLong());
    EXPECT_EQ(result.value("paid").toLongLong(), preview.value("payable").toLongLong());
    EXPECT_EQ(result.value("offset").toLongLong(), 6700000);
    EXPECT_EQ(bill_row(a).value("ar_paid_amount").toLongLong(), 0);
    EXPECT_EQ(bill_row(b).value("ar_paid_amount").toLongLong(), 1300000);
    EXPECT_EQ(bill_row(b).value("ar_paid_date").toString(), PAY_DAY);
    EXPECT_EQ(debt_row(d1).value("status").toString(), QStringLiteral("settled"));
    EXPECT_EQ(debt_row(d2).value("status").toString(), QStringLiteral("settled"));
    EXPECT_EQ(debt_row(held).value("credit").toLongLong(), 0);
    // U's commission became a debt of its own bill, settled by B's freight.
    const QVariantMap booked = *db.fetchone("SELECT * FROM debts WHERE bill_id = :u", {{"u", u}});
    EXPECT_EQ(booked.value("date").toString(), QStringLiteral("1403/01/02"));
    EXPECT_EQ(booked.value("category").toString(), QStringLiteral("commission"));
    EXPECT_EQ(booked.value("status").toString(), QStringLiteral("settled"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM offset_ledger WHERE source_bill_id = :b AND debt_id = :d",
                    {{"b", b}, {"d", booked.value("id")}}),
              1);
    // Every receipt is an offset outside the daily cash, stamped with its bill; one ledger row beside each.
    EXPECT_EQ(receipts(), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM debt_payments WHERE method = 'offset' AND in_daily_cash = 0"
                    " AND offset_bill_id IS NOT NULL"),
              5);
    EXPECT_EQ(ledger_rows(), 5);
    EXPECT_EQ(count("SELECT SUM(amount) FROM offset_ledger"), 6700000);
    EXPECT_EQ(topics, (QStringList {"bills", "debts"}));
}

// A debt dated after the pay date is deducted as the preview showed; its receipt, like every other, is dated on
// the pay date, so each ledger row stands beside one offset receipt of the same debt, amount and date.
TEST_F(PayTest, DebtAfterThePayDateIsRecordedAsPreviewed)
{
    const qint64 bill = ar_bill(1000000, QStringLiteral("1403/05/01"));
    const qint64 early = debt_of(300000, QStringLiteral("1403/04/01"));
    const qint64 late = debt_of(500000, QStringLiteral("1403/06/01"));
    const QVariantMap preview = ar::allocate_preview(*ctx, rows_of({bill}), PAY_DAY);
    const QVariantMap result = ar::pay(*ctx, {bill}, PAY_DAY);
    EXPECT_EQ(result.value("offset").toLongLong(), preview.value("deduction").toLongLong());
    EXPECT_EQ(result.value("paid").toLongLong(), preview.value("payable").toLongLong());
    EXPECT_EQ(result.value("offset").toLongLong(), 800000);
    EXPECT_EQ(db.scalar("SELECT date FROM debt_payments WHERE debt_id = :d", {{"d", late}}).toString(), PAY_DAY);
    EXPECT_EQ(db.scalar("SELECT date FROM debt_payments WHERE debt_id = :d", {{"d", early}}).toString(), PAY_DAY);
    EXPECT_EQ(count("SELECT COUNT(*) FROM offset_ledger WHERE pay_date = :p", {{"p", PAY_DAY}}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM offset_ledger l JOIN debt_payments p ON p.debt_id = l.debt_id"
                    " AND p.amount = l.amount AND p.date = l.pay_date AND p.method = 'offset'"
                    " AND p.offset_bill_id = l.source_bill_id"),
              2);
}

// Without offsetting every bill is paid in full; nothing is booked, received or written to the ledger.
TEST_F(PayTest, WithoutOffsettingNothingIsDeducted)
{
    const qint64 bill = ar_bill(1000000, DAY, {{"is_debtor", 1}, {"commission_amount", 50000}});
    debt_of(300000);
    debtor_bill(70000);
    const QVariantMap result = ar::pay(*ctx, {bill, 999999}, PAY_DAY, false);
    EXPECT_EQ(result.value("count").toLongLong(), 1);
    EXPECT_EQ(result.value("paid").toLongLong(), 1000000);
    EXPECT_EQ(bill_row(bill).value("ar_offset_amount").toLongLong(), 0);
    EXPECT_EQ(receipts() + ledger_rows(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM debts"), 1);
}

// A bill priced on its delivered tonnage is paid on that freight, not on the bill's.
TEST_F(PayTest, DeliveredTonnageBasisSetsThePaidFreight)
{
    const qint64 bill = ar_bill(23000000, DAY, {{"weight", 24000}, {"delivered_weight", 23870}});
    const QVariantMap result = ar::pay(*ctx, {bill}, PAY_DAY, true, QStringLiteral("delivery"));
    EXPECT_EQ(result.value("paid").toLongLong(), 22875000);
    EXPECT_EQ(bill_row(bill).value("ar_paid_amount").toLongLong(), 22875000);
}

// A payment is one transaction: a failure while the second bill is recorded leaves nothing paid or booked.
TEST_F(PayTest, FailureMidPaymentLeavesNothingPaid)
{
    const qint64 first = ar_bill(1000000, QStringLiteral("1403/05/01"));
    const qint64 second = ar_bill(1000000, QStringLiteral("1403/05/02"));
    debt_of(1500000, QStringLiteral("1403/04/01"));
    debtor_bill(200000, QStringLiteral("1403/04/02"));
    exec(QStringLiteral("CREATE TRIGGER fail_second BEFORE INSERT ON offset_ledger WHEN NEW.source_bill_id = %1"
                        " BEGIN SELECT RAISE(ABORT, 'injected'); END")
             .arg(second));
    const auto before = snapshot();
    topics.clear();
    EXPECT_ANY_THROW(ar::pay(*ctx, {first, second}, PAY_DAY));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(topics.isEmpty());
    EXPECT_EQ(audit_count("bill", "update"), 0);
}

struct RefusalCase {
    const char* name;
    QVariantMap bill;  // fields of the second chosen bill
    QString message;   // %1: the bill's number
};

class PayRefusalTest : public PayTest, public ::testing::WithParamInterface<RefusalCase> {};

// Every bill is checked before the first write: one refused bill leaves the others unpaid too.
TEST_P(PayRefusalTest, RefusedBeforeAnyWrite)
{
    const qint64 good = ar_bill(1000000, QStringLiteral("1403/05/01"));
    debt_of(100000, QStringLiteral("1403/04/01"));
    QVariantMap fields = GetParam().bill;
    if (fields.value("driver_id").toString() == "missing")
        fields.insert("driver_id", QVariant());
    const qint64 bad = ar_bill(500000, QStringLiteral("1403/05/02"), fields);
    const QString no = bill_row(bad).value("bill_no").toString();
    const auto before = snapshot();
    EXPECT_EQ(refusal([&] { ar::pay(*ctx, {good, bad}, PAY_DAY); }), GetParam().message.arg(no));
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, PayRefusalTest,
    ::testing::Values(
        RefusalCase {"not_after_receipt", {{"is_after_receipt", 0}}, "بارنامه %1 پس از رسید نیست."},
        RefusalCase {"already_paid", {{"ar_status", "paid"}}, "کرایه بارنامه %1 قبلا پرداخت شده است."},
        RefusalCase {"debtor_without_debt",
                     {{"is_debtor", 1}, {"commission_amount", 50000}},
                     "بدهی کمیسیون بارنامه %1 هنوز در صندوق روز 1403/05/02 ثبت نشده است. ابتدا صندوق آن روز را ذخیره کنید."},
        RefusalCase {"no_driver", {{"driver_id", "missing"}}, "بارنامه %1 راننده ندارد؛ ابتدا راننده آن را مشخص کنید."}),
    [](const auto& info) { return std::string(info.param.name); });

// Offset receipts are dated on the pay date: on a closed day the payment is refused with the day's
// lock, as a typed receipt of that day is, and writes nothing; a payment that offsets nothing still
// goes through on that day, since it records no receipt there.
TEST_F(PayTest, OffsetsOnAClosedDayAreRefusedWithTheLock)
{
    const qint64 owing = ar_bill(1000000, QStringLiteral("1403/05/01"));
    debt_of(300000, QStringLiteral("1403/04/01"));
    db.write([&](app::core::db::Connection& c) {
        app::core::db::table(QStringLiteral("daily_sheets"))
            .insert(c, {{QStringLiteral("date"), PAY_DAY}, {QStringLiteral("status"), QStringLiteral("closed")}});
    });
    const auto before = snapshot();
    EXPECT_EQ(refusal([&] { ar::pay(*ctx, {owing}, PAY_DAY); }), app::services::debts::closed_day_message(PAY_DAY));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(ar::pay(*ctx, {owing}, QStringLiteral("1403/05/21")).value("offset").toLongLong(), 300000);

    const qint64 free = ar_bill(700000, QStringLiteral("1403/05/02"));
    EXPECT_EQ(ar::pay(*ctx, {free}, PAY_DAY).value("paid").toLongLong(), 700000);
}

// The permission, the pay date and an empty choice are refused first.
TEST_F(PayTest, PermissionDateAndEmptyChoice)
{
    const qint64 bill = ar_bill(1000000);
    auto viewer = with_permissions({QStringLiteral("bills.view")});
    EXPECT_EQ(refusal([&] { ar::pay(*viewer, {bill}, PAY_DAY); }), DENIED);
    EXPECT_EQ(refusal([&] { ar::pay(*ctx, {bill}, QStringLiteral("1403/13/01")); }),
              QStringLiteral("تاریخ پرداخت معتبر نیست. نمونه صحیح: ") + app::core::jalali::today());
    EXPECT_EQ(refusal([&] { ar::pay(*ctx, {}, PAY_DAY); }), QStringLiteral("هیچ بارنامه‌ای انتخاب نشده است."));
    EXPECT_EQ(bill_row(bill).value("ar_status").toString(), QStringLiteral("pending"));
}

// Undo restores bills, debts, receipts and ledger as they were before the payment (a debt another receipt
// also paid keeps that receipt), and the bill can be paid again.
TEST_F(PayTest, UnpayRestoresEveryRow)
{
    const qint64 twin = add_driver(QStringLiteral("رضا کریمی دوم"));  // same plate, second driver file
    const qint64 bill = ar_bill(2000000, QStringLiteral("1403/05/01"));
    const qint64 partly = debt_of(600000, QStringLiteral("1403/03/01"), {}, twin);
    pay(partly, 100000, QStringLiteral("1403/03/05"));
    debt_of(500000, QStringLiteral("1403/04/01"), {{"category", "shortage"}});
    debt_of(2000000, QStringLiteral("1403/04/02"));
    const auto before = snapshot();

    ar::pay(*ctx, {bill}, PAY_DAY);
    EXPECT_EQ(debt_row(partly).value("status").toString(), QStringLiteral("settled"));
    EXPECT_EQ(ar::payment_detail(*ctx, bill).value("items").toList().size(), 3);
    topics.clear();
    ar::unpay(*ctx, bill);

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(topics, (QStringList {"bills", "debts"}));
    EXPECT_FALSE(ar::payment_detail(*ctx, bill).value("paid").toBool());
    EXPECT_EQ(ar::pay(*ctx, {bill}, PAY_DAY).value("offset").toLongLong(), 2000000);
    EXPECT_EQ(refusal([&] { ar::unpay(*ctx, 999999); }), QStringLiteral("این بارنامه پرداخت‌شده نیست."));
}

// A booked commission stays after the undo, open again; undoing twice is refused.
TEST_F(PayTest, UnpayKeepsBookedCommissionAndRefusesTwice)
{
    const qint64 bill = ar_bill(1000000);
    const qint64 u = debtor_bill(300000, QStringLiteral("1403/04/01"));
    ar::pay(*ctx, {bill}, PAY_DAY);
    ar::unpay(*ctx, bill);
    const QVariantMap booked = *db.fetchone("SELECT * FROM debts WHERE bill_id = :u", {{"u", u}});
    EXPECT_EQ(booked.value("status").toString(), QStringLiteral("open"));
    EXPECT_EQ(booked.value("credit").toLongLong(), 0);
    EXPECT_EQ(refusal([&] { ar::unpay(*ctx, bill); }), QStringLiteral("این بارنامه پرداخت‌شده نیست."));
}

// Without the right to delete debts the undo of a payment with offsets rolls back whole.
TEST_F(PayTest, UnpayWithoutDebtRightsChangesNothing)
{
    const qint64 bill = ar_bill(1000000);
    debt_of(300000);
    ar::pay(*ctx, {bill}, PAY_DAY);
    const auto paid = snapshot();
    auto clerk = with_permissions({QStringLiteral("bills.delete")});
    EXPECT_EQ(refusal([&] { ar::unpay(*clerk, bill); }), DENIED);
    EXPECT_EQ(snapshot(), paid);
}

// A commission booked by the payment is taken by its day's cash sheet as that bill's debt: the day saves and closes.
TEST_F(PayTest, DayOfABookedCommissionStillCloses)
{
    app::services::neighbours::connect_all();
    namespace daily = app::services::daily;
    const QString day = QStringLiteral("1403/04/01");
    const qint64 bill = ar_bill(1000000);
    const qint64 u = debtor_bill(300000, day);
    ar::pay(*ctx, {bill}, PAY_DAY);
    const qint64 booked = db.scalar("SELECT id FROM debts WHERE bill_id = :u", {{"u", u}}).toLongLong();
    ASSERT_GT(booked, 0);

    QList<QVariantMap> rows;
    for (const QVariant& row : daily::pull_debtors(*ctx, day).value("rows").toList())
        rows << row.toMap();
    daily::save_sheet(*ctx, day, {{"commission_source", "bills"}}, rows);
    EXPECT_EQ(daily::get_sheet(*ctx, day).value("variance").toLongLong(), 0);
    daily::set_status(*ctx, day, true);
    EXPECT_EQ(db.scalar("SELECT status FROM daily_sheets WHERE date = :d", {{"d", day}}).toString(),
              QStringLiteral("closed"));
    // The booked debt was kept (with its offset receipt), not replaced by a second one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM debts WHERE bill_id = :u", {{"u", u}}), 1);
    EXPECT_EQ(debt_row(booked).value("status").toString(), QStringLiteral("settled"));
}

}  // namespace

namespace {

// A freight payment's offsets, the commission it books and its undo leave each
// debt's stored credit the sum of its receipts, with the status and settled day
// that sum gives.
TEST_F(PayTest, PaymentAndUndoKeepTheStoredCreditTheSumOfItsReceipts)
{
    const qint64 bill = ar_bill(3000000, QStringLiteral("1403/05/01"));
    const qint64 partly = debt_of(600000, QStringLiteral("1403/03/01"));
    pay(partly, 100000, QStringLiteral("1403/03/05"));
    debt_of(4000000, QStringLiteral("1403/04/02"));
    debtor_bill(300000, QStringLiteral("1403/04/03"));
    ASSERT_EQ(debts_off_their_receipts(), 0);

    EXPECT_EQ(ar::pay(*ctx, {bill}, PAY_DAY).value("offset").toLongLong(), 3000000);
    EXPECT_EQ(debt_row(partly).value("status").toString(), QStringLiteral("settled"));
    EXPECT_EQ(debts_off_their_receipts(), 0);
    ar::unpay(*ctx, bill);
    EXPECT_EQ(debts_off_their_receipts(), 0);
}

}  // namespace
