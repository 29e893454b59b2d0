// The customers, routes and drivers analyses: who counts as one customer or
// destination, the grouped figures, the captioned filters on alias "b", and
// the drivers' balances shown only to those who may see debts.
#include "app/reports/catalog/catalog.h"
#include "app/reports/catalog/cells.h"
#include "app/services/bills/fixture.h"
#include "app/reports/report_blocks.h"

using namespace bills_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;
namespace cells = app::reports::catalog::cells;

namespace {

// Range shared by most tests here. Dates are year/month/day text. Tests that add bills without a
// date expect them to be counted, so the fixture's default date has to stay between these two
// bounds.
const QString FROM = QStringLiteral("1403/05/01");
const QString TO = QStringLiteral("1403/05/31");

class Analysis : public CompanyTest {
protected:
    // Fields left out of the map are filled by the fixture, and several expected sums below rest
    // on those defaults.
    qint64 bill(const QVariantMap& fields) { return add_bill(fields); }
    // Picks the last table of the report, which in the customers analysis is the list with one row
    // per customer. The report must hold at least one table, because last() on an empty list is
    // not allowed.
    static engine::Table full(const engine::Report& r) { return blocks<engine::Table>(r).last(); }
};

struct CustomerCase {
    const char* name;
    QList<QVariantMap> bills;  // receiver_name, receiver_national_code
    int customers;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CustomerCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const CustomerCase& c, std::ostream* os) { *os << c.name; }
// Analysis already brings in the GoogleTest base class, so the parameter comes through
// WithParamInterface; TestWithParam would add a second one.
class CustomersKey : public Analysis, public ::testing::WithParamInterface<CustomerCase> {};

// Who is one customer: a national code whatever the names; without one, the
// exact name (null and empty apart); a code and a bare name apart.
TEST_P(CustomersKey, Count)
{
    for (const QVariantMap& b : GetParam().bills)
        bill(b);
    const engine::Report r = catalog::customers_analysis(*ctx, FROM, TO);
    // The count is checked twice, as the first headline figure and as the number of table rows, so
    // the two cannot drift apart unnoticed.
    EXPECT_EQ(blocks<engine::Kpis>(r)[0].items[0].value.toString(), QString::number(GetParam().customers));
    EXPECT_EQ(full(r).body.size(), GetParam().customers);
}

// An invalid QVariant, which Qt binds as SQL NULL, unlike the empty string used beside it.
const QVariant NUL;
// Names are compared untrimmed, so a trailing space makes a second customer. In NullAndEmptyNames
// the two null bills fall together and the empty one stands alone, giving 2. CodeEqualToAName uses
// the same text once as a code and once as a bare name: a grouping key that mixed both kinds of
// text would give 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CustomersKey,
    ::testing::Values(
        CustomerCase {"OneCodeTwoNames", {{{"receiver_name", "الف"}, {"receiver_national_code", "1"}},
                                          {{"receiver_name", "ب"}, {"receiver_national_code", "1"}}}, 1},
        CustomerCase {"NamesDifferingByASpace", {{{"receiver_name", "پارس"}}, {{"receiver_name", "پارس "}}}, 2},
        CustomerCase {"CodeAndTheSameBareName", {{{"receiver_name", "الف"}, {"receiver_national_code", "1"}},
                                                 {{"receiver_name", "الف"}}}, 2},
        CustomerCase {"NullAndEmptyNames", {{{"receiver_name", NUL}}, {{"receiver_name", ""}}, {{"receiver_name", NUL}}}, 2},
        CustomerCase {"NullAndEmptyCodesAreOne", {{{"receiver_name", "ج"}, {"receiver_national_code", NUL}},
                                                  {{"receiver_name", "ج"}, {"receiver_national_code", ""}}}, 1},
        CustomerCase {"CodeEqualToAName", {{{"receiver_name", "x"}, {"receiver_national_code", "ج"}},
                                           {{"receiver_name", "ج"}}}, 2}),
    [](const ::testing::TestParamInfo<CustomerCase>& info) { return std::string(info.param.name); });

