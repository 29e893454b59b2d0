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

}  // namespace app::services::partners
