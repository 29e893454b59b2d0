// The periodic management report on a small company: the spans it accepts
// and their labels, the monthly average, the comparison with the span before,
// the partners and the largest balances as the ledger stood at the span's end.
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "period_figures_fixture.h"
#include "app/reports/report_blocks.h"

using namespace period_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;

namespace {

class PeriodicReport : public PeriodTest {};

struct SpanCase {
    const char* name;
    int y1, m1, y2, m2;
    QString title;  // empty: refused
    QString subtitle_or_refusal;
    QStringList months;  // the trend rows, first and last
};
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }
class PeriodicSpans : public PeriodicReport, public ::testing::WithParamInterface<SpanCase> {};

// Accepted spans: the title by the number of months, the subtitle of the
// span, one chart category and one trend row per month across a new year.
// Refused spans: the builder's own messages.
TEST_P(PeriodicSpans, TitleMonthsOrRefusal)
{
    const SpanCase& c = GetParam();
    if (c.title.isEmpty()) {
        EXPECT_EQ(refusal([&] { catalog::periodic(*ctx, c.y1, c.m1, c.y2, c.m2); }), c.subtitle_or_refusal);
        return;
    }
    const engine::Report r = catalog::periodic(*ctx, c.y1, c.m1, c.y2, c.m2);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.subtitle, c.subtitle_or_refusal);
    EXPECT_FALSE(r.landscape);
    const engine::ColChart chart = blocks<engine::ColChart>(r).value(0);
    const engine::Table trend = blocks<engine::Table>(r).value(0);
    const int n = int(trend.body.size());
    EXPECT_EQ(chart.categories.size(), n);
    EXPECT_EQ(chart.height_mm, 34);
    ASSERT_EQ(chart.series.size(), 3);
    EXPECT_EQ(chart.series[0].name, "درآمد");
    EXPECT_EQ(chart.series[2].color, catalog::CHART_PROFIT);
    EXPECT_EQ(row_texts(trend, 0)[0], c.months[0]);
    EXPECT_EQ(row_texts(trend, n - 1)[0], c.months[1]);
    EXPECT_EQ(chart.categories.last(), c.months[1].section(QLatin1Char(' '), 0, 0));
    EXPECT_EQ(foot_texts(trend)[0], "جمع دوره");
    EXPECT_EQ(kpi(r, "میانگین سود ماهانه").note, QString::number(n) + " ماه");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeriodicSpans,
    ::testing::Values(
        SpanCase {"one_month", 1403, 4, 1403, 4, "گزارش مدیریتی 1 ماهه", "تیر 1403", {"تیر 1403", "تیر 1403"}},
        SpanCase {"quarter_across_the_year", 1402, 11, 1403, 1, "گزارش مدیریتی سه‌ماهه (فصلی)", "بهمن 1402 تا فروردین 1403",
                  {"بهمن 1402", "فروردین 1403"}},
        SpanCase {"half_year", 1403, 1, 1403, 6, "گزارش مدیریتی شش‌ماهه", "فروردین 1403 تا شهریور 1403",
                  {"فروردین 1403", "شهریور 1403"}},
        SpanCase {"year", 1403, 1, 1403, 12, "گزارش مدیریتی سالانه", "فروردین 1403 تا اسفند 1403",
                  {"فروردین 1403", "اسفند 1403"}},
        SpanCase {"five_months", 1403, 8, 1403, 12, "گزارش مدیریتی 5 ماهه", "آبان 1403 تا اسفند 1403",
                  {"آبان 1403", "اسفند 1403"}},
        SpanCase {"thirty_six_months", 1401, 4, 1404, 3, "گزارش مدیریتی 36 ماهه", "تیر 1401 تا خرداد 1404",
                  {"تیر 1401", "خرداد 1404"}},
        SpanCase {"thirty_seven_months", 1401, 3, 1404, 3, {}, "حداکثر بازه گزارش دوره‌ای ۳۶ ماه است.", {}},
        SpanCase {"reversed", 1403, 5, 1403, 2, {}, "بازه زمانی نامعتبر است (ماه شروع بعد از ماه پایان است).", {}},
        SpanCase {"reversed_across_the_year", 1404, 1, 1403, 12, {}, "بازه زمانی نامعتبر است (ماه شروع بعد از ماه پایان است).",
                  {}}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// The refusals come before anything is read: a user without `reports.view`
// is refused even for a bad span.
TEST_F(PeriodicReport, PermissionFirst)
{
    const auto user = with_permissions({"daily.view"});
    EXPECT_EQ(refusal([&] { catalog::periodic(*user, 1403, 5, 1403, 2); }), DENIED);
    EXPECT_EQ(refusal([&] { catalog::periodic(*user, 1403, 1, 1403, 2); }), DENIED);
}

struct PeriodicAverageCase {
    const char* name;
    qint64 income, cost;  // in the second of two months
    qint64 average;
    QString colour;
};
void PrintTo(const PeriodicAverageCase& c, std::ostream* os) { *os << c.name; }
class PeriodicAverage : public PeriodicReport, public ::testing::WithParamInterface<PeriodicAverageCase> {};

// The monthly average is the span's net profit over its months, an exact half
// to the even rial, coloured by the profit's sign.
TEST_P(PeriodicAverage, HalfToEven)
{
    if (GetParam().income)
        income("1403/02/10", GetParam().income);
    if (GetParam().cost)
        expense("1403/02/11", GetParam().cost, category(QStringLiteral("اداری")));
    const engine::Report r = catalog::periodic(*ctx, 1403, 1, 1403, 2);
    const engine::Kpi average = kpi(r, "میانگین سود ماهانه");
    EXPECT_EQ(average.value.toLongLong(), GetParam().average);
    EXPECT_EQ(average.color, GetParam().colour);
    EXPECT_EQ(average.note, "2 ماه");
}

INSTANTIATE_TEST_SUITE_P(Cases, PeriodicAverage,
                         ::testing::Values(PeriodicAverageCase {"loss_of_seven", 0, 7, -4, engine::BAD},
                                           PeriodicAverageCase {"profit_of_five", 5, 0, 2, engine::GOOD},
                                           PeriodicAverageCase {"profit_of_seven", 7, 0, 4, engine::GOOD},
                                           PeriodicAverageCase {"nothing", 0, 0, 0, engine::INK}),
                         [](const ::testing::TestParamInfo<PeriodicAverageCase>& info) { return std::string(info.param.name); });

struct CompareCase {
    const char* name;
    qint64 before, now;
    QString note, kind, growth;  // empty note: none
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }
class PeriodicCompare : public PeriodicReport, public ::testing::WithParamInterface<CompareCase> {};

// 1403/2-1403/4 against 1402/11-1403/1, the three months just before it.
TEST_P(PeriodicCompare, AgainstTheSpanBefore)
{
    const CompareCase& c = GetParam();
    if (c.before)
        income("1402/12/05", c.before);
    income("1402/10/30", 999999);  // the month before the span before
    income("1403/03/05", c.now);
    const engine::Report r = catalog::periodic(*ctx, 1403, 2, 1403, 4);
    EXPECT_EQ(kpi(r, "درآمد شرکت").note, c.growth);
    const QList<engine::Note> notes = blocks<engine::Note>(r);
    if (c.note.isEmpty()) {
        EXPECT_TRUE(notes.isEmpty());
        return;
    }
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].text, c.note);
    EXPECT_EQ(notes[0].kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeriodicCompare,
    ::testing::Values(
        CompareCase {"fall", 1000000, 900000,
                     "در مقایسه با دوره مشابه قبل (بهمن 1402 تا فروردین 1403)، درآمد 10.0٪ کاهش و سود خالص از 1,000,000 "
                     "به 900,000 ریال رسیده است.",
                     "warn", "▼ 10.0٪ نسبت به دوره قبل"},
        CompareCase {"equal", 500000, 500000,
                     "در مقایسه با دوره مشابه قبل (بهمن 1402 تا فروردین 1403)، درآمد 0.0٪ افزایش و سود خالص از 500,000 "
                     "به 500,000 ریال رسیده است.",
                     "good", "▲ 0.0٪ نسبت به دوره قبل"},
        CompareCase {"nothing_before", 0, 500000, {}, {}, {}}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

// The figures of a year: key figures, the trend's total row from the span's
// own summary, the income structure and the expense tables with the sheets.
TEST_F(PeriodicReport, FiguresAndSheets)
{
    income("1403/01/10", 300000);
    income("1403/07/10", 200000);
    const qint64 office = category(QStringLiteral("اداری"));
    expense("1403/02/02", 120000, office);
    expense("1403/02/03", 30000, category(QStringLiteral("پایانه"), false, office));
    payroll(1403, 5, 80000, 70000);
    const qint64 old = ledger_debt(60000, "1402/12/01");
    ledger_debt(45000, "1403/06/01");
    pay(old, 20000, "1403/03/01", false);
    partner(QStringLiteral("الف"), 33.5);
    partner(QStringLiteral("ب"), 66.5);

    const engine::Report r = catalog::periodic(*ctx, 1403, 1, 1403, 12);
    EXPECT_EQ(kpi(r, "درآمد شرکت").value.toLongLong(), 500000);
    EXPECT_EQ(kpi(r, "هزینه‌ها و حقوق").value.toLongLong(), 200000);
    EXPECT_EQ(kpi(r, "سود خالص").value.toLongLong(), 300000);
    EXPECT_EQ(kpi(r, "سود خالص").note, "حاشیه سود 60.0٪");
    EXPECT_EQ(kpi(r, "میانگین سود ماهانه").value.toLongLong(), 25000);
    EXPECT_EQ(kpi(r, "بدهی جدید رانندگان").value.toLongLong(), 45000);
    EXPECT_EQ(kpi(r, "بدهی جدید رانندگان").note, "وصول‌شده: 20,000");
    EXPECT_EQ(kpi(r, "مانده مطالبات پایان دوره").value.toLongLong(), 85000);
    EXPECT_EQ(blocks<engine::Kpis>(r)[0].items.size(), 8);

    const QList<engine::Table> tables = blocks<engine::Table>(r);
    ASSERT_EQ(tables.size(), 4);  // trend, expense groups, partners, debtors
    const engine::Table& trend = tables[0];
    ASSERT_EQ(trend.body.size(), 12);
    EXPECT_EQ(row_texts(trend, 0), (QStringList {"فروردین 1403", "0", engine::money(300000), "0", "0",
                                                  engine::money(300000), "100.0٪", engine::money(60000)}));
    EXPECT_EQ(row_texts(trend, 1)[3], engine::money(120000));
    EXPECT_EQ(foot_texts(trend), (QStringList {"جمع دوره", "0", engine::money(500000), engine::money(120000),
                                               engine::money(80000), engine::money(300000), "60.0٪",
                                               engine::money(85000)}));
    EXPECT_EQ(trend.font_size, 7.8);

    EXPECT_EQ(kv(r, "درآمد متفرقه"), engine::money(500000));
    EXPECT_EQ(blocks<engine::Kv>(r)[0].pairs[5].color, engine::GOOD);
    EXPECT_EQ(blocks<engine::Kv>(r)[0].pairs[4].color, engine::WARN);

    // Every expense, the pass-through sub-category counted under its group.
    EXPECT_EQ(foot_texts(tables[1]), (QStringList {"جمع هزینه‌ها", "2", engine::money(150000), "۱۰۰٪"}));
    const engine::Sheet* detail = sheet(r, "هزینه به تفکیک");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->headers, (QStringList {"گروه", "زیرگروه", "تعداد", "مبلغ"}));
    EXPECT_EQ(detail->money_cols, (QSet<int> {3}));
    EXPECT_EQ(detail->rows.size(), 2);

    EXPECT_EQ(tables[2].headers, (QStringList {"ردیف", "شریک", "درصد سهم", "سهم از سود"}));
    EXPECT_EQ(row_texts(tables[2], 0), (QStringList {"ب", "66.5٪", engine::money(199500)}));
    EXPECT_EQ(row_texts(tables[2], 1), (QStringList {"الف", "33.5٪", engine::money(100500)}));
    EXPECT_EQ(foot_texts(tables[2]), (QStringList {"جمع", "100٪", engine::money(300000)}));
    EXPECT_EQ(sheet_names(r), (QStringList {"روند ماهانه", "هزینه‌ها", "هزینه به تفکیک", "سهم شرکا"}));
}

// The total row under the month rows is their sum when the bills' company
// share changes from month to month (40% of Tir's commission, 10% of
// Mordad's), and the partners share the same summed profit.
TEST_F(PeriodicReport, TotalRowIsTheSumOfTheMonths)
{
    cash_sheet("1403/04/05", 2000000);
    cash_sheet("1403/05/05", 1000000);
    bill(1000000, {{"company_share", 400000}}, "1403/04/05");
    bill(1000000, {{"company_share", 100000}}, "1403/05/05");
    partner(QStringLiteral("الف"), 100);
    const engine::Report r = catalog::periodic(*ctx, 1403, 4, 1403, 5);
    const engine::Table trend = blocks<engine::Table>(r).value(0);
    ASSERT_EQ(trend.body.size(), 2);
    const QStringList foot = foot_texts(trend);
    for (int col = 1; col <= 5; ++col)
        EXPECT_EQ(app::core::money::parse_amount(foot[col]),
                  app::core::money::parse_amount(row_texts(trend, 0)[col])
                      + app::core::money::parse_amount(row_texts(trend, 1)[col]))
            << col;
    EXPECT_EQ(foot[2], engine::money(900000));
    EXPECT_EQ(kpi(r, "درآمد شرکت").value.toLongLong(), 900000);
    EXPECT_EQ(kv(r, "کمیسیون شرکت"), engine::money(900000));
    EXPECT_EQ(foot_texts(blocks<engine::Table>(r).value(2)).value(2), engine::money(900000));
}

// No partner: a muted paragraph instead of the table and no partners' sheet;
// a span without expenses still prints the expense table's total row.
TEST_F(PeriodicReport, NoPartnersNoExpenses)
{
    partner(QStringLiteral("بازنشسته"), 100, false);
    const engine::Report r = catalog::periodic(*ctx, 1403, 1, 1403, 3);
    const QList<engine::Para> paras = blocks<engine::Para>(r);
    ASSERT_EQ(paras.size(), 1);
    EXPECT_EQ(paras[0].text, "شریکی تعریف نشده است.");
    EXPECT_EQ(paras[0].color, engine::MUTED);
    const QList<engine::Table> tables = blocks<engine::Table>(r);
    ASSERT_EQ(tables.size(), 3);
    EXPECT_TRUE(tables[1].body.isEmpty());
    EXPECT_EQ(foot_texts(tables[1]), (QStringList {"جمع هزینه‌ها", "0", "0", "۱۰۰٪"}));
    EXPECT_TRUE(tables[2].body.isEmpty());  // no open debt
    EXPECT_EQ(sheet_names(r), (QStringList {"روند ماهانه", "هزینه‌ها", "هزینه به تفکیک"}));
}

// The largest balances name drivers and amounts one by one: only a user of the
// debtors ledger sees them, as on the dashboard; the span's figures stay.
TEST_F(PeriodicReport, TopDebtorsOnlyWithTheLedger)
{
    ledger_debt(40000, "1403/02/01");
    for (const bool ledger : {true, false}) {
        const auto user = with_permissions(ledger ? QStringList {"reports.view", "debts.view"} : QStringList {"reports.view"});
        const engine::Report r = catalog::periodic(*user, 1403, 1, 1403, 3);
        bool listed = false;
        for (const engine::Section& s : blocks<engine::Section>(r))
            listed = listed || s.title == "بیشترین مانده مطالبات";
        EXPECT_EQ(listed, ledger);
        bool named = false;
        for (const engine::Table& t : blocks<engine::Table>(r))
            for (int row = 0; row < t.body.size(); ++row)
                named = named || row_texts(t, row).contains(QStringLiteral("رضا کریمی"));
        EXPECT_EQ(named, ledger);
        EXPECT_EQ(blocks<engine::Table>(r).size(), ledger ? 3 : 2);
        EXPECT_EQ(kpi(r, "مانده مطالبات پایان دوره").value.toLongLong(), 40000);
    }
}

struct DebtorsCase {
    const char* name;
    int y1, m1, y2, m2;
    QList<qint64> remaining;  // the printed balances, in order
};
void PrintTo(const DebtorsCase& c, std::ostream* os) { *os << c.name; }
class PeriodicDebtors : public PeriodicReport, public ::testing::WithParamInterface<DebtorsCase> {};

// Seven indebted drivers: the five largest balances as the ledger stood at the
// span's end (debts dated after it left out, receipts after it not yet in),
// or as it stands today for a span that has not ended.
TEST_P(PeriodicDebtors, LargestBalancesAsOfTheEnd)
{
    for (int i = 0; i < 5; ++i) {
        const qint64 d = add_driver(QStringLiteral("راننده %1").arg(i), QString::number(700 + i));
        ledger_debt(10000 * (i + 1), "1403/02/01", {{"driver_id", d}});
    }
    // The first driver: 100,000 owed in Ordibehesht, 70,000 of it paid in Mehr.
    const qint64 big = ledger_debt(100000, "1403/02/05");
    pay(big, 70000, "1403/07/01", false);
    // The other driver's debt dated after the first span.
    ledger_debt(200000, "1403/08/01", {{"driver_id", other_driver}});

    const engine::Report r = catalog::periodic(*ctx, GetParam().y1, GetParam().m1, GetParam().y2, GetParam().m2);
    const engine::Table top = blocks<engine::Table>(r).last();
    EXPECT_EQ(top.headers, (QStringList {"ردیف", "راننده", "پلاک", "تعداد", "مانده"}));
    EXPECT_FALSE(top.foot);
    QList<qint64> got;
    for (int row = 0; row < top.body.size(); ++row)
        got << app::core::money::parse_amount(row_texts(top, row)[3]);
    EXPECT_EQ(got, GetParam().remaining);
    EXPECT_EQ(row_texts(top, 0)[2], "1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeriodicDebtors,
    ::testing::Values(DebtorsCase {"span_ended", 1403, 1, 1403, 6, {100000, 50000, 40000, 30000, 20000}},
                      DebtorsCase {"span_not_ended", 1404, 1, 1404, 12, {200000, 50000, 40000, 30000, 30000}}),
    [](const ::testing::TestParamInfo<DebtorsCase>& info) { return std::string(info.param.name); });

}  // namespace
