/*
 * Builds the partner share report for a span of months, optionally for one branch, and names such
 * spans. One preview call delivers the summary, the distributable amount and the partners' items;
 * whether it holds a branch basis decides which opening the report gets. With no partners the
 * report closes early with a hint, otherwise the items go to the same partner table that the
 * monthly report uses.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/jalali.h"
#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"
#include "app/services/branches.h"
#include "app/services/partners.h"

namespace app::reports::catalog {

namespace engine = app::reports::engine;
using cells::whole;

namespace {

// Calendar order: months 1-3, 4-6, 7-9, 10-12.
const QStringList& _SEASON_NAMES()
{
    // Built on the first call and kept for the life of the program, so returning a reference is
    // valid. The order matters, because _period_label indexes into it.
    static const QStringList names {QStringLiteral("بهار"), QStringLiteral("تابستان"), QStringLiteral("پاییز"),
                                    QStringLiteral("زمستان")};
    return names;
}

QString percent_text(const QVariant& v) { return cells::general(v.toDouble()) + QStringLiteral("٪"); }

QString month_span_label(int y1, int m1, int y2, int m2)
{
    return app::core::jalali::year_month_label(y1, m1) + QStringLiteral(" تا ")
           + app::core::jalali::year_month_label(y2, m2);
}

}  // namespace

// Names a span of months: a full calendar season gets its season name and year, and anything else
// is written as first month to last month.
QString _period_label(int y1, int m1, int y2, int m2)
{
    // A season must start on month 1, 4, 7 or 10, end two months later and stay within one year.
    // Months 7 to 9 give index (7 - 1) / 3 = 2, the third name; months 2 to 4 fail the test and
    // get the plain span.
    const bool one_season = y1 == y2 && (m1 == 1 || m1 == 4 || m1 == 7 || m1 == 10) && m2 == m1 + 2;
    if (one_season)
        return QStringLiteral("فصل ") + _SEASON_NAMES().at((m1 - 1) / 3) + QLatin1Char(' ') + QString::number(y1);
    return month_span_label(y1, m1, y2, m2);
}

// Months y1/m1 to y2/m2 are the period; filters may narrow it to a branch. Besides the permission
// check, the calculation is left to the partners service and this function only lays out its
// result.
Report partner_shares(Context& ctx, int y1, int m1, int y2, int m2, const QVariantMap& filters)
{
    ctx.require(QStringLiteral("reports.view"));
    // The branch is read from the normalised filters, while the caption below is made from the
    // filters as they were passed in.
    const QVariantMap normal = report_filters(filters);
    const QVariant branch_id = normal.value(QStringLiteral("branch_id"));
    const QVariantMap preview = app::services::partners::preview(ctx, y1, m1, y2, m2, 0, branch_id);
    const QVariantMap summary = preview.value(QStringLiteral("summary")).toMap();

    // The service's own label for the period wins; the month span is only a fallback for an empty
    // one.
    QString label = summary.value(QStringLiteral("label")).toString();
    if (label.isEmpty())
        label = month_span_label(y1, m1, y2, m2);
    Report r(&ctx, QStringLiteral("گزارش سهم شرکا / سهامداران"), label + filters_caption(filters));

    const qint64 distributable = whole(preview.value(QStringLiteral("distributable")));
    const QVariantList items = preview.value(QStringLiteral("items")).toList();
    const QVariant total_percent = preview.value(QStringLiteral("total_percent"));
    const QVariant basis_value = preview.value(QStringLiteral("branch_basis"));
    // A null basis, which includes an absent key, means the split rests on the net profit of the
    // whole company, so revenue, costs and profit can be shown.
    if (basis_value.isNull()) {
        const qint64 net = whole(summary.value(QStringLiteral("net_profit")));
        r.kpis({
            {QStringLiteral("درآمد شرکت"), whole(summary.value(QStringLiteral("revenue"))), CHART_REV},
            {QStringLiteral("هزینه‌ها و حقوق"), whole(summary.value(QStringLiteral("total_costs"))), CHART_COST},
            {QStringLiteral("سود خالص دوره"), net, _color(double(net))},
            {QStringLiteral("مبلغ قابل تقسیم"), distributable, CHART_PROFIT},
        });
    } else {
        // Costs and payroll are not allocated to branches, so a branch has no net profit to show.
        // The paragraph tells the reader that the basis is commission on the branch's bills, and
        // the tiles replace the profit figures with that commission and the partner totals.
        const QVariantMap basis = basis_value.toMap();
        const QString branch = app::services::branches::branch_name(ctx, branch_id);
        r.paragraph(QStringLiteral("مبنای تقسیم در این گزارش «کمیسیون شرکت بارنامه‌های شعبه ") + branch
                        + QStringLiteral("» است (")
                        + QString::number(basis.value(QStringLiteral("bills_count")).toLongLong())
                        + QStringLiteral(" بارنامه)؛ هزینه‌ها و حقوق به شعبه تخصیص داده نمی‌شوند، پس سود خالص شعبه"
                                         " قابل محاسبه نیست."),
                    engine::MUTED, 9.5);
        r.kpis({
            {QStringLiteral("کمیسیون شرکت شعبه"), whole(basis.value(QStringLiteral("revenue"))), engine::ACCENT},
            {QStringLiteral("مبلغ قابل تقسیم"), distributable, CHART_PROFIT},
            {QStringLiteral("جمع درصد سهام"), percent_text(total_percent), engine::INK},
            {QStringLiteral("تعداد شرکا"), qint64(items.size()), engine::INK},
        });
    }

    const QString warning = preview.value(QStringLiteral("warning")).toString();
    if (!warning.isEmpty())
        r.note(warning, QStringLiteral("warn"));

    // Without partners a table would be empty, so the report explains how to register one. This
    // path returns on its own and therefore has to add the signatures itself.
    if (items.isEmpty()) {
        r.section(QStringLiteral("سهم شرکا"));
        r.paragraph(QStringLiteral("هنوز شریکی ثبت نشده است. برای ثبت شریک، از بخش «شرکا» نام و درصد سهم را وارد کنید؛"
                                   " بعد از آن، سهم هر شریک از سود همین دوره در این گزارش می‌آید."),
                    engine::MUTED, 10.5);
        r.signatures();
        return r;
    }

    r.section(QStringLiteral("سهم هر شریک از سود دوره"));
    // preview is passed whole because it carries both "items" and "total_percent", which the table
    // reads. The font size is the default of TableOptions, where the monthly report asks for 8.
    _partners_table(r, preview, QStringLiteral("سهم (ریال)"), engine::TableOptions().font_size);

    r.paragraph(QStringLiteral("این گزارش فقط برای اطلاع شرکاست؛ شرکا در برنامه حساب و نقشی ندارند و خروجی آن همان برگه"
                               " تجمیعی ماهانه است که کاربر بیرون از برنامه برایشان می‌فرستد."),
                engine::MUTED, 9.5);
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
