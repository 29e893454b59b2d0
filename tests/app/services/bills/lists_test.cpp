// Reading bills: list filters, the driver and branch fields of a row, lookups, the day's commission, totals.
#include "fixture.h"

using namespace bills_testing;
namespace bills = app::services::bills;

namespace {

class ListTest : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        reza = add_driver(QStringLiteral("رضا"), QStringLiteral("513"), QStringLiteral("12"));
        ali = add_driver(QStringLiteral("علی"), QStringLiteral("600"), QStringLiteral("44"));
        // ids 1..5 in this order
        add_bill({{"driver_id", reza}, {"date", "1403/05/10"}, {"bill_no", "1001"}, {"is_debtor", 1}, {"cargo_kind", "پاکت"}, {"destination", "تهران"}});
        add_bill({{"driver_id", reza}, {"date", "1403/05/10"}, {"is_debtor", 1}, {"is_after_receipt", 1}, {"cargo_kind", ""}, {"freight_amount", 5000000}, {"commission_amount", 500000}, {"weight", 20000.0}});
        add_bill({{"driver_id", ali}, {"date", "1403/05/12"}, {"bill_no", "2002"}, {"cargo_kind", "فله"}, {"driver_name", "علی روی بارنامه"}, {"source", "opening"}, {"commission_amount", 100}});
        add_bill({{"driver_id", ali}, {"date", "1403/04/01"}, {"receiver_name", "کارخانه سیمان"}, {"is_after_receipt", 1}});
        add_bill({{"driver_id", QVariant()}, {"date", "1403/05/11"}, {"destination", "تهران"}});
    }
    QList<qint64> ids(const bills::ListFilter& f)
    {
        QList<qint64> out;
        for (const auto& row : bills::list_bills(*ctx, f))
            out << row["id"].toLongLong();
        return out;
    }
    // The additional information of bill `id` as `get` gives it.
    app::core::json::OrderedMap extra_of(qint64 id)
    {
        return bills::get(*ctx, id)->value("extra_dict").value<app::core::json::OrderedMap>();
    }
    qint64 reza = 0, ali = 0;
};

