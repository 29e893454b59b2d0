/*
 * Reports who owes what as of a given day. The filters become a ledger query, and a single pass
 * over the returned rows gathers the overall totals, the overdue sum, the ageing buckets, a
 * summary per driver and, on request, the detail lines. Drivers are found by their position in a
 * list that must keep its order until the detail lines have received their name ranks; only then
 * is that list sorted by balance. The finished figures are then laid out as headline numbers, an
 * ageing chart for unfiltered reports, the driver table and the optional detail table.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace debts = app::services::debts;
using app::core::db::CompactRow;
using app::core::db::CompactRows;

namespace {

using app::services::base::text_of;

// An absent or empty status means "unsettled", so a plain report lists open debts only. The amount
// bounds and `has_ar` are set just when their key exists, because 0 and false would otherwise act
// as given values; the remaining fields take an empty value or 0 from a missing key.
debts::ListFilter ledger_filter(const QVariantMap& f, const QString& day)
{
    debts::ListFilter lf;
    const QString status = f.value(QStringLiteral("status")).toString();
    lf.status = status.isEmpty() ? QStringLiteral("unsettled") : status;
    // The report day goes into the query as well, so that balances are worked out for that day and
    // not for today.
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
    if (f.contains(QStringLiteral("amount_min")))
        lf.amount_min = f.value(QStringLiteral("amount_min")).toLongLong();
    if (f.contains(QStringLiteral("amount_max")))
        lf.amount_max = f.value(QStringLiteral("amount_max")).toLongLong();
    if (f.contains(QStringLiteral("has_ar")))
        lf.has_ar = f.value(QStringLiteral("has_ar")).toBool();
    lf.branch_id = f.value(QStringLiteral("branch_id")).toLongLong();
    return lf;
}

// Where the report's columns stand in the ledger rows (one shared index);
// a column the rows lack reads as null.
struct Columns {
    // Resolves the column names once, so the loop over the rows reads by number instead of
    // searching by name for each cell.
    explicit Columns(const CompactRows& rows)
    {
        // The index is reached through the first row, and an empty list has none. The positions
        // then stay at -1, which does no harm as there is no row to read.
        if (rows.isEmpty())
            return;
        const auto& index = *rows.first().columns();
        driver_id = index.position(QStringLiteral("driver_id"));
        date = index.position(QStringLiteral("date"));
        driver_name = index.position(QStringLiteral("driver_name"));
        plate = index.position(QStringLiteral("plate"));
        driver_mobile = index.position(QStringLiteral("driver_mobile"));
        destination = index.position(QStringLiteral("destination"));
        debit = index.position(QStringLiteral("debit"));
        credit = index.position(QStringLiteral("credit"));
        remaining = index.position(QStringLiteral("remaining"));
        due_date = index.position(QStringLiteral("due_date"));
        overdue_days = index.position(QStringLiteral("overdue_days"));
    }
    // Position -1 stands for a column the rows lack; it becomes a null QVariant, which the callers
    // turn into 0 or text, instead of an index out of range.
    static QVariant of(const CompactRow& row, int at) { return at < 0 ? QVariant() : row.at(at); }
    int driver_id = -1, date = -1, driver_name = -1, plate = -1, driver_mobile = -1, destination = -1, debit = -1,
        credit = -1, remaining = -1, due_date = -1, overdue_days = -1;
};

// Running figures for one driver. Name, plate and mobile are fixed by the first row met for the
// driver; count, oldest date, longest delay and balance are updated by each of the driver's rows,
// the first included.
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

// A detail line's place in the printed order: by driver name (its rank among
// the distinct names, which orders as the names do), then date. A driver's
// lines all carry the driver file's one name.
struct DetailKey {
    qsizetype name_rank;  // the driver's summary until the ranks are known
    QString date;
    // Used as an index into `made`, so lines there must not be moved or removed before the printed
    // list has been assembled.
    qsizetype at;         // the line's place in listing order
};

}  // namespace

Report debtors(Context& ctx, const QString& as_of, bool detail, const QVariantMap& filters)
{
    ctx.require(QStringLiteral("debts.view"));
    // A blank day means today; other input has to pass `require_date` before it is used in
    // comparisons.
    const QString day = as_of.trimmed().isEmpty() ? app::core::jalali::today()
                                                  : app::services::base::require_date(as_of, QStringLiteral("تاریخ"));
    const QVariantMap f = report_filters(filters);
    const bool filtered = !f.isEmpty();

    // Every block below comes from one pass over these rows: the ledger as
    // on the report day (a past day sees only its own debts and receipts),
    // with only the ledger columns the report reads (the driver's fields
    // come along). The rows are far apart in memory: each is visited once.
    static const QStringList read = {QStringLiteral("date"), QStringLiteral("driver_id"), QStringLiteral("destination"),
                                     QStringLiteral("debit"), QStringLiteral("credit"), QStringLiteral("due_date")};
    const CompactRows listed = debts::list_debts_plain(ctx, ledger_filter(f, day), read);
    const Columns c(listed);
    const QList<debts::AgingBucket>& buckets = debts::AGING_BUCKETS();
    // Runs parallel to `buckets`: `aged[i]` holds the balance that falls in `buckets[i]`.
    QList<qint64> aged(buckets.size(), 0);
    qint64 debit = 0;
    qint64 credit = 0;
    qint64 count = 0;
    qint64 overdue_sum = 0;
    qint64 overdue_count = 0;
    QSet<qint64> drivers;
    // One summary per driver in the order first seen in the newest-first rows.
    QList<DriverSummary> summaries;
    // Maps a driver id to a position in `summaries`. A position survives the list growing, where a
    // pointer to an element might not. It loses its meaning once the list is sorted.
    QHash<qint64, qsizetype> summary_at;
    // The detail lines in listing order, and their keys for the print order.
    std::vector<DetailKey> ordered;
    QList<QVariantList> made;
    // The line buffers are filled only for a detailed report; otherwise they stay empty and cost
    // nothing.
    if (detail) {
        ordered.reserve(size_t(listed.size()));
        made.reserve(listed.size());
    }
    for (const CompactRow& row : listed) {
        QString date = text_of(Columns::of(row, c.date));
        // Dates are compared as text, which relies on their text order being calendar order. Rows
        // dated after the report day are left out of every figure; an empty date sorts before any
        // day and is kept.
        if (!(date <= day))
            continue;
        ++count;
        const qint64 row_debit = Columns::of(row, c.debit).toLongLong();
        const qint64 row_credit = Columns::of(row, c.credit).toLongLong();
        debit += row_debit;
        credit += row_credit;
        const qint64 driver = Columns::of(row, c.driver_id).toLongLong();
        drivers.insert(driver);
        const qint64 remaining = Columns::of(row, c.remaining).toLongLong();
        // `of` returns by value; binding the result to a const reference keeps it alive to the end
        // of this iteration. The variant itself is kept because null, an unknown day count, must
        // stay distinct from 0 for the buckets below.
        const QVariant& overdue_days = Columns::of(row, c.overdue_days);
        const qint64 overdue = overdue_days.toLongLong();
        // An unknown day count converts to 0 as well, so such a row adds nothing to the overdue
        // sum or its count.
        if (overdue != 0) {
            overdue_sum += remaining;
            ++overdue_count;
        }
        // The ageing buckets; a row whose due date is no date (an unknown day count) falls in none.
        if (!overdue_days.isNull()) {
            // Both bounds are inclusive: a bucket from 1 to 30 takes a debt 30 days late but not
            // one 31 days late. The break puts a row in the first bucket that fits, so its balance
            // is counted once.
            for (qsizetype i = 0; i < buckets.size(); ++i) {
                if (overdue >= buckets[i].lowest && overdue <= buckets[i].highest) {
                    aged[i] += remaining;
                    break;
                }
            }
        }
        // A driver's first row creates the summary, and later rows find it through the map.
        auto found = summary_at.constFind(driver);
        if (found == summary_at.constEnd()) {
            DriverSummary s;
            s.driver_id = driver;
            s.name = text_of(Columns::of(row, c.driver_name));
            s.plate = text_of(Columns::of(row, c.plate));
            s.mobile = text_of(Columns::of(row, c.driver_mobile));
            s.oldest = date;
            // The size before the append is the position the new summary is about to get, so these
            // two statements can't change places.
            found = summary_at.insert(driver, summaries.size());
            summaries.append(s);
        }
        // This reference is good only until the next append to `summaries`, which can move the
        // elements; it is therefore taken afresh for each row.
        DriverSummary& s = summaries[*found];
        s.count += 1;
        if (date < s.oldest)
            s.oldest = date;
        // Starts from 0, so a row without delay never lowers the longest one found so far.
        s.max_overdue = std::max(s.max_overdue, overdue);
        s.remaining += remaining;
        if (detail) {
            // The cells follow the nine headers of the detail table. A delay of 0 prints as an
            // empty cell, and the amounts stay numeric for the money columns.
            made.append({date, text_of(Columns::of(row, c.driver_name)), text_of(Columns::of(row, c.plate)),
                         text_of(Columns::of(row, c.destination)), row_debit, row_credit, remaining,
                         text_of(Columns::of(row, c.due_date)), overdue == 0 ? QVariant(QString()) : QVariant(overdue)});
            // Comes last because it moves `date` away, after the comparison and the line above
            // have used it. The first field holds the driver's position in `summaries` for now,
            // and the last is the index of the line just added to `made`.
            ordered.push_back({*found, std::move(date), made.size() - 1});
        }
    }
    // The ledger's totals of these rows, as `debts::totals` gives them.
    const QVariantMap totals {{QStringLiteral("debit"), debit},
                              {QStringLiteral("credit"), credit},
                              {QStringLiteral("remaining"), debit - credit},
                              {QStringLiteral("count"), count}};
    // The detail's name ranks, one per driver: namesakes share a rank.
    if (detail && !summaries.isEmpty()) {
        // Positions are sorted here rather than the summaries themselves, since the detail keys
        // still refer to the drivers by position.
        std::vector<qsizetype> by_name(size_t(summaries.size()));
        for (qsizetype i = 0; i < summaries.size(); ++i)
            by_name[size_t(i)] = i;
        std::sort(by_name.begin(), by_name.end(),
                  [&](qsizetype a, qsizetype b) { return summaries[a].name < summaries[b].name; });
        std::vector<qsizetype> rank_of(size_t(summaries.size()));
        qsizetype rank = 0;
        for (size_t i = 0; i < by_name.size(); ++i) {
            // The rank rises only when the name changes: sorted names A, B, B, C get ranks 0, 1,
            // 1, 2. Lines of two drivers called B are thus merged by date.
            if (i > 0 && summaries[by_name[i]].name != summaries[by_name[i - 1]].name)
                ++rank;
            // Stored by the driver's position, not by the sorted place, so that a key can look up
            // its rank directly.
            rank_of[size_t(by_name[i])] = rank;
        }
        // Replaces each position by its rank. The positions were taken before the sort by balance
        // that follows, so the ranks must be worked out ahead of it.
        for (DetailKey& key : ordered)
            key.name_rank = rank_of[size_t(key.name_rank)];
    }
    // Then by remaining, largest first (a stable sort keeps the first-seen order for ties).
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const DriverSummary& a, const DriverSummary& b) { return a.remaining > b.remaining; });

    Report r(&ctx, QStringLiteral("گزارش بدهکاران"),
             QStringLiteral("وضعیت در تاریخ ") + day + filters_caption(filters));
    // The overall balance is total debit less total credit, so debits of 900 and credits of 250
    // show 650. The overdue figure adds the balances of rows with a nonzero delay, and the number
    // of debtors counts distinct driver ids, so namesakes count separately.
    r.kpis({
        {QStringLiteral("مانده کل مطالبات"), totals.value(QStringLiteral("remaining")), engine::BAD},
        {QStringLiteral("تعداد بدهی باز"), totals.value(QStringLiteral("count")), engine::INK},
        {QStringLiteral("مطالبات معوق"), overdue_sum, engine::BAD, QString::number(overdue_count) + QStringLiteral(" مورد")},
        {QStringLiteral("تعداد بدهکاران"), qint64(drivers.size()), engine::INK},
    });

    // The ageing chart appears only when `report_filters` leaves no filter at all; with one set,
    // the section is dropped although the buckets were still filled.
    if (!filtered) {
        r.section(QStringLiteral("تحلیل سررسید"));
        QList<std::pair<QVariant, QVariant>> bars;
        for (qsizetype i = 0; i < buckets.size(); ++i)
            bars.append({buckets[i].label, aged[i]});
        r.bars(bars, engine::BAD);
    }

    r.section(QStringLiteral("خلاصه به تفکیک راننده"));
    QList<QVariantList> summary;
    summary.reserve(summaries.size());
    // The values go in the order of the seven headers, with the balance last at index 6, the money
    // column.
    for (const DriverSummary& s : summaries)
        summary.append({s.name, s.plate, s.mobile, s.count, s.oldest, s.max_overdue, s.remaining});
    engine::TableOptions by_driver;
    by_driver.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), totals.value(QStringLiteral("count")),
                                     QString(), QString(), totals.value(QStringLiteral("remaining"))};
    by_driver.aligns = QStringList {QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("c"),
                                    QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("l")};
    by_driver.money_cols = {6};
    by_driver.font_size = 8;
    by_driver.sheet_name = QStringLiteral("بدهکاران");
    r.table({QStringLiteral("راننده"), QStringLiteral("پلاک"), QStringLiteral("موبایل"), QStringLiteral("تعداد"),
             QStringLiteral("قدیمی‌ترین"), QStringLiteral("تأخیر (روز)"), QStringLiteral("مانده")},
            std::move(summary), by_driver);

    if (detail) {
        r.section(QStringLiteral("ریز بدهی‌های باز"));
        // The lines made above, put in print order by keys read once per line.
        std::stable_sort(ordered.begin(), ordered.end(), [](const DetailKey& a, const DetailKey& b) {
            // Name rank decides first, then date. Lines equal in both keep their listing order
            // because the sort is stable. Comparing integers also spares a string comparison of
            // names at each step.
            if (a.name_rank != b.name_rank)
                return a.name_rank < b.name_rank;
            return a.date < b.date;
        });
        QList<QVariantList> lines;
        lines.reserve(made.size());
        // Each index occurs once among the keys, so each line is moved out exactly once and its
        // cells are not copied.
        for (const DetailKey& key : ordered)
            lines.append(std::move(made[key.at]));
        // Only emptied rows are left in `made` by now, so nothing may read it after this point.
        made.clear();
        engine::TableOptions o;
        // The totals line up with the nine headers: debit, credit and balance stand at 4, 5 and 6,
        // matching the money columns, and the balance is the same one shown under the driver
        // table.
        o.totals = QVariantList {QStringLiteral("جمع"), QString(), QString(), QString(),
                                 totals.value(QStringLiteral("debit")), totals.value(QStringLiteral("credit")),
                                 totals.value(QStringLiteral("remaining")), QString(), QString()};
        o.aligns = QStringList {QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("r"),
                                QStringLiteral("r"), QStringLiteral("l"), QStringLiteral("l"),
                                QStringLiteral("l"), QStringLiteral("c"), QStringLiteral("c")};
        o.money_cols = {4, 5, 6};
        o.font_size = 7.4;
        o.sheet_name = QStringLiteral("ریز بدهی‌ها");
        r.table({QStringLiteral("تاریخ"), QStringLiteral("راننده"), QStringLiteral("پلاک"), QStringLiteral("مقصد"),
                 QStringLiteral("بدهکار"), QStringLiteral("بستانکار"), QStringLiteral("مانده"), QStringLiteral("سررسید"),
                 QStringLiteral("تأخیر")},
                std::move(lines), o);
    }
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
