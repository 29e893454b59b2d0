#pragma once
// What the daily page's source files share among themselves.

#include "app/core/log.h"

namespace app::ui::pages::daily {

// The page's log.
inline app::core::log::Logger& logger()
{
    static app::core::log::Logger l = app::core::log::get(QStringLiteral("app.ui.pages.daily"));
    return l;
}

}  // namespace app::ui::pages::daily
