/*
 * Builds the employee and payslip statements, works out each payslip's gross and net, and runs the
 * writes in transactions. A payslip, from a form or from the monthly run, goes through
 * `write_payslip`, which has `compute` settle the amounts before any row is touched. The key lists
 * drive both the arithmetic and the sums under a list, and the label table words the refusals. The
 * writes check their permission first, do their reads and changes inside `ctx.db.write`, and
 * notify once that has returned, so a refused write announces nothing. Periods are compared as
 * year × 100 + month throughout.
 */
#include "app/services/payroll.h"

#include "app/core/money.h"
#include "app/services/drivers/drivers.h"

#include <QSet>

namespace app::services::payroll {

using app::core::db::Connection;
using app::core::db::DatabaseError;
using app::services::base::ServiceError;

namespace {

const QString VIEW = QStringLiteral("payroll.view");
const QString EDIT = QStringLiteral("payroll.edit");
const QString REMOVE = QStringLiteral("payroll.delete");
// EMPLOYEES and PAYROLL each serve as a table name and as the topic given to `notify`; PAYROLL is
// also the entity name of payslip writes. Changing one of these strings changes all of its uses at
// once.
const QString EMPLOYEES = QStringLiteral("employees");
const QString PAYROLL = QStringLiteral("payroll");
const QString EMPLOYEE_ENTITY = QStringLiteral("employee");
// Shared by the look before the write and the unique rule's refusal, so the user reads the same
// sentence whichever of them catches the second payslip.
const QString DUPLICATE = QStringLiteral("حقوق این کارمند برای این ماه قبلا ثبت شده است.");

// SQLite's extended result codes of the two refusals a payslip write can meet
// when another window wrote first: the unique (employee, year, month) rule and
// the employee's foreign key.
constexpr int UNIQUE_REFUSED = 19 | (8 << 8);
// The low byte 19 is SQLite's general constraint error and the next byte says which constraint.
// The two values come to 2067 for unique and 787 for foreign key; comparing with plain 19 would
// not tell them apart.
constexpr int FOREIGN_KEY_REFUSED = 19 | (3 << 8);

// The employee list's statement; the filters and order of `list_employees`.
std::pair<QString, QVariantMap> employees_query(std::optional<bool> active, const QString& q)
{
    // The always-true condition lets each filter append its own " AND ..." without knowing whether
    // another came before it.
    QString sql = QStringLiteral("SELECT * FROM employees WHERE 1 = 1");
    QVariantMap params;
    if (active) {
        sql += QStringLiteral(" AND is_active = :a");
        params.insert(QStringLiteral("a"), *active ? 1 : 0);
    }
    if (!q.isEmpty()) {
        // One bound value serves all three columns. The ESCAPE clause makes a backslash in the
        // pattern take the next % or _ literally. The brackets keep the ORs together; without them
        // the `is_active` filter would bind to the name test alone.
        sql += QStringLiteral(" AND (full_name LIKE :q ESCAPE '\\' OR position LIKE :q ESCAPE '\\'"
                              " OR mobile LIKE :q ESCAPE '\\')");
        params.insert(QStringLiteral("q"), base::like_contains(q));
    }
    sql += QStringLiteral(" ORDER BY is_active DESC, full_name");
    return {sql, params};
}

// A whole number from a form or a caller's map: a number, or text of digits
// (Persian digits too); anything else is 0.
qint64 whole(const QVariant& v)
{
    if (v.isNull())
        return 0;
    bool ok = false;
    // The whole text has to be a number: "۱۴۰۳" gives 1403, while "12.5" and "12a" give 0. Callers
    // therefore treat 0 as missing or unreadable.
    const qint64 n = app::core::jalali::to_latin_digits(v.toString()).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

const QStringList& EARNINGS()
{
    // Built once and returned by reference, so every call yields the same address. `compute`
    // relies on that when it compares list pointers.
    static const QStringList keys {QStringLiteral("base_salary"), QStringLiteral("overtime"), QStringLiteral("bonus"),
                                   QStringLiteral("allowances")};
    return keys;
}

const QStringList& DEDUCTIONS()
{
    static const QStringList keys {QStringLiteral("insurance_deduction"), QStringLiteral("tax_deduction"),
                                   QStringLiteral("advance_deduction"), QStringLiteral("other_deduction")};
    return keys;
}

const QList<std::pair<QString, QString>>& LABELS()
{
    static const QList<std::pair<QString, QString>> labels {
        {QStringLiteral("base_salary"), QStringLiteral("حقوق پایه")},
        {QStringLiteral("overtime"), QStringLiteral("اضافه‌کار")},
        {QStringLiteral("bonus"), QStringLiteral("پاداش")},
        {QStringLiteral("allowances"), QStringLiteral("مزایا")},
        {QStringLiteral("insurance_deduction"), QStringLiteral("کسر بیمه")},
        {QStringLiteral("tax_deduction"), QStringLiteral("کسر مالیات")},
        {QStringLiteral("advance_deduction"), QStringLiteral("مساعده")},
        {QStringLiteral("other_deduction"), QStringLiteral("سایر کسورات")},
        {QStringLiteral("gross"), QStringLiteral("جمع حقوق و مزایا")},
        {QStringLiteral("net"), QStringLiteral("خالص پرداختی")},
    };
    return labels;
}

QString label_of(const QString& key)
{
    for (const auto& [k, title] : LABELS())
        if (k == key)
            return title;
    // An unknown key comes back as itself, so a message built from it still names the field.
    return key;
}

QList<QVariantMap> list_employees(Context& ctx, std::optional<bool> active, const QString& q)
{
    ctx.require(VIEW);
    const auto [sql, params] = employees_query(active, q);
    return ctx.db.fetchall(sql, params);
}

std::optional<QVariantMap> get_employee(Context& ctx, qint64 rid)
{
    ctx.require(VIEW);
    return app::services::base::get_row(ctx, EMPLOYEES, rid);
}

// Starts from a copy, so keys other than the amounts pass through, while a `gross` or `net`
// supplied by the caller is overwritten. For example, base_salary 100000, bonus 20000 and
// insurance_deduction 7000, the rest 0, give gross 120000 and net 113000.
QVariantMap compute(const QVariantMap& d)
{
    QVariantMap out = d;
    qint64 gross = 0;
    qint64 deductions = 0;
    // The outer loop walks the two lists by address, and that address later decides whether an
    // amount adds to `gross` or to `deductions`. Each amount is checked before it is added, so the
    // sums hold accepted values only.
    for (const QStringList* keys : {&EARNINGS(), &DEDUCTIONS()}) {
        for (const QString& key : *keys) {
            const qint64 amount = app::core::money::parse_amount(d.value(key));
            if (amount < 0)
                throw ServiceError(QStringLiteral("«") + label_of(key) + QStringLiteral("» نمی‌تواند منفی باشد."));
            app::core::money::check_max_amount(amount, label_of(key));
            out.insert(key, amount);
            (keys == &EARNINGS() ? gross : deductions) += amount;
        }
    }
    const qint64 net = gross - deductions;
    // A net of exactly 0 is accepted; only deductions above the earnings are refused.
    if (net < 0)
        throw ServiceError(QStringLiteral("جمع کسورات از جمع حقوق و مزایا بیشتر است."));
    out.insert(QStringLiteral("gross"), gross);
    out.insert(QStringLiteral("net"), net);
    return out;
}

QList<QVariantMap> list_payroll(Context& ctx, int year, int month, qint64 employee_id, std::optional<YearMonth> ym_from,
                                std::optional<YearMonth> ym_to)
{
    ctx.require(VIEW);
    QString sql = QStringLiteral(
        "SELECT p.*, e.full_name, e.position FROM payroll p JOIN employees e ON e.id = p.employee_id WHERE 1 = 1");
    QVariantMap params;
    if (year != 0) {
        sql += QStringLiteral(" AND p.year = :y");
        params.insert(QStringLiteral("y"), year);
    }
    if (month != 0) {
        sql += QStringLiteral(" AND p.month = :m");
        params.insert(QStringLiteral("m"), month);
    }
    if (employee_id != 0) {
        sql += QStringLiteral(" AND p.employee_id = :e");
        params.insert(QStringLiteral("e"), employee_id);
    }
    // Since a month stays below 100, the period number sorts like the calendar: 1402/12 is 140212
    // and comes before 1403/01, 140301. Comparing year and month separately would fail for ranges
    // that cross a year end.
    if (ym_from) {
        sql += QStringLiteral(" AND (p.year * 100 + p.month) >= :ymf");
        params.insert(QStringLiteral("ymf"), ym_from->year * 100 + ym_from->month);
    }
    if (ym_to) {
        sql += QStringLiteral(" AND (p.year * 100 + p.month) <= :ymt");
        params.insert(QStringLiteral("ymt"), ym_to->year * 100 + ym_to->month);
    }
    sql += QStringLiteral(" ORDER BY p.year DESC, p.month DESC, e.full_name");
    return ctx.db.fetchall(sql, params);
}

QVariantMap totals(const QList<QVariantMap>& rows)
{
    QVariantMap out;
    // A row that lacks a key adds 0 to its sum, and an empty list still yields every key, with 0
    // as its value and as `count`.
    for (const QString& key : EARNINGS() + DEDUCTIONS() + QStringList {QStringLiteral("gross"), QStringLiteral("net")}) {
        qint64 sum = 0;
        for (const QVariantMap& r : rows)
            sum += r.value(key).toLongLong();
        out.insert(key, sum);
    }
    out.insert(QStringLiteral("count"), qint64(rows.size()));
    return out;
}

qint64 cost_for_months(Context& ctx, YearMonth ym_from, YearMonth ym_to)
{
    // It sums `gross`, so deductions do not lower the cost. SUM over no rows is NULL, which
    // COALESCE turns into 0; a range whose start lies after its end matches nothing and gives 0
    // too.
    return ctx.db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(gross), 0) FROM payroll WHERE (year * 100 + month) BETWEEN :a AND :b"),
                {{QStringLiteral("a"), ym_from.year * 100 + ym_from.month},
                 {QStringLiteral("b"), ym_to.year * 100 + ym_to.month}})
        .toLongLong();
}

std::optional<QVariantMap> get_payroll(Context& ctx, qint64 rid)
{
    ctx.require(VIEW);
    return app::services::base::get_row(ctx, PAYROLL, rid);
}

qint64 save_employee(Context& ctx, const QVariantMap& data, qint64 rid)
{
    ctx.require_write(EDIT);
    QVariantMap rec = data;
    // `full_name`, `mobile`, `hire_date` and `base_salary` are put into `rec` whether or not
    // `data` has them. An update therefore handles all four each time, and a caller has to pass
    // the current values to keep them.
    rec.insert(QStringLiteral("full_name"),
               base::require_text(data.value(QStringLiteral("full_name")), QStringLiteral("نام و نام خانوادگی")));
    const std::optional<QString> mobile = drivers::normalize_mobile(data.value(QStringLiteral("mobile")));
    rec.insert(QStringLiteral("mobile"), mobile ? QVariant(*mobile) : QVariant());
    const QVariant code = data.value(QStringLiteral("national_code"));
    // A null or empty code skips the check, as the field is optional. The check does not alter the
    // value: `rec` keeps it as `data` gave it.
    if (!code.isNull() && !code.toString().isEmpty() && !drivers::valid_national_code(code))
        throw ServiceError(QStringLiteral("کد ملی وارد شده معتبر نیست."));
    const QString hired = base::optional_date(data.value(QStringLiteral("hire_date")), QStringLiteral("تاریخ استخدام"));
    rec.insert(QStringLiteral("hire_date"), hired.isNull() ? QVariant() : QVariant(hired));
    rec.insert(QStringLiteral("base_salary"),
               base::non_negative(data.value(QStringLiteral("base_salary")), QStringLiteral("حقوق پایه")));
    // A map taken from a stored row may carry `created_at`; it is dropped so that a save does not
    // write the creation time.
    rec.remove(QStringLiteral("created_at"));

    const qint64 id = ctx.db.write([&](Connection& c) {
        if (rid) {
            base::update_row(ctx, EMPLOYEES, rid, rec, EMPLOYEE_ENTITY, &c);
            return rid;
        }
        return base::insert_row(ctx, EMPLOYEES, rec, EMPLOYEE_ENTITY, &c);
    });
    ctx.notify(EMPLOYEES);
    return id;
}

QString delete_employee(Context& ctx, qint64 rid)
{
    ctx.require_write(REMOVE);
    // Counted inside the write: a payslip saved meanwhile cannot slip between
    // the count and the delete.
    const QString outcome = ctx.db.write([&](Connection& c) {
        const qint64 slips = c.scalar(QStringLiteral("SELECT COUNT(*) FROM payroll WHERE employee_id = :id"),
                                      {{QStringLiteral("id"), rid}})
                                 .toLongLong();
        // One payslip is enough to keep the row: `list_payroll` joins each payslip to its employee
        // for the name and position.
        if (slips > 0) {
            base::update_row(ctx, EMPLOYEES, rid, {{QStringLiteral("is_active"), false}}, EMPLOYEE_ENTITY, &c);
            return QStringLiteral("deactivated");
        }
        base::delete_row(ctx, EMPLOYEES, rid, EMPLOYEE_ENTITY, &c);
        return QStringLiteral("deleted");
    });
    ctx.notify(EMPLOYEES);
    return outcome;
}

namespace {

// Checks and writes one payslip on `c` (no permission check, no notice). The
// monthly run, which read the month's payslips in the same transaction, skips
// the look for another payslip of the employee and month.
qint64 write_payslip(Context& ctx, const QVariantMap& data, qint64 rid, Connection& c, bool look_for_other = true)
{
    // `compute` runs first, so a bad amount is reported before a missing employee or a wrong
    // month.
    QVariantMap rec = compute(data);
    const qint64 employee_id = whole(data.value(QStringLiteral("employee_id")));
    if (employee_id == 0)
        throw ServiceError(QStringLiteral("انتخاب کارمند الزامی است."));
    const qint64 year = whole(data.value(QStringLiteral("year")));
    const qint64 month = whole(data.value(QStringLiteral("month")));
    // Unreadable text has become 0 in `whole`, and 0 lies outside both ranges, so this one test
    // also refuses a blank or garbled year or month.
    if (year < 1300 || year > 1500 || month < 1 || month > 12)
        throw ServiceError(QStringLiteral("سال یا ماه نامعتبر است."));
    const QString paid = base::optional_date(data.value(QStringLiteral("paid_date")), QStringLiteral("تاریخ پرداخت"));
    rec.insert(QStringLiteral("employee_id"), employee_id);
    rec.insert(QStringLiteral("year"), year);
    rec.insert(QStringLiteral("month"), month);
    rec.insert(QStringLiteral("paid_date"), paid.isNull() ? QVariant() : QVariant(paid));
    rec.remove(QStringLiteral("created_at"));

    if (look_for_other) {
        // Looked up inside the write, so no other window can take the month
        // between the look and the write.
        const QVariant other = c.scalar(
            QStringLiteral("SELECT id FROM payroll WHERE employee_id = :e AND year = :y AND month = :m"),
            {{QStringLiteral("e"), employee_id}, {QStringLiteral("y"), year}, {QStringLiteral("m"), month}});
        // Finding the payslip under edit is no conflict: with `rid` 7, a found id 7 passes and a
        // found id 9 is refused. For a new payslip `rid` is 0, so a found row counts as another
        // one.
        if (!other.isNull() && other.toLongLong() != rid)
            throw ServiceError(DUPLICATE);
    }
    try {
        if (rid) {
            base::update_row(ctx, PAYROLL, rid, rec, PAYROLL, &c);
            return rid;
        }
        return base::insert_row(ctx, PAYROLL, rec, PAYROLL, &c);
    } catch (const DatabaseError& refused) {
        // The rules the database keeps itself, in the user's words.
        if (refused.code() == UNIQUE_REFUSED)
            throw ServiceError(DUPLICATE);
        if (refused.code() == FOREIGN_KEY_REFUSED)
            throw ServiceError(QStringLiteral("کارمند انتخاب‌شده یافت نشد (ممکن است حذف شده باشد)."));
        // Other database errors go on unchanged to the caller.
        throw;
    }
}

}  // namespace

qint64 save_payroll(Context& ctx, const QVariantMap& data, qint64 rid, Connection* conn)
{
    ctx.require_write(EDIT);
    const qint64 id = ctx.db.write(conn, [&](Connection& c) { return write_payslip(ctx, data, rid, c); });
    // `conn` is handed on here as well, because with a caller's connection the transaction is the
    // caller's and does not end with this function.
    ctx.notify(PAYROLL, conn);
    return id;
}

void delete_payroll(Context& ctx, qint64 rid)
{
    ctx.require_write(REMOVE);
    base::delete_row(ctx, PAYROLL, rid, PAYROLL);
    ctx.notify(PAYROLL);
}

int generate_month(Context& ctx, int year, int month)
{
    ctx.require_write(EDIT);
    const int created = ctx.db.write([&](Connection& c) {
        // The employees who already have a payslip for the month are read once, which spares a
        // query per employee. It also makes a repeated run harmless: with five active employees
        // and two payslips present, the first run writes three and the next writes none.
        QSet<qint64> drafted;
        for (const QVariantMap& r :
             c.fetchall(QStringLiteral("SELECT employee_id FROM payroll WHERE year = :y AND month = :m"),
                        {{QStringLiteral("y"), year}, {QStringLiteral("m"), month}}))
            drafted.insert(r.value(QStringLiteral("employee_id")).toLongLong());
        const auto [sql, params] = employees_query(true, {});
        int count = 0;
        for (const QVariantMap& e : c.fetchall(sql, params)) {
            const qint64 id = e.value(QStringLiteral("id")).toLongLong();
            if (drafted.contains(id))
                continue;
            // Year and month get their range check in here, with the first draft. The `false`
            // skips the look for another payslip, as `drafted` has already answered it; the
            // database's unique rule still applies.
            write_payslip(ctx,
                          {{QStringLiteral("employee_id"), id},
                           {QStringLiteral("year"), year},
                           {QStringLiteral("month"), month},
                           {QStringLiteral("base_salary"), e.value(QStringLiteral("base_salary"))}},
                          0, c, false);
            ++count;
        }
        return count;
    });
    // A run that wrote nothing changed no payslip, so no notice goes out.
    if (created > 0)
        ctx.notify(PAYROLL);
    return created;
}

}  // namespace app::services::payroll