struct FilterCase {
    const char* name;
    bills::ListFilter filter;
    QList<qint64> expected;
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class FilterTest : public ListTest, public ::testing::WithParamInterface<FilterCase> {};

// Each filter adds its condition only when set; rows come newest date first, then highest id.
TEST_P(FilterTest, Filters)
{
    bills::ListFilter f = GetParam().filter;
    if (f.driver_id == -1)
        f.driver_id = reza;
    EXPECT_EQ(ids(f), GetParam().expected);
    // The report's listing: the same bills in the same order, with the same values in its columns.
    const bills::CompactRows full = bills::list_bills(*ctx, f);
    const bills::CompactRows shaped = bills::list_for_report(*ctx, f);
    ASSERT_EQ(shaped.size(), full.size());
    for (qsizetype i = 0; i < full.size(); ++i)
        for (const char* column : {"id", "date", "bill_no", "driver_id", "driver_name", "destination", "freight_amount",
                                   "commission_amount", "company_share", "plate"})
            EXPECT_EQ(shaped[i][QLatin1String(column)], full[i][QLatin1String(column)]) << i << " " << column;
}

bills::ListFilter with(const std::function<void(bills::ListFilter&)>& set)
{
    bills::ListFilter f;
    set(f);
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FilterTest,
    ::testing::Values(
        FilterCase {"defaults_all_newest_first", {}, {3, 5, 2, 1, 4}},
        FilterCase {"date_range", with([](auto& f) { f.date_from = "1403/05/10"; f.date_to = "1403/05/11"; }), {5, 2, 1}},
        FilterCase {"driver", with([](auto& f) { f.driver_id = -1; }), {2, 1}},
        FilterCase {"debtor_without_after_receipt", with([](auto& f) { f.flag = "debtor"; }), {1}},
        FilterCase {"after_receipt", with([](auto& f) { f.flag = "after_receipt"; }), {2, 4}},
        FilterCase {"paid_means_no_debtor_tick", with([](auto& f) { f.flag = "paid"; }), {3, 5, 4}},
        FilterCase {"unknown_flag_filters_nothing", with([](auto& f) { f.flag = "xyz"; }), {3, 5, 2, 1, 4}},
        FilterCase {"cargo_packed", with([](auto& f) { f.cargo_kind = "پاکت"; }), {1}},
        FilterCase {"cargo_unknown_null_or_empty", with([](auto& f) { f.cargo_kind = "unknown"; }), {5, 2, 4}},
        FilterCase {"cargo_other_filters_nothing", with([](auto& f) { f.cargo_kind = "مایع"; }), {3, 5, 2, 1, 4}},
        FilterCase {"amount_min_zero_applies", with([](auto& f) { f.amount_min = 0; }), {3, 5, 2, 1, 4}},
        FilterCase {"amount_bounds", with([](auto& f) { f.amount_min = 5000000; f.amount_max = 5000000; }), {2}},
        FilterCase {"has_ar_false", with([](auto& f) { f.has_ar = false; }), {3, 5, 1}},
        FilterCase {"flag_and_has_ar_add_up", with([](auto& f) { f.flag = "paid"; f.has_ar = true; }), {4}},
        FilterCase {"q_persian_digits_bill_no", with([](auto& f) { f.q = "۱۰۰۱"; }), {1}},
        FilterCase {"q_blank_filters_nothing", with([](auto& f) { f.q = "   "; }), {3, 5, 2, 1, 4}},
        FilterCase {"q_plate_three", with([](auto& f) { f.q = "513"; }), {2, 1}},
        FilterCase {"q_plate_three_then_two", with([](auto& f) { f.q = "51312"; }), {2, 1}},
        FilterCase {"q_driver_file_name", with([](auto& f) { f.q = "علی"; }), {3, 4}},
        FilterCase {"q_receiver", with([](auto& f) { f.q = "سیمان"; }), {4}},
        FilterCase {"q_destination", with([](auto& f) { f.q = "تهران"; }), {5, 1}},
        FilterCase {"q_quote_is_text", with([](auto& f) { f.q = "' OR 1=1 --"; }), {}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// A row carries the driver file's name unless the bill has its own, the plate text, branch name and debt id;
// a bill whose driver file is missing is still listed.
TEST_F(ListTest, RowFields)
{
    exec(QStringLiteral("UPDATE bills SET branch_id = (SELECT id FROM branches WHERE is_main = 1) WHERE id = 1"));
    const qint64 debt = insert(QStringLiteral("debts"), {{"date", "1403/05/10"}, {"driver_id", reza}, {"bill_id", 1}, {"debit", 5}});
    insert(QStringLiteral("debts"), {{"date", "1403/05/10"}, {"driver_id", reza}, {"bill_id", 1}, {"debit", 6}});
    exec(QStringLiteral("UPDATE drivers SET full_name = 'علی تازه' WHERE id = :id"), {{"id", ali}});
    QMap<qint64, QVariantMap> rows;
    for (const auto& row : bills::list_bills(*ctx))
        rows.insert(row["id"].toLongLong(), row.to_map());
    EXPECT_EQ(rows[1]["driver_name"].toString(), QStringLiteral("رضا"));
    EXPECT_EQ(rows[1]["plate"].toString(), QStringLiteral("ایران 45 - 513 ع 12"));
    EXPECT_EQ(rows[1]["branch_name"].toString(), QStringLiteral("شعبه مرکزی"));
    EXPECT_TRUE(rows[1]["debt_id"].toLongLong() >= debt);
    EXPECT_TRUE(rows[2]["debt_id"].isNull());
    EXPECT_EQ(rows[3]["driver_name"].toString(), QStringLiteral("علی روی بارنامه"));
    EXPECT_EQ(rows[4]["driver_name"].toString(), QStringLiteral("علی تازه"));
    EXPECT_TRUE(rows[5]["driver_name"].isNull());
    EXPECT_EQ(rows[5]["plate"].toString(), QString());
    EXPECT_TRUE(rows[5]["branch_name"].isNull());
}

// `get` reads extra as a map, an empty one for text that is not JSON; a missing id is null.
TEST_F(ListTest, GetReadsExtra)
{
    exec(QStringLiteral("UPDATE bills SET extra = '{\"a\": 1}' WHERE id = 1"));
    exec(QStringLiteral("UPDATE bills SET extra = 'not json' WHERE id = 2"));
    EXPECT_EQ(extra_of(1).value("a").toInt(), 1);
    EXPECT_TRUE(extra_of(2).isEmpty());
    EXPECT_FALSE(bills::get(*ctx, 404).has_value());
}

// `get` gives the stored members in the order the text writes them, whatever
// wrote the text; the text itself stays as stored.
TEST_F(ListTest, GetKeepsTheStoredOrder)
{
    struct Case {
        const char* name;
        const char* stored;
        const char* read;  // `listed` of `extra_dict`
    };
    const QList<Case> cases = {
        {"written in a file's order", R"({"ستون ب": "۱", "ستون الف": "۲", "Zeta": "۳"})", "ستون ب=۱ | ستون الف=۲ | Zeta=۳"},
        {"written sorted", R"({"Zeta": "۳", "ستون الف": "۲", "ستون ب": "۱"})", "Zeta=۳ | ستون الف=۲ | ستون ب=۱"},
        {"a name written twice keeps its first place and its last value", R"({"b": "1", "a": "2", "b": "3"})",
         "b=3 | a=2"},
        {"an empty value is kept", R"({"خالی": "", "a": "1"})", "خالی= | a=1"},
        {"an array is no object", R"(["a", "b"])", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("UPDATE bills SET extra = :e WHERE id = 1"), {{QStringLiteral("e"), QString::fromUtf8(c.stored)}});
        EXPECT_EQ(listed(extra_of(1)), c.read);
        EXPECT_EQ(bills::get(*ctx, 1)->value("extra").toString().toStdString(), c.stored);
    }
}

// The day's commission leaves opening bills out, as the daily sheet's own refresh does.
TEST_F(ListTest, CommissionOnLeavesOpeningBillsOut)
{
    EXPECT_EQ(bills::commission_on(*ctx, "1403/05/10"), 2050000);
    EXPECT_EQ(bills::commission_on(*ctx, "1403/05/12"), 0);
    EXPECT_EQ(bills::commission_on(*ctx, "1403/01/01"), 0);
}

// Debtor bills of a day need their driver file and come in id order with the plate.
TEST_F(ListTest, DebtorBills)
{
    add_bill({{"driver_id", QVariant()}, {"date", "1403/05/10"}, {"is_debtor", 1}});
    const QList<QVariantMap> rows = bills::debtor_bills(*ctx, "1403/05/10");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["id"].toLongLong(), 1);
    EXPECT_EQ(rows[1]["id"].toLongLong(), 2);
    EXPECT_EQ(rows[0]["plate"].toString(), QStringLiteral("ایران 45 - 513 ع 12"));
}

// Recent options: newest first; the id stands in for a missing number, an empty name stays empty.
TEST_F(ListTest, RecentOptions)
{
    const auto options = bills::recent_options(*ctx, 2);
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0], qMakePair(QStringLiteral("2002 — علی روی بارنامه — 1403/05/12"), qint64(3)));
    EXPECT_EQ(options[1], qMakePair(QStringLiteral("5 —  — 1403/05/11"), qint64(5)));
}

// Destinations count bills and debts together, most used first.
TEST_F(ListTest, Destinations)
{
    for (int i = 0; i < 3; ++i)
        add_bill({{"driver_id", reza}, {"destination", "اصفهان"}});
    insert(QStringLiteral("debts"), {{"date", "1403/05/10"}, {"driver_id", reza}, {"destination", "تهران"}});
    insert(QStringLiteral("debts"), {{"date", "1403/05/10"}, {"driver_id", reza}, {"destination", "تهران"}});
    EXPECT_EQ(bills::destinations(*ctx), (QStringList {QStringLiteral("تهران"), QStringLiteral("اصفهان")}));
}

// Totals sum the amounts and the null-tolerant weight, and count the ticks; an empty list gives zeros.
TEST_F(ListTest, Totals)
{
    const bills::Totals t = bills::totals(bills::list_bills(*ctx));
    EXPECT_EQ(t.count, 5);
    EXPECT_EQ(t.freight_amount, 4 * 11550000 + 5000000);
    EXPECT_EQ(t.commission_amount, 3 * 1550000 + 500000 + 100);
    EXPECT_EQ(t.debtors, 2);
    EXPECT_EQ(t.after_receipt, 2);
    EXPECT_EQ(t.weight, 20000.0);
    const bills::Totals none = bills::totals(QList<QVariantMap>());
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.weight, 0.0);
}

}  // namespace
