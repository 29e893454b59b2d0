// Receipts: recording with its ordered refusals, settling in full, deleting
// (offset receipts, closed days, the caller's transaction) and listing.
#include "fixture.h"

#include "app/core/jalali.h"

using namespace debts_testing;

namespace {

class ReceiptsTest : public LedgerTest {
protected:
    void SetUp() override
    {
        LedgerTest::SetUp();
        debt = new_debt(1500);
        refreshed.clear();
        topics.clear();
    }
    qint64 debt = 0;
};

struct PaymentCase {
    const char* name;
    bool allowed;
    qint64 debt;  // 0: the fixture's debt
    QVariant date;
    QVariant amount;
    QString method;
    QString message;  // "TODAY" stands for the date message
};

class PaymentRefusalTest : public ReceiptsTest, public ::testing::WithParamInterface<PaymentCase> {};

// add_payment tests permission, date, amount, method, the closed day, then the debt, remaining and date order.
TEST_P(PaymentRefusalTest, FirstBrokenRuleWins)
{
    const PaymentCase& c = GetParam();
    add_sheet(QStringLiteral("1403/05/09"), QStringLiteral("closed"));
    auto user = c.allowed ? std::move(ctx) : with_permissions({QStringLiteral("debts.view")});
    const QString expected = c.message == QStringLiteral("TODAY")
                                 ? QStringLiteral("تاریخ دریافت معتبر نیست. نمونه صحیح: ") + app::core::jalali::today()
                                 : c.message;
    EXPECT_EQ(refusal([&] { debts::add_payment(*user, c.debt ? c.debt : debt, c.date, c.amount, c.method); }), expected);
    EXPECT_EQ(receipts_of(debt), 0);
    EXPECT_EQ(audit_count("debt_payment", "create"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ordered, PaymentRefusalTest,
    ::testing::Values(
        PaymentCase {"permission_first", false, 999, "bad", 0, "bad", DENIED},
        PaymentCase {"date_before_missing_debt", true, 999, "1403/5/40", 0, "bad", "TODAY"},
        PaymentCase {"amount_before_method", true, 999, "1403/05/10", 0, "bad", "مبلغ دریافت باید بیشتر از صفر باشد."},
        PaymentCase {"text_amount", true, 0, "1403/05/10", "abc", "cash", "مبلغ دریافت باید بیشتر از صفر باشد."},
        PaymentCase {"empty_amount", true, 0, "1403/05/10", "", "cash", "مبلغ دریافت باید بیشتر از صفر باشد."},
        PaymentCase {"negative_amount", true, 0, "1403/05/10", -3, "cash", "مبلغ دریافت باید بیشتر از صفر باشد."},
        PaymentCase {"method_before_closed_day", true, 999, "1403/05/09", 5, "bitcoin", "روش پرداخت نامعتبر است."},
        PaymentCase {"closed_day_before_debt", true, 999, "1403/05/09", 5, "cash",
                     QStringLiteral("صندوق روز 1403/05/09") + CLOSED_DAY_MESSAGE},
        PaymentCase {"missing_debt", true, 999, "1403/05/10", 5, "cash", "بدهی مورد نظر یافت نشد."},
        PaymentCase {"above_remaining_before_date", true, 0, "1403/05/01", 1501, "cash",
                     "مبلغ دریافت از مانده بدهی (1,500 ریال) بیشتر است."},
        PaymentCase {"before_debt_date", true, 0, "1403/05/08", 5, "card", "تاریخ دریافت نمی‌تواند قبل از تاریخ بدهی باشد."}),
    [](const auto& info) { return std::string(info.param.name); });

// A receipt of exactly the remaining settles; a settled debt refuses with remaining 0.
TEST_F(ReceiptsTest, ExactRemainingSettles)
{
    const qint64 id = debts::add_payment(*ctx, debt, QStringLiteral("۱۴۰۳/۰۵/۱۰"), QStringLiteral("۱٬۵۰۰"),
                                         QStringLiteral("c2c"), true, QStringLiteral("  رسید  "));
    EXPECT_EQ(debt_row(debt)["status"].toString(), QStringLiteral("settled"));
    const QList<QVariantMap> receipts = debts::payments(*ctx, debt);
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts[0]["id"].toLongLong(), id);
    EXPECT_EQ(receipts[0]["date"].toString(), DAY);
    EXPECT_EQ(receipts[0]["amount"].toLongLong(), 1500);
    EXPECT_EQ(receipts[0]["notes"].toString(), QStringLiteral("رسید"));
    EXPECT_EQ(receipts[0]["created_by"].toLongLong(), 7);
    EXPECT_EQ(refreshed, QStringList {DAY});
    EXPECT_EQ(topics, QStringList {"debts"});
    EXPECT_EQ(refusal([&] { pay(debt, 1); }), QStringLiteral("مبلغ دریافت از مانده بدهی (0 ریال) بیشتر است."));
}

// A receipt outside the daily cash is recorded on a closed day, and that day's sheet is still refreshed.
TEST_F(ReceiptsTest, OutsideDailyCashIgnoresTheClosedDay)
{
    add_sheet(DAY, QStringLiteral("closed"));
    pay(debt, 100, DAY, QStringLiteral("transfer"), false);
    EXPECT_EQ(receipts_of(debt), 1);
    EXPECT_EQ(refreshed, QStringList {DAY});
}

// Inside the caller's transaction: the closed-day test still holds for a
// receipt in the day's cash; otherwise no topic, the debt already
// recalculated, and everything undone with the caller's rollback.
TEST_F(ReceiptsTest, JoinedReceiptFollowsTheCaller)
{
    add_sheet(DAY, QStringLiteral("closed"));
    EXPECT_THROW(db.write([&](Connection& c) { debts::add_payment(*ctx, debt, DAY, 1500, QStringLiteral("offset"), true, {}, &c); }),
                 app::services::base::ServiceError);
    EXPECT_EQ(receipts_of(debt), 0);
    EXPECT_THROW(db.write([&](Connection& c) {
        debts::add_payment(*ctx, debt, DAY, 1500, QStringLiteral("offset"), false, {}, &c);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT status FROM debts WHERE id = :id"), {{"id", debt}}).toString(),
                  QStringLiteral("settled"));
        throw std::runtime_error("caller failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(receipts_of(debt), 0);
    EXPECT_EQ(debt_row(debt)["status"].toString(), QStringLiteral("open"));
    EXPECT_EQ(audit_count("debt_payment", "create"), 0);
    db.write([&](Connection& c) { debts::add_payment(*ctx, debt, DAY, 500, QStringLiteral("offset"), false, {}, &c); });
    EXPECT_EQ(debt_row(debt)["credit"].toLongLong(), 500);
    EXPECT_TRUE(topics.isEmpty());
    EXPECT_TRUE(refreshed.isEmpty());
}

// settle_full records the rest dated today with its note, and nothing on a settled debt.
TEST_F(ReceiptsTest, SettleFullRecordsTheRest)
{
    pay(debt, 400);
    const auto id = debts::settle_full(*ctx, debt);
    ASSERT_TRUE(id);
    const QVariantMap r = *db.fetchone(QStringLiteral("SELECT * FROM debt_payments WHERE id = :id"), {{"id", *id}});
    EXPECT_EQ(r["amount"].toLongLong(), 1100);
    EXPECT_EQ(r["date"].toString(), app::core::jalali::today());
    EXPECT_EQ(r["notes"].toString(), QStringLiteral("تسویه کامل"));
    EXPECT_EQ(r["method"].toString(), QStringLiteral("cash"));
    topics.clear();
    EXPECT_FALSE(debts::settle_full(*ctx, debt));
    EXPECT_TRUE(topics.isEmpty());
    EXPECT_EQ(refusal([&] { debts::settle_full(*ctx, 999); }), QStringLiteral("بدهی یافت نشد."));
}

// An offset receipt goes only with allow_offset, and the debt follows.
TEST_F(ReceiptsTest, OffsetReceiptNeedsAllowOffset)
{
    const qint64 id = offset_receipt(debt, 1500);
    EXPECT_EQ(refusal([&] { debts::delete_payment(*ctx, id); }),
              QStringLiteral("این بدهی با کرایه پس از رسید تهاتر شده است؛ لغو آن فقط از بخش «پس از رسید» ممکن است."));
    EXPECT_EQ(receipts_of(debt), 1);
    EXPECT_EQ(debt_row(debt)["status"].toString(), QStringLiteral("settled"));
    debts::delete_payment(*ctx, id, true);
    EXPECT_EQ(receipts_of(debt), 0);
    EXPECT_EQ(debt_row(debt)["status"].toString(), QStringLiteral("open"));
    EXPECT_EQ(audit_count("debt_payment", "delete"), 1);
}

// A closed day keeps the receipts it counted; one outside the daily cash goes.
TEST_F(ReceiptsTest, ClosedDayKeepsItsReceipts)
{
    const qint64 counted = pay(debt, 100);
    const qint64 outside = pay(debt, 100, DAY, QStringLiteral("cash"), false);
    add_sheet(DAY, QStringLiteral("closed"));
    EXPECT_EQ(refusal([&] { debts::delete_payment(*ctx, counted); }), QStringLiteral("صندوق روز 1403/05/10") + CLOSED_DAY_MESSAGE);
    debts::delete_payment(*ctx, outside);
    EXPECT_EQ(receipts_of(debt), 1);
    EXPECT_EQ(debt_row(debt)["credit"].toLongLong(), 100);
}

// Deleting inside the caller's transaction is undone with it; the closed day still holds there.
TEST_F(ReceiptsTest, JoinedDeleteFollowsTheCaller)
{
    const qint64 id = offset_receipt(debt, 700);
    topics.clear();
    refreshed.clear();
    EXPECT_THROW(db.write([&](Connection& c) {
        debts::delete_payment(*ctx, id, true, &c);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT credit FROM debts WHERE id = :id"), {{"id", debt}}).toLongLong(), 0);
        throw std::runtime_error("caller failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(receipts_of(debt), 1);
    EXPECT_EQ(debt_row(debt)["credit"].toLongLong(), 700);
    db.write([&](Connection& c) { debts::delete_payment(*ctx, id, true, &c); });
    EXPECT_EQ(receipts_of(debt), 0);
    EXPECT_TRUE(topics.isEmpty());
    EXPECT_TRUE(refreshed.isEmpty());
    const qint64 counted = pay(debt, 100);
    add_sheet(DAY, QStringLiteral("closed"));
    EXPECT_FALSE(refusal([&] { db.write([&](Connection& c) { debts::delete_payment(*ctx, counted, false, &c); }); })
                     .isEmpty());
    EXPECT_EQ(receipts_of(debt), 1);
}

// A missing receipt is deleted quietly: no topic, no refresh.
TEST_F(ReceiptsTest, MissingReceiptIsQuiet)
{
    debts::delete_payment(*ctx, 4242);
    EXPECT_TRUE(topics.isEmpty());
    EXPECT_TRUE(refreshed.isEmpty());
}

// Receipts list by date, then in the order recorded; none gives an empty list.
TEST_F(ReceiptsTest, PaymentsInDateThenRecordOrder)
{
    EXPECT_TRUE(debts::payments(*ctx, debt).isEmpty());
    const qint64 later = pay(debt, 10, QStringLiteral("1403/05/12"));
    const qint64 first = pay(debt, 10);
    const qint64 second = pay(debt, 10);
    QList<qint64> ids;
    for (const QVariantMap& r : debts::payments(*ctx, debt))
        ids << r["id"].toLongLong();
    EXPECT_EQ(ids, (QList<qint64> {first, second, later}));
}

}  // namespace

namespace {

// Every write of the ledger leaves each debt's stored credit the sum of its
// receipts, and its status and settled day as that sum gives them (a past day's
// balances are read from the stored credit less the later receipts): a debt
// written and edited, receipts recorded, refused, deleted and offset, settling
// in full, the settled tick both ways, bulk settling and deleting, and a debt
// written with its receipt.
TEST_F(ReceiptsTest, EveryWriteKeepsTheStoredCreditTheSumOfItsReceipts)
{
    const QVariantMap fields {{QStringLiteral("date"), DAY}, {QStringLiteral("driver_id"), driver}};
    const auto edit_debit = [&](qint64 id, qint64 debit) {
        QVariantMap data = fields;
        data.insert(QStringLiteral("debit"), debit);
        debts::save(*ctx, data, id);
    };
    struct Step {
        const char* name;
        std::function<void()> write;
    };
    qint64 first = 0;
    qint64 second = 0;
    const QList<Step> steps {
        {"part paid", [&] { first = pay(debt, 500, DAY, QStringLiteral("cash"), false); }},
        {"debit raised", [&] { edit_debit(debt, 2000); }},
        {"rest paid", [&] { second = pay(debt, 1500, QStringLiteral("1403/05/12")); }},
        {"debit raised after settling", [&] { edit_debit(debt, 2500); }},
        {"receipt above the remaining refused",
         [&] { EXPECT_FALSE(refusal([&] { pay(debt, 501, QStringLiteral("1403/05/12")); }).isEmpty()); }},
        {"receipt deleted", [&] { debts::delete_payment(*ctx, second); }},
        {"settled in full", [&] { debts::settle_full(*ctx, debt, QStringLiteral("1403/05/13")); }},
        {"tick taken back", [&] { EXPECT_FALSE(debts::toggle_settled(*ctx, debt, false, DAY)); }},
        {"ticked again", [&] { EXPECT_TRUE(debts::toggle_settled(*ctx, debt, true, QStringLiteral("1403/05/14"))); }},
        {"offset recorded", [&] { first = offset_receipt(new_debt(800), 300, QStringLiteral("1403/05/15")); }},
        {"offset taken back", [&] { debts::delete_payment(*ctx, first, true); }},
        {"bulk settled",
         [&] {
             const qint64 other = new_debt(700);
             pay(other, 100, DAY, QStringLiteral("card"), false);
             debts::bulk_settle(*ctx, {other, new_debt(900), debt}, QStringLiteral("1403/05/16"));
         }},
        {"bulk deleted with receipts",
         [&] {
             const qint64 gone = new_debt(600);
             pay(gone, 200, DAY, QStringLiteral("cash"), false);
             debts::bulk_delete(*ctx, {gone}, true);
         }},
        {"debt written with its receipt",
         [&] {
             QVariantMap data = fields;
             data.insert(QStringLiteral("debit"), 1200);
             debts::add_debt_with_receipt(*ctx, data, QStringLiteral("1403/05/17"), 400, QStringLiteral("cash"), {});
         }},
    };
    ASSERT_EQ(debts_off_their_receipts(), 0);
    for (const Step& step : steps) {
        step.write();
        EXPECT_EQ(debts_off_their_receipts(), 0) << step.name;
    }
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM debts WHERE status = 'settled'")), 2);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM debts WHERE status = 'partial'")), 0);
}

}  // namespace
