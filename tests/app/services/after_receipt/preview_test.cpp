// Before paying: preview sums, budget fitting, customers with pending freight
// and the debts dated after a pay date.
#include "fixture.h"

using namespace after_receipt_testing;

namespace {

class ArPreviewTest : public AfterReceiptTest {};

// The preview sums the list's own plan: list figures and preview agree, whatever the pay date, and the rows stay unchanged.
TEST_F(ArPreviewTest, SumsThePlanOfTheList)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    debt(d, QStringLiteral("1403/01/01"), 700);
    debt(d, QStringLiteral("1403/09/01"), 200);  // after both pay dates
    ar_bill(d, QStringLiteral("1403/05/01"), 500);
    ar_bill(d, QStringLiteral("1403/05/02"), 600);
    const QList<QVariantMap> rows = ar::list_items(*ctx);
    const QList<QVariantMap> before = rows;
    const QVariantMap preview = ar::allocate_preview(*ctx, rows, QStringLiteral("1403/05/20"));
    EXPECT_EQ(rows, before);
    EXPECT_EQ(preview.value(QStringLiteral("freight")).toLongLong(), 1100);
    EXPECT_EQ(preview.value(QStringLiteral("deduction")).toLongLong(), 900);
    EXPECT_EQ(preview.value(QStringLiteral("payable")).toLongLong(), 200);
    const QVariantMap totals = ar::totals(rows);
    EXPECT_EQ(totals.value(QStringLiteral("deduction")), preview.value(QStringLiteral("deduction")));
    EXPECT_EQ(totals.value(QStringLiteral("payable")), preview.value(QStringLiteral("payable")));
    EXPECT_EQ(ar::allocate_preview(*ctx, rows, QStringLiteral("1402/01/01")), preview);
}

// An empty or invalid pay date is refused even with nothing to preview.
TEST_F(ArPreviewTest, RefusesBadPayDate)
{
    EXPECT_TRUE(refusal([&] { ar::allocate_preview(*ctx, {}, QString()); })
                    .startsWith(QStringLiteral("تاریخ پرداخت معتبر نیست. نمونه صحیح: ")));
    const QVariantMap zero = ar::allocate_preview(*ctx, {}, QStringLiteral("1403/05/20"));
    EXPECT_EQ(zero.value(QStringLiteral("freight")).toLongLong() + zero.value(QStringLiteral("payable")).toLongLong(), 0);
}

struct BudgetCase {
    const char* name;
    QVariant budget;
    QString destination;
    QList<qint64> chosen;  // positions in the rows below
};
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }
class ArBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

QVariantMap budget_row(qint64 id, const char* date, qint64 payable, const char* status = "pending",
                       const char* destination = "قم")
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("date"), QString::fromLatin1(date)},
            {QStringLiteral("payable"), payable},
            {QStringLiteral("ar_status"), QString::fromLatin1(status)},
            {QStringLiteral("destination"), QString::fromUtf8(destination)}};
}

