/*
 * Puts the take-down question to the user and turns the reply into a publish mode: Keep when there
 * is nothing to ask or a refusal still leaves something to publish, TakeDown on consent, nullopt
 * when the publish must not run.
 */
#include "app/ui/pages/take_down_question.h"

#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"

namespace app::ui::pages {

namespace share = app::services::share;

std::optional<share::Unreadable> ask_take_down(QWidget* parent, app::services::base::Context& ctx,
                                               const QString& title)
{
    const auto question = app::ui::widgets::run_safely(parent, [&ctx] { return share::take_down_question(ctx); });
    // A failed read ends here, so no publish starts on an unknown answer.
    if (!question)
        return std::nullopt;
    if (question->text.isEmpty())
        return share::Unreadable::Keep;
    if (app::ui::widgets::confirm(parent, question->text, title))
        return share::Unreadable::TakeDown;
    if (!question->declined_publishes)
        return std::nullopt;
    return share::Unreadable::Keep;
}

}  // namespace app::ui::pages
