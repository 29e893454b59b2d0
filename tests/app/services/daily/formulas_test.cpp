// The daily sheet's formulas (difference, variance and the derived boxes) and the adding up of sheets.
#include "app/services/daily/daily.h"

#include <gtest/gtest.h>

namespace daily = app::services::daily;

namespace {

// The first nine amounts are the sheet's input and the last six the expected results. The table
// fills them by position, so a new field must be added at the same place in every row.
struct Day {
    const char* name;
    qint64 commission, card, swap, cash, card_to_card, new_debts, received, discount, extra;
    qint64 cash_effective, card_commission, collected, difference, explained, variance;
};
// GoogleTest finds this by argument type and prints the case name in failures instead of raw
// bytes.
void PrintTo(const Day& d, std::ostream* os) { *os << d.name; }

// The rows follow these rules: cash_effective = cash − swap, card_commission = card − swap,
// collected = card + cash + card_to_card, difference = commission + received − new_debts −
// (collected − swap), explained = discount − extra, variance = difference − explained. In the
// first row collected is 600000 + 200000 + 50000 = 850000, difference is 1000000 + 30000 − 100000
// − 750000 = 180000, and taking off the 20000 discount leaves 160000. Later tests use the first
// two rows by index and repeat their figures, so those rows must keep their place and values.
const Day DAYS[] = {
    // commission card swap cash c2c new_debts received discount extra -> cash_eff card_comm collected difference explained variance
    {"WorkedExample", 1000000, 600000, 100000, 200000, 50000, 100000, 30000, 20000, 0, 100000, 500000, 850000, 180000, 20000, 160000},
    {"SwapTakenOffCashInstead", 1000000, 600000, 0, 100000, 50000, 100000, 30000, 20000, 0, 100000, 600000, 750000, 180000, 20000, 160000},
    {"BalancedByDiscount", 500000, 300000, 0, 150000, 0, 0, 0, 50000, 0, 150000, 300000, 450000, 50000, 50000, 0},
    {"BalancedByExtraReceived", 400000, 300000, 0, 100000, 20000, 0, 0, 0, 20000, 100000, 300000, 420000, -20000, -20000, 0},
    {"OlderReceiptNotRecorded", 300000, 200000, 0, 150000, 0, 0, 0, 0, 0, 150000, 200000, 350000, -50000, 0, -50000},
    {"OlderReceiptRecorded", 300000, 200000, 0, 150000, 0, 0, 50000, 0, 0, 150000, 200000, 350000, 0, 0, 0},
    {"DebtorLeftOff", 800000, 0, 0, 500000, 0, 200000, 0, 0, 0, 500000, 0, 500000, 100000, 0, 100000},
    {"WholeCardSwapped", 0, 250000, 250000, 250000, 0, 0, 0, 0, 0, 0, 0, 500000, -250000, 0, -250000},
    {"NothingAtAll", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Builds only input boxes plus a deliberately stale shortage of 999, which `compute` has to
// replace with the difference.
QVariantMap sheet_of(const Day& d)
{
    return {{"commission_total", d.commission}, {"card_total", d.card},       {"card_swap_prev", d.swap},
            {"cash_total", d.cash},             {"card_to_card", d.card_to_card}, {"new_debts_total", d.new_debts},
            {"prev_debts_received", d.received}, {"discount", d.discount},     {"extra_received", d.extra},
            {"shortage", 999}};
}

class DailyFormulaTest : public ::testing::TestWithParam<Day> {};

// Each formula of the sheet over a table of days: the card box in full, the cash box net of the swaps.
TEST_P(DailyFormulaTest, Computes)
{
    const Day& d = GetParam();
    const QVariantMap given = sheet_of(d);
    const QVariantMap s = daily::compute(given);
    EXPECT_EQ(s["cash_effective"].toLongLong(), d.cash_effective);
    EXPECT_EQ(s["card_commission"].toLongLong(), d.card_commission);
    EXPECT_EQ(s["collected"].toLongLong(), d.collected);
    EXPECT_EQ(s["difference"].toLongLong(), d.difference);
    EXPECT_EQ(s["explained"].toLongLong(), d.explained);
    EXPECT_EQ(s["variance"].toLongLong(), d.variance);
    // The stored name `shortage` carries the same figure as `difference`, before discount and
    // extra receipts are taken into account.
    EXPECT_EQ(s["shortage"].toLongLong(), d.difference);
    EXPECT_EQ(given, sheet_of(d));  // the map given is not changed
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Days, DailyFormulaTest, ::testing::ValuesIn(DAYS),
                         [](const ::testing::TestParamInfo<Day>& info) { return std::string(info.param.name); });

struct SwapValue {
    const char* name;
    QVariant value;
    qint64 expected;
};
void PrintTo(const SwapValue& v, std::ostream* os) { *os << v.name; }
class DailySwapValueTest : public ::testing::TestWithParam<SwapValue> {};

// The swap alone may be missing or null (then 0); a fraction is cut toward zero.
TEST_P(DailySwapValueTest, ReadAsWholeNumber)
{
    QVariantMap sheet = sheet_of(DAYS[0]);
    // "Missing" and "Null" both carry an invalid QVariant, so the name tells them apart: "Null"
    // stores the key with no value, "Missing" removes it. Removal is needed because the first day
    // already has a swap of 100000. The empty text is a valid QVariant and goes in as it is.
    if (GetParam().value.isValid() || QString(GetParam().name) == QLatin1String("Null"))
        sheet.insert("card_swap_prev", GetParam().value);
    else
        sheet.remove("card_swap_prev");
    const QVariantMap s = daily::compute(sheet);
    // `toLongLong` would also convert text or a fraction, so the type is checked separately to
    // prove that `compute` stored a whole number.
    EXPECT_EQ(s["card_swap_prev"].typeId(), QMetaType::LongLong);
    EXPECT_EQ(s["card_swap_prev"].toLongLong(), GetParam().expected);
    // 200000 is the cash box of the first day: a swap of 1500.9 counts as 1500 and leaves 198500.
    EXPECT_EQ(s["cash_effective"].toLongLong(), 200000 - GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, DailySwapValueTest,
                         ::testing::Values(SwapValue {"Missing", QVariant(), 0}, SwapValue {"Null", QVariant(), 0},
                                           SwapValue {"False", QVariant(false), 0},
                                           SwapValue {"EmptyText", QVariant(QString()), 0},
                                           SwapValue {"Fraction", QVariant(1500.9), 1500},
                                           SwapValue {"Text", QVariant(QStringLiteral("2500")), 2500}),
                         [](const ::testing::TestParamInfo<SwapValue>& info) { return std::string(info.param.name); });

// The blank sheet of a day follows the bills, is open, and holds exactly its listed keys.
TEST(DailyEmpty, BlankSheet)
{
    const QVariantMap s = daily::empty(QStringLiteral("1403/05/10"));
    EXPECT_TRUE(s["id"].isNull());
    EXPECT_EQ(s["date"].toString(), QStringLiteral("1403/05/10"));
    EXPECT_EQ(s["commission_source"].toString(), QStringLiteral("bills"));
    EXPECT_EQ(s["status"].toString(), QStringLiteral("open"));
    // An exact count makes an added or dropped key fail here, even one not named in this test.
    EXPECT_EQ(s.size(), 16);
    EXPECT_FALSE(s.contains("created_by"));
    // The blank sheet can go straight into `compute`, and a day with no amounts balances.
    EXPECT_EQ(daily::compute(s)["variance"].toLongLong(), 0);
}

// Adding up: the 15 keys in order then count; nothing gives zeros; uncomputed rows give 0 for the computed keys.
TEST(DailySum, Totals)
{
    const QStringList keys = daily::SUM_KEYS();
    ASSERT_EQ(keys.size(), 15);
    // `explained` is computed for each sheet but is not among the totals.
    EXPECT_FALSE(keys.contains("explained"));
    const QVariantMap none = daily::sum_sheets({});
    // The 15 summed keys plus `count`, present even when there are no sheets.
    EXPECT_EQ(none.size(), 16);
    for (const QString& key : keys)
        EXPECT_EQ(none[key].toLongLong(), 0) << qPrintable(key);
    EXPECT_EQ(none["count"].toLongLong(), 0);

    // The two days differ only in how the swap is entered, so each adds 180000 to difference and
    // 160000 to variance, while collected is 850000 + 750000.
    const QVariantMap computed = daily::sum_sheets({daily::compute(sheet_of(DAYS[0])), daily::compute(sheet_of(DAYS[1]))});
    EXPECT_EQ(computed["difference"].toLongLong(), 360000);
    EXPECT_EQ(computed["collected"].toLongLong(), 1600000);
    EXPECT_EQ(computed["variance"].toLongLong(), 320000);
    EXPECT_EQ(computed["count"].toLongLong(), 2);

    // This sheet never passes through `compute`, so it lacks the derived keys; the zeros below
    // show that `sum_sheets` does not work them out itself.
    QVariantMap stored = sheet_of(DAYS[0]);
    stored.insert("shortage", 180000.7);
    stored.insert("card_swap_prev", QVariant());
    const QVariantMap raw = daily::sum_sheets({stored, stored});
    for (const char* key : {"cash_effective", "card_commission", "collected", "difference", "variance"})
        EXPECT_EQ(raw[key].toLongLong(), 0) << key;
    // The fraction is cut on each sheet before adding: 180000 + 180000 = 360000, whereas adding
    // 180000.7 twice first would give 360001.
    EXPECT_EQ(raw["shortage"].toLongLong(), 360000);
    EXPECT_EQ(raw["card_swap_prev"].toLongLong(), 0);
}

}  // namespace