// Figures, shares and the concentration sentence; an empty range reads 0.0٪
// with the plain full stop.
TEST_F(Analysis, CustomersFiguresAndShares)
{
    // Has to run before the first bill is added. With no freight the share has a zero divisor, yet
    // the sentence must still read 0.0.
    const engine::Report empty = catalog::customers_analysis(*ctx, FROM, TO);
    EXPECT_EQ(blocks<engine::Bullet>(empty)[0].text, "پنج مشتری اول 0.0٪ از کل کرایه‌ها را به خود اختصاص داده‌اند.");
    EXPECT_TRUE(blocks<engine::Bars>(empty)[0].items.isEmpty());
    EXPECT_TRUE(full(empty).body.isEmpty());

    // Seven customers with freights 1000, 900, and so on down to 400, which sum to 4900; seven
    // company shares of 10 give 70. Even-numbered bills have a null destination.
    for (int i = 0; i < 7; ++i)
        bill({{"receiver_name", QStringLiteral("م%1").arg(i)}, {"freight_amount", 1000 - i * 100},
              {"company_share", 10}, {"weight", 1500.5}, {"destination", i % 2 ? "قم" : QVariant()},
              {"is_after_receipt", i == 0 ? 1 : 0}});
    // A second bill for م0 with no freight: it raises the bill count to 8 while the freight total
    // stays 4900 and the customers stay seven.
    bill({{"receiver_name", "م0"}, {"freight_amount", 0}, {"destination", "یزد"}});
    const engine::Report r = catalog::customers_analysis(*ctx, FROM, TO);
    const QList<engine::Kpi> k = blocks<engine::Kpis>(r)[0].items;
    EXPECT_EQ(k[1].value.toString(), "8");
    EXPECT_EQ(k[2].value.toLongLong(), 4900);
    EXPECT_EQ(k[3].value.toLongLong(), 70);
    // 1000+900+800+700+600 = 4000 of 4900 = 81.6٪
    EXPECT_EQ(blocks<engine::Bullet>(r)[0].text,
              "پنج مشتری اول 81.6٪ از کل کرایه‌ها را به خود اختصاص داده‌اند — وابستگی درآمد به چند مشتری بالاست.");
    EXPECT_EQ(blocks<engine::Bars>(r)[0].items.size(), 7);
    const engine::Table t = full(r);
    // For م0 the null destination is not counted, so its two bills show one destination. The
    // weight 1500.5 reads 1,500, not 1,501, and the share is 1000 / 4900 = 20.4٪.
    EXPECT_EQ(row_texts(t, 0), (QStringList {"م0", "", "2", "1,500", "1", "1", engine::money(1000), engine::money(10), "20.4٪"}));
    ASSERT_TRUE(sheet(r, "مشتریان"));
    EXPECT_EQ(sheet(r, "مشتریان")->rows.size(), 7);
}

// Routes: null and empty destinations are one "نامشخص"; a trailing space is
// another destination; the average drops its fraction; tonnes to one decimal.
TEST_F(Analysis, RoutesFigures)
{
    const qint64 ali = add_driver("علی");
    bill({{"destination", "قم"}, {"freight_amount", 1000001}, {"weight", 12345}, {"driver_id", ali}});
    bill({{"destination", "قم"}, {"freight_amount", 1000000}, {"weight", 50}, {"driver_id", ali}});
    bill({{"destination", "قم "}, {"freight_amount", 10}});
    bill({{"destination", QVariant()}, {"freight_amount", 10}});
    bill({{"destination", ""}, {"freight_amount", 10}});
    // Carries the very label that blank destinations get, so if the date filter let it through,
    // the table would show a wrong count or an extra row.
    bill({{"destination", "نامشخص"}, {"freight_amount", 10}, {"date", "1403/06/01"}});  // outside the range
    const engine::Report r = catalog::routes_analysis(*ctx, FROM, TO);
    EXPECT_FALSE(r.landscape);
    const engine::Table t = blocks<engine::Table>(r)[0];
    ASSERT_EQ(t.body.size(), 3);
    // Weight is 12345 + 50 = 12395 kg, shown as 12.4 tonnes; the average is 2000001 / 2 =
    // 1000000.5, cut to 1000000. Both trips share one driver, hence the 1. The last amount comes
    // from values these bills do not set, so it follows the fixture's defaults.
    EXPECT_EQ(row_texts(t, 0), (QStringList {"قم", "2", "12.4", "1", engine::money(1000000), engine::money(2000001),
                                             engine::money(3100000)}));
    // The null and the empty destination make the 2; neither bill has a driver, so the driver
    // count is 0.
    EXPECT_EQ(row_texts(t, 1).mid(0, 4), (QStringList {"نامشخص", "2", "0.0", "0"}));
    EXPECT_EQ(row_texts(t, 2)[0], "قم ");
    EXPECT_EQ(blocks<engine::Kpis>(r)[0].items[2].value.toString(), "12.4 تن");
    EXPECT_EQ(sheet(r, "مقاصد")->rows.size(), 3);
    const engine::Report none = catalog::routes_analysis(*ctx, "1400/01/01", "1400/01/31");
    EXPECT_EQ(blocks<engine::Kpis>(none)[0].items[2].value.toString(), "0.0 تن");
}

