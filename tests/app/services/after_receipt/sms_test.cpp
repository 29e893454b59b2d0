// The payment SMS recipients: one record per driver, the figures the payment
// recorded (never the plan the page showed), the deductions by kind from the
// ledger (or the receipts of an older payment), the remaining line.
#include "payments_fixture.h"

#include "app/core/jalali.h"
#include "app/services/sms/preview.h"

using namespace ar_testing;

namespace {

const QString SMS_PAY_DAY = QStringLiteral("1403/05/20");

class SmsRecipientsTest : public PaymentsTest {
protected:
    void SetUp() override
    {
        PaymentsTest::SetUp();
        set_mobile(driver, QStringLiteral("09120000000"));
    }
    void set_mobile(qint64 driver_id, const QString& mobile)
    {
        exec(QStringLiteral("UPDATE drivers SET mobile = :m WHERE id = :i"),
             {{QStringLiteral("m"), mobile}, {QStringLiteral("i"), driver_id}});
    }
    QList<QVariantMap> listed(const QList<qint64>& ids) { return listed_rows(ids, SMS_PAY_DAY); }
    // Pays the bills as the page does and answers the recipients of the rows it listed before.
    QList<QVariantMap> pay_and_tell(const QList<qint64>& ids, bool offsetting = true)
    {
        const QList<QVariantMap> rows = listed(ids);
        ar::pay(*ctx, ids, SMS_PAY_DAY, offsetting);
        return ar::payment_sms_recipients(*ctx, rows, SMS_PAY_DAY);
    }
    // The text each record gets in the send dialog (its own notice).
    QStringList texts(const QList<QVariantMap>& records)
    {
        QStringList out;
        for (const QVariantMap& row : app::services::sms::preview(*ctx, QStringLiteral("payment_done"), records, {}, true).rows)
            out << row.value("text").toString();
        return out;
    }
    void mark_paid(qint64 bill, qint64 paid, qint64 offset)
    {
        exec(QStringLiteral("UPDATE bills SET ar_status = 'paid', ar_paid_date = :d, ar_paid_amount = :p,"
                            " ar_offset_amount = :o WHERE id = :i"),
             {{QStringLiteral("d"), SMS_PAY_DAY}, {QStringLiteral("p"), paid}, {QStringLiteral("o"), offset},
              {QStringLiteral("i"), bill}});
    }
    void ledger(qint64 source, qint64 debt, qint64 amount)
    {
        ar::_write_ledger(*ctx, SMS_PAY_DAY, source, {{"id", debt}, {"driver_id", driver}}, QStringLiteral("51345ع12"),
                          amount);
    }
};

// One record per driver in first-row order, bill numbers once each; the amounts are those recorded.
TEST_F(SmsRecipientsTest, OneRecordPerDriver)
{
    const qint64 other = add_driver(QStringLiteral("علی"), QStringLiteral("700"), QStringLiteral("30"));
    const qint64 a = ar_bill(500, DAY, {{"bill_no", "101"}, {"destination", "قم"}});
    const qint64 b = ar_bill(10, DAY, {{"bill_no", "9"}}, other);
    const qint64 c = ar_bill(700, QStringLiteral("1403/05/11"), {{"bill_no", "102"}, {"destination", "کاشان"}});
    debt_of(300, QStringLiteral("1403/04/01"));
    const QList<QVariantMap> records = pay_and_tell({a, b, c});
    ASSERT_EQ(records.size(), 2);
    const QVariantMap& first = records[0];
    EXPECT_EQ(first.value("id").toLongLong(), driver);
    EXPECT_EQ(first.value("kind").toString(), QStringLiteral("driver"));
    EXPECT_EQ(first.value("bill").toString(), QStringLiteral("بارنامه‌های 101، 102"));
    EXPECT_EQ(first.value("amount").toLongLong(), 900);
    EXPECT_EQ(first.value("offset").toLongLong(), 300);
    EXPECT_EQ(first.value("freight").toLongLong(), 1200);
    EXPECT_EQ(first.value("destination").toString(), QStringLiteral("قم، کاشان"));
    EXPECT_EQ(first.value("template").toString(), QStringLiteral("payment_done_with_offset"));
    EXPECT_EQ(first.value("date").toString(), SMS_PAY_DAY);
    EXPECT_TRUE(first.value("valid").toBool());
    EXPECT_EQ(records[1].value("bill").toString(), QStringLiteral("بارنامه 9"));
    EXPECT_EQ(records[1].value("amount").toLongLong(), 10);
    EXPECT_EQ(records[1].value("template").toString(), QStringLiteral("payment_done"));
    EXPECT_FALSE(records[1].value("valid").toBool());
    EXPECT_TRUE(ar::payment_sms_recipients(*ctx, {}).isEmpty());
}

// A row whose bill is not recorded as paid tells nothing: no record, whatever figures the row carries.
TEST_F(SmsRecipientsTest, UnpaidRowsTellNothing)
{
    const qint64 pending = ar_bill(1000);
    const QList<QVariantMap> rows = listed({pending});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(ar::payment_sms_recipients(*ctx, rows, SMS_PAY_DAY).isEmpty());
    QVariantMap ghost = rows.first();
    ghost.insert("id", 999999);
    EXPECT_TRUE(ar::payment_sms_recipients(*ctx, {ghost}, SMS_PAY_DAY).isEmpty());
    const qint64 paid = ar_bill(400, DAY, {{"bill_no", "7"}});
    const QList<QVariantMap> told = pay_and_tell({paid});
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().value("date").toString(), SMS_PAY_DAY);
    EXPECT_EQ(ar::payment_sms_recipients(*ctx, {bill_row(paid)}).first().value("date").toString(),
              app::core::jalali::today());
}

