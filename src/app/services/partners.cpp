/*
 * Keeps the partners with their percentage shares, works out how a period's profit divides among
 * them and stores such splits. A split starts from the finance summary of the months, is turned
 * into amounts per partner, and is stored only when the active shares add up to 100. Rules that
 * depend on other rows are checked inside the same database write as the change they protect, so
 * the check and the change cannot drift apart. Writing functions check the right first and notify
 * listeners after the write has succeeded.
 */
#include "app/services/partners.h"

#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/drivers/drivers.h"
#include "app/services/finance/finance.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace app::services::partners {

using app::core::db::Connection;
using app::core::db::DatabaseError;
using app::services::base::ServiceError;

namespace {

const QString PARTNERS = QStringLiteral("partners");
const QString VIEW = QStringLiteral("partners.view");

// The partners in list order, unchecked: the figures and reports built on them
// gate themselves.
QList<QVariantMap> read_partners(Context& ctx, std::optional<bool> active)
{
    // No `active` value means all partners. The order matters beyond display: the first row has
    // the largest share among the active ones, and `preview_of` gives the rounding remainder to
    // the first.
    QString sql = QStringLiteral("SELECT * FROM partners");
    QVariantMap params;
    if (active) {
        sql += QStringLiteral(" WHERE is_active = :a");
        params.insert(QStringLiteral("a"), *active ? 1 : 0);
    }
    // BINARY collation: names ordered by code point.
    sql += QStringLiteral(" ORDER BY is_active DESC, share_percent DESC, full_name COLLATE BINARY ASC, id ASC");
    return ctx.db.fetchall(sql, params);
}

// A share as typed or stored: Latin, Persian or Arabic-Indic digits with an
// ASCII point, blanks around it; kept to 4 decimals. Null or empty is 0.
double parse_share(const QVariant& value)
{
    const QString text = app::core::jalali::to_latin_digits(value.isNull() ? QString() : value.toString()).trimmed();
    if (text.isEmpty())
        return 0;
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    bool ok = false;
    // `ok` stays false when the pattern does not match, so bad text and a number too large for a
    // double, such as 1e999, end in the same error.
    const double share = number.match(text).hasMatch() ? text.toDouble(&ok) : 0;
    if (!ok || !std::isfinite(share))
        throw ServiceError(QStringLiteral("درصد سهم نامعتبر است."));
    // The rounding comes before the range check in `save`, so 100.00001 counts as 100 and -0.00001
    // as 0.
    return app::core::money::round_half_even(share, 4) + 0.0;  // no negative zero
}

// Makes months comparable across years: 1403/12 is 140312 and 1404/1 is 140401. It serves for
// ordering only; the difference of two values is no count of months.
int period_of(int year, int month) { return year * 100 + month; }

}  // namespace

QList<QVariantMap> list_partners(Context& ctx, std::optional<bool> active)
{
    ctx.require(VIEW);
    return read_partners(ctx, active);
}

double total_share(Context& ctx)
{
    // SUM over no rows is null, so COALESCE makes the total 0 when no partner is active.
    return ctx.db.scalar(QStringLiteral("SELECT COALESCE(SUM(share_percent), 0) FROM partners WHERE is_active = 1"))
        .toDouble();
}

std::optional<QVariantMap> get(Context& ctx, qint64 rid)
{
    ctx.require(VIEW);
    return ctx.db.fetchone(QStringLiteral("SELECT * FROM partners WHERE id = :i"), {{QStringLiteral("i"), rid}});
}

