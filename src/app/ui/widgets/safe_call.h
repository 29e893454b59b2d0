#pragma once
// The one way pages and dialogs call services (`run_safely`), and the short
// notices shown at the bottom of a window (`toast`).

#include "app/services/base/base.h"

#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

class QLabel;
class QWidget;

namespace app::ui::widgets {

// Shows `text` centred 36 px above the bottom edge of `parent`'s window (the
// active window when `parent` is null) for `ms` milliseconds. `kind` "success"
// and "error" pick those colours; anything else the sidebar colour. Returns the
// notice, or null when there is no window to show it in.
QLabel* toast(QWidget* parent, const QString& text, int ms = 2600,
              const QString& kind = QStringLiteral("info"));

// A toast with a button: `action_text` runs `action` and closes the notice.
// The notice is a frame named "Toast" holding the text and a button named
// "ToastAction".
QWidget* toast_action(QWidget* parent, const QString& text, const QString& action_text,
                      std::function<void()> action, int ms = 8000,
                      const QString& kind = QStringLiteral("info"));

// The name of a failure's type, as "std::runtime_error".
QString _failure_kind(const std::exception& failure);
// "Details were written to this file:" and the log's path; empty without a log.
QString _log_line();
// The text shown to the user for a failure that is not a `ServiceError`.
QString _unexpected_text(const QString& message);
// Shows a service error's own sentence; logs nothing.
void _show_service_error(QWidget* parent, const app::services::base::ServiceError& failure);
// Logs "unexpected error" with the failure's kind, message and calls through
// the root logger, then shows the generic message. Secrets are masked in both.
// A database failure shows its Persian sentence (`db::user_message`) instead.
void _show_unexpected(QWidget* parent, const std::exception& failure);

// The success text of `run_safely`, shown as a toast after a successful call.
struct Success {
    QString text;
};

template <typename R>
struct SafeResult {
    using type = std::optional<R>;
};
template <>
struct SafeResult<void> {
    using type = std::optional<bool>;
};

// A call that returns nothing reads as true; so does a null QVariant.
template <typename R>
R _true_for_null(R&& value)
{
    if constexpr (std::is_same_v<std::remove_cvref_t<R>, QVariant>) {
        if (value.isNull())
            return QVariant(true);
    }
    return std::forward<R>(value);
}

// Calls `fn(args...)` on the spot. Returns its result (true when it returns
// nothing); an empty optional when it failed and the user has been told: a
// `ServiceError` shows its own sentence, any other std::exception is logged and
// shown as the generic message. Other throws (thread cancellation) pass on.
template <typename Fn, typename... Args>
auto run_safely(QWidget* parent, const Success& success, Fn&& fn, Args&&... args)
    -> typename SafeResult<std::invoke_result_t<Fn, Args...>>::type
{
    using R = std::invoke_result_t<Fn, Args...>;
    typename SafeResult<R>::type result;
    try {
        if constexpr (std::is_void_v<R>) {
            std::invoke(std::forward<Fn>(fn), std::forward<Args>(args)...);
            result = true;
        } else {
            result.emplace(_true_for_null(std::invoke(std::forward<Fn>(fn), std::forward<Args>(args)...)));
        }
    } catch (const app::services::base::ServiceError& failure) {
        _show_service_error(parent, failure);
        return {};
    } catch (const std::exception& failure) {
        _show_unexpected(parent, failure);
        return {};
    }
    if (!success.text.isEmpty())
        toast(parent, success.text);
    return result;
}

template <typename Fn, typename... Args>
    requires(!std::is_same_v<std::remove_cvref_t<Fn>, Success>)
auto run_safely(QWidget* parent, Fn&& fn, Args&&... args)
{
    return run_safely(parent, Success{}, std::forward<Fn>(fn), std::forward<Args>(args)...);
}

}  // namespace app::ui::widgets
