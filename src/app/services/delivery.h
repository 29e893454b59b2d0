#pragma once
// Delivered tonnage: reading the delivered quantity that factories and users
// write, and the freight payable on the bill's or the delivered tonnage.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace app::services::base {
class Context;
}

namespace app::services::delivery {

using Context = app::services::base::Context;

// The delivered quantity in kilograms, or null; never fails. "25/300" and
// "25.3" are tons and kilograms (25300); a plain number from 1000 on is
// kilograms, below that tons.
std::optional<double> parse_tonnage(const QVariant& v);

// A fresh map of the freight basis settings: `basis` ("bill" unless
// freight_basis says otherwise), `step` (freight_round as a whole number, 1000
// when missing or unreadable) and `marker` (freight_marker, trimmed).
QVariantMap settings(Context& ctx);

// `value` rounded half to even to a whole rial, then (step above 1) to the
// nearest multiple of `step`, half to even; then the marker's digits written
// over as many last digits. Never below 0.
qint64 round_amount(double value, qint64 step = 1000, const QString& marker = {});

// The freight payable on a bill row: `amount`, `rate` (per ton), `basis_used`
// ("bill" or "delivery"), `note` and `diff` (amount minus the bill's freight).
// The delivered tonnage prices the load only on the "delivery" basis with both
// weights known.
QVariantMap payable_freight(const QVariantMap& row, const QString& basis = QStringLiteral("bill"), qint64 step = 1000,
                            const QString& marker = {});

}  // namespace app::services::delivery