// Newest period first. Each row gets a `period` text that is not a column of the table.
QList<QVariantMap> list_distributions(Context& ctx)
{
    ctx.require(VIEW);
    QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT * FROM profit_distributions ORDER BY year_from DESC, month_from DESC, id DESC"));
    for (QVariantMap& row : rows) {
        const int y1 = row.value(QStringLiteral("year_from")).toInt();
        const int m1 = row.value(QStringLiteral("month_from")).toInt();
        const int y2 = row.value(QStringLiteral("year_to")).toInt();
        const int m2 = row.value(QStringLiteral("month_to")).toInt();
        QString period = app::core::jalali::year_month_label(y1, m1);
        // A split of a single month shows one label; a longer one shows its first and last month.
        if (y1 != y2 || m1 != m2)
            period += QStringLiteral(" تا ") + app::core::jalali::year_month_label(y2, m2);
        row.insert(QStringLiteral("period"), period);
    }
    return rows;
}

QList<QVariantMap> distribution_items(Context& ctx, qint64 did)
{
    ctx.require(VIEW);
    // The percentage is the one stored with the split, while the name is the partner's present
    // one. The join finds a name for old splits because `delete_` keeps partners that a split
    // refers to.
    return ctx.db.fetchall(QStringLiteral("SELECT i.*, p.full_name AS full_name"
                                          " FROM profit_distribution_items i JOIN partners p ON p.id = i.partner_id"
                                          " WHERE i.distribution_id = :d ORDER BY i.share_percent DESC, i.id"),
                           {{QStringLiteral("d"), did}});
}

QString share_warning(double total)
{
    return QStringLiteral("جمع درصد سهام شرکای فعال ") + app::core::money::general_text(total) +
           QStringLiteral("٪ است (باید ۱۰۰٪ باشد).");
}

QVariantMap preview(Context& ctx, int y1, int m1, int y2, int m2, double reserve_percent, const QVariant& branch_id)
{
    return preview_of(ctx, app::services::finance::summary(ctx, y1, m1, y2, m2), reserve_percent, branch_id);
}

// Works from a summary already made, so a caller holding one need not compute it again. Stores
// nothing.
QVariantMap preview_of(Context& ctx, const QVariantMap& s, double reserve_percent, const QVariant& branch_id)
{
    using app::core::money::round_half_even;
    // Limits the reserve to 0 to 100, so 150 becomes 100. A NaN would pass through clamp
    // unchanged, hence the separate test that makes it 0.
    const double reserve = std::isfinite(reserve_percent) ? std::clamp(reserve_percent, 0.0, 100.0) : 0.0;

    QVariant basis;
    qint64 base = s.value(QStringLiteral("net_profit")).toLongLong();
    // Null and 0 both mean the whole company.
    const qint64 branch = branch_id.isNull() ? 0 : branch_id.toLongLong();
    if (branch != 0) {
        // For one branch the basis is the company's share of its bills between the summary's
        // dates, replacing the net profit; no expenses are taken off it. The figures go into
        // `basis` so the caller can show what the split rests on.
        const auto row = ctx.db.fetchone(
            QStringLiteral("SELECT COALESCE(SUM(company_share), 0) AS revenue, COUNT(*) AS n FROM bills"
                           " WHERE date BETWEEN :a AND :b AND branch_id = :br"),
            {{QStringLiteral("a"), s.value(QStringLiteral("date_from"))},
             {QStringLiteral("b"), s.value(QStringLiteral("date_to"))},
             {QStringLiteral("br"), branch}});
        base = row ? row->value(QStringLiteral("revenue")).toLongLong() : 0;
        basis = QVariantMap{{QStringLiteral("branch_id"), branch},
                            {QStringLiteral("revenue"), base},
                            {QStringLiteral("bills_count"), row ? row->value(QStringLiteral("n")).toLongLong() : 0}};
    }
    // A loss counts as 0, so no partner gets a negative part of it. A profit of 1,000,001 with a
    // reserve of 10 percent leaves 900,000.9, rounded to 900,001.
    const qint64 distributable = round_half_even(double(std::max<qint64>(base, 0)) * (100.0 - reserve) / 100.0);

    QVariantList items;
    qint64 allocated = 0;
    double total = 0;
    for (const QVariantMap& p : read_partners(ctx, true)) {
        const double share = p.value(QStringLiteral("share_percent")).toDouble();
        // Each amount is rounded by itself, so the sum can miss `distributable` by a few units;
        // this is evened out below.
        const qint64 amount = round_half_even(double(distributable) * share / 100.0);
        items.append(QVariantMap{{QStringLiteral("partner_id"), p.value(QStringLiteral("id"))},
                                 {QStringLiteral("full_name"), p.value(QStringLiteral("full_name"))},
                                 {QStringLiteral("share_percent"), share},
                                 {QStringLiteral("amount"), amount}});
        allocated += amount;
        total += share;
    }
    // Shares are doubles, so their sum is compared with a small tolerance and not for equality.
    const bool whole = std::abs(total - 100.0) < 0.0001;
    // With 100 to divide and shares of 33.3334, 33.3333 and 33.3333, each gets 33, and the first
    // is raised to 34. The correction may also be negative: 3 at 50 and 50 rounds to 2 and 2, and
    // the first drops to 1. When the shares do not make 100, the gap is no rounding matter and
    // stays.
    if (!items.isEmpty() && whole && allocated != distributable) {
        QVariantMap first = items.first().toMap();
        first.insert(QStringLiteral("amount"),
                     first.value(QStringLiteral("amount")).toLongLong() + distributable - allocated);
        // toMap returned a copy, so the changed map has to be put back.
        items.first() = first;
    }
    // A null `warning` means the shares make 100, and `save_distribution` relies on that. Without
    // active partners the total is 0, so the warning is set.
    return {{QStringLiteral("summary"), s},
            {QStringLiteral("reserve_percent"), reserve},
            {QStringLiteral("distributable"), distributable},
            {QStringLiteral("items"), items},
            {QStringLiteral("total_percent"), total},
            {QStringLiteral("branch_basis"), basis},
            {QStringLiteral("warning"), whole ? QVariant() : QVariant(share_warning(total))}};
}

