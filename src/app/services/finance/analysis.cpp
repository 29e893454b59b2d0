/*
 * Turns a series of monthly figures into Persian sentences, ready to be shown one after another.
 * It reads nothing but the rows it is given, so whoever builds the series decides the period and
 * checks permissions. Sums cover the whole series, while comparisons between months use only those
 * with revenue or costs. The rows must be in date order, because the first and last are taken as
 * the start and end of the period.
 */
#include "app/services/finance/finance.h"

#include "app/core/money.h"

#include <cmath>

namespace app::services::finance {

namespace {

// A missing key reads as 0, so a figure absent from a row counts as zero and raises no error.
double num(const QVariantMap& r, const char* key) { return r.value(QLatin1String(key)).toDouble(); }
QString label(const QVariantMap& r) { return r.value(QStringLiteral("month_label")).toString(); }
QString amount(double v) { return app::core::money::fmt_amount(v); }
QString pct(double v) { return app::core::money::fmt_pct(v); }

}  // namespace

// An empty series gives no sentences, and one in which each month is idle gives a single sentence
// saying so. Otherwise the totals come first, and each later sentence is added only when its
// figures call for it.
QStringList analysis_text(const QList<QVariantMap>& series)
{
    QStringList out;
    if (series.isEmpty())
        return out;
    QList<QVariantMap> active;
    // A month with only a cash variance is left out here, yet its variance still enters the sum
    // below, which runs over `series`.
    for (const QVariantMap& r : series)
        if (num(r, "revenue") != 0 || num(r, "total_costs") != 0)
            active.append(r);
    if (active.isEmpty())
        return {QStringLiteral("در این دوره هیچ اطلاعات مالی ثبت نشده است.")};

    double revenue = 0, costs = 0, profit = 0, variance = 0, payroll = 0, expenses = 0;
    for (const QVariantMap& r : series) {
        revenue += num(r, "revenue");
        costs += num(r, "total_costs");
        profit += num(r, "net_profit");
        variance += num(r, "cash_variance");
        payroll += num(r, "payroll");
        expenses += num(r, "expenses");
    }
    // Ties go to the earliest month: only a strictly better month replaces it.
    const QVariantMap* best = &active.first();
    // Both pointers refer to elements of `active`, so that list must not change until the
    // sentences using them are built.
    const QVariantMap* worst = &active.first();
    for (const QVariantMap& r : active) {
        // With profits 5, 9 and 9, the second month is best and the first is worst.
        if (num(r, "net_profit") > num(*best, "net_profit"))
            best = &r;
        if (num(r, "net_profit") < num(*worst, "net_profit"))
            worst = &r;
    }

    QString first = QStringLiteral("مجموع درآمد شرکت در این دوره ") + amount(revenue)
                    + QStringLiteral(" ریال و مجموع هزینه‌ها (شامل حقوق) ") + amount(costs)
                    + QStringLiteral(" ریال بوده است؛ سود خالص دوره ") + amount(profit) + QStringLiteral(" ریال ");
    // The margin needs a non-zero divisor. Revenue 200 with profit 30 gives 15 percent; without
    // revenue the sentence simply ends.
    if (revenue != 0)
        first += QStringLiteral("(حاشیه سود ") + pct(profit * 100 / revenue) + QStringLiteral(") است.");
    else
        first += QStringLiteral("است.");
    out << first;

    // Best, worst, growth and weak months mean something only when there are two active months or
    // more.
    const bool several = active.size() > 1;
    if (several) {
        out << QStringLiteral("بهترین عملکرد مربوط به ") + label(*best) + QStringLiteral(" با سود ")
                   + amount(num(*best, "net_profit")) + QStringLiteral(" ریال و ضعیف‌ترین عملکرد مربوط به ") + label(*worst)
                   + QStringLiteral(" با سود ") + amount(num(*worst, "net_profit")) + QStringLiteral(" ریال است.");
        // Growth is measured between the two ends of the active months; the months between them
        // have no influence.
        const QVariantMap& a = active.first();
        const QVariantMap& z = active.last();
        if (const auto g = growth(num(z, "revenue"), num(a, "revenue")))
            out << QStringLiteral("درآمد از ") + label(a) + QStringLiteral(" تا ") + label(z) + QLatin1Char(' ')
                       + pct(std::fabs(*g)) + QLatin1Char(' ') + (*g > 0 ? QStringLiteral("رشد") : QStringLiteral("کاهش"))
                       + QStringLiteral(" داشته است.");
        // Changes in cost below 10 percent either way are passed over. Only a rise carries the
        // advice to look into its causes.
        if (const auto c = growth(num(z, "total_costs"), num(a, "total_costs")); c && std::fabs(*c) >= 10)
            out << QStringLiteral("هزینه‌ها در همین بازه ") + pct(std::fabs(*c)) + QLatin1Char(' ')
                       + (*c > 0 ? QStringLiteral("افزایش") : QStringLiteral("کاهش")) + QStringLiteral(" یافته است")
                       + (*c > 0 ? QStringLiteral(" — بررسی عوامل افزایش هزینه توصیه می‌شود.") : QStringLiteral("."));
        // Idle months are not in the divisor, so they do not pull the average down. Revenues of
        // 100, 100 and 40 average 80, the limit is 56, and the third month is listed.
        const double average = revenue / double(active.size());
        QStringList weak;
        for (const QVariantMap& r : active)
            if (num(r, "revenue") < 0.7 * average)
                weak << label(r);
        if (!weak.isEmpty())
            out << QStringLiteral("ماه‌های با درآمد کمتر از ۷۰٪ میانگین دوره: ") + weak.join(QStringLiteral("، "))
                       + QLatin1Char('.');
    }
    // Stands outside the comparison block so that a single active month with a loss is reported
    // too. A profit of exactly zero is no loss.
    QStringList losses;
    for (const QVariantMap& r : active)
        if (num(r, "net_profit") < 0)
            losses << label(r);
    if (!losses.isEmpty())
        out << QStringLiteral("⚠ ماه‌های زیان‌ده: ") + losses.join(QStringLiteral("، ")) + QLatin1Char('.');

    // Taken from `series`, not `active`: the balance belongs to the end of the period, and a final
    // month without revenue drops the sentence.
    const QVariantMap& last = series.last();
    const double owed = num(last, "outstanding_debts");
    if (owed != 0 && num(last, "revenue") != 0) {
        // The floor of 1 avoids dividing by a zero commission. Debts of 40 against a commission of
        // 100 give 40, which is above 30 and adds the advice to collect.
        const double ratio = owed * 100 / std::max(num(last, "commission_gross"), 1.0);
        out << QStringLiteral("مانده مطالبات از رانندگان در پایان دوره ") + amount(owed) + QStringLiteral(" ریال است")
                   + (ratio > 30 ? QStringLiteral(" که نسبت به کمیسیون ماه آخر قابل توجه است؛ پیگیری وصول توصیه می‌شود.")
                                 : QStringLiteral("."));
    }
    // The sign is told by the word, a shortage when positive and a surplus when negative, so the
    // amount is shown without it. Months of opposite sign offset each other in this sum.
    if (variance != 0)
        out << QStringLiteral("جمع مغایرت صندوق در دوره ") + amount(std::fabs(variance)) + QStringLiteral(" ریال ")
                   + (variance > 0 ? QStringLiteral("کسری") : QStringLiteral("اضافه"))
                   + QStringLiteral(" است که باید بررسی شود.");
    // Both shares are of revenue, so they are given only when there is some.
    if (revenue != 0)
        out << QStringLiteral("سهم حقوق و دستمزد از درآمد ") + pct(payroll * 100 / revenue)
                   + QStringLiteral(" و سهم سایر هزینه‌ها ") + pct(expenses * 100 / revenue) + QStringLiteral(" است.");
    return out;
}

}  // namespace app::services::finance
