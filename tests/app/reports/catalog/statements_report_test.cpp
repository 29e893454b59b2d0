// The income statement and the balance sheet on a company whose money all
// passes the daily cash sheets: the statement's rows, the balance figures,
// the pass-through liability net of what was paid out of it, and the note
// that says whether the sheet balances.
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/daily/fixture.h"
#include "app/reports/report_blocks.h"

#include <functional>

using namespace daily_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;

namespace {

const QString BALANCED = QStringLiteral("ترازنامه برقرار است: جمع دارایی‌ها برابر جمع بدهی‌ها و حقوق صاحبان سهام است.");

QString unbalanced(qint64 amount, bool assets_larger)
{
    return "مابه‌التفاوت " + app::core::money::fmt_amount(amount) + " ریال ("
           + (assets_larger ? QStringLiteral("دارایی بیشتر است") : QStringLiteral("بدهی و حقوق صاحبان سهام بیشتر است"))
           + ")؛ علت معمول آن درآمدهای متفرقه‌ای است که نقد آن در دفتر روزانه نیامده، کسورات حقوق، یا مغایرت صندوق است"
             " — این رقم پنهان نشده تا حسابدار بررسی کند.";
}

// The values of the balance sheet's Excel rows, in order.
QList<qint64> balance_values(const engine::Report& r)
{
    QList<qint64> out;
    if (const engine::Sheet* s = sheet(r, "ترازنامه"))
        for (const QVariantList& row : s->rows)
            out << row.value(1).toLongLong();
    return out;
}

class Statements : public DailyTest {
public:
    void insert_row(const QString& table, const QVariantMap& values) { insert(table, values); }
    void exec_sql(const QString& sql) { exec(sql); }
    void set(const QString& key, const QString& value) { db.set_setting(key, value); }

protected:
    void SetUp() override
    {
        DailyTest::SetUp();
        db.set_setting(QStringLiteral("report_sign_mode"), QStringLiteral("off"));
        operating = insert("expense_categories", {{"name", "اداری"}, {"code", "10"}});
        passthrough = insert("expense_categories", {{"name", "پایانه و بیمه"}, {"in_profit", 0}});
        employee = insert("employees", {{"full_name", "مریم"}});
    }

    // 1403/05: one bill of 1,000,000 commission (600,000 the company's, 400,000
    // passed on), taken as 500,000 card and 300,000 cash with a new debt of
    // 200,000; 50,000 of it received in the next day's cash; 100,000 operating
    // expenses and 80,000 pay of the month, paid in month 6.
    void month_through_the_cash()
    {
        bill(1000000, {{"company_share", 600000}, {"terminal_share", 300000}, {"insurance_amount", 70000}, {"fixed_fees", 30000}});
        const qint64 sheet_id =
            save({{"commission_source", "bills"}, {"card_total", 500000}, {"cash_total", 300000}}, {row(driver, 200000)});
        const qint64 debt = sheet_debts(sheet_id).value(0).value("id").toLongLong();
        ASSERT_NE(debt, 0);
        pay(debt, 50000, NEXT_DAY, true);
        save({{"commission_source", "bills"}, {"cash_total", 50000}}, {}, NEXT_DAY);
        ASSERT_EQ(stored_sheet(DAY).value("shortage").toLongLong(), 0);
        ASSERT_EQ(stored_sheet(NEXT_DAY).value("shortage").toLongLong(), 0);
        expense(operating, 100000, "1403/05/12");
        insert("payroll", {{"employee_id", employee}, {"year", 1403}, {"month", 5}, {"gross", 80000}, {"net", 80000},
                           {"paid_date", "1403/06/03"}});
        // After the period's end: neither the fund nor the liability moves.
        expense(passthrough, 99999, "1403/06/02");
        save({{"commission_source", "bills"}, {"cash_total", 40000}}, {}, "1403/06/04");
    }
    void expense(qint64 category, qint64 amount, const QString& day)
    {
        insert("expenses", {{"category_id", category}, {"amount", amount}, {"date", day}});
    }

