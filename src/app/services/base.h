#pragma once
// The service core: the one error meant for the user.

#include <QString>

#include <stdexcept>

namespace app::services::base {

// A refusal whose message is one complete Persian sentence, ready to be shown to
// the user unchanged. Every other exception is a fault: logged, never shown.
class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

}  // namespace app::services::base
