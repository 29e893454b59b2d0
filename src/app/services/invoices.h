#pragma once
// Sales invoice numbers: one company-wide series 1, 2, 3, ...; a bill gets its
// number and date at its first issue and keeps them for good.

#include "app/services/base/base.h"

#include <QVariantMap>

#include <optional>

namespace app::services::invoices {

using app::services::base::Context;

// The bill's invoice, issued now when it has none (`id`, `bill_id`,
// `invoice_no`, `date`, `printed`; an existing invoice comes back as its whole
// row). `printed` holds the figures and texts printed at the first issue: the
// `printed` given to that call is stored with the new invoice and never
// replaced, so reprints show them. It is null for an invoice issued without
// them (older ones). Requires bills.view, also for the first issue, which
// writes the row.
QVariantMap issue(Context& ctx, qint64 bill_id, const QVariantMap& printed = {});
// The invoice row with `printed` read back as a map (null when none is stored).
std::optional<QVariantMap> get_by_bill(Context& ctx, qint64 bill_id);

}  // namespace app::services::invoices
