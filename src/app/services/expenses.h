#pragma once
// The company's running expenses: what the period figures read of them. The
// totals and the groups check no permission; their callers check theirs.

#include "app/services/base.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace app::services::expenses {

using app::services::base::Context;

// The expenses dated `date_from` to `date_to` (inclusive), in rials; with
// `operating_only` only those whose own category is counted in profit.
qint64 total(Context& ctx, const QString& date_from, const QString& date_to, bool operating_only = true);

// One row per top-level group with expenses in the range, largest amount
// first: `group_id`, `group_code`, `count`, `amount`, `operating` (the part
// counted in profit), `percent` (of the range's total), and `group_label` /
// `group_name`, both the code, " - " and the name (the name alone without a
// code). An expense under a sub-category counts for its parent group.
QList<QVariantMap> by_group(Context& ctx, const QString& date_from, const QString& date_to);

}  // namespace app::services::expenses
