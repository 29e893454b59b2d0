// The payroll reads: the payslip arithmetic, the employee and payslip lists
// with their filters and order, the sums under a list and a period's cost.
#include "app/services/payroll.h"
#include "app/services/bills/fixture.h"

using namespace bills_testing;
namespace payroll = app::services::payroll;

namespace {

// One row of the table. An empty refusal means the amounts must be accepted; otherwise the row
// expects a ServiceError with exactly that text, and its gross and net are never compared.
struct ComputeCase {
    const char* name;
    QVariantMap given;
    qint64 gross;
    qint64 net;
    QString refusal;
};

class PayrollCompute : public ::testing::TestWithParam<ComputeCase> {};

// Each row: the amounts read, gross and net, or the refusal.
TEST_P(PayrollCompute, Computes)
{
    const ComputeCase& c = GetParam();
    try {
        const QVariantMap out = payroll::compute(c.given);
        // A row that expects a refusal fails here if compute returns normally, so a missing throw
        // cannot pass unnoticed.
        EXPECT_TRUE(c.refusal.isEmpty());
        EXPECT_EQ(out.value("gross").toLongLong(), c.gross);
        EXPECT_EQ(out.value("net").toLongLong(), c.net);
        // Each amount must come back as a 64-bit integer, including those the row leaves out: a
        // missing key would yield an invalid QVariant, whose type differs.
        for (const QString& key : payroll::EARNINGS() + payroll::DEDUCTIONS())
            EXPECT_EQ(out.value(key).typeId(), QMetaType::LongLong) << key.toStdString();
        // Notes pass through untouched. Where a row gives none, both sides are invalid QVariants
        // and compare equal.
        EXPECT_EQ(out.value("notes"), c.given.value("notes"));
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), c.refusal);
    }
}

// The boundary lies between two rows: deductions of 60 + 40 against earnings of 100 are accepted
// with net 0, while 101 against 100 is refused. The lambda turns each row's name into the test's
// suffix, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayrollCompute,
    ::testing::Values(
        ComputeCase {"PersianDigits", {{"base_salary", "۱٬۲۰۰٬۰۰۰"}, {"notes", "x"}}, 1200000, 1200000, {}},
        ComputeCase {"TextThatIsNoNumber", {{"base_salary", 1000}, {"bonus", "abc"}}, 1000, 1000, {}},
        ComputeCase {"GivenGrossIgnored", {{"base_salary", 10}, {"gross", 999}, {"net", 999}}, 10, 10, {}},
        ComputeCase {"DeductionsEqualEarnings", {{"base_salary", 100}, {"tax_deduction", 60}, {"other_deduction", 40}},
                     100, 0, {}},
        ComputeCase {"DeductionsAbove", {{"base_salary", 100}, {"tax_deduction", 101}}, 0, 0,
                     "جمع کسورات از جمع حقوق و مزایا بیشتر است."},
        ComputeCase {"NegativeOvertime", {{"overtime", "-100"}}, 0, 0, "«اضافه‌کار» نمی‌تواند منفی باشد."},
        ComputeCase {"FirstNegativeNamed", {{"tax_deduction", -1}, {"bonus", -1}}, 0, 0, "«پاداش» نمی‌تواند منفی باشد."}),
    [](const ::testing::TestParamInfo<ComputeCase>& info) { return std::string(info.param.name); });

class PayrollReads : public CompanyTest {
protected:
    qint64 employee(const QString& name, bool active = true, const QVariantMap& extra = {})
    {
        QVariantMap v {{"full_name", name}, {"is_active", active ? 1 : 0}};
        // Extras go in last, so one with the same key replaces the default.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        return insert("employees", v);
    }
    // Inserts the row directly, without payroll::compute, so gross and net are worked out here:
    // base 200 with tax 50 stores gross 200 and net 150.
    qint64 slip(qint64 emp, int y, int m, qint64 base, qint64 tax = 0)
    {
        return insert("payroll", {{"employee_id", emp}, {"year", y}, {"month", m}, {"base_salary", base},
                                  {"tax_deduction", tax}, {"gross", base}, {"net", base - tax}});
    }
};

