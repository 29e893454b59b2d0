/*
 * Builds a debtors report and a bills report and lays out their tables through one shared routine.
 * Each report requires its permission first, turns the caller's filter map into a service filter,
 * fetches the rows once, and derives key figures, groups and detail lines from those same rows, so
 * that the blocks agree with each other. The lines travel as raw QVariant lists to table, which
 * makes the printed cells and, when a sheet name is given, a workbook sheet too. Headers, rows,
 * totals, aligns and money columns are matched by position alone, so a column added to one must be
 * added to all.
 */
#pragma once
// The report roads as they were before the listings and the table cells were
// made faster, kept word for word as the reference the faster roads must
// match: the generic table of raw rows, the debtors report on the full ledger
// listing and the bills report on the full bill listing.

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/catalog/cells.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/debts/debts.h"

#include <QHash>

#include <algorithm>

namespace old_roads {

namespace engine_old {

using namespace app::reports::engine;


// The whole amount of a body or totals value: half to even through the
// program's one rounding rule, so a body cell and its total agree (12.75 -> 13).
inline qint64 whole_amount(const QVariant& v)
{
    // Anything that is not a number counts as 0, so an empty money cell gets an amount instead of
    // text. Ties go to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
    if (!_is_num(v))
        return 0;
    try {
        return app::core::money::round_half_even(v.toDouble());
    } catch (const std::exception&) {
        // A value the rounding rule refuses by throwing becomes 0, so one bad cell does not stop
        // the whole report.
        return 0;
    }
}

inline Cell amount_cell(const QVariant& v, const QString& color, bool bold)
{
    const qint64 amount = whole_amount(v);
    Cell cell{money(QVariant::fromValue(amount))};
    cell.align = QStringLiteral("l");
    cell.color = !color.isEmpty() ? color : (amount < 0 ? BAD : QString());
    cell.bold = bold;
    cell.ltr = true;
    return cell;
}


// Adds one table block to the report, and a sheet when o.sheet_name is set. It works on copies of
// its arguments because the number column shifts every column position, and the caller's lists
// must stay as they were.
inline void table(Report& r, const QStringList& headers_in, const QList<QVariantList>& rows_in, const TableOptions& o = {})
{
    QStringList headers = headers_in;
    QList<QVariantList> rows = rows_in;
    std::optional<QVariantList> totals = o.totals;
    // An empty list counts as not given, so the default alignment further down applies. The same
    // goes for widths.
    std::optional<QStringList> aligns = o.aligns && !o.aligns->isEmpty() ? o.aligns : std::nullopt;
    std::optional<QList<double>> widths = o.widths && !o.widths->isEmpty() ? o.widths : std::nullopt;
    QSet<int> money_cols = o.money_cols;
    QSet<int> count_cols = o.count_cols;
    std::optional<QList<QVariantList>> sheet_rows = o.sheet_rows;
    std::map<std::pair<int, int>, QString> cell_colors = o.cell_colors;

    // The number column goes in front, so everything tied to a column moves one place right: a
    // money column 3 becomes 4 and the totals get a blank first cell. Options tied only to rows,
    // such as row_colors, are left alone. Leaving out one of these shifts would format or colour
    // the wrong column.
    if (o.number_col) {
        headers.prepend(ROW_NUMBER_TITLE);
        for (int i = 0; i < rows.size(); ++i)
            rows[i].prepend(i + 1);
        if (totals)
            totals->prepend(QString());
        if (aligns)
            aligns->prepend(QStringLiteral("c"));
        if (widths)
            widths->prepend(0.7);
        // The shifted positions go into a fresh set; adding to money_cols while walking over it
        // would mix shifted and unshifted numbers.
        QSet<int> moved;
        for (int c : money_cols)
            moved.insert(c + 1);
        money_cols = moved;
        QSet<int> moved_counts;
        for (int c : count_cols)
            moved_counts.insert(c + 1);
        count_cols = moved_counts;
        // The sheet's own rows are numbered by their own position, since that list may differ in
        // length from the printed rows.
        if (sheet_rows)
            for (int i = 0; i < sheet_rows->size(); ++i)
                (*sheet_rows)[i].prepend(i + 1);
        // Keys are (row, column) pairs, and only the column part moves.
        std::map<std::pair<int, int>, QString> recoloured;
        for (const auto& [key, color] : cell_colors)
            recoloured[{key.first, key.second + 1}] = color;
        cell_colors = std::move(recoloured);
    }
    const int n = int(headers.size());
    // Without given aligns each column is right aligned, except a number column, which is centred.
    // This runs after the prepending so that the list matches the final headers.
    if (!aligns) {
        aligns = QStringList();
        for (int c = 0; c < n; ++c)
            aligns->append(o.number_col && c == 0 ? QStringLiteral("c") : QStringLiteral("r"));
    }

    Table block;
    block.headers = headers;
    block.widths = widths;
    block.row_colors = o.row_colors;
    block.font_size = o.font_size;
    block.body.reserve(rows.size());
    for (int ri = 0; ri < rows.size(); ++ri) {
        const QVariantList& row = rows[ri];
        QList<Cell> cells;
        cells.reserve(n);
        for (int ci = 0; ci < n; ++ci) {
            // The header count decides the width: a short row is filled up with empty text, and
            // values beyond the last header are not printed.
            const QVariant v = ci < row.size() ? row[ci] : QVariant(QString());
            const auto found = cell_colors.find({ri, ci});
            const QString color = found != cell_colors.end() ? found->second : QString();
            const bool empty = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
            // In a money column an empty value takes the amount path and is formatted as 0, while
            // non-empty text, such as a remark, is printed as it stands. Money cells ignore
            // aligns, because amount_cell sets its own.
            if (money_cols.contains(ci) && (_is_num(v) || empty)) {
                cells.append(amount_cell(v, color, false));
            } else {
                Cell cell{value_text(v)};
                // A given aligns list may be shorter than the headers; the columns past its end
                // fall back to right.
                cell.align = ci < aligns->size() ? aligns->at(ci) : QStringLiteral("r");
                cell.color = color;
                cells.append(cell);
            }
        }
        block.body.append(std::move(cells));
    }
    if (totals) {
        QList<Cell> foot;
        for (int ci = 0; ci < n; ++ci) {
            const QVariant v = ci < totals->size() ? totals->at(ci) : QVariant(QString());
            // In the totals row each number is formatted as a bold amount, whether or not its
            // column is in money_cols. A total count therefore goes through the same formatting as
            // a total sum.
            if (_is_num(v)) {
                foot.append(amount_cell(v, QString(), true));
            } else {
                // Null, false and empty text leave a blank total cell here, not a 0 as in the
                // body's money columns.
                const bool empty = v.isNull() || (v.typeId() == QMetaType::Bool && !v.toBool())
                                   || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
                Cell cell{empty ? QString() : value_text(v)};
                cell.align = QStringLiteral("c");
                cell.bold = true;
                foot.append(cell);
            }
        }
        block.foot = std::move(foot);
    }
    // The block is moved away here, so the sheet below is built from headers, rows and totals and
    // must not read the block.
    r.items.emplace_back(std::move(block));

    // Sheet names are cut to 31 characters, the longest that Excel accepts.
    if (!o.sheet_name.isEmpty()) {
        Sheet sheet{o.sheet_name.left(31), headers};
        sheet.money_cols = money_cols;
        sheet.count_cols = count_cols;
        // The sheet receives raw values, not the rounded cells: 12.75 stays 12.75 here while the
        // printed cell is made from 13. Separate sheet_rows, when given, replace the printed rows
        // entirely.
        sheet.rows = sheet_rows ? *sheet_rows : rows;
        if (totals) {
            sheet.rows.append(*totals);
            // The totals are an ordinary last row of the sheet, and this flag is what tells them
            // apart from data.
            sheet.has_totals = true;
        }
        r.sheets.append(std::move(sheet));
    }
}


}  // namespace engine_old

namespace debtors_old {

using namespace app::reports::catalog;
using engine_old::table;
namespace engine = app::reports::engine;
namespace debts = app::services::debts;
using app::core::db::CompactRow;
using app::core::db::CompactRows;
using app::services::base::text_of;


// Translates the report's normalised filter map into the ledger's filter. Missing keys read as
// empty text, an empty map or 0, and a missing or empty status becomes "unsettled".
inline debts::ListFilter ledger_filter(const QVariantMap& f, const QString& day)
{
    debts::ListFilter lf;
    const QString status = f.value(QStringLiteral("status")).toString();
    lf.status = status.isEmpty() ? QStringLiteral("unsettled") : status;
    lf.as_of = day;
    lf.as_on_day = true;
    lf.date_from = f.value(QStringLiteral("date_from")).toString();
    lf.date_to = f.value(QStringLiteral("date_to")).toString();
    lf.driver_id = f.value(QStringLiteral("driver_id")).toLongLong();
    lf.plate = f.value(QStringLiteral("plate")).toMap();
    lf.destination = f.value(QStringLiteral("destination")).toString();
    lf.age = f.value(QStringLiteral("age")).toString();
    lf.category = f.value(QStringLiteral("category")).toString();
    lf.cargo_kind = f.value(QStringLiteral("cargo_kind")).toString();
    // The optional fields are set only when their key is present. Reading a missing key would give
    // 0 or false, and that would turn "no limit" into a real limit of 0.
    if (f.contains(QStringLiteral("amount_min")))
        lf.amount_min = f.value(QStringLiteral("amount_min")).toLongLong();
    if (f.contains(QStringLiteral("amount_max")))
        lf.amount_max = f.value(QStringLiteral("amount_max")).toLongLong();
    if (f.contains(QStringLiteral("has_ar")))
        lf.has_ar = f.value(QStringLiteral("has_ar")).toBool();
    lf.branch_id = f.value(QStringLiteral("branch_id")).toLongLong();
    return lf;
}

// Running figures for one driver. Name, plate and mobile come from the first row seen for that
// driver; the other figures grow with each row. max_overdue starts at 0, so it never goes below
// that.
struct DriverSummary {
    qint64 driver_id = 0;
    QString name;
    QString plate;
    QString mobile;
    qint64 count = 0;
    QString oldest;
    qint64 max_overdue = 0;
    qint64 remaining = 0;
};

// One summary per driver in the order first seen in the newest-first rows,
// then by remaining, largest first (a stable sort keeps that order for ties).
inline QList<DriverSummary> per_driver(const CompactRows& rows)
{
    QList<DriverSummary> out;
    // Maps a driver id to a position in out, not to a pointer, because appending to out may move
    // its elements. Rows without a driver id read as 0 and share one summary.
    QHash<qint64, qsizetype> at;
    for (const CompactRow& row : rows) {
        const qint64 driver = row.value(QStringLiteral("driver_id")).toLongLong();
        const QString date = text_of(row.value(QStringLiteral("date")));
        auto found = at.constFind(driver);
        if (found == at.constEnd()) {
            DriverSummary s;
            s.driver_id = driver;
            s.name = text_of(row.value(QStringLiteral("driver_name")));
            s.plate = text_of(row.value(QStringLiteral("plate")));
            s.mobile = text_of(row.value(QStringLiteral("driver_mobile")));
            s.oldest = date;
            // The position must be taken before the append, while out.size() is still the index
            // the new summary will get.
            found = at.insert(driver, out.size());
            out.append(s);
        }
        // This reference is taken only after a possible append, which could otherwise leave it
        // dangling.
        DriverSummary& s = out[*found];
        s.count += 1;
        // Dates are compared as text, which follows the calendar for zero-padded, year-first
        // dates: "1403/05/10" sorts before "1403/06/01".
        s.oldest = std::min(s.oldest, date);
        s.max_overdue = std::max(s.max_overdue, row.value(QStringLiteral("overdue_days")).toLongLong());
        s.remaining += row.value(QStringLiteral("remaining")).toLongLong();
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const DriverSummary& a, const DriverSummary& b) { return a.remaining > b.remaining; });
    return out;
}

// The ageing buckets of the ledger over the report's own rows; a row whose
// due date is no date (an unknown day count) falls in none.
inline QList<std::pair<QVariant, QVariant>> aging_bars(const CompactRows& rows)
{
    const QList<debts::AgingBucket>& buckets = debts::AGING_BUCKETS();
    // Runs parallel to buckets: amounts[i] belongs to buckets[i].
    QList<qint64> amounts(buckets.size(), 0);
    for (const CompactRow& row : rows) {
        const QVariant overdue = row.value(QStringLiteral("overdue_days"));
        // The null test has to come before the conversion, since toLongLong would turn an unknown
        // day count into 0 and put the row in whichever bucket holds day 0.
        if (overdue.isNull())
            continue;
        const qint64 days = overdue.toLongLong();
        for (qsizetype i = 0; i < buckets.size(); ++i) {
            // Both bounds are inclusive, and the first matching bucket takes the row, so no amount
            // is counted twice.
            if (days >= buckets[i].lowest && days <= buckets[i].highest) {
                amounts[i] += row.value(QStringLiteral("remaining")).toLongLong();
                break;
            }
        }
    }
    QList<std::pair<QVariant, QVariant>> bars;
    // Each bucket gets its bar, even with an amount of 0, so the chart has the same bars whatever
    // the data.
    for (qsizetype i = 0; i < buckets.size(); ++i)
        bars.append({buckets[i].label, amounts[i]});
    return bars;
}

// Builds the debtors report for one day: key figures, ageing bars, a summary per driver and, when
// detail is set, a line per debt. A blank as_of means today.
inline Report debtors(Context& ctx, const QString& as_of, bool detail, const QVariantMap& filters)
{
    ctx.require(QStringLiteral("debts.view"));
    const QString day = as_of.trimmed().isEmpty() ? app::core::jalali::today()
                                                  : app::services::base::require_date(as_of, QStringLiteral("تاریخ"));
    const QVariantMap f = report_filters(filters);
    const bool filtered = !f.isEmpty();

    // Every block below comes from these rows: the ledger as on the report
    // day (a past day sees only its own debts and receipts).
    CompactRows rows;
    // Rows dated after the report day are dropped here by text comparison, on top of the day set
    // in the filter. The kept rows are moved, not copied.
    for (CompactRow& row : debts::list_debts_plain(ctx, ledger_filter(f, day)))
        if (text_of(row.value(QStringLiteral("date"))) <= day)
            rows.append(std::move(row));
    // Totals are computed after that cut, so the key figures and the table foots cover exactly the
    // rows shown.
    const QVariantMap totals = debts::totals(rows);
    qint64 overdue_sum = 0;
    qint64 overdue_count = 0;
    QSet<qint64> drivers;
    for (const CompactRow& row : rows) {
        drivers.insert(row.value(QStringLiteral("driver_id")).toLongLong());
        // An unknown day count reads as 0 and so is not counted as overdue, in line with
        // aging_bars, which skips it.
        if (row.value(QStringLiteral("overdue_days")).toLongLong() != 0) {
            overdue_sum += row.value(QStringLiteral("remaining")).toLongLong();
            ++overdue_count;
        }
    }

    Report r(&ctx, QStringLiteral("گزارش بدهکاران"),
             QStringLiteral("وضعیت در تاریخ ") + day + filters_caption(filters));
    r.kpis({
        {QStringLiteral("مانده کل مطالبات"), totals.value(QStringLiteral("remaining")), engine::BAD},
        {QStringLiteral("تعداد بدهی باز"), totals.value(QStringLiteral("count")), engine::INK},
        {QStringLiteral("مطالبات معوق"), overdue_sum, engine::BAD, QString::number(overdue_count) + QStringLiteral(" مورد")},
        {QStringLiteral("تعداد بدهکاران"), qint64(drivers.size()), engine::INK},
    });

    // The ageing section appears only when report_filters leaves no filter in force.
    if (!filtered) {
        r.section(QStringLiteral("تحلیل سررسید"));
        r.bars(aging_bars(rows), engine::BAD);
    }

    r.section(QStringLiteral("خلاصه به تفکیک راننده"));
    QList<QVariantList> summary;
    for (const DriverSummary& s : per_driver(rows))
        summary.append({s.name, s.plate, s.mobile, s.count, s.oldest, s.max_overdue, s.remaining});
    engine::TableOptions by_driver;
    // One entry per header, in header order; the empty strings hold the places of columns that
    // have no total.
    by_driver.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), totals.value(QStringLiteral("count")),
                                     QString(), QString(), totals.value(QStringLiteral("remaining"))};
    by_driver.aligns = QStringList {QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("c"),
                                    QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("l")};
    by_driver.money_cols = {6};
    by_driver.font_size = 8;
    by_driver.sheet_name = QStringLiteral("بدهکاران");
    table(r, {QStringLiteral("راننده"), QStringLiteral("پلاک"), QStringLiteral("موبایل"), QStringLiteral("تعداد"),
             QStringLiteral("قدیمی‌ترین"), QStringLiteral("تأخیر (روز)"), QStringLiteral("مانده")},
            summary, by_driver);

    if (detail) {
        r.section(QStringLiteral("ریز بدهی‌های باز"));
        // Sorts pointers so that the rows are not copied. They point into rows, which must not be
        // changed or moved from while ordered is in use.
        QList<const CompactRow*> ordered;
        ordered.reserve(rows.size());
        for (const CompactRow& row : rows)
            ordered.append(&row);
        // Orders by driver name, then oldest date first; rows equal in both keep the ledger's
        // order. The name comparison is by character code, not by a language's alphabet.
        std::stable_sort(ordered.begin(), ordered.end(), [](const CompactRow* a, const CompactRow* b) {
            const QString na = text_of(a->value(QStringLiteral("driver_name")));
            const QString nb = text_of(b->value(QStringLiteral("driver_name")));
            if (na != nb)
                return na < nb;
            return text_of(a->value(QStringLiteral("date"))) < text_of(b->value(QStringLiteral("date")));
        });
        QList<QVariantList> lines;
        lines.reserve(ordered.size());
        for (const CompactRow* row : ordered) {
            // Zero or unknown days are turned into empty text below. The column is not a money
            // column, so the cell prints blank instead of as 0.
            const qint64 overdue = row->value(QStringLiteral("overdue_days")).toLongLong();
            lines.append({text_of(row->value(QStringLiteral("date"))), text_of(row->value(QStringLiteral("driver_name"))),
                          text_of(row->value(QStringLiteral("plate"))), text_of(row->value(QStringLiteral("destination"))),
                          row->value(QStringLiteral("debit")).toLongLong(), row->value(QStringLiteral("credit")).toLongLong(),
                          row->value(QStringLiteral("remaining")).toLongLong(),
                          text_of(row->value(QStringLiteral("due_date"))),
                          overdue == 0 ? QVariant(QString()) : QVariant(overdue)});
        }
        engine::TableOptions o;
        o.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), QString(),
                                 totals.value(QStringLiteral("debit")), totals.value(QStringLiteral("credit")),
                                 totals.value(QStringLiteral("remaining")), QString(), QString()};
        o.aligns = QStringList {QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("r"),
                                QStringLiteral("r"), QStringLiteral("l"), QStringLiteral("l"),
                                QStringLiteral("l"), QStringLiteral("c"), QStringLiteral("c")};
        // Positions count from 0 in the lines above: debit, credit and remaining.
        o.money_cols = {4, 5, 6};
        o.font_size = 7.4;
        o.sheet_name = QStringLiteral("ریز بدهی‌ها");
        table(r, {QStringLiteral("تاریخ"), QStringLiteral("راننده"), QStringLiteral("پلاک"), QStringLiteral("مقصد"),
                 QStringLiteral("بدهکار"), QStringLiteral("بستانکار"), QStringLiteral("مانده"), QStringLiteral("سررسید"),
                 QStringLiteral("تأخیر")},
                lines, o);
    }
    r.signatures();
    return r;
}


}  // namespace debtors_old

