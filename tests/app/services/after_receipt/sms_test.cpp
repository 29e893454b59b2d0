// The payment SMS recipients: one record per driver, the deductions by kind
// from the ledger (or the plan's figures without one), the remaining line.
#include "payments_fixture.h"

#include "app/core/jalali.h"

using namespace ar_testing;

namespace {

const QString SMS_PAY_DAY = QStringLiteral("1403/05/20");

class SmsRecipientsTest : public PaymentsTest {
protected:
    QVariantMap row(qint64 driver_id, const QVariantMap& fields)
    {
        QVariantMap r {{"driver_id", driver_id}, {"driver_name", "رضا کریمی"}, {"driver_mobile", "09120000000"},
                       {"plate", "ایران 45 - 513 ع 12"}, {"plate_key", "51345ع12"}};
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            r.insert(it.key(), it.value());
        return r;
    }
    void ledger(qint64 source, qint64 debt, qint64 amount)
    {
        ar::_write_ledger(*ctx, SMS_PAY_DAY, source, {{"id", debt}, {"driver_id", driver}}, QStringLiteral("51345ع12"),
                          amount);
    }
};

// One record per driver in first-row order: bill numbers once each, negative payables as 0, freight fallback.
TEST_F(SmsRecipientsTest, OneRecordPerDriver)
{
    const qint64 other = add_driver(QStringLiteral("علی"), QStringLiteral("700"), QStringLiteral("30"));
    const QList<QVariantMap> rows {
        row(driver, {{"bill_no", "101"}, {"payable", 400}, {"pay_freight", 500}, {"destination", "قم"}}),
        row(other, {{"bill_no", "9"}, {"driver_mobile", ""}, {"plate_key", ""}, {"payable", 10}}),
        row(driver, {{"bill_no", "102"}, {"payable", -50}, {"pay_freight", 0}, {"freight_amount", 700},
                     {"destination", "کاشان"}}),
        row(driver, {{"bill_no", " 101 "}, {"payable", 100}, {"pay_freight", 100}, {"destination", "قم"}})};
    const QList<QVariantMap> records = ar::payment_sms_recipients(*ctx, rows, SMS_PAY_DAY);
    ASSERT_EQ(records.size(), 2);
    const QVariantMap& first = records[0];
    EXPECT_EQ(first.value("id").toLongLong(), driver);
    EXPECT_EQ(first.value("kind").toString(), QStringLiteral("driver"));
    EXPECT_EQ(first.value("bill").toString(), QStringLiteral("بارنامه‌های 101، 102"));
    EXPECT_EQ(first.value("amount").toLongLong(), 500);
    EXPECT_EQ(first.value("freight").toLongLong(), 1300);
    EXPECT_EQ(first.value("destination").toString(), QStringLiteral("قم، کاشان"));
    EXPECT_EQ(first.value("template").toString(), QStringLiteral("payment_done"));
    EXPECT_EQ(first.value("items").toString(), QString(""));
    EXPECT_EQ(first.value("date").toString(), SMS_PAY_DAY);
    EXPECT_TRUE(first.value("valid").toBool());
    EXPECT_EQ(records[1].value("bill").toString(), QStringLiteral("بارنامه 9"));
    EXPECT_FALSE(records[1].value("valid").toBool());
    EXPECT_TRUE(ar::payment_sms_recipients(*ctx, {}).isEmpty());
    EXPECT_EQ(ar::payment_sms_recipients(*ctx, {row(driver, {})}).first().value("date").toString(),
              app::core::jalali::today());
    EXPECT_EQ(ar::payment_sms_recipients(*ctx, {row(driver, {})}).first().value("bill").toString(),
              QStringLiteral("بارنامه"));
}

// The ledger's deductions by kind: this payment's own commissions, older commissions, other categories by title.
TEST_F(SmsRecipientsTest, BreakdownFromTheLedger)
{
    const qint64 paid = ar_bill(1000);
    const qint64 older = debtor_bill(200, QStringLiteral("1403/01/01"));
    ledger(paid, debt_of(300, DAY, {{"bill_id", paid}, {"category", "commission"}}), 300);
    ledger(paid, debt_of(200, DAY, {{"bill_id", older}, {"category", "commission"}}), 200);
    ledger(paid, debt_of(150, DAY, {{"category", "shortage"}}), 150);
    ledger(paid, debt_of(90, DAY, {{"category", "opening"}}), 90);
    ledger(paid, debt_of(60, DAY, {{"category", "shortage"}}), 60);
    const QVariantMap record =
        ar::payment_sms_recipients(*ctx, {row(driver, {{"id", paid}, {"deduction", 800}, {"bill_no", "5"}})}, SMS_PAY_DAY)
            .first();
    EXPECT_EQ(record.value("template").toString(), QStringLiteral("payment_done_with_offset"));
    EXPECT_EQ(record.value("offset").toLongLong(), 800);
    EXPECT_EQ(record.value("items").toString(),
              QStringLiteral("کمیسیون همین بارنامه 300 + کمیسیون قبلی 200 + کسری صندوق 210 + بدهی قبلی (افتتاحیه) 90"));
}

struct FallbackCase {
    const char* name;
    qint64 offset;
    qint64 own;
    QString items;
};

class SmsFallbackTest : public SmsRecipientsTest, public ::testing::WithParamInterface<FallbackCase> {};

// Without ledger rows the plan's own share of the deduction is told apart from the rest.
TEST_P(SmsFallbackTest, PlanFiguresStandInForTheLedger)
{
    const FallbackCase& c = GetParam();
    const QVariantMap record = ar::payment_sms_recipients(
        *ctx, {row(driver, {{"id", 999999}, {"deduction", c.offset}, {"own_debt", c.own}})}, SMS_PAY_DAY).first();
    EXPECT_EQ(record.value("items").toString(), c.items);
}

INSTANTIATE_TEST_SUITE_P(
    Items, SmsFallbackTest,
    ::testing::Values(FallbackCase {"own_and_other", 500, 300, "کمیسیون همین بارنامه 300 + بدهی‌های قبلی 200"},
                      FallbackCase {"other_only", 500, 0, "بدهی‌های قبلی 500"},
                      FallbackCase {"own_above_offset", 500, 700, "کمیسیون همین بارنامه 700"},
                      FallbackCase {"no_offset", 0, 300, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The remaining line covers every driver file of the plate; without a plate, the driver alone; else nothing.
TEST_F(SmsRecipientsTest, RemainingLine)
{
    const qint64 twin = add_driver(QStringLiteral("رضا کریمی دوم"));
    debt_of(1000000);
    debt_of(250000, DAY, {}, twin);
    const QList<QVariantMap> both =
        ar::payment_sms_recipients(*ctx, {row(driver, {}), row(twin, {})}, SMS_PAY_DAY);
    ASSERT_EQ(both.size(), 2);
    for (const QVariantMap& record : both) {
        EXPECT_EQ(record.value("remaining").toLongLong(), 1250000);
        EXPECT_EQ(record.value("remaining_line").toString(), QStringLiteral("مانده بدهی شما: 1,250,000 ریال."));
    }
    const QVariantMap alone = ar::payment_sms_recipients(*ctx, {row(twin, {{"plate_key", ""}})}).first();
    EXPECT_EQ(alone.value("remaining").toLongLong(), 250000);
    const qint64 clear = add_driver(QStringLiteral("بی بدهی"), QStringLiteral("111"));
    const QVariantMap settled = ar::payment_sms_recipients(*ctx, {row(clear, {{"plate_key", "11145ع12"}})}).first();
    EXPECT_EQ(settled.value("remaining_line").toString(), QStringLiteral("بدهی شما تسویه شد."));
    const QVariantMap unknown =
        ar::payment_sms_recipients(*ctx, {row(0, {{"driver_id", QVariant()}, {"plate_key", ""}})}).first();
    EXPECT_TRUE(unknown.value("remaining").isNull());
    EXPECT_EQ(unknown.value("remaining_line").toString(), QString(""));
}

}  // namespace