// The after-receipt and branch filters narrow every analysis through alias
// "b", and the subtitle names them.
TEST_F(Analysis, FiltersApplyAndAreCaptioned)
{
    const qint64 ali = add_driver("علی");
    const qint64 branch = insert("branches", {{"name", "مرکزی"}});
    // This bill matches both filters and the next one matches neither, so each filter must leave
    // exactly one of the two.
    bill({{"receiver_name", "الف"}, {"destination", "قم"}, {"driver_id", ali}, {"is_after_receipt", 1}, {"branch_id", branch}});
    bill({{"receiver_name", "ب"}, {"destination", "یزد"}, {"driver_id", ali}, {"is_after_receipt", 0}});
    const QVariantMap ar {{"has_ar", true}};
    const QVariantMap in_branch {{"branch_id", branch}, {"branch_name", "مرکزی"}};
    using Builder = engine::Report (*)(Context&, const QString&, const QString&, const QVariantMap&);
    // A function pointer carries no default arguments, so each call below passes the filters
    // explicitly, even when they are empty.
    for (Builder build : {Builder(catalog::customers_analysis), Builder(catalog::routes_analysis),
                          Builder(catalog::drivers_performance)}) {
        const engine::Report all = build(*ctx, FROM, TO, {});
        EXPECT_EQ(all.subtitle, "از " + FROM + " تا " + TO);
        const engine::Report only = build(*ctx, FROM, TO, ar);
        EXPECT_EQ(only.subtitle, "از " + FROM + " تا " + TO + " | فیلتر: دارای کرایه پس از رسید");
        const engine::Report branch_only = build(*ctx, FROM, TO, in_branch);
        EXPECT_TRUE(branch_only.subtitle.endsWith("شعبه: مرکزی"));
        // Both bills belong to one driver, so filtering cannot change the number of rows in this
        // report; the trips column shows the effect instead, 1 against 2.
        if (build == Builder(catalog::drivers_performance)) {
            EXPECT_EQ(row_texts(blocks<engine::Table>(only)[0], 0)[3], "1");
            EXPECT_EQ(row_texts(blocks<engine::Table>(all)[0], 0)[3], "2");
        } else {
            EXPECT_EQ(full(only).body.size(), 1);
            EXPECT_EQ(full(branch_only).body.size(), 1);
            EXPECT_EQ(full(all).body.size(), 2);
        }
    }
}