// Adds a partner when `rid` is 0 and otherwise updates that one; returns the id in both cases.
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid)
{
    ctx.require_write(QStringLiteral("partners.edit"));
    QVariantMap record;
    if (rid != 0) {
        // What the caller leaves out keeps its stored value.
        if (const auto stored = base::get_row(ctx, PARTNERS, rid))
            record = *stored;
    }
    // Given values replace stored ones, an explicit null included, so a field can be cleared. The
    // checks below see the merged record and thus also cover values the caller did not send.
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        record.insert(it.key(), it.value());

    record.insert(QStringLiteral("full_name"),
                  base::require_text(record.value(QStringLiteral("full_name")), QStringLiteral("نام شریک")));
    const auto mobile = app::services::drivers::normalize_mobile(record.value(QStringLiteral("mobile")));
    record.insert(QStringLiteral("mobile"), mobile ? QVariant(*mobile) : QVariant());
    const QString join = base::optional_date(record.value(QStringLiteral("join_date")), QStringLiteral("تاریخ عضویت"));
    record.insert(QStringLiteral("join_date"), join.isNull() ? QVariant() : QVariant(join));
    // Runs on the merged value, so a stored share goes through the same parsing as a typed one.
    const double share = parse_share(record.value(QStringLiteral("share_percent")));
    if (share < 0 || share > 100)
        throw ServiceError(QStringLiteral("درصد سهم باید بین ۰ و ۱۰۰ باشد."));
    record.insert(QStringLiteral("share_percent"), share);
    const QVariant active_value = record.value(QStringLiteral("is_active"));
    // A missing or null flag counts as active for the limit of 100, but the record is not given a
    // value for it.
    const bool active = active_value.isNull() || active_value.toBool();
    if (!active_value.isNull())
        record.insert(QStringLiteral("is_active"), active);

    const qint64 id = ctx.db.write([&](Connection& c) {
        // Inside the write, so that two windows saving at once cannot pass 100 together.
        if (active) {
            // Leaves out the partner's own stored share, which the new one replaces; otherwise
            // raising 30 to 40 would count as 70.
            const double others =
                c.scalar(QStringLiteral("SELECT COALESCE(SUM(share_percent), 0) FROM partners"
                                        " WHERE is_active = 1 AND id <> :id"),
                         {{QStringLiteral("id"), rid}})
                    .toDouble();
            // The margin absorbs the inexact sum of doubles. With 70 held by others, 30 passes and
            // 31 is refused with 30 named as the remainder.
            if (others + share > 100.0001)
                throw ServiceError(QStringLiteral("جمع درصد سهام شرکای فعال از ۱۰۰ بیشتر می‌شود (سهم باقی‌مانده: ")
                                   + app::core::money::general_text(100 - others) + QStringLiteral("٪)."));
        }
        if (rid != 0) {
            base::update_row(ctx, PARTNERS, rid, record, QStringLiteral("partner"), &c);
            return rid;
        }
        return base::insert_row(ctx, PARTNERS, record, QStringLiteral("partner"), &c);
    });
    // Not reached when the write throws, so listeners hear only of stored changes.
    ctx.notify(PARTNERS);
    return id;
}

