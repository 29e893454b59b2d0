#pragma once
// Helpers shared by the main window's source files.
#include "app/core/log.h"
#include "app/ui/widgets/safe_call.h"

#include <exception>
#include <utility>

namespace app::ui::main_window {

inline app::core::log::Logger logger() { return app::core::log::get(QStringLiteral("app.ui.main_window")); }

// The kind and message of a failure, for the log.
inline QString describe(const std::exception& failure)
{
    return app::ui::widgets::_failure_kind(failure) + QStringLiteral(": ") + QString::fromUtf8(failure.what());
}

// Work the window starts by itself: a failure is logged at debug level under
// `message` and nothing is shown.
template <class F>
void guarded(const QString& message, F&& fn)
{
    try {
        std::forward<F>(fn)();
    } catch (const std::exception& e) {
        logger().write(app::core::log::Level::Debug, message, describe(e));
    } catch (...) {
        logger().write(app::core::log::Level::Debug, message, QStringLiteral("unknown failure"));
    }
}

}  // namespace app::ui::main_window
