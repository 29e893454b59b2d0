#pragma once
// Partners and their stored profit distributions: the reads. A partner owns a
// percentage of the distributable profit; a stored distribution keeps the
// figures of its months and one item per partner with its payment date.
//
// None of these checks a permission: the page or report that calls them does.

#include "app/services/base.h"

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
// "جمع درصد سهام شرکای فعال <total>٪ است (باید ۱۰۰٪ باشد)."
QString share_warning(double total);

}  // namespace app::services::partners