struct UnoffsetCase {
    const char* name;
    bool closed_day;
};

class SmsWithoutOffsetTest : public SmsRecipientsTest, public ::testing::WithParamInterface<UnoffsetCase> {};

// Paid with offsetting off, on an open day or on a closed one: the driver is
// told the whole freight deposited and no deduction, though the page's rows
// carry the plan that would have deducted the bill's own commission and an
// older debt; the debts stand as they were.
TEST_P(SmsWithoutOffsetTest, TellsTheWholeFreightAndNoDeduction)
{
    const qint64 bill = ar_bill(140000000, QStringLiteral("1403/05/01"),
                                {{"bill_no", "6003"}, {"commission_amount", 21856540}, {"is_debtor", 1}});
    debt_of(21856540, QStringLiteral("1403/05/01"), {{"bill_id", bill}, {"category", "commission"}});
    debt_of(5000000, QStringLiteral("1403/04/01"));
    if (GetParam().closed_day)
        add_sheet(SMS_PAY_DAY, QStringLiteral("closed"));
    ASSERT_EQ(listed({bill}).first().value("deduction").toLongLong(), 26856540);
    const QList<QVariantMap> records = pay_and_tell({bill}, false);
    ASSERT_EQ(bill_row(bill).value("ar_paid_amount").toLongLong(), 140000000);
    ASSERT_EQ(records.size(), 1);
    const QVariantMap& r = records.first();
    EXPECT_EQ(r.value("template").toString(), QStringLiteral("payment_done"));
    EXPECT_EQ(r.value("amount").toLongLong(), 140000000);
    EXPECT_EQ(r.value("offset").toLongLong(), 0);
    EXPECT_EQ(r.value("items").toString(), QString(""));
    EXPECT_EQ(r.value("remaining").toLongLong(), 26856540);
    const QStringList text = texts(records);
    ASSERT_EQ(text.size(), 1);
    EXPECT_TRUE(text.first().contains(QStringLiteral("مبلغ 140,000,000 ریال"))) << text.first().toStdString();
    EXPECT_FALSE(text.first().contains(QStringLiteral("کسر بدهی"))) << text.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Days, SmsWithoutOffsetTest,
                         ::testing::Values(UnoffsetCase {"open_day", false}, UnoffsetCase {"closed_day", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With offsets the text tells the deposit and the deduction recorded, and the debt left after it.
TEST_F(SmsRecipientsTest, OffsetPaymentTellsWhatWasDeducted)
{
    const qint64 bill = ar_bill(1000000, QStringLiteral("1403/05/01"), {{"bill_no", "5006"}});
    debt_of(300000, QStringLiteral("1403/05/01"), {{"bill_id", bill}, {"category", "commission"}});
    debt_of(2000000, QStringLiteral("1403/04/01"), {{"category", "shortage"}});
    const QVariantMap r = pay_and_tell({bill}).first();
    EXPECT_EQ(r.value("template").toString(), QStringLiteral("payment_done_with_offset"));
    EXPECT_EQ(r.value("amount").toLongLong(), 0);
    EXPECT_EQ(r.value("offset").toLongLong(), 1000000);
    EXPECT_EQ(r.value("items").toString(), QStringLiteral("کمیسیون همین بارنامه 300,000 + کسری صندوق 700,000"));
    EXPECT_EQ(r.value("remaining_line").toString(), QStringLiteral("مانده بدهی شما: 1,300,000 ریال."));
}

// The ledger's deductions by kind: this payment's own commissions, older commissions, other categories by title.
TEST_F(SmsRecipientsTest, BreakdownFromTheLedger)
{
    const qint64 paid = ar_bill(1000, DAY, {{"bill_no", "5"}});
    const qint64 older = debtor_bill(200, QStringLiteral("1403/01/01"));
    ledger(paid, debt_of(300, DAY, {{"bill_id", paid}, {"category", "commission"}}), 300);
    ledger(paid, debt_of(200, DAY, {{"bill_id", older}, {"category", "commission"}}), 200);
    ledger(paid, debt_of(150, DAY, {{"category", "shortage"}}), 150);
    ledger(paid, debt_of(90, DAY, {{"category", "opening"}}), 90);
    ledger(paid, debt_of(60, DAY, {{"category", "shortage"}}), 60);
    mark_paid(paid, 200, 800);
    const QVariantMap record = ar::payment_sms_recipients(*ctx, {bill_row(paid)}, SMS_PAY_DAY).first();
    EXPECT_EQ(record.value("template").toString(), QStringLiteral("payment_done_with_offset"));
    EXPECT_EQ(record.value("offset").toLongLong(), 800);
    EXPECT_EQ(record.value("items").toString(),
              QStringLiteral("کمیسیون همین بارنامه 300 + کمیسیون قبلی 200 + کسری صندوق 210 + بدهی قبلی (افتتاحیه) 90"));
}

struct FallbackCase {
    const char* name;
    bool receipts;
    QString items;
};

class SmsFallbackTest : public SmsRecipientsTest, public ::testing::WithParamInterface<FallbackCase> {};

// A payment recorded before the offset ledger existed is told from its offset
// receipts; with none either, its recorded offset as one sum.
TEST_P(SmsFallbackTest, OlderPaymentsWithoutLedgerRows)
{
    const FallbackCase& c = GetParam();
    const qint64 paid = ar_bill(1000, DAY, {{"bill_no", "5"}});
    if (c.receipts) {
        const qint64 own = debt_of(300, DAY, {{"bill_id", paid}, {"category", "commission"}});
        const qint64 shortage = debt_of(200, DAY, {{"category", "shortage"}});
        for (const auto& [debt, amount] : {std::pair {own, 300}, std::pair {shortage, 200}}) {
            const qint64 receipt = db.write([&](app::core::db::Connection& conn) {
                return debts::add_payment(*ctx, debt, SMS_PAY_DAY, amount, QStringLiteral("offset"), false, {}, &conn);
            });
            ar::_set_offset_bill(*ctx, receipt, paid);
        }
    }
    mark_paid(paid, 500, 500);
    const QVariantMap record = ar::payment_sms_recipients(*ctx, {bill_row(paid)}, SMS_PAY_DAY).first();
    EXPECT_EQ(record.value("offset").toLongLong(), 500);
    EXPECT_EQ(record.value("items").toString(), c.items);
}

INSTANTIATE_TEST_SUITE_P(
    Items, SmsFallbackTest,
    ::testing::Values(FallbackCase {"receipts", true, "کمیسیون همین بارنامه 300 + کسری صندوق 200"},
                      FallbackCase {"nothing_but_the_sum", false, "بدهی‌های قبلی 500"}),
    [](const auto& info) { return std::string(info.param.name); });

// The remaining line covers every driver file of the plate; without a plate, the driver alone.
TEST_F(SmsRecipientsTest, RemainingLine)
{
    const qint64 twin = add_driver(QStringLiteral("رضا کریمی دوم"));
    debt_of(1000000, QStringLiteral("1403/04/01"));
    debt_of(250000, QStringLiteral("1403/04/01"), {}, twin);
    const qint64 mine = ar_bill(100, DAY);
    const qint64 his = ar_bill(100, DAY, {}, twin);
    const QList<QVariantMap> both = pay_and_tell({mine, his}, false);
    ASSERT_EQ(both.size(), 2);
    for (const QVariantMap& record : both) {
        EXPECT_EQ(record.value("remaining").toLongLong(), 1250000);
        EXPECT_EQ(record.value("remaining_line").toString(), QStringLiteral("مانده بدهی شما: 1,250,000 ریال."));
    }
    // A bare bill row names no plate: the driver's own debts.
    const QVariantMap alone = ar::payment_sms_recipients(*ctx, {bill_row(his)}).first();
    EXPECT_EQ(alone.value("remaining").toLongLong(), 250000);
    const qint64 clear = add_driver(QStringLiteral("بی بدهی"), QStringLiteral("111"));
    const qint64 free = ar_bill(100, DAY, {}, clear);
    const QVariantMap settled = pay_and_tell({free}, false).first();
    EXPECT_EQ(settled.value("remaining_line").toString(), QStringLiteral("بدهی شما تسویه شد."));
    const qint64 orphan = ar_bill(100, DAY);
    mark_paid(orphan, 100, 0);
    exec(QStringLiteral("UPDATE bills SET driver_id = NULL WHERE id = :i"), {{QStringLiteral("i"), orphan}});
    const QVariantMap unknown = ar::payment_sms_recipients(*ctx, {bill_row(orphan)}).first();
    EXPECT_TRUE(unknown.value("remaining").isNull());
    EXPECT_EQ(unknown.value("remaining_line").toString(), QString(""));
}

}  // namespace
