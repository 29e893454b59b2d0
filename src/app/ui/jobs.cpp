/*
 * Runs a piece of work on its own thread while the caller waits in a local event loop behind a
 * modal dialog, then hands back one Outcome. Both public ways in lead to run_job; they differ in
 * the commit gate, an atomic that settles whether the stop button or the work came first. Reports
 * and the result reach the main thread as queued signals, while a stop travels the other way as an
 * atomic flag the work has to ask for. The registry keeps a thread and its runner alive until
 * _sweep finds the thread ended, so run_job can return before a detached work does.
 */
#include "app/ui/jobs.h"

#include "app/core/db/db.h"
#include "app/core/log.h"
#include "app/core/platform.h"
#include "app/core/redact.h"
#include "app/services/base/base.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/veiled.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <cxxabi.h>
#include <memory>
#include <vector>

namespace app::ui::jobs {

namespace {

app::core::log::Logger log()
{
    return app::core::log::get(QStringLiteral("app.ui.jobs"));
}

// The test seam's grace (0: none) and whether works are kept from hearing a stop.
std::atomic_int seam_grace{0};
std::atomic_bool seam_deaf{false};
std::atomic_bool seam_hold{false};

// Members are destroyed in reverse order, so the runner goes before the thread it was moved to.
// Both may go only once that thread has ended: destroying a running QThread aborts the program.
struct LiveJob {
    std::unique_ptr<QThread> thread;
    std::unique_ptr<_Runner> runner;
};

// Job threads not yet seen to have stopped; main thread only. At process exit a
// thread still running is let go rather than destroyed under its own feet.
struct Registry {
    std::vector<std::shared_ptr<LiveJob>> live;
    ~Registry()
    {
        for (auto& job : live) {
            if (job->thread->isRunning()) {
                job->thread.release();
                job->runner.release();
            }
        }
    }
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Where a committing work stands, shared by the work and the stop button.
enum CommitPhase : int { WORKING, STOP_ASKED, COMMITTED };
using CommitGate = std::shared_ptr<std::atomic_int>;

const QString STOPPING_TEXT = QStringLiteral("در حال توقف ... (چند لحظه)");
const QString UNSTOPPABLE_TEXT = QStringLiteral("این مرحله قابل توقف نیست؛ تا پایان آن صبر کنید.");

struct RunState {
    QVariant result;
    QString error;
    bool done = false;
    bool alive = true;
};

// Announces on the main thread the topics that services queued while they ran
// on the worker thread.
void flush_notifications(QWidget* parent)
{
    app::services::base::Context* ctx = app::ui::widgets::context_of(parent);
    if (!ctx)
        return;
    // A failing announcement is logged and goes no further, so run_job still returns the outcome
    // of work that is already done.
    try {
        ctx->flush_notifications();
    } catch (const std::exception& failure) {
        log().exception(QStringLiteral("flush_notifications failed"),
                        app::ui::widgets::_failure_kind(failure) + QStringLiteral(": ")
                            + app::core::redact::mask_secrets(QString::fromUtf8(failure.what())));
    }
}

}  // namespace

// If (1, 10, "a"), (2, 10, "") and (0, 0, "b") arrive before the main thread takes them, only the
// first emits, and the report taken is step 2 of 10 with detail "b". A zero total or an empty
// detail leaves the earlier value standing.
void _Runner::_emit(int i, int total, const QString& detail)
{
    {
        QMutexLocker lock(&_mutex);
        if (total != 0) {
            _pending.i = i;
            _pending.total = total;
        }
        if (!detail.isEmpty())
            _pending.detail = detail;
        if (std::exchange(_queued, true))
            return;
    }
    emit progress(i, total, detail);
}

_Runner::Report _Runner::_take_report()
{
    QMutexLocker lock(&_mutex);
    // Cleared under the same lock that empties the report: a later _emit then signals again, and
    // no report can fall between the two.
    _queued = false;
    return std::exchange(_pending, {});
}

void _Runner::run()
{
    QVariant result;
    QString error;
    while (seam_hold.load())
        QThread::msleep(5);
    try {
        result = _work([this](int i, int total, const QString& detail) { _emit(i, total, detail); },
                       [this] { return !seam_deaf.load() && cancelled(); });
    } catch (const app::services::base::ServiceError& failure) {
        result = QVariant();
        error = failure.message();
    } catch (const app::core::db::DatabaseError& failure) {
        // SQLite's words and the file's path are for the log; the user reads
        // what happened to the company's data.
        result = QVariant();
        error = app::core::db::user_message(failure);
        log().exception(QStringLiteral("background job failed"),
                        QStringLiteral("database error: ")
                            + app::core::redact::mask_secrets(QString::fromUtf8(failure.what())) + QLatin1Char('\n')
                            + QString::fromStdString(app::core::platform::call_chain(1)));
    } catch (const std::exception& failure) {
        result = QVariant();
        const QString message = app::core::redact::mask_secrets(QString::fromUtf8(failure.what()));
        error = app::ui::widgets::_failure_kind(failure) + QStringLiteral(": ") + message;
        log().exception(QStringLiteral("background job failed"),
                        error + QLatin1Char('\n') + QString::fromStdString(app::core::platform::call_chain(1)));
    } catch (abi::__forced_unwind&) {
        // The C++ runtime unwinds a cancelled thread with this exception and aborts if it is
        // swallowed, so it must pass on before the catch-all below.
        throw;
    } catch (...) {
        result = QVariant();
        error = QStringLiteral("unknown error");
        log().exception(QStringLiteral("background job failed"), error);
    }
    emit done(result, error);
    // The thread ends by itself, so a blocking wait_all sees it finish.
    thread()->quit();
}

namespace {

// With a `gate` the job is a committing one: never detached, and a stop
// request after its commit is only answered with a word.
Outcome run_job(QWidget* parent, Work work, const RunOptions& options, const CommitGate& gate)
{
    auto* dlg = new StopDialog(options.label, options.cancel_text, 0, std::max(options.total, 0), parent);
    // QProgressDialog connects its own canceled signal to cancel(), which would hide the dialog at
    // the first press while the work still runs.
    QObject::disconnect(dlg, SIGNAL(canceled()), dlg, SLOT(cancel()));
    auto* bar = new QProgressBar(dlg);
    dlg->setBar(bar);
    dlg->setWindowTitle(options.title);
    app::ui::widgets::leave_room_for_title(dlg);
    dlg->setLayoutDirection(Qt::RightToLeft);
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->setMinimumDuration(0);
    dlg->setAutoClose(false);
    dlg->setAutoReset(false);
    bar->setRange(0, std::max(options.total, 0));
    bar->setValue(0);

    auto job = std::make_shared<LiveJob>();
    job->thread = std::make_unique<QThread>();
    job->runner = std::make_unique<_Runner>(std::move(work));
    QThread* thread = job->thread.get();
    _Runner* runner = job->runner.get();
    // Moving the runner makes the started signal call run() on the worker thread; called directly,
    // it would block the main thread.
    runner->moveToThread(thread);
    auto state = std::make_shared<RunState>();
    QEventLoop loop;

    // With dlg as context the slot runs on the main thread. A report may still be queued when
    // run_job has returned and the runner is gone, so alive is tested before runner is touched.
    QObject::connect(runner, &_Runner::progress, dlg, [state, dlg, bar, runner] {
        if (!state->alive)
            return;
        const _Runner::Report report = runner->_take_report();
        if (report.total != 0 && report.total != bar->maximum())
            bar->setRange(0, report.total);
        // The bar is set directly because QProgressDialog::setValue on a modal dialog processes
        // events and could re-enter this code.
        if (report.total != 0)
            bar->setValue(std::min(report.i, report.total));
        if (!report.detail.isEmpty())
            dlg->setLabelText(report.detail);
    });
    QObject::connect(runner, &_Runner::done, dlg, [state](const QVariant& result, const QString& error) {
        state->result = result;
        state->error = error;
        state->done = true;
    });
    QObject::connect(thread, &QThread::started, runner, &_Runner::run);
    // done is emitted before the thread finishes, so its queued slot has filled the state by the
    // time this ends the loop.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    registry().live.push_back(job);

    QTimer grace;
    grace.setSingleShot(true);
    // The grace is a least time: a coarse timer may end it up to 5 % early.
    grace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&grace, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Options of 200 give 1000 and the default gives 6000; a seam value above 0 replaces the
    // option before the floor of 1000 applies.
    const int grace_ms = std::max(seam_grace.load() > 0 ? seam_grace.load() : options.grace_ms, 1000);
    // grace is a local of run_job captured by reference, so the alive test also keeps a late
    // signal from reaching a timer that no longer exists.
    QObject::connect(dlg, &QProgressDialog::canceled, dlg, [state, runner, dlg, gate, &grace, grace_ms] {
        if (!state->alive)
            return;
        if (gate) {
            int phase = WORKING;
            // A failed exchange puts the current phase into the variable. A second press finds
            // STOP_ASKED and changes nothing; after the commit the flag stays false, so the
            // outcome does not count as stopped. The grace timer is not started on this path, so
            // the loop ends only with the thread.
            if (gate->compare_exchange_strong(phase, STOP_ASKED)) {
                runner->stop = true;
                dlg->setLabelText(STOPPING_TEXT);
            } else if (phase == COMMITTED) {
                dlg->setLabelText(UNSTOPPABLE_TEXT);
            }
            return;
        }
        runner->stop = true;
        dlg->setLabelText(STOPPING_TEXT);
        if (!grace.isActive())
            grace.start(grace_ms);
    });

    thread->start();
    dlg->show();
    loop.exec();

    grace.stop();
    state->alive = false;
    dlg->finishing = true;
    dlg->hide();
    dlg->deleteLater();
    const bool stopped = runner->stop.load();
    // Drops this job if its thread has ended; a detached one stays registered for a later sweep.
    _sweep();
    flush_notifications(parent);
    return Outcome{state->result, state->error, stopped, !state->done};
}

}  // namespace

DetachSeam::DetachSeam(int grace_ms, bool hold)
{
    // Kept at 1 or more because 0 means that no seam is set.
    seam_grace = std::max(grace_ms, 1);
    seam_deaf = true;
    seam_hold = hold;
}

void DetachSeam::release() { seam_hold = false; }

DetachSeam::~DetachSeam()
{
    seam_hold = false;
    seam_deaf = false;
    seam_grace = 0;
}

void StopDialog::closeEvent(QCloseEvent* event)
{
    if (finishing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    emit canceled();
}

void StopDialog::reject()
{
    if (finishing)
        QDialog::reject();
    else
        emit canceled();
}

Outcome run(QWidget* parent, Work work, const RunOptions& options)
{
    return run_job(parent, std::move(work), options, nullptr);
}

Outcome run_to_end(QWidget* parent, WatchfulCommittingWork work, const RunOptions& options)
{
    auto gate = std::make_shared<std::atomic_int>(WORKING);
    const Commit commit = [gate] {
        int phase = WORKING;
        // True for the call that moves WORKING to COMMITTED and for a repeated call after it;
        // false once the stop button has set STOP_ASKED.
        return gate->compare_exchange_strong(phase, COMMITTED) || phase == COMMITTED;
    };
    return run_job(
        parent,
        [work = std::move(work), commit](const Progress& progress, const Cancelled& cancelled) {
            return work(progress, commit, cancelled);
        },
        options, gate);
}

Outcome run_to_end(QWidget* parent, CommittingWork work, const RunOptions& options)
{
    // The stop test is dropped here, so such a work learns of a stop only when commit answers
    // false.
    return run_to_end(
        parent,
        WatchfulCommittingWork([work = std::move(work)](const Progress& progress, const Commit& commit,
                                                        const Cancelled&) { return work(progress, commit); }),
        options);
}

void _sweep()
{
    auto& live = registry().live;
    // Iterating over a copy allows erasing from the live list, and its shared pointers keep a job
    // in existence until the loop is over.
    const auto copy = live;
    for (const auto& job : copy) {
        if (!job->thread->isRunning()) {
            // isRunning can turn false while the thread is still finishing, so it is joined before
            // its QThread may be destroyed.
            job->thread->wait();
            std::erase(live, job);
        }
    }
}

bool busy()
{
    _sweep();
    return !registry().live.empty() || app::ui::widgets::veiled_count() > 0;
}

int busy_count()
{
    _sweep();
    return int(registry().live.size());
}

bool wait_all(int ms)
{
    // The limit applies to each thread and then again to the veiled works: with three stuck jobs
    // and 4000 ms the jobs alone can take 12 seconds. This blocks the main thread without running
    // its event loop.
    const auto copy = registry().live;
    for (const auto& job : copy) {
        if (job->thread->isRunning())
            job->thread->wait(QDeadlineTimer(ms));
    }
    _sweep();
    const bool veiled_done = app::ui::widgets::wait_veiled(ms);
    return registry().live.empty() && veiled_done;
}

}  // namespace app::ui::jobs
