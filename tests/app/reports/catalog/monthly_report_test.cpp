// The monthly financial report on a small company: the month against the one
// before it (across the new year), a loss month shared among partners, the
// working days without a cash sheet, who gets the workbook's cash sheets, and
// the growth texts.
#include "app/reports/catalog/catalog.h"
#include "period_figures_fixture.h"
#include "app/reports/report_blocks.h"

using namespace period_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;
namespace jalali = app::core::jalali;

namespace {

class MonthlyReport : public PeriodTest {};

// Farvardin 1404 against Esfand 1403: the comparison's month headers, the
// cards' growth notes, the income rows with the bills' pass-through parts and
// the sheets in their order.
TEST_F(MonthlyReport, FirstMonthAgainstTheLastOfTheYearBefore)
{
    income("1403/12/10", 1000000);
    income("1404/01/10", 900000);
    expense("1404/01/12", 100000, category(QStringLiteral("اداری")));
    cash_sheet("1404/01/05");
    bill(1000000, {{"company_share", 400000}, {"terminal_share", 300000}, {"insurance_amount", 200000}, {"fixed_fees", 100000}},
         "1404/01/07");

    const engine::Report r = catalog::monthly(*ctx, 1404, 1);
    EXPECT_EQ(r.title, "گزارش جامع مالی ماهانه");
    EXPECT_EQ(r.subtitle, "فروردین 1404");
    EXPECT_FALSE(r.landscape);

    const engine::Kpi revenue = kpi(r, "درآمد شرکت");
    EXPECT_EQ(revenue.value.toLongLong(), 900000);
    EXPECT_EQ(revenue.color, catalog::CHART_REV);
    EXPECT_EQ(revenue.note, "▼ 10.0٪ نسبت به دوره قبل");
    EXPECT_EQ(kpi(r, "هزینه‌ها و حقوق").note, "");
    EXPECT_EQ(kpi(r, "سود خالص").value.toLongLong(), 800000);
    EXPECT_EQ(kpi(r, "سود خالص").color, engine::GOOD);
    EXPECT_EQ(kpi(r, "سود خالص").note, "حاشیه سود 88.9٪");
    EXPECT_EQ(kpi(r, "مانده مطالبات").color, engine::INK);
    EXPECT_EQ(kpi(r, "مانده مطالبات").note, "در پایان فروردین");

    const QList<engine::Table> tables = blocks<engine::Table>(r);
    ASSERT_EQ(tables.size(), 3);  // income, expenses, comparison: no partner, no partners' table
    const engine::Table& in = tables[0];
    ASSERT_EQ(in.body.size(), 5);
    EXPECT_EQ(row_texts(in, 0), (QStringList {"درآمد ناخالص (پرداختی رانندگان)", "0", "1 روز صندوق | 1 بارنامه"}));
    EXPECT_EQ(row_texts(in, 1), (QStringList {"کسر: تخفیف | اضافه: اضافه دریافت", "0", "تخفیف 0 | اضافه دریافت 0"}));
    EXPECT_EQ(row_texts(in, 2)[2], "پایانه 300,000 | بیمه 200,000 | بیمه ثابت و مالیات 100,000");
    EXPECT_EQ(row_texts(in, 4), (QStringList {"درآمدهای متفرقه", engine::money(900000), ""}));
    EXPECT_EQ(foot_texts(in), (QStringList {"جمع درآمد شرکت", engine::money(900000), ""}));

    EXPECT_EQ(row_texts(tables[1], 0), (QStringList {"اداری", "1", engine::money(100000), "100.0٪"}));
    EXPECT_EQ(foot_texts(tables[1]), (QStringList {"جمع هزینه‌ها", "1", engine::money(100000), "۱۰۰٪"}));

    const engine::Table& cmp = tables[2];
    EXPECT_EQ(cmp.headers, (QStringList {"ردیف", "شاخص", "اسفند 1403", "فروردین 1404", "تغییر"}));
    ASSERT_EQ(cmp.body.size(), 7);
    EXPECT_EQ(row_texts(cmp, 0), (QStringList {"درآمد شرکت", engine::money(1000000), engine::money(900000), "−10.0٪"}));
    EXPECT_EQ(row_texts(cmp, 2), (QStringList {"هزینه‌ها", "0", engine::money(100000), "—"}));
    EXPECT_FALSE(cmp.foot);

    const QList<engine::Bullet> analysis = blocks<engine::Bullet>(r);
    EXPECT_GE(analysis.size(), 1);
    EXPECT_LE(analysis.size(), 3);
    EXPECT_EQ(sheet_names(r), (QStringList {"درآمد", "هزینه‌ها", "مقایسه", "دفتر روزانه"}));
    // The cost figures without pass-through payments: four pairs.
    EXPECT_EQ(blocks<engine::Kv>(r)[0].pairs.size(), 4);
}

// A loss month: the profit in BAD, pass-through payments first among the cost
// figures, and the active partners still listed, each with 0.
TEST_F(MonthlyReport, LossMonthWithPartners)
{
    income("1404/02/03", 100000);
    expense("1404/02/04", 250000, category(QStringLiteral("اداری")));
    expense("1404/02/05", 40000, category(QStringLiteral("وجوه پایانه"), false));
    payroll(1404, 2, 50000, 45000);
    partner(QStringLiteral("الف"), 60);
    partner(QStringLiteral("ب"), 40);
    partner(QStringLiteral("ج"), 10, false);

    const engine::Report r = catalog::monthly(*ctx, 1404, 2);
    EXPECT_EQ(kpi(r, "سود خالص").value.toLongLong(), -200000);
    EXPECT_EQ(kpi(r, "سود خالص").color, engine::BAD);

    const QList<engine::Kv> figures = blocks<engine::Kv>(r);
    ASSERT_EQ(figures.size(), 2);
    ASSERT_EQ(figures[0].pairs.size(), 6);
    EXPECT_EQ(figures[0].pairs[0].k, "کسر: وجوه انتقالی پرداختی");
    EXPECT_EQ(figures[0].pairs[0].v, engine::money(-40000));
    EXPECT_EQ(figures[0].pairs[1].v, engine::money(250000));
    EXPECT_EQ(figures[0].pairs[1].color, engine::BAD);
    EXPECT_EQ(kv(r, "تعداد فیش حقوق"), "1 نفر");
    EXPECT_EQ(kv(r, "جمع هزینه و حقوق"), engine::money(300000));
    EXPECT_EQ(kv(r, "سود (زیان) خالص ماه", 1), engine::money(-200000));
    EXPECT_EQ(figures[1].pairs[2].color, engine::BAD);
    EXPECT_EQ(kv(r, "هزینه و حقوق", 1), engine::money(-300000));
    EXPECT_EQ(kv(r, "حاشیه سود", 1), "-200.0٪");
    EXPECT_EQ(figures[1].pairs[11].color, engine::GOOD);  // no cash variance

    const QList<engine::Table> tables = blocks<engine::Table>(r);
    ASSERT_EQ(tables.size(), 4);
    EXPECT_EQ(foot_texts(tables[1]), (QStringList {"جمع هزینه‌ها", "2", engine::money(290000), "۱۰۰٪"}));
    const engine::Table& shares = tables[2];
    EXPECT_EQ(shares.headers, (QStringList {"ردیف", "شریک", "درصد سهم", "سهم از سود خالص"}));
    ASSERT_EQ(shares.body.size(), 2);
    EXPECT_EQ(row_texts(shares, 0), (QStringList {"الف", "60٪", "0"}));
    EXPECT_EQ(row_texts(shares, 1), (QStringList {"ب", "40٪", "0"}));
    EXPECT_EQ(foot_texts(shares), (QStringList {"جمع", "100٪", "0"}));
    // No saved sheet in the month: no cash sheet in the workbook.
    EXPECT_EQ(sheet_names(r), (QStringList {"درآمد", "هزینه‌ها", "سهم شرکا", "مقایسه"}));
}

// A profitable month split 1,001 between two halves: the remainder goes to the first.
TEST_F(MonthlyReport, PartnersShareTheProfit)
{
    income("1404/02/03", 1001);
    partner(QStringLiteral("الف"), 50);
    partner(QStringLiteral("ب"), 50);
    const engine::Table shares = blocks<engine::Table>(catalog::monthly(*ctx, 1404, 2))[2];
    EXPECT_EQ(row_texts(shares, 0), (QStringList {"الف", "50٪", engine::money(501)}));
    EXPECT_EQ(row_texts(shares, 1), (QStringList {"ب", "50٪", engine::money(500)}));
    EXPECT_EQ(foot_texts(shares), (QStringList {"جمع", "100٪", engine::money(1001)}));
}

struct MissingCase {
    const char* name;
    int missing;
    QString note;  // empty: no note
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }
class MonthlyMissingDays : public MonthlyReport, public ::testing::WithParamInterface<MissingCase> {};

// The first working days of Farvardin 1404 left without a sheet, the rest
// saved: the note counts them all and lists at most twelve, without the year;
// Fridays never count.
TEST_P(MonthlyMissingDays, CountsAllListsTwelve)
{
    const QString friday = jalali::WEEKDAYS.last();
    int left = GetParam().missing;
    for (int day = 1; day <= 31; ++day) {
        const QString date = QStringLiteral("1404/01/%1").arg(day, 2, 10, QLatin1Char('0'));
        if (jalali::weekday_name(date) == friday)
            continue;
        if (left > 0)
            --left;
        else
            cash_sheet(date);
    }
    const engine::Report r = catalog::monthly(*ctx, 1404, 1);
    const QList<engine::Note> warned = blocks<engine::Note>(r);
    if (GetParam().note.isEmpty()) {
        EXPECT_TRUE(warned.isEmpty());
        return;
    }
    ASSERT_EQ(warned.size(), 1);
    EXPECT_EQ(warned[0].kind, "warn");
    EXPECT_EQ(warned[0].text, GetParam().note);
}

// Farvardin 1404 begins on a Friday (1404/01/01 is 2025-03-21): its Fridays are 1, 8, 15, 22 and 29.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonthlyMissingDays,
    ::testing::Values(
        MissingCase {"fifteen", 15,
                     "صندوق 15 روز کاری ثبت نشده است: 01/02، 01/03، 01/04، 01/05، 01/06، 01/07، 01/09، 01/10، 01/11، "
                     "01/12، 01/13، 01/14"},
        MissingCase {"three", 3, "صندوق 3 روز کاری ثبت نشده است: 01/02، 01/03، 01/04"},
        MissingCase {"none", 0, {}}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

struct AccessCase {
    const char* name;
    QStringList perms;
    bool refused;
    bool cash_sheets;
};
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }
class MonthlyAccess : public MonthlyReport, public ::testing::WithParamInterface<AccessCase> {};

// The report needs `reports.view`; the workbook's cash sheets need
// `daily.view` as well, and without it only they are left out.
TEST_P(MonthlyAccess, CashSheetsOnlyWithDailyView)
{
    cash_sheet("1404/01/05", 250000);
    income("1404/01/06", 70000);
    const auto user = with_permissions(GetParam().perms);
    if (GetParam().refused) {
        EXPECT_EQ(refusal([&] { catalog::monthly(*user, 1404, 1); }), DENIED);
        return;
    }
    const engine::Report r = catalog::monthly(*user, 1404, 1);
    EXPECT_EQ(bool(sheet(r, "دفتر روزانه")), GetParam().cash_sheets);
    EXPECT_EQ(kpi(r, "درآمد شرکت").value.toLongLong(), kpi(catalog::monthly(*ctx, 1404, 1), "درآمد شرکت").value.toLongLong());
    if (GetParam().cash_sheets) {
        EXPECT_EQ(sheet(r, "دفتر روزانه")->rows.size(), 2);  // the day and the total row
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonthlyAccess,
    ::testing::Values(AccessCase {"reports_only", {"reports.view"}, false, false},
                      AccessCase {"reports_and_daily", {"reports.view", "daily.view"}, false, true},
                      AccessCase {"daily_only", {"daily.view"}, true, false}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

struct GrowthCase {
    const char* name;
    double cur, prev;
    QString note, change;
};
void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }
class GrowthTexts : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(GrowthTexts, NoteAndChange)
{
    EXPECT_EQ(catalog::_growth_note(GetParam().cur, GetParam().prev), GetParam().note);
    EXPECT_EQ(catalog::_pct_change(GetParam().cur, GetParam().prev), GetParam().change);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrowthTexts,
    ::testing::Values(GrowthCase {"fall", 900000, 1000000, "▼ 10.0٪ نسبت به دوره قبل", "−10.0٪"},
                      GrowthCase {"flat", 5, 5, "▲ 0.0٪ نسبت به دوره قبل", "+0.0٪"},
                      GrowthCase {"from_a_loss", 50, -100, "▲ 150.0٪ نسبت به دوره قبل", "+150.0٪"},
                      GrowthCase {"to_nothing", 0, 1000, "▼ 100.0٪ نسبت به دوره قبل", "−100.0٪"},
                      GrowthCase {"nothing_before", 5, 0, "", "—"},
                      GrowthCase {"half_to_even", 10025, 10000, "▲ 0.2٪ نسبت به دوره قبل", "+0.2٪"}),
    [](const ::testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

}  // namespace
