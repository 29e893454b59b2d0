#pragma once
// What the after-receipt page's source files share among themselves.

#include "app/core/log.h"

namespace app::ui::pages::after_receipt_page {

// The page's log.
inline app::core::log::Logger log()
{
    return app::core::log::get(QStringLiteral("app.ui.pages.after_receipt_page"));
}

}  // namespace app::ui::pages::after_receipt_page