namespace bills_old {

using namespace app::reports::catalog;
using engine_old::table;
namespace engine = app::reports::engine;
namespace bills = app::services::bills;
namespace cells = app::reports::catalog::cells;
using cells::whole;


// Translates the normalised filters into the bill listing's filter. As in the ledger filter, the
// amount limits and has_ar are set only when present, so that a missing key does not become a
// limit of 0 or a false.
inline bills::ListFilter list_filter(const QString& date_from, const QString& date_to, const QVariantMap& normal)
{
    bills::ListFilter f;
    f.date_from = date_from;
    f.date_to = date_to;
    f.cargo_kind = normal.value(QStringLiteral("cargo_kind")).toString();
    if (normal.contains(QStringLiteral("amount_min")))
        f.amount_min = normal.value(QStringLiteral("amount_min")).toLongLong();
    if (normal.contains(QStringLiteral("amount_max")))
        f.amount_max = normal.value(QStringLiteral("amount_max")).toLongLong();
    if (normal.contains(QStringLiteral("has_ar")))
        f.has_ar = normal.value(QStringLiteral("has_ar")).toBool();
    f.branch_id = normal.value(QStringLiteral("branch_id")).toLongLong();
    return f;
}

// Sums for one pair of driver name and plate. A driver who appears with two plates gets two
// groups, unlike the debtors summary, which groups by driver id.
struct DriverGroup {
    QString name;
    QString plate;
    qint64 count = 0;
    qint64 freight = 0;
    qint64 commission = 0;
};

inline Report bills_report(Context& ctx, const QString& date_from, const QString& date_to, const QVariantMap& filters)
{
    ctx.require(QStringLiteral("bills.view"));
    const QVariantMap normal = report_filters(filters);
    // Both the totals and all the lines below come from this one listing.
    const bills::CompactRows rows = bills::list_bills(ctx, list_filter(date_from, date_to, normal));
    const bills::Totals totals = bills::totals(rows);

    Report r(&ctx, QStringLiteral("گزارش بارنامه‌ها و کمیسیون"),
             QStringLiteral("از ") + date_from + QStringLiteral(" تا ") + date_to + filters_caption(filters));
    r.kpis({
        {QStringLiteral("تعداد بارنامه"), app::core::money::fmt_amount(totals.count)},
        {QStringLiteral("جمع کرایه"), totals.freight_amount},
        {QStringLiteral("جمع کمیسیون"), totals.commission_amount, engine::ACCENT},
        {QStringLiteral("سهم شرکت"), totals.company_share, engine::GOOD},
    });

    // One pass over the listing (newest first): the groups keep the order in
    // which their driver and plate first appear.
    QList<DriverGroup> groups;
    // Holds each group's index in groups, valid only until groups is sorted after the loop.
    QHash<QPair<QString, QString>, qsizetype> at;
    QList<QVariantList> bill_rows;
    bill_rows.reserve(rows.size());
    // Column positions are looked up once from the first row and reused for the whole listing,
    // which saves a lookup by name per cell and relies on the rows sharing one column layout.
    int name_at = -1, plate_at = -1, date_at = -1, no_at = -1, dest_at = -1, freight_at = -1, commission_at = -1,
        company_at = -1;
    // An empty listing has no first row to ask. The positions then stay -1, which does no harm
    // because the loop that uses them does not run.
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
        const QString name = cells::text_or(row.at(name_at));
        const QString plate = cells::text_or(row.at(plate_at));
        const qint64 freight = whole(row.at(freight_at));
        const qint64 commission = whole(row.at(commission_at));
        auto it = at.find({name, plate});
        if (it == at.end()) {
            // The index is stored before the append, while groups.size() still equals the new
            // group's position.
            it = at.insert({name, plate}, groups.size());
            groups.append(DriverGroup {name, plate});
        }
        DriverGroup& g = groups[*it];
        g.count += 1;
        g.freight += freight;
        g.commission += commission;
        bill_rows.append({cells::text_or(row.at(date_at)), cells::text_or(row.at(no_at)), name,
                          cells::text_or(row.at(dest_at)), freight, commission, whole(row.at(company_at))});
    }
    // Largest commission first, with ties in order of first appearance: groups A 300, B 500, C 300
    // come out as B, A, C.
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
    // The sheet takes the full list of groups, while the printed table below gets its rows through
    // _cap with 12. The table options name no sheet, so table does not add a second one.
    _excel_sheet(r, QStringLiteral("راننده"), driver_headers, driver_rows, {3, 4});
    engine::TableOptions by_driver;
    // These totals come from the whole listing, not from the printed rows, so the foot covers all
    // the bills whatever _cap passes on.
    by_driver.totals = QVariantList {QStringLiteral("جمع"), QString(), totals.count, totals.freight_amount,
                                     totals.commission_amount};
    by_driver.money_cols = {3, 4};
    by_driver.aligns = QStringList {QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l"),
                                    QStringLiteral("l")};
    by_driver.font_size = 8;
    table(r, driver_headers, _cap(r, driver_rows, 12, QStringLiteral("راننده")), by_driver);

    r.section(QStringLiteral("ریز بارنامه‌ها"));
    const QStringList bill_headers {QStringLiteral("تاریخ"), QStringLiteral("شماره"), QStringLiteral("راننده"),
                                    QStringLiteral("مقصد"), QStringLiteral("کرایه"), QStringLiteral("سهم راننده"),
                                    QStringLiteral("کمیسیون شرکت")};
    // Same split as for the drivers: all bills go to the sheet, and the printed rows go through
    // _cap with 22. As bill_rows is already reversed, both start from the oldest bill.
    _excel_sheet(r, QStringLiteral("ریز بارنامه‌ها"), bill_headers, bill_rows, {4, 5, 6});
    engine::TableOptions listed;
    listed.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), QString(), totals.freight_amount,
                                  totals.commission_amount, totals.company_share};
    listed.money_cols = {4, 5, 6};
    listed.aligns = QStringList {QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("r"),
                                 QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("l")};
    listed.font_size = 7.6;
    table(r, bill_headers, _cap(r, bill_rows, 22, QStringLiteral("بارنامه")), listed);
    r.signatures();
    return r;
}


}  // namespace bills_old

}  // namespace old_roads
