#pragma once
// Sales invoice numbers: one company-wide series 1, 2, 3, ...; a bill gets its
// number and date at its first issue and keeps them for good.

#include "app/services/base.h"

#include <QVariantMap>

#include <optional>

namespace app::services::invoices {

using app::services::base::Context;

// The bill's invoice, issued now when it has none (`id`, `bill_id`,
// `invoice_no`, `date`; an existing invoice comes back as its whole row).
QVariantMap issue(Context& ctx, qint64 bill_id);
std::optional<QVariantMap> get_by_bill(Context& ctx, qint64 bill_id);

}  // namespace app::services::invoices
