#pragma once
// Bulk SMS sent through a child process that can be killed at any moment: a
// panel call that hangs (name lookup, TLS, a reply that never comes) ends with
// its process, never with a thread of the program. The runner starts the
// program's own executable as `--sms-worker`, hands it the batch on standard
// input (the panel credentials never on its command line or in its
// environment) and follows its "started" and "done" lines:
// - the batch document is the child's whole input, closed after it (with
//   `withdrawn` the input stays open for the runner's answers);
// - a job not done within `cap` seconds of its "started" is failed, the child
//   killed and the batch goes on in a fresh child;
// - MAX_CONSECUTIVE_TIMEOUTS unanswered jobs in a row (the runner's cap, or the
//   child's "done" marked `unanswered`) end the batch as panel down, and no
//   request leaves after the last of them: the child counts them too, from
//   the runner's count when it takes over, and stops at the same limit;
// - a stop flag kills the child at once (with `withdrawn`, a job whose "ready"
//   comes after the stop is not begun);
// - past `send_for` no job is begun: the batch ends `held`, the rest unsent;
// - nor one whose SMS parts would pass `parts_left`: `held` and `cap_reached`;
// - with `withdrawn`, the child asks ("ready") before each job and waits for
//   "go" or "skip": a job whose number was withdrawn by then is skipped,
//   unsent, in `withdrawn_keys`;
// - the child itself stops once this program is gone.
//
// Delivery: every job gets at most one result, and `ok` only from the child's
// own "done". A child that ends after a job's "started" without its "done"
// leaves that job first for the next child, so a recipient may get the same
// message up to 1 + MAX_CRASH_RESPAWNS times (at least once, never silently
// dropped). Results the runner makes itself (cap, panel down, crash) carry
// `uncertain` true for a job a child had begun, and so does a child's "done"
// marked so (its request went out before the exchange failed): whether the
// panel took the message is not known. A job no child began fails plainly.
//
// No Qt event loop, no database: meant for a background thread; callbacks run
// on the calling thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <sys/types.h>

#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace app::services::sms_process {

inline constexpr double SEND_HARD_CAP = 45.0;
inline constexpr int MAX_CONSECUTIVE_TIMEOUTS = 3;
inline constexpr int MAX_CRASH_RESPAWNS = 2;
inline constexpr double GAP_MARGIN = 20.0;

const QString& TIMEOUT_MESSAGE();
const QString& CRASH_MESSAGE();
const QString& PANEL_DOWN_MESSAGE();

// "started" (result empty) when the child begins the job, "done" with its
// result: {ok, error, hint, ref, uncertain, unread, detail}: `uncertain` for a
// failure whose outcome at the panel is not known, `unread` for a send taken
// as done from a reply the gateway did not understand, `detail` the HTTP
// library's own words of a failed exchange (for the program log); "withdrawn"
// (result empty) for a job not begun because its number was withdrawn. `job`
// is the caller's own record.
using OnEvent = std::function<void(const QString& event, const QVariantMap& job, const QVariantMap& result)>;

// Numbers taken out of a running batch (a stop request stored, or a number
// blocked by hand, while it runs), in the normal form of a mobile number.
// Filled from any thread; the runner asks it at the last moment before each
// job begins. A message already begun is not recalled.
class Withdrawn {
public:
    // Adds `mobile` in its normal form; anything that is no mobile number is ignored.
    void add(const QString& mobile);
    bool contains(const QString& mobile) const;

private:
    mutable std::mutex mutex_;
    QSet<QString> numbers_;
};

struct Options {
    double gap = 0.0;            // seconds the child pauses between two sends
    double cap = SEND_HARD_CAP;  // seconds from a job's "started" to its "done"
    QStringList worker_cmd;      // empty: worker_command()
    const std::atomic_bool* stop = nullptr;
    OnEvent on_event;
    // Test hook: called with each child's process id right after its start,
    // before it has its input.
    std::function<void(pid_t)> on_spawn;
    // Seconds from the call in which sends may begin (the end of the sending
    // hours); 0: no end. A job not begun by then is left, unsent, with `held`.
    double send_for = 0.0;
    // SMS parts the day's cap allows this batch; negative: no cap. A message
    // accepted, or of unknown outcome, uses up its parts (`sms_policy::parts`
    // of its text); a job that would pass what is left is left, unsent, with
    // `held` and `cap_reached`.
    qint64 parts_left = -1;
    // Numbers withdrawn while the batch runs; null: none can be.
    std::shared_ptr<Withdrawn> withdrawn;
};

struct BatchResult {
    int sent = 0;
    int failed = 0;
    // Key and result, in the order the outcomes were recorded (the order of the jobs).
    QList<QPair<QVariant, QVariantMap>> results;
    QVariantList failed_keys;
    QStringList errors;
    bool stopped = false;
    bool panel_down = false;
    // `send_for` ran out, or `parts_left` would have been passed (`cap_reached`):
    // the jobs not begun are in `remaining_keys`.
    bool held = false;
    // With `held`: the day's cap, not the sending hours, held the rest.
    bool cap_reached = false;
    QVariantList remaining_keys;
    // Jobs not begun because their number was withdrawn, in job order; neither
    // sent nor failed, with no entry in `results`.
    QVariantList withdrawn_keys;

    // The result recorded for `key`; empty when none.
    QVariantMap result(const QVariant& key) const;
};

// Sends `jobs` (maps with `key`, `mobile`, `text`; keys unique texts or
// integers) in order with the panel settings `config` (the gateway's field
// names). Blocks until the batch ends. Throws std::invalid_argument for a job
// without key, mobile or text or a repeated key (before any child starts), and
// child_process::SpawnError when the child cannot be started.
BatchResult run_process_batch(const QVariantMap& config, const QList<QVariantMap>& jobs, const Options& options = {});

// Batches running now in this program.
int active_count();

// This program's executable and "--sms-worker".
QStringList worker_command();

}  // namespace app::services::sms_process
