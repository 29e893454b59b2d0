#pragma once
// The SMS sending child: what the program runs when started with
// `--sms-worker`. It reads one batch document (JSON) on standard input, sends
// its jobs one by one through the SMS gateway and reports each with a
// "started" and a "done" line on standard output; it pauses the batch's gap
// between two sends and stops as soon as the parent program is gone. With
// `send_for` (seconds) in the document, a job due later than that from the
// child's start is not begun: a "held" line names it and the child ends. With
// `parts_left` (SMS parts the day's cap still allows), a job whose parts would
// pass what is left is not begun either: its "held" line carries "reason":
// "cap". A message accepted, or of unknown outcome, uses up its parts. After
// MAX_CONSECUTIVE_TIMEOUTS sends in a row left unanswered (each "done" marked
// "unanswered"; `misses` in the document counts those met before this child)
// it ends, beginning nothing more, as the runner then judges the panel down.
// Without "ask" the document is the whole input, to its end. A document on
// its first line with "ask": true ends at that line's end and the input stays
// open: before each job the child writes a "ready" line and waits (20 s at
// most, watching the parent) for the runner's answer line, {"key": …,
// "answer": "go"} to send it or "skip" to pass it over; without an answer it
// ends, beginning nothing more. No Qt application, no company file, no log:
// the panel credentials it receives stay in its memory. Its exit status: 0
// worked through (or parent gone), 2 unreadable input or the gateway could not
// be made ready, 1 any other failure.

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace app::services::sms_worker {

// What one send gave: the fields of a "done" line.
struct Outcome {
    bool ok = false;
    QString error;
    QString hint;
    QString ref;
    // The request had gone out when the exchange failed: the panel may have
    // taken the message ("uncertain": true on the line).
    bool uncertain = false;
    // Taken as sent from a success status whose reply was not understood
    // ("unread": true).
    bool unread = false;
    // The panel did not answer in time or could not be reached ("unanswered":
    // true), which counts toward judging it down.
    bool unanswered = false;
    // The HTTP library's own words of a failed exchange ("detail"), secrets
    // masked: for the program's log, beside the Persian `error`.
    QString detail = {};
};

// One send: the batch's `config` object (only fields of the gateway's settings
// record used), the recipient and the text.
using Send = std::function<Outcome(const QJsonObject& config, const QString& mobile, const QString& text)>;
// Makes the sending component ready: nullopt, or why it cannot be.
using Prepare = std::function<std::optional<std::string>()>;

// The process entry of `--sms-worker`: standard streams, the gateway's send
// under its usual time limit, or under `call_timeout` seconds when that is
// above 0 (for tests that make a panel's silence short).
int main(int call_timeout = 0);

// The child's work on the given descriptors; `send` and `prepare` stand for the gateway.
int _run(int in_fd, int out_fd, int err_fd, const Send& send, const Prepare& prepare);

// True while process `pid` runs; always true for 0. A pidfd is opened once per
// id and polled without waiting; any failure counts as the process gone.
bool _parent_alive(long pid);
// Sleeps `seconds` in slices of at most 0.2 s, checking the parent before each;
// false as soon as it is gone.
bool _sleep_chunked(double seconds, long parent_pid);

}  // namespace app::services::sms_worker
