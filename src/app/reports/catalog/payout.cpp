/*
 * Builds the payout list for freights paid after receipt: totals in tiles, one line per plate for
 * the bank, and workbook sheets with the bills and the debt offsets behind the deductions. The
 * same input rows feed each part, so the parts describe one set of bills. Bills already paid take
 * their offsets from the recorded ledger, and the others get a planned preview as of today. Rows
 * are loosely typed maps, and the column lists, money indexes and totals are tied together by
 * position alone.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/reports/catalog/cells.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/base/base.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace after_receipt = app::services::after_receipt;
using cells::text_or;
using cells::whole;

namespace {

const QString NO_DEBT_BILL = QStringLiteral("— بدهی بدون بارنامه —");
// Limit on the plates named in the missing-account warning; the rest are only counted.
constexpr int WARN_PLATES = 12;

// Freight on which the payout is based. The test is for the key, not the value, so a pay_freight
// of 0 is used as it is, and freight_amount steps in only when the key is absent.
qint64 pay_freight(const QVariantMap& row)
{
    return whole(row.contains(QStringLiteral("pay_freight")) ? row.value(QStringLiteral("pay_freight"))
                                                              : row.value(QStringLiteral("freight_amount")));
}

// Tonnes with up to three decimals, grouped, without trailing zeros (12.5, 10, 1,250.125).
QString tonnage(const QVariant& v)
{
    QString text = cells::grouped(v.toDouble(), 3);
    // Trimming relies on the decimal point being present to stop the loop: 10.000 becomes "10."
    // and then "10", and the zero of the whole number survives. 12.500 becomes 12.5.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// A debt without a category is titled as "manual".
QString category_title(const QVariant& key)
{
    const QString code = text_or(key, QStringLiteral("manual"));
    return app::core::db::title_of(app::core::db::DEBT_CATEGORIES(), code);
}

// Running totals for one payout line. account and owner belong together: once an account is found,
// owner is the name from that same row.
struct PlateGroup {
    QString name;
    QString plate;
    qint64 count = 0;
    qint64 freight = 0;
    qint64 deduction = 0;
    qint64 payable = 0;
    QString account;
    QString owner;
};

// One payout line per plate key (per driver for a bill without a key), in the
// order the plates are first met. The account is the first one any of the
// plate's rows carries, with the owner of that same row.
QList<PlateGroup> plate_groups(const QList<QVariantMap>& rows)
{
    QList<PlateGroup> groups;
    // Maps a key to an index in groups, not to a pointer, because append may move the elements.
    QHash<QString, qsizetype> at;
    for (const QVariantMap& row : rows) {
        QString key = row.value(QStringLiteral("plate_key")).toString().trimmed();
        // The prefix keeps a driver number from being mistaken for a plate key, so bills without a
        // key are grouped by driver and do not all fall into one line.
        if (key.isEmpty())
            key = QStringLiteral("__driver_") + QString::number(row.value(QStringLiteral("driver_id")).toLongLong());
        auto it = at.find(key);
        if (it == at.end()) {
            // The index is taken before the append, so groups.size() is exactly the position the
            // new group will get. Name and plate stay those of the first row met.
            it = at.insert(key, groups.size());
            PlateGroup g;
            g.name = text_or(row.value(QStringLiteral("driver_name")));
            g.plate = text_or(row.value(QStringLiteral("plate")));
            g.owner = text_or(row.value(QStringLiteral("owner_name")));
            groups.append(g);
        }
        PlateGroup& g = groups[*it];
        g.count += 1;
        g.freight += pay_freight(row);
        g.deduction += whole(row.value(QStringLiteral("deduction")));
        g.payable += whole(row.value(QStringLiteral("payable")));
        const QString account = text_or(row.value(QStringLiteral("account_display")));
        // Only the first non-empty account is taken. If row 1 has no account and owner A, row 2
        // has account X and owner B, and row 3 has account Y, the group ends with X and B.
        // Replacing the owner along with the account keeps the payee's name matched to the number.
        if (g.account.isEmpty() && !account.isEmpty()) {
            g.account = account;
            g.owner = text_or(row.value(QStringLiteral("owner_name")));
        }
    }
    return groups;
}

// The offset ledgers of every paid bill, in one statement: bill id → its
// entries in ledger order.
QHash<qint64, QList<QVariantMap>> paid_ledgers(Context& ctx, const QList<qint64>& bill_ids)
{
    QHash<qint64, QList<QVariantMap>> out;
    // Nothing to look up, so the database is not queried.
    if (bill_ids.isEmpty())
        return out;
    QJsonArray ids;
    for (qint64 id : bill_ids)
        ids.append(id);
    // The ids travel as one JSON array that json_each unfolds, so the statement text and its
    // single parameter stay the same for any number of bills. The LEFT JOIN keeps entries whose
    // debt has no bill; their debt_bill columns come back null and are replaced when the lines are
    // built.
    const QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT o.*, d.bill_id AS debt_bill_id, d.category AS debt_category,"
                       " d.destination AS debt_destination, d.date AS debt_date,"
                       " db.bill_no AS debt_bill_no, db.date AS debt_bill_date"
                       " FROM offset_ledger o JOIN debts d ON d.id = o.debt_id"
                       " LEFT JOIN bills db ON db.id = d.bill_id"
                       " WHERE o.source_bill_id IN (SELECT value FROM json_each(:ids)) ORDER BY o.id"),
        {{QStringLiteral("ids"), QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))}});
    // Appending in query order keeps each bill's entries sorted by ledger id.
    for (const QVariantMap& row : rows)
        out[row.value(QStringLiteral("source_bill_id")).toLongLong()].append(row);
    return out;
}

// Builds the offset detail lines, one per debt that a bill's freight is set against. It first
// splits the rows so that ledgers and plans are each fetched in one call, then walks the rows
// again in their original order, so paid and pending bills stay mixed as they were given.
QList<QVariantList> offset_lines(Context& ctx, const QList<QVariantMap>& rows)
{
    QList<QVariantMap> pending;
    QList<qint64> paid_ids;
    for (const QVariantMap& row : rows) {
        if (row.value(QStringLiteral("ar_status")).toString() == QLatin1String("paid"))
            paid_ids.append(row.value(QStringLiteral("id")).toLongLong());
        else
            pending.append(row);
    }
    const QString today = app::core::jalali::today();
    // Pending bills are planned together in one call and not one by one. With none pending an
    // empty plan stands in and the service is not called.
    const after_receipt::Plans plan = pending.isEmpty() ? after_receipt::Plans()
                                                        : after_receipt::plan_offsets(ctx, pending, today);
    const QHash<qint64, QList<QVariantMap>> ledgers = paid_ledgers(ctx, paid_ids);

    QList<QVariantList> lines;
    for (const QVariantMap& row : rows) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        // The four source-bill cells shared by both kinds of line. With the payment date in front
        // and seven debt cells behind, each line has 12 cells, matching the headers of the offset
        // sheet.
        const QVariantList head {text_or(row.value(QStringLiteral("bill_no"))), text_or(row.value(QStringLiteral("date"))),
                                 text_or(row.value(QStringLiteral("driver_name"))), text_or(row.value(QStringLiteral("plate")))};
        if (row.value(QStringLiteral("ar_status")).toString() == QLatin1String("paid")) {
            // A paid bill with no ledger entries gives an empty list here and so adds no lines.
            for (const QVariantMap& e : ledgers.value(id)) {
                // The debt is dated by its own bill when it has one, otherwise by the debt record.
                QString debt_date = text_or(e.value(QStringLiteral("debt_bill_date")));
                if (debt_date.isEmpty())
                    debt_date = text_or(e.value(QStringLiteral("debt_date")));
                lines.append(QVariantList {text_or(e.value(QStringLiteral("pay_date")))} + head
                             + QVariantList {text_or(e.value(QStringLiteral("debt_bill_no")), NO_DEBT_BILL), debt_date,
                                             text_or(e.value(QStringLiteral("debt_destination"))),
                                             category_title(e.value(QStringLiteral("debt_category"))),
                                             whole(e.value(QStringLiteral("amount"))),
                                             whole(e.value(QStringLiteral("debt_remaining_after"))),
                                             QStringLiteral("ثبت‌شده")});
            }
            continue;
        }
        const auto found = plan.constFind(id);
        // A pending bill the plan does not mention has no offsets and is skipped.
        if (found == plan.constEnd())
            continue;
        for (const QVariantMap& e : found->entries) {
            const QString kind = e.value(QStringLiteral("kind")).toString();
            const QVariantMap debt = e.value(QStringLiteral("debt")).toMap();
            // These kinds have no category of their own to show, so the category cell says the
            // commission is not yet recorded.
            const bool unbooked = kind == QLatin1String("unbooked_ordinary") || kind == QLatin1String("unbooked_own");
            const qint64 taken = whole(e.value(QStringLiteral("amount")));
            // The remaining balance is worked out only for an ordinary entry that carries its
            // debt: 5,000 remaining less 2,000 taken shows 3,000. For the other kinds the cell
            // stays blank, so that no balance is invented.
            QVariant after = QString();
            if (kind == QLatin1String("ordinary") && !debt.isEmpty())
                after = whole(debt.value(QStringLiteral("remaining"))) - taken;
            // Planned lines carry today's date as the payment date and are marked as a preview,
            // which sets them apart from the recorded ones.
            lines.append(QVariantList {today} + head
                         + QVariantList {text_or(e.value(QStringLiteral("bill_no")), NO_DEBT_BILL),
                                         text_or(e.value(QStringLiteral("date"))),
                                         text_or(e.value(QStringLiteral("destination"))),
                                         unbooked ? QStringLiteral("کمیسیون ثبت‌نشده")
                                                  : category_title(debt.value(QStringLiteral("category"))),
                                         taken, after, QStringLiteral("پیش‌نمایش")});
        }
    }
    return lines;
}

}  // namespace

// Builds the report from rows the caller has already selected; caption describes that selection. A
// caller can supply its own bill detail through detail_cols, detail_rows and detail_money, which
// replaces only the detail sheet. The tiles, plate summary and offsets are still computed from
// rows.
Report after_receipt_list(Context& ctx, const QList<QVariantMap>& rows, const QString& caption,
                          const std::optional<QStringList>& detail_cols,
                          const std::optional<QList<QVariantList>>& detail_rows, const QSet<int>& detail_money)
{
    ctx.require(QStringLiteral("bills.view"));
    const QVariantMap totals = after_receipt::totals(rows);
    // One bill settled on delivered tonnage is enough to switch the whole report: the subtitle
    // says so and the detail sheet gains the tonnage columns for each row.
    const bool by_delivery = std::any_of(rows.cbegin(), rows.cend(), [](const QVariantMap& row) {
        return row.value(QStringLiteral("basis_used")).toString() == QLatin1String("delivery");
    });
    Report r(&ctx, QStringLiteral("لیست واریز کرایه‌های پس از رسید"),
             caption + (by_delivery ? QStringLiteral(" | مبنای کرایه: تناژ تحویل کارخانه") : QString()), true);
    // Same rule as pay_freight, applied to the totals: the payable freight if the key is there,
    // otherwise the plain freight.
    const qint64 freight_total = whole(totals.contains(QStringLiteral("pay_freight")) ? totals.value(QStringLiteral("pay_freight"))
                                                                                      : totals.value(QStringLiteral("freight")));
    r.kpis({
        {QStringLiteral("تعداد بارنامه"), app::core::money::fmt_amount(whole(totals.value(QStringLiteral("count")))),
         engine::INK, QString::number(whole(totals.value(QStringLiteral("drivers")))) + QStringLiteral(" راننده")},
        {QStringLiteral("جمع کرایه"), freight_total},
        {QStringLiteral("کسر بدهی رانندگان"), whole(totals.value(QStringLiteral("deduction"))), engine::BAD},
        {QStringLiteral("جمع قابل واریز"), whole(totals.value(QStringLiteral("payable"))), engine::GOOD},
    });

    // Both the columns and the rows must be given; if either is absent, the standard detail is
    // built. An empty list still counts as given.
    if (detail_cols && detail_rows) {
        _excel_sheet(r, QStringLiteral("ریز بارنامه‌ها"), *detail_cols, *detail_rows, detail_money);
    } else {
        QStringList headers {QStringLiteral("تاریخ"), QStringLiteral("شماره بارنامه"), QStringLiteral("نام راننده"),
                             QStringLiteral("پلاک"), QStringLiteral("مشتری")};
        QSet<int> money;
        if (by_delivery) {
            headers << QStringLiteral("کرایه بارنامه") << QStringLiteral("تناژ بارنامه") << QStringLiteral("تناژ تحویلی")
                    << QStringLiteral("کرایه قابل واریز");
            // Zero-based positions after the five text columns. Here 5 is the bill freight, 6 and
            // 7 are tonnages and not money, and 8 to 11 are payable freight, driver's share,
            // deduction and remainder.
            money = {5, 8, 9, 10, 11};
        } else {
            headers << QStringLiteral("کرایه کل");
            // With a single freight column the same amounts move up to 5 through 8.
            money = {5, 6, 7, 8};
        }
        headers << QStringLiteral("سهم راننده") << QStringLiteral("کسر بدهی") << QStringLiteral("مانده قابل واریز")
                << QStringLiteral("حساب") << QStringLiteral("نام صاحب حساب");
        QList<QVariantList> detail;
        detail.reserve(rows.size());
        for (const QVariantMap& row : rows) {
            QVariantList line {text_or(row.value(QStringLiteral("date"))), text_or(row.value(QStringLiteral("bill_no"))),
                                text_or(row.value(QStringLiteral("driver_name"))), text_or(row.value(QStringLiteral("plate"))),
                                text_or(row.value(QStringLiteral("receiver_name")))};
            // The cells added here must follow the headers chosen by the same flag above, or the
            // later columns would shift under wrong titles.
            if (by_delivery)
                line << whole(row.value(QStringLiteral("freight_amount"))) << tonnage(row.value(QStringLiteral("bill_tons")))
                      << tonnage(row.value(QStringLiteral("delivered_tons"))) << pay_freight(row);
            else
                line << pay_freight(row);
            line << whole(row.value(QStringLiteral("commission_amount"))) << whole(row.value(QStringLiteral("deduction")))
                  << whole(row.value(QStringLiteral("payable"))) << text_or(row.value(QStringLiteral("account_display")))
                  << text_or(row.value(QStringLiteral("owner_name")));
            detail.append(line);
        }
        _excel_sheet(r, QStringLiteral("ریز بارنامه‌ها"), headers, detail, money);
    }

    const QList<PlateGroup> groups = plate_groups(rows);
    r.section(QStringLiteral("خلاصه واریز به تفکیک پلاک"), QStringLiteral("برای ارسال به بانک"));
    // A sorted copy, because the warning further down lists plates in the order they were first
    // met.
    QList<PlateGroup> sorted = groups;
    // Largest payout first. The stable sort keeps plates with equal amounts in first-met order, so
    // the same input gives the same list.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PlateGroup& a, const PlateGroup& b) { return a.payable > b.payable; });
    QList<QVariantList> summary;
    summary.reserve(sorted.size());
    for (const PlateGroup& g : sorted)
        summary.append({g.name, g.plate, g.count, g.freight, g.deduction, g.payable, g.account, g.owner});
    const QStringList headers {QStringLiteral("نام راننده"), QStringLiteral("پلاک"), QStringLiteral("تعداد"),
                               QStringLiteral("کرایه کل"), QStringLiteral("کسر بدهی"), QStringLiteral("مبلغ واریز"),
                               QStringLiteral("حساب"), QStringLiteral("نام صاحب حساب")};
    // The sheet receives the complete summary, while the table below passes it through _cap with a
    // limit of 22.
    _excel_sheet(r, QStringLiteral("واریز به تفکیک پلاک"), headers, summary, {3, 4, 5});
    engine::TableOptions o;
    // Totals come from the service's sum over the rows and not from the table lines, so they do
    // not depend on how many lines _cap lets through. The blank strings keep the eight cells under
    // their headers.
    o.totals = QVariantList {QStringLiteral("جمع"), QString(), whole(totals.value(QStringLiteral("count"))), freight_total,
                             whole(totals.value(QStringLiteral("deduction"))), whole(totals.value(QStringLiteral("payable"))),
                             QString(), QString()};
    o.money_cols = {3, 4, 5};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("l"),
                            QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("c"), QStringLiteral("c")};
    o.widths = QList<double> {1.6, 1.5, 0.6, 1.35, 1.25, 1.4, 2.6, 1.6};
    o.font_size = 7.2;
    r.table(headers, _cap(r, summary, 22, QStringLiteral("پلاک")), o);

    // A group has no account only if none of its rows carried one, so each plate here still needs
    // a card or account number before it can be paid.
    QStringList missing;
    for (const PlateGroup& g : groups)
        if (g.account.isEmpty())
            missing.append(g.plate);
    if (!missing.isEmpty()) {
        QString text = QStringLiteral("برای این پلاک‌ها شماره کارت یا شبا ثبت نشده است: ")
                       + missing.mid(0, WARN_PLATES).join(QStringLiteral("، "));
        // With 15 plates missing an account, 12 are named and the text ends with a count of 3
        // more.
        if (missing.size() > WARN_PLATES)
            text += QStringLiteral(" و ") + QString::number(missing.size() - WARN_PLATES) + QStringLiteral(" پلاک دیگر");
        r.note(text, QStringLiteral("warn"));
    }

    // The sheet is added only when there are offsets. Money columns 9 and 10 are the amount taken
    // and the balance left after it.
    const QList<QVariantList> lines = offset_lines(ctx, rows);
    if (!lines.isEmpty())
        _excel_sheet(r, QStringLiteral("ریز تهاتر"),
                     {QStringLiteral("تاریخ پرداخت"), QStringLiteral("بارنامه (منبع کرایه)"), QStringLiteral("تاریخ بارنامه"),
                      QStringLiteral("راننده"), QStringLiteral("پلاک"), QStringLiteral("بارنامهٔ بدهی"),
                      QStringLiteral("تاریخ بدهی"), QStringLiteral("مقصد بدهی"), QStringLiteral("دسته بدهی"),
                      QStringLiteral("مبلغ کسر"), QStringLiteral("مانده بدهی بعد از کسر"), QStringLiteral("وضعیت")},
                     lines, {9, 10});
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
