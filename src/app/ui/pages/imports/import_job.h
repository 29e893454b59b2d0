#pragma once
// A file import's step (reading, matching, a preview, a run) on the job
// runner: the window waits behind the runner's progress dialog, and a failure
// reaches the user as `run_safely` shows it, on the UI thread.

#include "app/services/base/base.h"
#include "app/ui/jobs.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace app::ui::pages::import_job {

// The stop the user asked for, raised from `progress` between two steps.
struct Stopped {};

// `work(progress)` runs on a worker thread; `progress(done, total)` moves the
// bar and, once the user has pressed stop, ends the work by raising `Stopped`
// (a run in one transaction then leaves nothing behind). Answers the work's
// value, or nothing after a stop or after the failure was shown. A stop the
// work did not hear within the grace is told: it ends at its next step, or,
// past its last one, keeps what it did. The topics
// the work announced are delivered once it has ended.
inline std::optional<QVariant> run(QWidget* parent, app::services::base::Context& ctx, const QString& label,
                                   std::function<QVariant(const std::function<void(int, int)>&)> work)
{
    auto failure = std::make_shared<std::exception_ptr>();
    auto stopped = std::make_shared<std::atomic_bool>(false);
    app::ui::jobs::RunOptions options;
    options.label = label;
    const app::ui::jobs::Outcome outcome = app::ui::jobs::run(
        parent,
        [work, failure, stopped](const app::ui::jobs::Progress& progress,
                                 const app::ui::jobs::Cancelled& cancelled) -> QVariant {
            try {
                return work([progress, cancelled](int done, int total) {
                    if (cancelled())
                        throw Stopped();
                    progress(done, total, {});
                });
            } catch (const Stopped&) {
                stopped->store(true);
                return {};
            } catch (...) {
                *failure = std::current_exception();
                return {};
            }
        },
        options);
    ctx.flush_notifications();
    if (outcome.detached) {
        app::ui::widgets::info(parent, app::ui::jobs::DETACHED_TEXT
                                           + QStringLiteral("\n\nاگر پیش از شنیدن توقف تمام شود، ردیف‌هایش ثبت می‌شود؛ "
                                                            "پس از چند لحظه فهرست را تازه کنید."));
        return std::nullopt;
    }
    if (stopped->load())
        return std::nullopt;
    return app::ui::widgets::run_safely(parent, [&]() -> QVariant {
        if (*failure)
            std::rethrow_exception(*failure);
        if (!outcome.error.isEmpty())
            throw app::services::base::ServiceError(outcome.error);
        return outcome.result;
    });
}

}  // namespace app::ui::pages::import_job
