/*
 * Turns one month's reconciliation, worked out by the ebl service, into a report with a table of
 * EBL figures against the program's own, a table of internal checks and a closing block of summary
 * amounts. The right to view is required before the service is asked for anything. The service
 * hands over nested QVariant maps, and this code only reads them by key, picks wording and
 * colours, and sets the column layout. Blocks are added to the Report in reading order, so moving
 * a call moves its block.
 */
#include "app/reports/catalog/catalog.h"

#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"
#include "app/services/ebl.h"

namespace app::reports::catalog {

namespace engine = app::reports::engine;

namespace {

using cells::DASH;
// Background of a comparison row whose "ok" flag is false or missing.
const QString MISMATCH_BG = QStringLiteral("#FEF2F2");

// Only null becomes a dash. A recorded 0 passes through as 0, so it stays distinct from a figure
// that was not entered.
QVariant or_dash(const QVariant& v) { return v.isNull() ? QVariant(DASH) : v; }

}  // namespace

Report ebl_reconciliation(Context& ctx, int y, int m)
{
    // Like the figures it compares, the administrator's: only full access
    // holds the "ebl" rights.
    ctx.require(QStringLiteral("ebl.view"));
    const QVariantMap rec = app::services::ebl::reconciliation(ctx, y, m);

    Report r(&ctx, QStringLiteral("گزارش مغایرت EBL"), rec.value(QStringLiteral("label")).toString());
    const QVariant ebl = rec.value(QStringLiteral("ebl"));
    // A null value and an empty map both count as not entered. The report carries on after the
    // note, so both tables are still built.
    if (ebl.isNull() || ebl.toMap().isEmpty())
        r.note(QStringLiteral("ارقام سامانه EBL برای این ماه ثبت نشده است؛ فقط کنترل‌های داخلی نمایش داده می‌شود."),
               QStringLiteral("warn"));

    r.section(QStringLiteral("مقایسه سامانه EBL با اطلاعات برنامه"));
    // Rows and colours run in parallel: the loop appends once to each per row, so colour i belongs
    // to row i. Skipping one of the two appends would shift the colours of later rows.
    QList<QVariantList> rows;
    QStringList colours;
    for (const QVariant& v : rec.value(QStringLiteral("rows")).toList()) {
        const QVariantMap row = v.toMap();
        const bool ok = row.value(QStringLiteral("ok")).toBool();
        const QVariant diff = row.value(QStringLiteral("diff"));
        // A null difference wins over the flag, because there is nothing to compare: the row shows
        // a dash whatever "ok" says. With a difference present, "ok" alone picks match or
        // mismatch.
        const QString verdict = diff.isNull() ? DASH : ok ? QStringLiteral("✓ تطابق") : QStringLiteral("✗ مغایرت");
        rows.append({row.value(QStringLiteral("title")).toString(), or_dash(row.value(QStringLiteral("ebl"))),
                     row.value(QStringLiteral("app")), or_dash(diff), verdict});
        colours.append(ok ? QString() : MISMATCH_BG);
    }
    engine::TableOptions compared;
    // Column indexes start at 0, so 1, 2 and 3 are the EBL figure, the program's figure and the
    // difference. Title and verdict stay plain text.
    compared.money_cols = {1, 2, 3};
    compared.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("l"),
                                   QStringLiteral("c")};
    compared.widths = QList<double> {3.2, 2, 2, 1.8, 1.2};
    compared.row_colors = colours;
    compared.sheet_name = QStringLiteral("مغایرت");
    r.table({QStringLiteral("شاخص"), QStringLiteral("سامانه EBL"), QStringLiteral("برنامه"), QStringLiteral("اختلاف"),
             QStringLiteral("نتیجه")},
            rows, compared);

    r.section(QStringLiteral("کنترل‌های داخلی"));
    QList<QVariantList> checks;
    for (const QVariant& v : rec.value(QStringLiteral("checks")).toList()) {
        const QVariantMap check = v.toMap();
        const bool is_count = check.value(QStringLiteral("is_count")).toBool();
        const QVariant value = check.value(QStringLiteral("value"));
        // A count has to be zero as well as flagged "ok". With "ok" set and a value of 3, a count
        // is marked for checking, while an amount of 3 passes.
        const bool fine = check.value(QStringLiteral("ok")).toBool() && !(is_count && cells::whole(value) != 0);
        // A count is plain text, never grouped as an amount.
        const QVariant shown = is_count ? QVariant(QString::number(cells::whole(value))) : value;
        checks.append({check.value(QStringLiteral("title")).toString(), shown,
                       fine ? QStringLiteral("✓") : QStringLiteral("بررسی شود")});
    }
    engine::TableOptions internal;
    internal.money_cols = {1};
    internal.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l"), QStringLiteral("c")};
    internal.widths = QList<double> {4, 2, 1.2};
    r.table({QStringLiteral("کنترل"), QStringLiteral("مقدار"), QStringLiteral("وضعیت")}, checks, internal);

    const QVariantMap s = rec.value(QStringLiteral("summary")).toMap();
    r.key_values({{QStringLiteral("کمیسیون صندوق‌ها"), cells::whole(s.value(QStringLiteral("commission_gross")))},
                  {QStringLiteral("کمیسیون بارنامه‌ها"), cells::whole(s.value(QStringLiteral("bills_commission")))},
                  {QStringLiteral("دریافتی صندوق"), cells::whole(s.value(QStringLiteral("collected")))},
                  {QStringLiteral("بدهی جدید رانندگان"), cells::whole(s.value(QStringLiteral("new_debts")))}});
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
