/*
 * Builds the bills report from one filtered listing read through the bills service. A single pass
 * over the rows fills three things together: per-driver groups, the detail rows and the grand
 * totals. The groups are then ranked by commission and the detail rows turned around, and both
 * lists go out twice, in full to an Excel sheet and cut to a row limit on the printed page. The
 * totals are taken before any cut, so the key figures and both total rows cover the whole listing.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/money.h"
#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"

#include <QHash>

#include <algorithm>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace bills = app::services::bills;
using cells::whole;

namespace {

// Expects the map already normalised by report_filters, since the values are converted here
// without further checks.
bills::ListFilter list_filter(const QString& date_from, const QString& date_to, const QVariantMap& normal)
{
    bills::ListFilter f;
    f.date_from = date_from;
    f.date_to = date_to;
    f.cargo_kind = normal.value(QStringLiteral("cargo_kind")).toString();
    // The amount bounds and the after-receipt mark are set only when their key is present, so a
    // bound of 0 or a mark of false stays distinct from no filter. The cargo kind and branch are
    // copied regardless; a missing key gives an empty text and 0.
    if (normal.contains(QStringLiteral("amount_min")))
        f.amount_min = normal.value(QStringLiteral("amount_min")).toLongLong();
    if (normal.contains(QStringLiteral("amount_max")))
        f.amount_max = normal.value(QStringLiteral("amount_max")).toLongLong();
    if (normal.contains(QStringLiteral("has_ar")))
        f.has_ar = normal.value(QStringLiteral("has_ar")).toBool();
    f.branch_id = normal.value(QStringLiteral("branch_id")).toLongLong();
    return f;
}

// Running sums for one pair of driver name and plate; a driver seen with two plates gets two
// groups.
struct DriverGroup {
    QString name;
    QString plate;
    qint64 count = 0;
    qint64 freight = 0;
    qint64 commission = 0;
};

}  // namespace

Report bills_report(Context& ctx, const QString& date_from, const QString& date_to, const QVariantMap& filters)
{
    ctx.require(QStringLiteral("bills.view"));
    // An amount text that is not a whole number throws here, before the listing is read.
    const QVariantMap normal = report_filters(filters);
    // The listing shaped for the report: the columns it prints, no per-row extras.
    const bills::CompactRows rows = bills::list_for_report(ctx, list_filter(date_from, date_to, normal));
    bills::Totals totals;

    // One pass over the listing (newest first): the groups keep the order in
    // which their driver and plate first appear.
    QList<DriverGroup> groups;
    // Maps each name and plate to an index in `groups`, not to a pointer, because appending may
    // move the elements.
    QHash<QPair<QString, QString>, qsizetype> at;
    QList<QVariantList> bill_rows;
    bill_rows.reserve(rows.size());
    // The positions are looked up once from the first row and reused for every row, which relies
    // on all rows sharing one column layout. They stay -1 only for an empty listing, when the loop
    // below never reads them.
    int name_at = -1, plate_at = -1, date_at = -1, no_at = -1, dest_at = -1, freight_at = -1, commission_at = -1,
        company_at = -1;
    if (!rows.isEmpty()) {
        const auto& columns = *rows.first().columns();
        name_at = columns.position(QStringLiteral("driver_name"));
        plate_at = columns.position(QStringLiteral("plate"));
        date_at = columns.position(QStringLiteral("date"));
        no_at = columns.position(QStringLiteral("bill_no"));
        dest_at = columns.position(QStringLiteral("destination"));
        freight_at = columns.position(QStringLiteral("freight_amount"));
        commission_at = columns.position(QStringLiteral("commission_amount"));
        company_at = columns.position(QStringLiteral("company_share"));
    }
    for (const bills::CompactRow& row : rows) {
        // Null and empty texts both become empty, so bills with neither name nor plate gather in
        // one group.
        const QString name = cells::text_or(row.at(name_at));
        const QString plate = cells::text_or(row.at(plate_at));
        const qint64 freight = whole(row.at(freight_at));
        const qint64 commission = whole(row.at(commission_at));
        auto it = at.find({name, plate});
        if (it == at.end()) {
            // The size is read before the append, so it is the new group's index: 0 for the first
            // pair, 1 for the second.
            it = at.insert({name, plate}, groups.size());
            groups.append(DriverGroup {name, plate});
        }
        // Taken after the possible append, which could otherwise leave the reference dangling.
        DriverGroup& g = groups[*it];
        g.count += 1;
        g.freight += freight;
        g.commission += commission;
        bill_rows.append({cells::text_or(row.at(date_at)), cells::text_or(row.at(no_at)), name,
                          cells::text_or(row.at(dest_at)), freight, commission, whole(row.at(company_at))});
        // The figures sum the stored values as the bill list's totals do.
        totals.freight_amount += row.at(freight_at).toLongLong();
        totals.commission_amount += row.at(commission_at).toLongLong();
        totals.company_share += row.at(company_at).toLongLong();
        totals.count += 1;
    }
    Report r(&ctx, QStringLiteral("گزارش بارنامه‌ها و کمیسیون"),
             QStringLiteral("از ") + date_from + QStringLiteral(" تا ") + date_to + filters_caption(filters));
    r.kpis({
        {QStringLiteral("تعداد بارنامه"), app::core::money::fmt_amount(totals.count)},
        {QStringLiteral("جمع کرایه"), totals.freight_amount},
        {QStringLiteral("جمع کمیسیون"), totals.commission_amount, engine::ACCENT},
        {QStringLiteral("سهم شرکت"), totals.company_share, engine::GOOD},
    });

    // Equal commissions keep their order of first appearance: 500, 900, 500 becomes 900, then the
    // two 500s as they stood. Sorting moves the groups, so the indexes in `at` no longer apply
    // from here on.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DriverGroup& a, const DriverGroup& b) { return a.commission > b.commission; });
    // The bills print oldest first.
    std::reverse(bill_rows.begin(), bill_rows.end());

    r.section(QStringLiteral("به تفکیک راننده"));
    QList<QVariantList> driver_rows;
    driver_rows.reserve(groups.size());
    for (const DriverGroup& g : groups)
        driver_rows.append({g.name, g.plate, g.count, g.freight, g.commission});
    const QStringList driver_headers {QStringLiteral("راننده"), QStringLiteral("پلاک"), QStringLiteral("تعداد"),
                                      QStringLiteral("کرایه"), QStringLiteral("سهم راننده")};
    // Column numbers count from 0: 3 is freight and 4 is commission.
    _excel_sheet(r, QStringLiteral("راننده"), driver_headers, driver_rows, {3, 4});
    engine::TableOptions by_driver;
    by_driver.totals = QVariantList {QStringLiteral("جمع"), QString(), totals.count, totals.freight_amount,
                                     totals.commission_amount};
    by_driver.money_cols = {3, 4};
    by_driver.aligns = QStringList {QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l"),
                                    QStringLiteral("l")};
    by_driver.font_size = 8;
    // The cap runs while the arguments are evaluated, so its note lands before the table. With 15
    // drivers, the 12 highest commissions print and the note counts 3.
    r.table(driver_headers, _cap(r, driver_rows, 12, QStringLiteral("راننده")), by_driver);

    r.section(QStringLiteral("ریز بارنامه‌ها"));
    const QStringList bill_headers {QStringLiteral("تاریخ"), QStringLiteral("شماره"), QStringLiteral("راننده"),
                                    QStringLiteral("مقصد"), QStringLiteral("کرایه"), QStringLiteral("سهم راننده"),
                                    QStringLiteral("کمیسیون شرکت")};
    _excel_sheet(r, QStringLiteral("ریز بارنامه‌ها"), bill_headers, bill_rows, {4, 5, 6});
    engine::TableOptions listed;
    listed.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), QString(), totals.freight_amount,
                                  totals.commission_amount, totals.company_share};
    listed.money_cols = {4, 5, 6};
    listed.aligns = QStringList {QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("r"),
                                 QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("l")};
    listed.font_size = 7.6;
    // The rows are already reversed, so the cap keeps the oldest bills: of 30, the first 22 print
    // and the note counts 8.
    r.table(bill_headers, _cap(r, bill_rows, 22, QStringLiteral("بارنامه")), listed);
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