// Answers "deleted" or "deactivated", so the caller can tell the user which of the two happened.
QString delete_(Context& ctx, qint64 rid)
{
    ctx.require_write(QStringLiteral("partners.delete"));
    const QString outcome = ctx.db.write([&](Connection& c) {
        // The query gives null when no split names the partner. A named one is only switched off,
        // since its split items still need the row. Looking and removing share one write, so no
        // split can be added between them.
        const bool named = !c.scalar(QStringLiteral("SELECT 1 FROM profit_distribution_items WHERE partner_id = :id LIMIT 1"),
                                     {{QStringLiteral("id"), rid}})
                                .isNull();
        if (named) {
            base::update_row(ctx, PARTNERS, rid, {{QStringLiteral("is_active"), false}}, QStringLiteral("partner"), &c);
            return QStringLiteral("deactivated");
        }
        base::delete_row(ctx, PARTNERS, rid, QStringLiteral("partner"), &c);
        return QStringLiteral("deleted");
    });
    ctx.notify(PARTNERS);
    return outcome;
}

qint64 save_distribution(Context& ctx, int y1, int m1, int y2, int m2, double reserve_percent, const QVariant& notes)
{
    ctx.require_write(QStringLiteral("partners.edit"));
    // Computed afresh here and not taken from the caller, so what is stored matches the present
    // figures. No branch is passed, so the basis is the net profit of the whole company.
    const QVariantMap pv = preview(ctx, y1, m1, y2, m2, reserve_percent);
    // A null warning reads as an empty string.
    const QString warning = pv.value(QStringLiteral("warning")).toString();
    if (!warning.isEmpty())
        throw ServiceError(warning);
    const QVariantMap s = pv.value(QStringLiteral("summary")).toMap();
    if (s.value(QStringLiteral("net_profit")).toLongLong() <= 0)
        throw ServiceError(QStringLiteral("در این دوره سود قابل تقسیم وجود ندارد."));

    qint64 id = 0;
    try {
        id = ctx.db.write([&](Connection& c) {
            // Checked inside the write: two windows storing the same months at
            // once cannot both pass.
            const QVariant overlap = c.scalar(
                QStringLiteral("SELECT id FROM profit_distributions WHERE NOT"
                               " (year_to * 100 + month_to < :a OR year_from * 100 + month_from > :b) LIMIT 1"),
                {{QStringLiteral("a"), period_of(y1, m1)}, {QStringLiteral("b"), period_of(y2, m2)}});
            // Two periods overlap unless one ends before the other begins. With 1403/1 to 1403/3
            // stored, a split from 1403/3 is refused because 140303 is not below 140303; one from
            // 1403/4 passes.
            if (!overlap.isNull())
                throw ServiceError(QStringLiteral("برای بخشی از این دوره قبلا تقسیم سود ثبت شده است."));
            // The figures are copied into the row, so a stored split keeps its numbers when bills
            // or expenses of those months change later.
            const qint64 did = base::insert_row(
                ctx, QStringLiteral("profit_distributions"),
                {{QStringLiteral("year_from"), y1},
                 {QStringLiteral("month_from"), m1},
                 {QStringLiteral("year_to"), y2},
                 {QStringLiteral("month_to"), m2},
                 {QStringLiteral("revenue"), s.value(QStringLiteral("revenue")).toLongLong()},
                 {QStringLiteral("expenses"), s.value(QStringLiteral("expenses")).toLongLong()},
                 {QStringLiteral("payroll"), s.value(QStringLiteral("payroll")).toLongLong()},
                 {QStringLiteral("net_profit"), s.value(QStringLiteral("net_profit")).toLongLong()},
                 {QStringLiteral("reserve_percent"), pv.value(QStringLiteral("reserve_percent")).toDouble()},
                 {QStringLiteral("distributable"), pv.value(QStringLiteral("distributable")).toLongLong()},
                 {QStringLiteral("notes"), notes}},
                QStringLiteral("profit_distribution"), &c);
            // Inserted on the same connection as the head row, so a refused item undoes the whole
            // split.
            for (const QVariant& entry : pv.value(QStringLiteral("items")).toList()) {
                const QVariantMap item = entry.toMap();
                c.execute(QStringLiteral("INSERT INTO profit_distribution_items"
                                         " (distribution_id, partner_id, share_percent, amount)"
                                         " VALUES (:d, :p, :s, :a)"),
                          {{QStringLiteral("d"), did},
                           {QStringLiteral("p"), item.value(QStringLiteral("partner_id")).toLongLong()},
                           {QStringLiteral("s"), item.value(QStringLiteral("share_percent")).toDouble()},
                           {QStringLiteral("a"), item.value(QStringLiteral("amount")).toLongLong()}});
            }
            return did;
        });
    } catch (const DatabaseError& e) {
        // Only a broken constraint is explained to the user as a changed partner list; other
        // database errors go up unchanged.
        if (!e.is_constraint())
            throw;
        // A partner of the split removed since it was worked out, or another
        // rule of the file: nothing was stored.
        app::core::log::get(QStringLiteral("app.services.partners"))
            .error(QStringLiteral("profit distribution refused by the database: ") + QString::fromUtf8(e.what()));
        throw ServiceError(QStringLiteral("تقسیم سود ثبت نشد، چون فهرست شرکا در این فاصله تغییر کرده است. "
                                          "دوباره محاسبه و ثبت کنید."));
    }
    ctx.notify(PARTNERS);
    return id;
}

