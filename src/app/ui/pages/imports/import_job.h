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

// What a caller adds, after the runner's own sentence, when its job was stopped
// too late and goes on by itself: a read-only step (a preview) records nothing
// and its result is dropped; a run in one transaction records all its rows or none.
inline const QString PREVIEW_DETACHED_TEXT = QStringLiteral(
    "این پیش‌نمایش فقط فایل را می‌خواند و چیزی ثبت نمی‌کند. پیش‌نمایش نشان داده نمی‌شود؛ می‌توانید آن را دوباره باز "
    "کنید.");
inline const QString RUN_DETACHED_TEXT =
    QStringLiteral("اگر پیش از شنیدن توقف تمام شود، ردیف‌هایش ثبت می‌شود؛ پس از چند لحظه فهرست را تازه کنید.");

// `work(progress)` runs on a worker thread; `progress(done, total)` moves the
// bar and, once the user has pressed stop, ends the work by raising `Stopped`
// (a run in one transaction then leaves nothing behind). Answers the work's
// value, or nothing after a stop or after the failure was shown. A stop the
// work did not hear within the grace is told, with `if_detached` saying what
// may still come of this work (`PREVIEW_DETACHED_TEXT`, `RUN_DETACHED_TEXT`).
// The topics the work announced are delivered once it has ended.
inline std::optional<QVariant> run(QWidget* parent, app::services::base::Context& ctx, const QString& label,
                                   const QString& if_detached,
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
    // The failure and the stop flag belong to the work while it runs: once
    // detached they are never read.
    if (outcome.detached) {
        app::ui::widgets::info(parent, app::ui::jobs::DETACHED_TEXT + QStringLiteral("\n\n") + if_detached);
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
