// Panel calls off the UI thread for the SMS section's tabs.
#include "app/ui/pages/sms_pages/sms_pages.h"

#include "app/ui/jobs.h"
#include "app/ui/widgets/dialogs.h"

#include <utility>

namespace app::ui::pages::sms_pages {

namespace {

// `stoppable`: `fn` is handed the stop test, and a call it ended answers
// without a box.
QVariant run_net(QWidget* parent, std::function<QVariant(const std::function<bool()>& stopped)> fn,
                 const QString& label, const QString& title, bool stoppable, const QString& no_answer = NET_NO_ANSWER)
{
    jobs::RunOptions options;
    options.title = title;
    options.label = label;
    options.cancel_text = QStringLiteral("انصراف");
    const jobs::Outcome outcome = jobs::run(
        parent, [fn = std::move(fn)](const jobs::Progress&, const jobs::Cancelled& cancelled) { return fn(cancelled); },
        options);
    if (stoppable && outcome.stopped && !outcome.detached && outcome.result.isNull())
        return {};  // the user's own stop needs no box
    if (outcome.detached) {
        widgets::error(parent, no_answer, title);
        return {};
    }
    if (!outcome.error.isEmpty()) {
        widgets::error(parent, outcome.error, title);
        return {};
    }
    return outcome.result;
}

}  // namespace

QVariant _net(QWidget* parent, std::function<QVariant()> fn, const QString& label, const QString& title,
              const QString& no_answer)
{
    // A panel call cannot be interrupted from inside: only the grace period
    // after a stop ends the wait.
    return run_net(
        parent, [fn = std::move(fn)](const std::function<bool()>&) { return fn(); }, label, title, false, no_answer);
}

QVariant _net_stoppable(QWidget* parent, std::function<QVariant(const std::function<bool()>& stopped)> fn,
                        const QString& label, const QString& title)
{
    return run_net(parent, std::move(fn), label, title, true);
}

}  // namespace app::ui::pages::sms_pages