// Sets the payment date of one partner's part of a split; an empty date clears it, which marks the
// part as unpaid again.
void mark_paid(Context& ctx, qint64 item_id, const QVariant& paid_date)
{
    ctx.require_write(QStringLiteral("partners.edit"));
    const QString date = base::optional_date(paid_date, QStringLiteral("تاریخ پرداخت"));
    base::update_row(ctx, QStringLiteral("profit_distribution_items"), item_id,
                     {{QStringLiteral("paid_date"), date.isNull() ? QVariant() : QVariant(date)}},
                     QStringLiteral("profit_item"));
    ctx.notify(PARTNERS);
}

void delete_distribution(Context& ctx, qint64 did)
{
    ctx.require_write(QStringLiteral("partners.delete"));
    ctx.db.write([&](Connection& c) {
        // The items go first because they refer to the head row, and both go in one write, so
        // neither remains alone. Once the head row is gone, its months can be split again.
        c.execute(QStringLiteral("DELETE FROM profit_distribution_items WHERE distribution_id = :d"),
                  {{QStringLiteral("d"), did}});
        base::delete_row(ctx, QStringLiteral("profit_distributions"), did, QStringLiteral("profit_distribution"), &c);
    });
    ctx.notify(PARTNERS);
}

}  // namespace app::services::partners