// Employees: active first, by name; the filter and the search as typed.
TEST_F(PayrollReads, Employees)
{
    employee("ب", true, {{"mobile", "09120000000"}});
    employee("الف", false);
    const qint64 a = employee("آ", true, {{"position", "حسابدار"}});
    QStringList names;
    for (const QVariantMap& e : payroll::list_employees(*ctx))
        names << e.value("full_name").toString();
    // The inactive employee comes last although the name sorts before "ب"; insertion order would
    // give another result too.
    EXPECT_EQ(names, (QStringList {"آ", "ب", "الف"}));
    // False selects the inactive ones; std::nullopt, as used below, is what leaves the filter off.
    EXPECT_EQ(payroll::list_employees(*ctx, false).size(), 1);
    EXPECT_EQ(payroll::list_employees(*ctx, true).size(), 2);
    // The search matches part of a mobile number here and part of a position in the next check.
    EXPECT_EQ(payroll::list_employees(*ctx, std::nullopt, "09").size(), 1);
    EXPECT_EQ(payroll::list_employees(*ctx, std::nullopt, "حساب").size(), 1);
    EXPECT_EQ(payroll::get_employee(*ctx, a)->value("position").toString(), "حسابدار");
    EXPECT_FALSE(payroll::get_employee(*ctx, 999).has_value());
}

// Payslips: filters, the month range across a year end, newest first then by name; sums and cost.
TEST_F(PayrollReads, PayslipsSumsAndCost)
{
    // Inserted before "آ", so that ordering by id would not pass for ordering by name.
    const qint64 b = employee("ب");
    const qint64 a = employee("آ");
    slip(b, 1403, 11, 100);
    slip(a, 1403, 11, 200, 50);
    slip(a, 1403, 10, 400);
    const qint64 last = slip(a, 1404, 2, 800);
    slip(a, 1404, 3, 1600);
    QStringList seen;
    // Zeros leave year, month and employee unfiltered. Both ends of the range are included, and
    // 1403/10 and 1404/3 fall just outside. Year and month must be compared together, since the
    // starting month 11 is greater than the ending month 2.
    for (const QVariantMap& p : payroll::list_payroll(*ctx, 0, 0, 0, payroll::YearMonth {1403, 11},
                                                      payroll::YearMonth {1404, 2}))
        seen << QStringLiteral("%1/%2 %3").arg(p.value("year").toInt()).arg(p.value("month").toInt())
                    .arg(p.value("full_name").toString());
    EXPECT_EQ(seen, (QStringList {"1404/2 آ", "1403/11 آ", "1403/11 ب"}));
    const QList<QVariantMap> month = payroll::list_payroll(*ctx, 1403, 11);
    ASSERT_EQ(month.size(), 2);
    EXPECT_EQ(payroll::list_payroll(*ctx, 0, 0, b).size(), 1);
    // Net is 100 + 150 = 250, the 50 of tax being the whole difference from gross.
    const QVariantMap t = payroll::totals(month);
    EXPECT_EQ(t.value("gross").toLongLong(), 300);
    EXPECT_EQ(t.value("net").toLongLong(), 250);
    EXPECT_EQ(t.value("tax_deduction").toLongLong(), 50);
    EXPECT_EQ(t.value("count").toLongLong(), 2);
    const QVariantMap none = payroll::totals({});
    // An empty list still yields the full set of keys.
    EXPECT_EQ(none.size(), 11);
    EXPECT_EQ(none.value("count").toLongLong(), 0);
    // 100 + 200 + 800: the cost is taken before deductions, as net pay would give 1050.
    EXPECT_EQ(payroll::cost_for_months(*ctx, {1403, 11}, {1404, 2}), 1100);
    EXPECT_EQ(payroll::get_payroll(*ctx, last)->value("base_salary").toLongLong(), 800);
    EXPECT_FALSE(payroll::get_payroll(*ctx, 999).has_value());
}

}  // namespace