// Drivers: trips, rate and balance (whole remaining debt, whatever the range);
// 26 print, 27 leave one to the sheet; without debts.view balances read "—".
TEST_F(Analysis, DriversPerformance)
{
    QList<qint64> drivers;
    for (int i = 0; i < 27; ++i)
        drivers << add_driver(QStringLiteral("راننده %1").arg(i), QString::number(100 + i));
    // Driver 0 gets three bills, the first of them a debtor bill, and the other 26 drivers get one
    // each: 3 + 26 = 29 trips.
    for (int i = 0; i < 27; ++i)
        for (int n = 0; n <= (i == 0 ? 2 : 0); ++n)
            bill({{"driver_id", drivers[i]}, {"is_debtor", i == 0 && n == 0 ? 1 : 0}, {"weight", 1000}});
    // An inactive driver without a mobile number must still be listed, with the mobile cell blank.
    exec("UPDATE drivers SET is_active = 0, mobile = NULL WHERE id = :i", {{"i", drivers[0]}});
    // Balance is debit minus credit: 700 - 200 = 500 here and 0 - 300 = -300 for the next driver.
    // Both rows are dated after TO, so they would vanish if the range were applied to debts.
    insert("debts", {{"date", "1403/09/01"}, {"driver_id", drivers[0]}, {"debit", 700}, {"credit", 200}});
    insert("debts", {{"date", "1403/09/01"}, {"driver_id", drivers[1]}, {"debit", 0}, {"credit", 300}});
    // The expected 27 drivers and 29 trips take in each bill added above, so this filter value
    // must exclude none of them.
    const engine::Report r = catalog::drivers_performance(*ctx, FROM, TO, {{"cargo_kind", "unknown"}});
    const engine::Table t = blocks<engine::Table>(r)[0];
    ASSERT_EQ(t.body.size(), 26);
    // One debtor trip out of three gives 33.3٪, and 3 × 1000 kg gives 3.0 tonnes.
    EXPECT_EQ(row_texts(t, 0), (QStringList {"راننده 0", "ایران 45 - 100 ع 12", "", "3", "3.0", engine::money(34650000),
                                             engine::money(4650000), "1", "33.3٪", engine::money(500)}));
    // The balance is the tenth text in row_texts but cell 10 of the raw row, because the raw row
    // has one more cell in front.
    EXPECT_EQ(t.body[0][10].color, engine::BAD);
    EXPECT_TRUE(t.body[1][10].color.isEmpty() || t.body[1][10].color == engine::BAD);  // negative: the engine's own rule
    EXPECT_EQ(notes(r), QStringList {"برای چاپ تک‌صفحه‌ای، 1 راننده دیگر در این صفحه نیامده است؛ فهرست کامل در خروجی اکسل همین گزارش موجود است."});
    EXPECT_EQ(sheet(r, "رانندگان")->rows.size(), 27);
    const QList<engine::Kpi> k = blocks<engine::Kpis>(r)[0].items;
    EXPECT_EQ(k[0].value.toString(), "27");
    EXPECT_EQ(k[1].value.toString(), "29");
    // A plain net sum would be 500 - 300 = 200.
    EXPECT_EQ(k[3].value.toLongLong(), 500);  // the negative balance adds nothing

    // May see bills but not debts. The balance must be masked in the table, the headline figure
    // and the sheet alike, and the cell's colour dropped too, since it would still tell who owes.
    auto clerk = with_permissions({"bills.view"});
    const engine::Report hidden = catalog::drivers_performance(*clerk, FROM, TO);
    EXPECT_EQ(row_texts(blocks<engine::Table>(hidden)[0], 0).last(), "—");
    EXPECT_TRUE(blocks<engine::Table>(hidden)[0].body[0][10].color.isEmpty());
    EXPECT_EQ(blocks<engine::Kpis>(hidden)[0].items[3].value.toString(), "—");
    EXPECT_EQ(sheet(hidden, "رانندگان")->rows[0].last().toString(), "—");
    // The right to see debts does not open the report by itself. The temporary context lives until
    // the end of the full expression, so it outlasts the call.
    EXPECT_EQ(refusal([&] { catalog::drivers_performance(*with_permissions({"debts.view"}), FROM, TO); }), DENIED);
}

