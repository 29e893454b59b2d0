#pragma once
// The one failure meant for the user: its message is Persian and is shown as it
// stands. The services know it as `base::ServiceError`; the readers below them
// throw it too, so a refused file reaches the user the same way.

#include <QString>

#include <stdexcept>

namespace app::core {

class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

}  // namespace app::core
