#pragma once
// Heavy reads off the UI thread: `run_veiled` runs a work on a worker thread
// while a busy veil covers one widget (a page, its list) and the event loop
// keeps running, then hands the result back on the UI thread.
//
// The work runs on a thread of its own, so every database read it makes
// borrows a connection of its own from the company's pool. It must own what it
// uses (capture by value, or references that outlive every page such as the
// `Context`) and touch no widget. Closing the main window waits for veiled
// works through `app::ui::jobs::busy`.

#include "app/ui/widgets/safe_call.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace app::ui::widgets {

// Test seam: every veiled work waits this long on its worker thread before it
// starts (0: no wait).
void _set_veiled_delay(int ms);
// Worker threads of veiled works still alive.
int veiled_count();
// Waits up to `ms` for the live veiled works; true when none is left.
bool wait_veiled(int ms);
// Marks `window` as closed for good (it is about to be deleted): a work whose
// widget lies in it no longer starts, as if the widget were already gone. The
// results of works already running still land; what one of them would start
// next (a page's checks after its list) does not, on a window being taken down.
void close_for_good(QWidget* window);

// Reports step `done` of `total` with a short detail; callable from the
// worker thread. Reports reach the veil's bar on the UI thread, a burst of them
// as one.
using VeiledProgress = std::function<void(int done, int total, const QString& detail)>;

namespace detail {
// The progress sink of one veiled work: the worker calls `report`, the UI
// thread shows the newest report on the veil of `parent`.
VeiledProgress progress_sink(QWidget* parent);
// Covers `parent` with the veil (one veil per widget, however many works run
// under it), starts `task` on a new worker thread and, on the UI thread once it
// ended, takes the veil down when no other work holds it, announces the topics
// the work queued and calls `finished`, unless `parent` is gone by then.
void start_veiled(QWidget* parent, const QString& text, std::function<void()> task,
                  std::function<void()> finished, bool cover = true);

// `run_veiled`, with the veil only when `cover`.
template <typename Work, typename Done>
void run_worker(QWidget* parent, const QString& text, Work work, Done done, bool cover)
{
    using R = std::invoke_result_t<Work&>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    struct Outcome {
        std::optional<Stored> value;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    auto task = [outcome, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                outcome->value = true;
            } else {
                outcome->value.emplace(work());
            }
        } catch (const std::exception&) {
            outcome->failure = std::current_exception();
        } catch (...) {
            outcome->failure = std::make_exception_ptr(std::runtime_error("unknown failure"));
        }
    };
    QPointer<QWidget> guard(parent);
    auto finished = [guard, outcome, done = std::move(done)]() mutable {
        auto result = run_safely(guard.data(), [&outcome]() -> Stored {
            if (outcome->failure)
                std::rethrow_exception(outcome->failure);
            return std::move(*outcome->value);
        });
        done(std::move(result));
    };
    start_veiled(parent, text, std::move(task), std::move(finished), cover);
}
}  // namespace detail

// Runs `work()` on a worker thread under the veil of `parent` and calls
// `done(result)` on the UI thread, where `result` is what `run_safely` would
// answer: the work's value (true for a work that returns nothing), or empty
// after a failure was shown to the user (a `ServiceError` its own sentence,
// anything else logged and shown as the generic message). `done` is not called
// when `parent` was destroyed meanwhile. Returns at once.
template <typename Work, typename Done>
void run_veiled(QWidget* parent, const QString& text, Work work, Done done)
{
    detail::run_worker(parent, text, std::move(work), std::move(done), true);
}

// `run_veiled` without the veil, for a read whose widget stays usable and
// keeps its content meanwhile (a refresh of figures): the work is still one of
// the live works that closing the main window waits for, and `done` is still
// dropped when `parent` was destroyed meanwhile.
template <typename Work, typename Done>
void run_unveiled(QWidget* parent, Work work, Done done)
{
    detail::run_worker(parent, QString(), std::move(work), std::move(done), false);
}

// `run_veiled` for a work that reports its steps: `work(progress)` runs on the
// worker thread and may call `progress(done, total, detail)` between its
// steps; the veil shows a bar and the detail. Everything else as `run_veiled`.
template <typename Work, typename Done>
void run_veiled_steps(QWidget* parent, const QString& text, Work work, Done done)
{
    VeiledProgress progress = detail::progress_sink(parent);
    run_veiled(parent, text, [work = std::move(work), progress]() mutable { return work(progress); }, std::move(done));
}

// Keeps the newest of a widget's overlapping loads: `start` hands out a ticket,
// and only the ticket of the last `start` is still `current`, so an older
// load's result is dropped when it arrives late.
class LatestLoad {
public:
    quint64 start() { return ++_last; }
    bool current(quint64 ticket) const { return ticket == _last; }
    // Whether a load started and its result has not arrived yet.
    bool pending() const { return _last != _landed; }
    void landed(quint64 ticket)
    {
        if (ticket == _last)
            _landed = ticket;
    }

private:
    quint64 _last = 0;
    quint64 _landed = 0;
};

}  // namespace app::ui::widgets
