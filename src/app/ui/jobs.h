#pragma once
// Long network work on a worker thread while the caller waits behind an
// application-modal progress dialog in a local event loop.
//
// A job the user stops that has not ended within its grace period is detached:
// the caller gets control back and the thread runs on by itself, held in a
// registry until it ends. `busy` answers true while any job thread is alive.
// The work must own everything it uses (capture by value; a context of its own
// from `Context::for_worker`, never the caller's): a detached work outlives the
// call of `run`, and may outlive the page and the context it came from.

#include <QMutex>
#include <QObject>
#include <QProgressDialog>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>

class QWidget;

namespace app::ui::jobs {

inline constexpr int GRACE_MS = 6000;

// The first sentence a caller shows after a detach: the stop came too late for
// the work, which goes on by itself. The caller adds what that means for its
// own work (what may still happen, where its result will show).
inline const QString DETACHED_TEXT =
    QStringLiteral("کار به درخواست توقف به‌موقع پاسخ نداد و خودش در پس‌زمینه ادامه دارد.");

// A progress dialog that closing (its window button, Escape) only asks to stop:
// it emits `canceled` and stays shown, modal, until the work has really ended.
// Set `finishing` before hiding or closing it for good.
class StopDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    bool finishing = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};

struct Outcome {
    QVariant result;
    QString error;
    bool stopped = false;   // the user stopped the job while it was running
    bool detached = false;  // the wait ended before the work did
    bool ok() const { return error.isEmpty() && !detached; }
};

// Reports step `i` of `total` with a detail text; callable from the worker thread.
using Progress = std::function<void(int i, int total, const QString& detail)>;
// True once the user has asked to stop; the work tests it between its steps.
using Cancelled = std::function<bool()>;
using Work = std::function<QVariant(const Progress& progress, const Cancelled& cancelled)>;

struct RunOptions {
    QString title = QStringLiteral("لطفا صبر کنید");
    QString label = QStringLiteral("در حال انجام ...");
    int total = 0;  // 0 or less: a busy indicator
    QString cancel_text = QStringLiteral("توقف");
    int grace_ms = GRACE_MS;  // under 1000 counts as 1000
};

// Runs `work` on a new thread and waits for it; main thread only. A
// `ServiceError` of the work comes back as its sentence in `error`; any other
// failure as "<kind>: <message>", logged. When the wait ends, the `Context`
// that `parent` holds announces the topics queued off the main thread.
Outcome run(QWidget* parent, Work work, const RunOptions& options = {});

// Asked by a work once, just before its step that cannot be undone (a file
// renamed over another, a pointer rewritten): false when the user has already
// asked to stop, and the work then ends without that step; otherwise true, and
// from then on a stop request only tells the user that this step cannot be stopped.
using Commit = std::function<bool()>;
using CommittingWork = std::function<QVariant(const Progress& progress, const Commit& commit)>;

// Like `run` for a work that must never go on behind the caller's back: there
// is no grace period and the wait lasts until the work has ended, so the
// outcome is never detached; `stopped` is true when the stop came before the commit.
Outcome run_to_end(QWidget* parent, CommittingWork work, const RunOptions& options = {});
// The same for a work that also looks, before its commit, whether a stop was
// asked for, so that a long step before the commit can end early.
using WatchfulCommittingWork =
    std::function<QVariant(const Progress& progress, const Commit& commit, const Cancelled& cancelled)>;
Outcome run_to_end(QWidget* parent, WatchfulCommittingWork work, const RunOptions& options = {});

// Veiled works (`widgets::run_veiled`) count as jobs in `busy` and `wait_all`.
bool busy();
int busy_count();
// Waits up to `ms` for each live job thread in turn; true when none is left.
bool wait_all(int ms = 4000);
void _sweep();

// Test seam: while one lives, a stopped `run` waits `grace_ms` (still at least
// 1000) instead of its own grace, and the stop test its work is handed answers
// false, as for a work stuck in a call that never asks. With `hold`, every job's
// work also waits to begin until `release` (or the seam's end), so that any job
// can be stopped too late. Once the seam is gone, a work still running hears its
// stop again.
class DetachSeam {
public:
    explicit DetachSeam(int grace_ms = 1000, bool hold = false);
    ~DetachSeam();
    DetachSeam(const DetachSeam&) = delete;
    DetachSeam& operator=(const DetachSeam&) = delete;
    void release();
};

// The worker-thread side of one job.
class _Runner : public QObject {
    Q_OBJECT
public:
    explicit _Runner(Work work) : _work(std::move(work)) {}
    bool cancelled() const { return stop.load(); }
    // Records a report and emits `progress` unless one is already on its way:
    // a burst of reports reaches the main thread as one, carrying the last
    // detail and the last step with a total.
    void _emit(int i = 0, int total = 0, const QString& detail = {});
    struct Report {
        int i = 0;
        int total = 0;
        QString detail;
    };
    // Main thread: the reports merged since the last call.
    Report _take_report();
    // Carries the job out on the worker thread, emits `done`, then lets the
    // thread end by itself.
    void run();

    std::atomic_bool stop{false};

signals:
    void progress(int i, int total, const QString& detail);
    void done(const QVariant& result, const QString& error);

private:
    Work _work;
    QMutex _mutex;
    Report _pending;
    bool _queued = false;
};

}  // namespace app::ui::jobs