// Oldest pending bill first; a bill that would overrun the budget is skipped and a later smaller one may still fit.
TEST_P(ArBudgetTest, Fits)
{
    const QList<QVariantMap> rows {budget_row(5, "1403/05/03", 400), budget_row(2, "1403/05/01", 600),
                                   budget_row(3, "1403/05/02", 500, "pending", " تهران "),
                                   budget_row(4, "1403/05/01", 0), budget_row(1, "1403/05/01", 100, "paid"),
                                   budget_row(6, "1403/05/04", 100, "pending", "تهران")};
    EXPECT_EQ(ar::fit_to_budget(rows, GetParam().budget, GetParam().destination), GetParam().chosen);
}
INSTANTIATE_TEST_SUITE_P(
    Budgets, ArBudgetTest,
    ::testing::Values(BudgetCase {"skips_what_overruns", 1000, {}, {2, 5}},
                      BudgetCase {"exact_budget_taken", 1600, {}, {2, 3, 5, 6}},
                      BudgetCase {"zero_budget", 0, {}, {}},
                      BudgetCase {"negative_budget", -5, {}, {}},
                      // A fraction is cut, never rounded up: 999.9 does not take the pair making 1,000.
                      BudgetCase {"fraction_cut", 999.9, {}, {2, 6}},
                      BudgetCase {"fraction_in_text_cut", QStringLiteral("999.9"), {}, {2, 6}},
                      BudgetCase {"fraction_above_whole", 1000.4, {}, {2, 5}},
                      BudgetCase {"fraction_below_one", 0.9, {}, {}},
                      BudgetCase {"blank_destination_is_no_filter", 1000, QStringLiteral("  "), {2, 5}},
                      BudgetCase {"destination_exact", 1000, QStringLiteral(" تهران"), {6}}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

// Bills of one date go by id whatever their order in the list; an amount held as text counts as its number.
TEST(ArBudget, SameDateGoesByIdAndTextAmountsCount)
{
    QVariantMap text_amount = budget_row(8, "1403/05/01", 0);
    text_amount.insert(QStringLiteral("payable"), QStringLiteral("200"));
    const QList<QVariantMap> rows {budget_row(9, "1403/05/01", 300), budget_row(7, "1403/05/01", 300), text_amount,
                                   budget_row(6, "1403/05/02", 100)};
    EXPECT_EQ(ar::fit_to_budget(rows, 500, {}), (QList<qint64> {7, 8}));
    EXPECT_EQ(ar::fit_to_budget(rows, 900, {}), (QList<qint64> {7, 8, 9, 6}));
}

// Customers: pending after-receipt bills with a receiver only, bounds inclusive.
TEST_F(ArPreviewTest, CustomersWithPendingFreight)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    const QVariantMap to_a {{QStringLiteral("receiver_name"), QStringLiteral("الف")}};
    ar_bill(d, QStringLiteral("1403/05/01"), 100, 0, false, to_a);
    ar_bill(d, QStringLiteral("1403/05/03"), 200, 0, false, to_a);
    ar_bill(d, QStringLiteral("1403/05/02"), 300, 0, false, {{QStringLiteral("receiver_name"), QStringLiteral("ب")}});
    ar_bill(d, QStringLiteral("1403/05/02"), 400, 0, false,
            {{QStringLiteral("receiver_name"), QStringLiteral("الف")}, {QStringLiteral("ar_status"), QStringLiteral("paid")}});
    ar_bill(d, QStringLiteral("1403/05/02"), 500);
    add_bill({{QStringLiteral("driver_id"), d}, {QStringLiteral("receiver_name"), QStringLiteral("الف")}});
    const QList<QVariantMap> all = ar::customers_with_after_receipt(*ctx);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].value(QStringLiteral("name")).toString(), QStringLiteral("الف"));
    EXPECT_EQ(all[0].value(QStringLiteral("bills")).toLongLong(), 2);
    EXPECT_EQ(all[0].value(QStringLiteral("freight")).toLongLong(), 300);
    const QList<QVariantMap> bounded =
        ar::customers_with_after_receipt(*ctx, QStringLiteral("1403/05/02"), QStringLiteral("1403/05/03"));
    ASSERT_EQ(bounded.size(), 2);
    EXPECT_EQ(bounded[0].value(QStringLiteral("freight")).toLongLong(), 200);
}

// Debts after the pay date: not the pay date itself, not settled ones; a partly received one with its remainder.
TEST_F(ArPreviewTest, DebtsAfterPayDate)
{
    const qint64 d = driver(QStringLiteral("علی رضایی"));
    debt(d, QStringLiteral("1403/05/20"), 100);
    debt(d, QStringLiteral("1403/05/21"), 300, 0, 300);
    debt(d, QStringLiteral("1403/06/01"), 500, 0, 200);
    const QVariantMap late = ar::debts_after_pay_date(*ctx, {d}, QStringLiteral("1403/05/20"));
    EXPECT_EQ(late.value(QStringLiteral("count")).toLongLong(), 1);
    EXPECT_EQ(late.value(QStringLiteral("amount")).toLongLong(), 300);
    EXPECT_EQ(ar::debts_after_pay_date(*ctx, {}, QStringLiteral("1403/05/20")).value(QStringLiteral("count")).toLongLong(), 0);
}

}  // namespace
