#pragma once
// Delivered tonnage: reading the delivered quantity that factories and users write.

#include <QVariant>

#include <optional>

namespace app::services::delivery {

// The delivered quantity in kilograms, or null; never fails. "25/300" and
// "25.3" are tons and kilograms (25300); a plain number from 1000 on is
// kilograms, below that tons.
std::optional<double> parse_tonnage(const QVariant& v);

}  // namespace app::services::delivery
