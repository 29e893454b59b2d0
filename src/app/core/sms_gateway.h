#pragma once
// SMS panel gateway. For now only the mobile normaliser the SMS services use
// for recipients; the panel transport joins this module later.

#include <QString>
#include <QVariant>

#include <optional>

namespace app::core::sms_gateway {

// A recipient number in its local form "09" + 9 digits, or nullopt when the
// text cannot be one. Digits of every script count; "0098" or "98" in front
// becomes "0", and ten digits starting with 9 gain their leading zero.
std::optional<QString> normalize_mobile(const QVariant& raw);

}  // namespace app::core::sms_gateway
