// Panel calls off the UI thread for the SMS section's tabs.
#include "app/ui/pages/sms_pages/sms_pages.h"

#include "app/ui/jobs.h"
#include "app/ui/widgets/dialogs.h"

#include <utility>

namespace app::ui::pages::sms_pages {

QVariant _net(QWidget* parent, std::function<QVariant()> fn, const QString& label, const QString& title)
{
    jobs::RunOptions options;
    options.title = title;
    options.label = label;
    options.cancel_text = QStringLiteral("انصراف");
    // A panel call cannot be interrupted from inside: only the grace period
    // after a stop ends the wait.
    const jobs::Outcome outcome = jobs::run(
        parent, [fn = std::move(fn)](const jobs::Progress&, const jobs::Cancelled&) { return fn(); }, options);
    if (outcome.detached) {
        widgets::error(parent, NET_NO_ANSWER, title);
        return {};
    }
    if (!outcome.error.isEmpty()) {
        widgets::error(parent, outcome.error, title);
        return {};
    }
    return outcome.result;
}

}  // namespace app::ui::pages::sms_pages
