#pragma once
// The one error whose text is meant for the user: a complete Persian sentence,
// shown unchanged by the pages. Every other error is a fault.

#include <QString>

#include <stdexcept>

namespace app::services::base {

class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace app::services::base