// The customers and the drivers are summed in memory from the range's bills:
// on a mixed range (codes, names and destinations null, empty or repeated,
// whole and fractional weights, bills without a driver or outside the range,
// the filters) each gives the rows of its grouped statement, in its order.
TEST_F(Analysis, CustomersAndDriversAsTheirGroupedStatements)
{
    QList<qint64> drivers;
    for (int i = 0; i < 6; ++i)
        drivers << add_driver(QStringLiteral("راننده %1").arg(i), QString::number(200 + i));
    insert("debts", {{"date", "1403/01/01"}, {"driver_id", drivers[2]}, {"debit", 900}, {"credit", 100}});
    // Debit and credit cancel out, so this driver's balance is 800 whether or not settled rows are
    // counted.
    insert("debts", {{"date", "1403/02/01"}, {"driver_id", drivers[2]}, {"debit", 50}, {"credit", 50},
                     {"status", "settled"}});
    const QVariantList codes {QVariant(), "", "11", "22", "33"};
    const QVariantList names {QVariant(), "", "پارس", "پارس ", "البرز"};
    const QVariantList dests {QVariant(), "", "قم", "یزد"};
    // The differing strides and remainders mix the fields in a repeatable way. Bill 1, for
    // example, gets code 11, the name with the trailing space, an empty destination, weight
    // 1000.25 and drivers[5]. Bills 0, 13, 26, 39 and 52 fall outside the range. Weights are
    // multiples of a quarter, exact in binary, so the order of adding cannot change a sum.
    for (int i = 0; i < 60; ++i)
        bill({{"date", i % 13 == 0 ? "1403/06/02" : "1403/05/10"},
              {"receiver_national_code", codes[(i * 7) % codes.size()]},
              {"receiver_name", names[(i * 3) % names.size()]},
              {"destination", dests[(i * 5) % dests.size()]},
              {"weight", i % 4 == 0 ? QVariant() : QVariant(1000.25 * (i % 9))},
              {"freight_amount", 1000000 + 7919 * ((i * 31) % 17)},
              {"company_share", 1000 * (i % 5)},
              {"driver_id", i % 7 == 6 ? QVariant() : QVariant(drivers[(i * 11) % drivers.size()])},
              {"is_debtor", i % 3 == 0 ? 1 : 0},
              {"is_after_receipt", i % 4 == 1 ? 1 : 0}});
    for (const QVariantMap& filters : {QVariantMap {}, QVariantMap {{"has_ar", true}}}) {
        // The grouped SQL serves as the reference. Rows are matched by position, so the in-memory
        // version must also reproduce its ordering.
        const auto [customers_sql, customers_params] = catalog::_customers_query(FROM, TO, filters);
        const QList<QVariantMap> customers = ctx->db.fetchall(customers_sql, customers_params);
        const engine::Table c = full(catalog::customers_analysis(*ctx, FROM, TO, filters));
        // Must stop the test on a mismatch, because the loop indexes the report's rows by the
        // statement's count.
        ASSERT_EQ(c.body.size(), customers.size());
        for (int i = 0; i < customers.size(); ++i) {
            const QVariantMap& want = customers[i];
            // Compares the first eight columns; the ninth, the share of total freight, is left
            // out.
            EXPECT_EQ(row_texts(c, i).mid(0, 8),
                      (QStringList {want["name"].toString(), want["code"].toString(), want["count"].toString(),
                                    cells::grouped(want["weight"].toDouble(), 0), want["dests"].toString(),
                                    want["ar"].toString(), engine::money(want["freight"].toLongLong()),
                                    engine::money(want["company"].toLongLong())}))
                << "customer " << i;
        }

        const auto [drivers_sql, drivers_params] = catalog::_drivers_query(FROM, TO, filters, true);
        const QList<QVariantMap> performance = ctx->db.fetchall(drivers_sql, drivers_params);
        const engine::Report d = catalog::drivers_performance(*ctx, FROM, TO, filters);
        // The sheet is used rather than the printed table because it holds the full list and
        // amounts that can be compared as numbers. Its rows have no extra leading cell, so the
        // balance is at index 9.
        const QList<QVariantList> rows = sheet(d, "رانندگان")->rows;
        ASSERT_EQ(rows.size(), performance.size());
        for (int i = 0; i < performance.size(); ++i) {
            const QVariantMap& want = performance[i];
            EXPECT_EQ(rows[i][0].toString(), want["full_name"].toString()) << "driver " << i;
            EXPECT_EQ(rows[i][3].toLongLong(), want["trips"].toLongLong()) << "driver " << i;
            EXPECT_EQ(rows[i][4].toString(), cells::tonnes(want["weight"].toDouble())) << "driver " << i;
            EXPECT_EQ(rows[i][5].toLongLong(), want["freight"].toLongLong()) << "driver " << i;
            EXPECT_EQ(rows[i][6].toLongLong(), want["commission"].toLongLong()) << "driver " << i;
            EXPECT_EQ(rows[i][7].toLongLong(), want["debtor_trips"].toLongLong()) << "driver " << i;
            EXPECT_EQ(rows[i][9].toLongLong(), want["balance"].toLongLong()) << "driver " << i;
        }
    }
}

}  // namespace
