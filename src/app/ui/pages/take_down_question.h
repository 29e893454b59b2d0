#pragma once
// The question every road of publishing asks before it would take down
// reports that customers open today: the sharing page's publish and rebuild,
// and the send of the daily cash page's dialog after a day is closed.

#include "app/services/base/base.h"
#include "app/services/portal/share.h"

#include <QString>

#include <optional>

class QWidget;

namespace app::ui::pages {

// Asks `share::take_down_question` before a publish, in a box titled `title`:
// the answer is whether the publish takes down the reports of accounts whose
// password cannot be read here; nullopt when «خیر» leaves the publish nothing
// to do (it then does not run) or the question could not be read.
std::optional<app::services::share::Unreadable> ask_take_down(QWidget* parent, app::services::base::Context& ctx,
                                                              const QString& title);

}  // namespace app::ui::pages
