#include "app/services/payroll.h"

#include "app/core/money.h"

namespace app::services::payroll {

using app::services::base::ServiceError;

const QStringList& EARNINGS()
{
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
    return key;
}

QList<QVariantMap> list_employees(Context& ctx, std::optional<bool> active, const QString& q)
{
    QString sql = QStringLiteral("SELECT * FROM employees WHERE 1 = 1");
    QVariantMap params;
    if (active) {
        sql += QStringLiteral(" AND is_active = :a");
        params.insert(QStringLiteral("a"), *active ? 1 : 0);
    }
    if (!q.isEmpty()) {
        sql += QStringLiteral(" AND (full_name LIKE :q OR position LIKE :q OR mobile LIKE :q)");
        params.insert(QStringLiteral("q"), QStringLiteral("%") + q + QStringLiteral("%"));
    }
    sql += QStringLiteral(" ORDER BY is_active DESC, full_name");
    return ctx.db.fetchall(sql, params);
}

std::optional<QVariantMap> get_employee(Context& ctx, qint64 rid)
{
    return app::services::base::get_row(ctx, QStringLiteral("employees"), rid);
}

QVariantMap compute(const QVariantMap& d)
{
    QVariantMap out = d;
    qint64 gross = 0;
    qint64 deductions = 0;
    for (const QStringList* keys : {&EARNINGS(), &DEDUCTIONS()}) {
        for (const QString& key : *keys) {
            const qint64 amount = app::core::money::parse_amount(d.value(key));
            if (amount < 0)
                throw ServiceError(QStringLiteral("«") + label_of(key) + QStringLiteral("» نمی‌تواند منفی باشد."));
            out.insert(key, amount);
            (keys == &EARNINGS() ? gross : deductions) += amount;
        }
    }
    const qint64 net = gross - deductions;
    if (net < 0)
        throw ServiceError(QStringLiteral("جمع کسورات از جمع حقوق و مزایا بیشتر است."));
    out.insert(QStringLiteral("gross"), gross);
    out.insert(QStringLiteral("net"), net);
    return out;
}

QList<QVariantMap> list_payroll(Context& ctx, int year, int month, qint64 employee_id, std::optional<YearMonth> ym_from,
                                std::optional<YearMonth> ym_to)
{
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
    return ctx.db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(gross), 0) FROM payroll WHERE (year * 100 + month) BETWEEN :a AND :b"),
                {{QStringLiteral("a"), ym_from.year * 100 + ym_from.month},
                 {QStringLiteral("b"), ym_to.year * 100 + ym_to.month}})
        .toLongLong();
}

std::optional<QVariantMap> get_payroll(Context& ctx, qint64 rid)
{
    return app::services::base::get_row(ctx, QStringLiteral("payroll"), rid);
}

}  // namespace app::services::payroll
