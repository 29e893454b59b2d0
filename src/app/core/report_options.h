#pragma once
// The report settings a company chooses among (text size, signature block):
// the settings form offers them, the settings service checks a stored value
// against them and the report engine applies them.

#include <QString>

#include <utility>
#include <vector>

namespace app::core::report_options {

// Key → scale and key → label of the text size, in this order.
const std::vector<std::pair<QString, double>>& FONT_SCALES();
const std::vector<std::pair<QString, QString>>& FONT_SIZE_TITLES();
inline constexpr double SIGN_HEIGHT_MM = 24;
inline constexpr double SIGN_MIN_MM = 15;
inline constexpr double SIGN_MAX_MM = 40.0;
// Key → label of the signature block's modes.
const std::vector<std::pair<QString, QString>>& SIGN_MODES();

}  // namespace app::core::report_options
