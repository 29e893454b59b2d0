#pragma once
// Process entry: mode decision, start-up breadcrumb, failure reports, the
// set-up steps before Qt exists, the environment report and the self-test.

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace entry {

// The entry's own copy of the Latin product name, so that the breadcrumb and the
// failure reports depend on no other component.
inline constexpr const char* APP_EN = "Velcurin";

enum class Mode { SmsWorker, SelfTest, Desktop };

struct Options {
    Mode mode = Mode::Desktop;
    bool no_update = false;
};

// An option counts only when an argument equals it exactly (case-sensitive, any
// position); the SMS child wins over the self-test.
Options decide_mode(const std::vector<std::string>& args);

// The start-up steps reached so far, in order; never cleared.
const QStringList& _steps();
void _step(const QString& name);

// Breadcrumb "startup.txt" in <data home>/Velcurin/logs; never fails.
void _breadcrumb(const std::vector<std::string>& args);
QStringList _candidate_dirs();
// Full path of the report written, or an empty text when no folder took it.
QString _write_report(const QString& name, const QString& text);
// Shows a start-up message: Qt's box whenever Qt can start (in a short-lived
// child process when no application object exists yet), and only when it
// cannot, or when `qt_usable` is false (Qt itself failed), zenity or xmessage
// with the `english` text added, as those tools may draw Persian wrongly;
// standard error always.
void _message_box(const QString& title, const QString& text, const QString& english = {}, bool qt_usable = true);
// Shows the box in a child process that creates its own Qt application; false
// when that child could not show it (Qt cannot start there).
bool _qt_box_in_child(const QString& title, const QString& text);

// Full text of a failure: its kind, its message (`_capped`) and the chain of
// calls; the last line names the kind and the message.
QString failure_text(std::exception_ptr failure, const std::string& chain = {});
// The most of a failure's message that its reports carry: a message of any
// size (a library that puts a whole document in it) is told by its head and
// its tail, and neither a box, crash.log nor the program log grows with it.
inline constexpr qsizetype FAILURE_TEXT_CAP = 4000;
// `text` when it is no longer than FAILURE_TEXT_CAP, else its first and last
// halves of that with a note of how many characters were left out between them.
QString _capped(const QString& text);
// Writes `text` to standard error (`_write_stderr`) or output (`_write_stdout`)
// within half a second, never longer (a full pipe nobody reads, a terminal
// stopped with Ctrl-S), without touching the flags the outlet shares with
// whoever started the program. False when not all of it got through; the
// outlet's later writes are then left out, as their words would follow a
// text cut short.
bool _write_stderr(const QString& text);
bool _write_stdout(const QString& text);
// Writes `text` under "crash" in the program log, waiting a second at most
// for a log that another record holds (one stuck in a write to a stalled
// disk). True when the log stayed held that long and the record was not
// written; a log not set up, or a disk that refuses, answers false at once.
bool _log_crash(const QString& text);
// Writes "crash.log" and shows the message; with `qt_usable` false the message
// never goes through Qt.
void report_startup_failure(const QString& text, bool qt_usable = true);

// The start is over once the main window is up and the event loop about to
// run; from then on a failure that ends the program is one during work.
void _mark_at_work();
bool _at_work();
// A failure during work that ends the program: "crash.log" (the steps, a line
// saying it came during work, the full text), the full text under "crash" in
// the program log, and the message that the program met an error and must
// close, on standard error and in the system's box, which is started and not
// waited for. The caller ends the process.
void report_work_failure(const QString& text);
// `report_work_failure` during work, `report_startup_failure` before.
void report_failure(const QString& text);

// While it lives, a fatal message of Qt, which would abort the process (above
// all when Qt cannot bring up its platform: no display, a missing library), and
// std::terminate (a failure escaping a thread or a destructor) end the process
// with 1 after their report: before the main window is up a start-up failure
// like any other (its full text, with the messages Qt gave just before it, to
// `report_startup_failure` without Qt's boxes), after it a failure during work
// (`report_work_failure`), from whichever thread it came, with no box waited
// for. The process ends at once, as returning to Qt would abort it. Every other
// message goes on to the handler in place before.
class QtFatalReport {
public:
    QtFatalReport();
    ~QtFatalReport();
    QtFatalReport(const QtFatalReport&) = delete;
    QtFatalReport& operator=(const QtFatalReport&) = delete;
};
// Last-chance hook for failures that escape an event handler: logged under
// "crash", shown in an error box; the program goes on.
void excepthook(std::exception_ptr failure, const std::string& chain = {});

int run_sms_worker();
// Runs a mode that handles its own failures (the SMS child, the self-test); one
// that escapes it anyway ends it with 1, its full text, kind included, on
// standard error.
int _run_mode(const std::function<int()>& mode);
void set_app_user_model_id();
double apply_display_scale_env();
void setup_logging();

QString environment_report();
int run_selftest();

// Puts a staged patch in place (a user-kind install, a desktop run without
// "--no-update") and starts the new version in this process's place through
// "<root>/current/velcurin" with the same arguments less "--no-update". Returns
// (false) only when nothing was applied or the new version could not be
// started; never fails.
bool _apply_pending_update(const Options& options, const std::vector<std::string>& args);
// The arguments after the program path, less every "--no-update".
std::vector<std::string> _relaunch_args(const std::vector<std::string>& args);

int main_entry(int argc, char** argv);

}  // namespace entry
