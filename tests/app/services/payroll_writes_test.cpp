// The payroll writes: employees, payslips and the monthly run, their checks,
// the database's own refusals in the user's words, and the read rights.
#include "app/services/payroll.h"
#include "app/services/bills/fixture.h"

using namespace bills_testing;
namespace payroll = app::services::payroll;

namespace {

class PayrollWrites : public CompanyTest {
protected:
    qint64 employee(const QString& name, qint64 salary = 1000, bool active = true)
    {
        return payroll::save_employee(*ctx, {{"full_name", name}, {"base_salary", salary}, {"is_active", active}});
    }
    QVariantMap slip(qint64 emp, int y, int m, const QVariantMap& extra = {})
    {
        QVariantMap d {{"employee_id", emp}, {"year", y}, {"month", m}, {"base_salary", 1000}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            d.insert(it.key(), it.value());
        return d;
    }
    qint64 slips() { return count("SELECT COUNT(*) FROM payroll"); }
};

struct SlipCase {
    const char* name;
    QVariantMap change;
    QString refusal;  // empty: saved
};

class PayslipChecks : public PayrollWrites, public ::testing::WithParamInterface<SlipCase> {};

// Each row changes one field of a valid payslip: the year and month bounds,
// the employee, the payment date and the amounts.
TEST_P(PayslipChecks, SavesOrRefuses)
{
    const qint64 emp = employee("رضا");
    QVariantMap d = slip(emp, 1403, 7);
    for (auto it = GetParam().change.cbegin(); it != GetParam().change.cend(); ++it)
        d.insert(it.key(), it.value());
    const QString refused = refusal([&] { payroll::save_payroll(*ctx, d); });
    EXPECT_EQ(refused, GetParam().refusal);
    EXPECT_EQ(slips(), refused.isEmpty() ? 1 : 0);
    EXPECT_EQ(topics.count("payroll"), refused.isEmpty() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PayslipChecks,
    ::testing::Values(
        SlipCase {"Year1300", {{"year", 1300}}, {}}, SlipCase {"Year1500", {{"year", "1500"}}, {}},
        SlipCase {"Year1299", {{"year", 1299}}, "سال یا ماه نامعتبر است."},
        SlipCase {"Year1501", {{"year", 1501}}, "سال یا ماه نامعتبر است."},
        SlipCase {"Month0", {{"month", 0}}, "سال یا ماه نامعتبر است."},
        SlipCase {"Month13", {{"month", 13}}, "سال یا ماه نامعتبر است."},
        SlipCase {"MonthEmpty", {{"month", ""}}, "سال یا ماه نامعتبر است."},
        SlipCase {"PersianDigitYear", {{"year", "۱۴۰۳"}}, {}},
        SlipCase {"NoEmployee", {{"employee_id", QVariant()}}, "انتخاب کارمند الزامی است."},
        SlipCase {"EmployeeZero", {{"employee_id", 0}}, "انتخاب کارمند الزامی است."},
        // The amounts are checked before everything else.
        SlipCase {"AmountsFirst", {{"employee_id", 0}, {"bonus", -5}}, "«پاداش» نمی‌تواند منفی باشد."},
        SlipCase {"PaidDateGood", {{"paid_date", "1403/7/5"}}, {}}),
    [](const ::testing::TestParamInfo<SlipCase>& info) { return std::string(info.param.name); });

// The invalid payment date names its field and today's date; a valid one is stored padded.
TEST_F(PayrollWrites, PaymentDateIsNormalisedOrRefused)
{
    const qint64 emp = employee("رضا");
    EXPECT_TRUE(refusal([&] { payroll::save_payroll(*ctx, slip(emp, 1403, 7, {{"paid_date", "1403/13/01"}})); })
                    .startsWith("تاریخ پرداخت معتبر نیست. نمونه صحیح: "));
    const qint64 id = payroll::save_payroll(*ctx, slip(emp, 1403, 7, {{"paid_date", "1403/7/5"}}));
    EXPECT_EQ(payroll::get_payroll(*ctx, id)->value("paid_date").toString(), "1403/07/05");
}

// One payslip per employee and month: a second is refused, the same one saves
// again under its id, and it may not move onto a month already taken.
TEST_F(PayrollWrites, OnePayslipPerEmployeeAndMonth)
{
    const qint64 emp = employee("رضا");
    const qint64 first = payroll::save_payroll(*ctx, slip(emp, 1403, 7));
    const QString dup = "حقوق این کارمند برای این ماه قبلا ثبت شده است.";
    EXPECT_EQ(refusal([&] { payroll::save_payroll(*ctx, slip(emp, 1403, 7)); }), dup);
    // A row as the list gives it (with full_name, position and a stale gross) saves back.
    QVariantMap row = payroll::list_payroll(*ctx, 1403, 7).first();
    row.insert("overtime", 500);
    row.insert("gross", 1);
    EXPECT_EQ(payroll::save_payroll(*ctx, row, first), first);
    const QVariantMap saved = *payroll::get_payroll(*ctx, first);
    EXPECT_EQ(saved.value("gross").toLongLong(), 1500);
    EXPECT_EQ(saved.value("net").toLongLong(), 1500);
    const qint64 second = payroll::save_payroll(*ctx, slip(emp, 1403, 8));
    EXPECT_EQ(refusal([&] { payroll::save_payroll(*ctx, slip(emp, 1403, 7), second); }), dup);
    EXPECT_EQ(payroll::save_payroll(*ctx, slip(emp, 1403, 9), second), second);
}

// An update writes every amount and the payment date: what the map lacks is
// cleared, and a payslip that no longer exists is named as such.
TEST_F(PayrollWrites, UpdateClearsWhatTheMapLacks)
{
    const qint64 emp = employee("رضا");
    const qint64 id = payroll::save_payroll(
        *ctx, slip(emp, 1403, 7, {{"bonus", 300}, {"paid_date", "1403/07/30"}, {"payment_method", "cash"}}));
    payroll::save_payroll(*ctx, slip(emp, 1403, 7), id);
    const QVariantMap row = *payroll::get_payroll(*ctx, id);
    EXPECT_EQ(row.value("bonus").toLongLong(), 0);
    EXPECT_TRUE(row.value("paid_date").isNull());
    EXPECT_EQ(row.value("payment_method").toString(), "cash");
    EXPECT_EQ(refusal([&] { payroll::save_payroll(*ctx, slip(emp, 1403, 10), 999); }),
              "رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد).");
    const qint64 fresh = payroll::save_payroll(*ctx, slip(emp, 1403, 8));
    EXPECT_EQ(payroll::get_payroll(*ctx, fresh)->value("payment_method").toString(), "transfer");
}

// Another window that writes the same employee and month first (the trigger
// stands for it) makes the database refuse; the user reads the duplicate
// sentence and nothing is written.
TEST_F(PayrollWrites, DuplicateFromARaceIsAServiceError)
{
    const qint64 emp = employee("رضا");
    exec("CREATE TRIGGER other_window BEFORE INSERT ON payroll WHEN NEW.notes = 'race' BEGIN "
         "INSERT INTO payroll (employee_id, year, month, base_salary, overtime, bonus, allowances, insurance_deduction,"
         " tax_deduction, advance_deduction, other_deduction, gross, net)"
         " VALUES (NEW.employee_id, NEW.year, NEW.month, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); END");
    EXPECT_EQ(refusal([&] { payroll::save_payroll(*ctx, slip(emp, 1403, 7, {{"notes", "race"}})); }),
              "حقوق این کارمند برای این ماه قبلا ثبت شده است.");
    EXPECT_EQ(slips(), 0);
    EXPECT_FALSE(topics.contains("payroll"));
}

// A payslip naming an employee that does not exist is refused in words.
TEST_F(PayrollWrites, MissingEmployeeIsAServiceError)
{
    EXPECT_EQ(refusal([&] { payroll::save_payroll(*ctx, slip(999, 1403, 7)); }),
              "کارمند انتخاب‌شده یافت نشد (ممکن است حذف شده باشد).");
    EXPECT_EQ(slips(), 0);
    EXPECT_EQ(audit_count("payroll", "create"), 0);
}

// The monthly run drafts the active employees without a payslip, from the
// base salary; a second run creates nothing; retired employees are skipped.
TEST_F(PayrollWrites, MonthlyRunDraftsOnlyWhatIsMissing)
{
    QList<qint64> ids;
    for (const QString n : {"آ", "ب", "پ", "ت", "ث"})
        ids << employee(n, 1000 * (ids.size() + 1));
    employee("ج", 9000, false);
    payroll::save_payroll(*ctx, slip(ids[0], 1403, 7));
    payroll::save_payroll(*ctx, slip(ids[3], 1403, 7));
    topics.clear();
    EXPECT_EQ(payroll::generate_month(*ctx, 1403, 7), 3);
    EXPECT_EQ(topics, QStringList {"payroll"});
    const QList<QVariantMap> month = payroll::list_payroll(*ctx, 1403, 7);
    ASSERT_EQ(month.size(), 5);
    for (const QVariantMap& r : month) {
        const qint64 base = r.value("base_salary").toLongLong();
        EXPECT_EQ(r.value("gross").toLongLong(), base);
        EXPECT_EQ(r.value("net").toLongLong(), base);
        EXPECT_NE(r.value("full_name").toString(), "ج");
    }
    for (const QVariantMap& r : month) {
        if (r.value("full_name").toString() == "پ") {
            EXPECT_EQ(r.value("base_salary").toLongLong(), 3000);
        }
    }
    EXPECT_EQ(audit_count("payroll", "create"), 5);
    EXPECT_EQ(payroll::generate_month(*ctx, 1403, 7), 0);
    EXPECT_EQ(slips(), 5);
}

// One transaction: the third employee's draft is refused (a negative salary
// written past the service), so none of the drafts is kept, nor their audit
// entries, nor a notice.
TEST_F(PayrollWrites, MonthlyRunFaultAtTheThirdWritesNothing)
{
    employee("آ");
    employee("ب");
    const qint64 third = employee("پ");
    employee("ت");
    exec("UPDATE employees SET base_salary = -5 WHERE id = :id", {{"id", third}});
    topics.clear();
    EXPECT_EQ(refusal([&] { payroll::generate_month(*ctx, 1403, 7); }), "«حقوق پایه» نمی‌تواند منفی باشد.");
    EXPECT_EQ(slips(), 0);
    EXPECT_EQ(audit_count("payroll", "create"), 0);
    EXPECT_TRUE(topics.isEmpty());
    exec("UPDATE employees SET base_salary = 5 WHERE id = :id", {{"id", third}});
    EXPECT_EQ(payroll::generate_month(*ctx, 1403, 7), 4);
}

// The year and month are checked by the drafts: a bad month fails while an
// employee is left to draft, and answers 0 when none is.
TEST_F(PayrollWrites, MonthlyRunChecksTheMonthThroughItsDrafts)
{
    EXPECT_EQ(payroll::generate_month(*ctx, 1403, 13), 0);
    employee("آ");
    EXPECT_EQ(refusal([&] { payroll::generate_month(*ctx, 1403, 13); }), "سال یا ماه نامعتبر است.");
    EXPECT_EQ(slips(), 0);
}

// The employee save: required name, mobile and hire date normalised, the
// national code checked when given, the base salary not negative; an update
// clears a mobile the map lacks.
TEST_F(PayrollWrites, EmployeeSaveNormalisesAndChecks)
{
    EXPECT_EQ(refusal([&] { payroll::save_employee(*ctx, {{"full_name", "  "}}); }),
              "وارد کردن «نام و نام خانوادگی» الزامی است.");
    EXPECT_EQ(refusal([&] { payroll::save_employee(*ctx, {{"full_name", "الف"}, {"national_code", "1234567890"}}); }),
              "کد ملی وارد شده معتبر نیست.");
    EXPECT_EQ(refusal([&] { payroll::save_employee(*ctx, {{"full_name", "الف"}, {"base_salary", -1}}); }),
              "«حقوق پایه» نمی‌تواند منفی باشد.");
    EXPECT_TRUE(refusal([&] { payroll::save_employee(*ctx, {{"full_name", "الف"}, {"hire_date", "1403/02/40"}}); })
                    .startsWith("تاریخ استخدام معتبر نیست. نمونه صحیح: "));
    const qint64 id = payroll::save_employee(
        *ctx, {{"full_name", " الف "}, {"mobile", "+98 912 345 6789"}, {"hire_date", "1403/1/5"},
               {"national_code", ""}, {"base_salary", "۱۲۰۰"}});
    QVariantMap e = *payroll::get_employee(*ctx, id);
    EXPECT_EQ(e.value("full_name").toString(), "الف");
    EXPECT_EQ(e.value("mobile").toString(), "09123456789");
    EXPECT_EQ(e.value("hire_date").toString(), "1403/01/05");
    EXPECT_EQ(e.value("base_salary").toLongLong(), 1200);
    EXPECT_TRUE(e.value("is_active").toBool());
    EXPECT_EQ(topics.count("employees"), 1);
    payroll::save_employee(*ctx, {{"full_name", "الف"}, {"position", "انباردار"}}, id);
    e = *payroll::get_employee(*ctx, id);
    EXPECT_TRUE(e.value("mobile").isNull());
    EXPECT_EQ(e.value("position").toString(), "انباردار");
    EXPECT_EQ(payroll::get_employee(*ctx, payroll::save_employee(*ctx, {{"full_name", "ب"}, {"mobile", "9121112233"}}))
                  ->value("mobile")
                  .toString(),
              "09121112233");
}

// An employee with a payslip is retired, not removed; one without is deleted.
TEST_F(PayrollWrites, DeleteEmployeeRetiresOrDeletes)
{
    const qint64 kept = employee("آ");
    const qint64 gone = employee("ب");
    payroll::save_payroll(*ctx, slip(kept, 1403, 7));
    EXPECT_EQ(payroll::delete_employee(*ctx, kept), "deactivated");
    EXPECT_FALSE(payroll::get_employee(*ctx, kept)->value("is_active").toBool());
    EXPECT_EQ(slips(), 1);
    EXPECT_EQ(payroll::delete_employee(*ctx, gone), "deleted");
    EXPECT_FALSE(payroll::get_employee(*ctx, gone).has_value());
    EXPECT_EQ(payroll::delete_employee(*ctx, 999), "deleted");
    payroll::delete_payroll(*ctx, payroll::list_payroll(*ctx).first().value("id").toLongLong());
    EXPECT_EQ(slips(), 0);
    EXPECT_EQ(audit_count("payroll", "delete"), 1);
}

// The record reads need payroll.view; the figures stay open to their callers;
// the monthly run needs only payroll.edit; writes follow edit and delete.
TEST_F(PayrollWrites, RightsOfReadsAndWrites)
{
    const qint64 emp = employee("آ");
    const qint64 id = payroll::save_payroll(*ctx, slip(emp, 1403, 7));
    auto editor = with_permissions({"payroll.edit"});
    EXPECT_EQ(refusal([&] { payroll::list_employees(*editor); }), DENIED);
    EXPECT_EQ(refusal([&] { payroll::get_employee(*editor, emp); }), DENIED);
    EXPECT_EQ(refusal([&] { payroll::list_payroll(*editor, 1403, 7); }), DENIED);
    EXPECT_EQ(refusal([&] { payroll::get_payroll(*editor, id); }), DENIED);
    EXPECT_EQ(payroll::cost_for_months(*editor, {1403, 1}, {1403, 12}), 1000);
    EXPECT_EQ(payroll::generate_month(*editor, 1403, 8), 1);
    EXPECT_EQ(refusal([&] { payroll::delete_payroll(*editor, id); }), DENIED);

    auto viewer = with_permissions({"payroll.view"});
    EXPECT_EQ(payroll::list_employees(*viewer).size(), 1);
    EXPECT_TRUE(payroll::get_employee(*viewer, emp).has_value());
    EXPECT_EQ(payroll::list_payroll(*viewer, 1403, 7).size(), 1);
    EXPECT_TRUE(payroll::get_payroll(*viewer, id).has_value());
    EXPECT_EQ(refusal([&] { payroll::save_employee(*viewer, {{"full_name", "ب"}}); }), DENIED);
    EXPECT_EQ(refusal([&] { payroll::generate_month(*viewer, 1403, 9); }), DENIED);
    EXPECT_EQ(refusal([&] { payroll::delete_employee(*viewer, emp); }), DENIED);
}

}  // namespace
