#pragma once
// Partners and their stored profit distributions. A partner owns a percentage
// of the distributable profit; a stored distribution keeps the figures of its
// months and one item per partner with its payment date.
//
// The record reads need `partners.view`; `total_share` and `preview` check
// nothing (the reports that call them gate themselves). Writes need
// `partners.edit` or `partners.delete`, run in one transaction with their audit
// entries and announce the topic "partners" after the commit.

#include "app/services/base/base.h"

#include <QList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace app::services::partners {

using app::services::base::Context;

// Every partner, or only the active (`active` true) or inactive ones; active
// first, then by share (largest first), then by name.
QList<QVariantMap> list_partners(Context& ctx, std::optional<bool> active = std::nullopt);
// The sum of the active partners' shares, 0 when there is none.
double total_share(Context& ctx);
std::optional<QVariantMap> get(Context& ctx, qint64 rid);
// Every stored distribution, newest period first, each with `period`: the
// label of its month, or "<first> تا <last>" for a span of months.
QList<QVariantMap> list_distributions(Context& ctx);
// A distribution's items with the partner's `full_name`, largest share first
// (equal shares by item id).
QList<QVariantMap> distribution_items(Context& ctx, qint64 did);

// The profit split of the months y1/m1 to y2/m2, worked out and not stored:
// `summary` (the company's period figures), `reserve_percent` (held to 0..100),
// `distributable`, `items` (one per active partner: `partner_id`, `full_name`,
// `share_percent`, `amount`), `total_percent`, `branch_basis` (null, or the
// branch's commission `revenue` and `bills_count` that replace the net profit
// as the base) and `warning` (null when the active shares make 100). When the
// shares make 100, the rounding remainder goes to the first partner.
QVariantMap preview(Context& ctx, int y1, int m1, int y2, int m2, double reserve_percent = 0,
                    const QVariant& branch_id = {});
// The same split of a period whose summary record (finance `summary`) the
// caller already holds, so that a report reads the period's figures once.
QVariantMap preview_of(Context& ctx, const QVariantMap& summary, double reserve_percent = 0,
                       const QVariant& branch_id = {});
// "جمع درصد سهام شرکای فعال <total>٪ است (باید ۱۰۰٪ باشد)."
QString share_warning(double total);

// Creates (`rid` 0) or updates a partner; answers its id. An update keeps the
// stored values of the columns `data` leaves out. The share is read from text
// (Persian digits allowed), kept to 4 decimals and must lie in 0..100; the
// active partners' shares may not pass 100 (the partner's own old share is
// left out).
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid = 0);
// "deactivated" for a partner named in a distribution (kept, made inactive),
// else "deleted" (a missing id deletes nothing).
QString delete_(Context& ctx, qint64 rid);
// Stores the split that `preview` gives for the range and reserve (whole
// company), with one item per active partner; answers the new id. Refuses
// shares that do not make 100, a range without profit and a range that shares
// a month with a stored distribution. All rows or none are written.
qint64 save_distribution(Context& ctx, int y1, int m1, int y2, int m2, double reserve_percent = 0,
                         const QVariant& notes = {});
// Sets an item's payment date, or clears it for a null or empty date.
void mark_paid(Context& ctx, qint64 item_id, const QVariant& paid_date);
// Removes a distribution with its items; a missing id is no error.
void delete_distribution(Context& ctx, qint64 did);

}  // namespace app::services::partners