    qint64 operating = 0;
    qint64 passthrough = 0;
    qint64 employee = 0;
};

struct PayoutCase {
    const char* name;
    QList<qint64> payouts;
};
void PrintTo(const PayoutCase& c, std::ostream* os) { *os << c.name; }
class Payouts : public Statements, public ::testing::WithParamInterface<PayoutCase> {};

// What was paid out of the pass-through money lowers both the fund and the
// liability, so the sheet balances whatever has been paid out; the payouts
// show only in the note on non-operating expenses.
TEST_P(Payouts, BalancesToZero)
{
    month_through_the_cash();
    qint64 paid = 0;
    for (const qint64 p : GetParam().payouts) {
        expense(passthrough, p, "1403/05/20");
        paid += p;
    }
    const engine::Report r = catalog::financial_statements(*ctx, 1403, 5, 1403, 5);
    EXPECT_EQ(r.title, "صورت‌های مالی");
    EXPECT_EQ(r.subtitle, catalog::_period_label(1403, 5, 1403, 5));
    EXPECT_EQ(sheet_names(r), (QStringList {"سود و زیان", "ترازنامه"}));

    const engine::Table income = blocks<engine::Table>(r)[0];
    ASSERT_EQ(income.body.size(), 5);
    EXPECT_EQ(row_texts(income, 0), (QStringList {"کمیسیون شرکت (درآمد اصلی)", engine::money(600000)}));
    EXPECT_EQ(row_texts(income, 1), (QStringList {"درآمدهای متفرقه", "0"}));
    EXPECT_EQ(row_texts(income, 2), (QStringList {"جمع درآمد", engine::money(600000)}));
    EXPECT_EQ(row_texts(income, 3), (QStringList {"هزینه — 10 - اداری", engine::money(-100000)}));
    EXPECT_EQ(row_texts(income, 4), (QStringList {"حقوق و دستمزد (ناخالص)", engine::money(-80000)}));
    EXPECT_EQ(foot_texts(income), (QStringList {"سود (زیان) خالص دوره", engine::money(420000)}));
    EXPECT_EQ(kpi(r, "حاشیه سود").value.toString(), "70.0٪");
    EXPECT_EQ(kpi(r, "سود (زیان) خالص").color, engine::GOOD);

    const qint64 fund = 500000 + 300000 + 50000 - 100000 - paid - 80000;
    const qint64 receivables = 200000 - 50000;
    const qint64 liability = 400000 - paid;
    EXPECT_EQ(balance_values(r), (QList<qint64> {fund, receivables, fund + receivables, liability, liability, 0, 420000,
                                                  420000, 0}));
    const QList<engine::Table> tables = blocks<engine::Table>(r);
    ASSERT_EQ(tables.size(), 4);
    EXPECT_EQ(row_texts(tables[2], 0),
              (QStringList {"بدهی به پایانه و بیمه (وجوه وصول‌شده، پرداخت‌نشده)", engine::money(liability)}));
    QStringList expected_notes;
    if (paid > 0)
        expected_notes << app::core::money::fmt_amount(paid)
                              + " ریال هزینه غیرعملیاتی در این دوره ثبت شده که در سود و زیان لحاظ نشده است (هزینه‌هایی"
                                " که در دسته‌بندی، «مؤثر در سود» نیستند).";
    expected_notes << BALANCED;
    EXPECT_EQ(notes(r), expected_notes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Payouts,
                         ::testing::Values(PayoutCase {"NothingPaid", {}}, PayoutCase {"PartlyPaid", {250000}},
                                           PayoutCase {"PaidInTwo", {250000, 150000}}),
                         [](const ::testing::TestParamInfo<PayoutCase>& info) { return std::string(info.param.name); });

struct GapCase {
    const char* name;
    std::function<void(Statements&)> change;
    qint64 capital;
    qint64 difference;
};
void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }
class Gaps : public Statements, public ::testing::WithParamInterface<GapCase> {};

// Money that bypasses the cash sheets is not hidden: the difference is its
// own line (signed in the workbook) and the warning names the larger side
// with the amount unsigned. The capital setting is cut toward zero; one that
// is no number counts 0.
TEST_P(Gaps, Difference)
{
    month_through_the_cash();
    GetParam().change(*this);
    const engine::Report r = catalog::financial_statements(*ctx, 1403, 5, 1403, 5);
    const QList<qint64> values = balance_values(r);
    ASSERT_EQ(values.size(), 9);
    EXPECT_EQ(values[5], GetParam().capital);
    EXPECT_EQ(values[8], GetParam().difference);
    const qint64 d = GetParam().difference;
    EXPECT_EQ(notes(r).last(), d == 0 ? BALANCED : unbalanced(d < 0 ? -d : d, d > 0));
    EXPECT_EQ(blocks<engine::Note>(r).last().kind, d == 0 ? "info" : "warn");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gaps,
    ::testing::Values(
        GapCase {"OtherIncomeOutsideTheCash",
                 [](Statements& t) { t.insert_row("other_incomes", {{"date", "1403/05/15"}, {"title", "اجاره"}, {"amount", 30000}}); },
                 0, -30000},
        GapCase {"PayDeductions",
                 [](Statements& t) { t.exec_sql("UPDATE payroll SET net = 70000"); }, 0, 10000},
        GapCase {"CapitalCut", [](Statements& t) { t.set("initial_capital", "12.9"); }, 12, -12},
        GapCase {"CapitalNegative", [](Statements& t) { t.set("initial_capital", "-7.8"); }, -7, 7},
        GapCase {"CapitalNoNumber", [](Statements& t) { t.set("initial_capital", "abc"); }, 0, 0},
        GapCase {"CapitalTooLarge", [](Statements& t) { t.set("initial_capital", "1e30"); }, 0, 0}),
    [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

// An empty company: every line 0, the margin "0.0٪", the sheet balances; a
// filter map changes nothing.
TEST_F(Statements, EmptyCompany)
{
    const engine::Report r = catalog::financial_statements(*ctx, 1403, 7, 1403, 9, {{"branch_id", 4}});
    EXPECT_EQ(r.subtitle, "فصل پاییز 1403");
    EXPECT_FALSE(r.landscape);
    EXPECT_EQ(kinds(r), (QStringList {"section", "table", "kpis", "section", "table", "table", "table", "note", "para"}));
    EXPECT_EQ(blocks<engine::Section>(r)[0].note, "دوره فصل پاییز 1403 (1403/07/01 تا 1403/09/30) — واحد: ریال");
    EXPECT_EQ(blocks<engine::Section>(r)[1].note, "در پایان دوره — 1403/09/30 — واحد: ریال");
    EXPECT_EQ(kpi(r, "حاشیه سود").value.toString(), "0.0٪");
    EXPECT_EQ(kpi(r, "سود (زیان) خالص").color, engine::INK);
    EXPECT_EQ(blocks<engine::Table>(r)[0].body.size(), 4);
    EXPECT_EQ(balance_values(r), QList<qint64>(9, 0));
    EXPECT_EQ(notes(r), QStringList {BALANCED});
}

// Retained profit runs from the first month with a bill, a daily sheet or an
// expense: other income before it stays out, and a company with none of
// them has none, whatever its other income and pay.
TEST_F(Statements, RetainedProfitStartsWithActivity)
{
    insert_row("other_incomes", {{"date", "1403/01/05"}, {"title", "اجاره"}, {"amount", 5000}});
    insert("payroll", {{"employee_id", employee}, {"year", 1403}, {"month", 2}, {"gross", 1000}, {"net", 1000}});
    EXPECT_EQ(balance_values(catalog::financial_statements(*ctx, 1403, 1, 1403, 6)).value(6), 0);
    expense(operating, 700, "1403/03/01");
    insert_row("other_incomes", {{"date", "1403/04/05"}, {"title", "اجاره"}, {"amount", 9000}});
    EXPECT_EQ(balance_values(catalog::financial_statements(*ctx, 1403, 1, 1403, 6)).value(6), 9000 - 700);
}

// A user without reports.view is refused before anything is read.
TEST_F(Statements, NeedsReportsView)
{
    EXPECT_EQ(refusal([&] { catalog::financial_statements(*with_permissions({"daily.view", "expenses.view"}), 1403, 1, 1403, 3); }),
              DENIED);
}

}  // namespace
