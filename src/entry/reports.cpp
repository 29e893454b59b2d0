#include "app/config.h"
#include "app/core/log.h"
#include "app/core/platform.h"
#include "entry/entry.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include "app/ui/widgets/dialogs.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>

namespace entry {

namespace platform = app::core::platform;

namespace {

std::string local_time_text()
{
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

std::string product_logs(const std::string& base)
{
    return base + "/" + APP_EN + "/logs";
}

// The longest one write to standard error or output may hold up a report: a
// full pipe nobody reads (a launcher that never drains it) or a terminal
// stopped with Ctrl-S must keep neither crash.log, the box nor the end from
// coming.
constexpr int OUTLET_WAIT_MS = 500;

// Set once a write did not get through in time: the next would wait as long,
// and its words would follow a message cut short.
std::atomic<bool> stderr_stuck {false};
std::atomic<bool> stdout_stuck {false};

// Whether standard error takes a write now without waiting; a full pipe or a
// stopped terminal does not.
bool stderr_ready()
{
    pollfd ready {STDERR_FILENO, POLLOUT, 0};
    return !stderr_stuck && ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
}

// Writes `text` to `outlet` (standard output or error) within OUTLET_WAIT_MS,
// never longer. A pipe or terminal is written through a description of its
// own, opened anew and non-blocking, so that the flags of the outlet, which
// whoever started the program shares, stay as they are; a socket is sent to
// without waiting; where neither can be had, small writes each after poll said
// there was room.
bool write_bounded(int outlet, std::atomic<bool>& stuck, const QString& text)
{
    if (stuck)
        return false;
    const QByteArray bytes = text.toUtf8();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(OUTLET_WAIT_MS);
    struct stat target {};
    const bool known = ::fstat(outlet, &target) == 0;
    const bool socket = known && S_ISSOCK(target.st_mode);
    int own = -1;
    if (known && (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode)))
        own = ::open(("/proc/self/fd/" + std::to_string(outlet)).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int fd = own >= 0 ? own : outlet;
    const bool may_block = own < 0 && !socket && !(known && S_ISREG(target.st_mode));
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (wait.count() <= 0)
            break;
        pollfd ready {fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0 || (ready.revents & POLLOUT) == 0)
            break;
        const size_t chunk = may_block ? std::min<size_t>(left, PIPE_BUF) : left;
        const ssize_t wrote = socket ? ::send(fd, data, chunk, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, data, chunk);
        if (wrote < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (wrote <= 0)
            break;
        data += wrote;
        left -= static_cast<size_t>(wrote);
    }
    if (own >= 0)
        ::close(own);
    if (left > 0)
        stuck = true;
    return left == 0;
}

bool write_stderr(const QString& text)
{
    return write_bounded(STDERR_FILENO, stderr_stuck, text);
}

void to_stderr(const QString& title, const QString& text)
{
    write_stderr(title + QLatin1Char('\n') + text + QLatin1Char('\n'));
}

// What xmessage can draw of `text`: digits of every script as ASCII digits,
// and "?" for every other character outside ASCII.
std::string ascii_words(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            out += static_cast<char>(c.unicode());
        else if (c.isDigit())
            out += static_cast<char>('0' + c.digitValue());
        else if (!c.isLowSurrogate())
            out += '?';
    }
    return out;
}

// The plain box of `text` (Persian) with its English lines.
platform::BoxWords box_words(const QString& title, const QString& text, const QString& english)
{
    const QString plain = english.isEmpty() ? text : text + QStringLiteral("\n\n") + english;
    return {title.toStdString(), plain.toStdString(), std::string(APP_EN), ascii_words(english.isEmpty() ? text : english)};
}

std::string demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

}  // namespace

bool _write_stderr(const QString& text)
{
    return write_stderr(text);
}

bool _write_stdout(const QString& text)
{
    return write_bounded(STDOUT_FILENO, stdout_stuck, text);
}

QString _capped(const QString& text)
{
    if (text.size() <= FAILURE_TEXT_CAP)
        return text;
    qsizetype head = FAILURE_TEXT_CAP / 2;
    qsizetype tail = text.size() - FAILURE_TEXT_CAP / 2;
    // A character outside the basic plane stays whole on either side.
    if (text.at(head).isLowSurrogate())
        --head;
    if (text.at(tail).isLowSurrogate())
        ++tail;
    return text.left(head) + QStringLiteral(" [... %1 characters left out ...] ").arg(tail - head) + text.mid(tail);
}

bool _log_crash(const QString& text)
{
    constexpr std::chrono::seconds wait {1};
    try {
        const auto asked = std::chrono::steady_clock::now();
        return !app::core::log::get(QStringLiteral("crash")).write_within(app::core::log::Level::Error, text, wait)
               && std::chrono::steady_clock::now() - asked >= wait;
    } catch (...) {
        return false;
    }
}

void _breadcrumb(const std::vector<std::string>& args)
{
    try {
        const std::string base = platform::xdg_data_home();
        if (base.empty())
            return;
        const std::string folder = product_logs(base);
        if (!platform::make_dirs(folder))
            return;
        std::string argv;
        for (const auto& a : args)
            argv += (argv.empty() ? "" : " ") + a;
        const std::string text = local_time_text() + "\n"
            + "pid        : " + std::to_string(::getpid()) + "\n"
            + "executable : " + platform::executable_path() + "\n"
            + "argv       : " + argv + "\n"
            + "frozen     : " + (app::config::is_frozen() ? "True" : "False") + "\n";
        platform::write_file(folder + "/startup.txt", text);
    } catch (...) {
    }
}

QStringList _candidate_dirs()
{
    QStringList dirs;
    try {
        dirs << app::config::logs_dir();
    } catch (...) {
    }
    if (auto xdg = platform::env_absolute_path("XDG_DATA_HOME"))
        dirs << QString::fromStdString(product_logs(*xdg));
    if (const std::string home = platform::home_dir(); !home.empty())
        dirs << QString::fromStdString(home + "/." + QString::fromLatin1(APP_EN).toLower().toStdString() + "/logs");
    if (const std::string exe = platform::executable_path(); !exe.empty())
        dirs << QFileInfo(QString::fromStdString(exe)).absolutePath();
    if (const std::string tmp = platform::private_temp_dir(); !tmp.empty())
        dirs << QString::fromStdString(tmp);
    return dirs;
}

QString _write_report(const QString& name, const QString& text)
{
    const std::string content = text.toUtf8().toStdString();
    for (const QString& dir : _candidate_dirs()) {
        const std::string folder = dir.toStdString();
        if (!platform::make_dirs(folder))
            continue;
        const std::string path = folder + "/" + name.toStdString();
        if (platform::write_file(path, content))
            return QString::fromStdString(path);
    }
    return {};
}

bool _qt_box_in_child(const QString& title, const QString& text)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Qt ends this child at once when it cannot reach a display or load its
        // platform plugin; the parent then falls back to the plain tools.
        int argc = 1;
        char name[] = "velcurin";
        char* argv[] = {name, nullptr};
        QApplication application(argc, argv);
        application.setLayoutDirection(Qt::RightToLeft);
        app::ui::widgets::_box(nullptr, QMessageBox::Critical, title, text);
        std::fflush(nullptr);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void _message_box(const QString& title, const QString& text, const QString& english, bool qt_usable)
{
    to_stderr(title, text);
    if (!platform::env("VELCURIN_NO_DIALOG").value_or("").empty())
        return;
    try {
        if (qt_usable && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            app::ui::widgets::_box(nullptr, QMessageBox::Critical, title, text);
            return;
        }
        const bool display = !platform::env("DISPLAY").value_or("").empty()
                             || !platform::env("WAYLAND_DISPLAY").value_or("").empty();
        if (qt_usable && display && !QCoreApplication::instance() && _qt_box_in_child(title, text))
            return;
        platform::native_message_box(box_words(title, text, english));
    } catch (...) {
    }
}

QString failure_text(std::exception_ptr failure, const std::string& chain)
{
    std::string kind = "unknown failure";
    std::string message;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        kind = demangle(typeid(e).name());
        message = e.what();
    } catch (...) {
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            kind = demangle(type->name());
    }
    QString text = QStringLiteral("Call chain (most recent call first):\n");
    text += QString::fromStdString(chain.empty() ? std::string("  (not available)\n") : chain);
    text += QString::fromStdString(kind) + QStringLiteral(": ") + _capped(QString::fromStdString(message));
    return text;
}

namespace {

std::atomic<bool> at_work {false};

const QString FAILURE_TITLE = QStringLiteral("ولکورین — خطا در اجرای برنامه");

// Writes "crash.log": the steps reached, then (for a failure during work) a
// line saying so and the failure's full text; the environment report follows
// when `with_environment`, or is added later by `add_environment`. Answers the
// file's path, or an empty text when no folder took it.
QString write_crash_log(const QString& text, bool during_work, bool with_environment)
{
    const QStringList steps = _steps();
    const QString report = QStringLiteral("Velcurin crash — ") + QString::fromStdString(local_time_text())
        + QLatin1Char('\n') + QStringLiteral("مرحله‌ای که به آن رسیده بود: ")
        + (steps.isEmpty() ? QStringLiteral("شروع برنامه") : steps.join(QStringLiteral(" > ")))
        + (during_work ? QStringLiteral("\nهنگام کار با برنامه، پس از پایان شروع") : QString())
        + QStringLiteral("\n\n") + text + QStringLiteral("\n\n") + (with_environment ? environment_report() : QString());
    return _write_report(QStringLiteral("crash.log"), report);
}

// Adds the environment report to the crash.log at `path`, after everything
// the user is told, so that the report before it stays whole whatever holds it
// up. It lists the company files, and the listing may write to the program
// log: where the log just held a record back (a write stuck on a stalled
// disk holds it), a line says the report was left out instead.
void add_environment(const QString& path, bool log_free)
{
    if (path.isEmpty())
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    const QByteArray bytes = log_free ? environment_report().toUtf8()
                                      : QByteArrayLiteral("(environment report left out: the program log was held)\n");
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += wrote;
    }
    ::close(fd);
}

// The message of a failure that ends the program, in two parts: the head
// (its opening line and the failure's last line), known before anything is
// written, and the tail (where the report was saved, and where to send it),
// known once crash.log is.
struct FailureMessage {
    QString head;
    QString tail;
    QString english;
    QString text() const { return head + QStringLiteral("\n\n") + tail; }
};

FailureMessage failure_head(const QString& opening, const QString& english_opening, const QString& text)
{
    const QString trimmed = text.trimmed();
    const QString last = trimmed.isEmpty() ? QStringLiteral("خطای نامشخص") : trimmed.split(QLatin1Char('\n')).last();
    const QString head = opening + QStringLiteral("\n\nآخرین خطا:\n") + last;
    return {head, {}, english_opening + QStringLiteral("\n\nLast error:\n") + last};
}

void add_tail(FailureMessage& message, const QString& path)
{
    const QString send = QStringLiteral("این فایل را برای پشتیبانی بفرستید: ") + app::config::SUPPORT_PHONE;
    const QString english_send = QStringLiteral("Send this file to support: ") + app::config::SUPPORT_PHONE;
    message.tail = path.isEmpty() ? send : QStringLiteral("گزارش کامل در این فایل ذخیره شد:\n") + path + QStringLiteral("\n\n") + send;
    message.english += QStringLiteral("\n\n")
                       + (path.isEmpty() ? english_send
                                         : QStringLiteral("The full report was saved in:\n") + path
                                               + QStringLiteral("\n\n") + english_send);
}

FailureMessage failure_message(const QString& opening, const QString& english_opening, const QString& text,
                               const QString& path)
{
    FailureMessage message = failure_head(opening, english_opening, text);
    add_tail(message, path);
    return message;
}

}  // namespace

void report_startup_failure(const QString& text, bool qt_usable)
{
    const QString path = write_crash_log(text, false, true);
    const FailureMessage message =
        failure_message(QStringLiteral("برنامه اجرا نشد."), QStringLiteral("Velcurin could not start."), text, path);
    _message_box(FAILURE_TITLE, message.text(), message.english, qt_usable);
}

void _mark_at_work() { at_work = true; }

bool _at_work() { return at_work; }

void report_work_failure(const QString& text)
{
    const QString opening = QStringLiteral("برنامه با خطایی روبه‌رو شد و باید بسته شود.");
    const QString english_opening = QStringLiteral("Velcurin met an error and must close.");
    // The user's words come before anything that may wait, and no outlet is
    // waited for long: the head of the words at once (standard error is given
    // half a second, never more: a full pipe nobody reads), crash.log next (a
    // file of its own, which no other thread holds) without the environment
    // report, then the box, and the tail of the words with the report's path.
    // The program log comes after them, never waited for long (a record stuck
    // in a stalled write may hold it), and the environment report last.
    FailureMessage message = failure_head(opening, english_opening, text);
    write_stderr(FAILURE_TITLE + QLatin1Char('\n') + message.head + QStringLiteral("\n\n"));
    const QString path = write_crash_log(text, true, false);
    add_tail(message, path);
    if (platform::env("VELCURIN_NO_DIALOG").value_or("").empty()) {
        try {
            // Started, not waited for: the box stays up once the process has ended.
            platform::native_message_box(box_words(FAILURE_TITLE, message.text(), message.english), false);
        } catch (...) {
        }
    }
    write_stderr(message.tail + QLatin1Char('\n'));
    const bool log_held = _log_crash(text);
    try {
        add_environment(path, !log_held);
    } catch (...) {
    }
}

void report_failure(const QString& text)
{
    if (_at_work())
        report_work_failure(text);
    else
        report_startup_failure(text);
}

namespace {

// Qt's last messages before a fatal one: why it gives up is often said there
// ("could not connect to display"), not in the fatal message itself.
constexpr qsizetype KEPT_QT_MESSAGES = 20;
std::mutex qt_messages_lock;
QStringList qt_messages;
QtMessageHandler handler_before = nullptr;

// The longest a report of a failure during work may take before the process ends.
constexpr unsigned WORK_REPORT_SECONDS = 10;

// Reports a failure that Qt or the runtime will not survive and ends the
// process with 1, from whichever thread it came. One report: a failure while
// reporting on this thread ends the process at once; another thread's gives the
// report a few seconds to be written, then ends the process itself, so nothing
// waits for ever.
[[noreturn]] void end_with_report(const QString& text)
{
    static std::atomic<std::thread::id> reporter {};
    std::thread::id none;
    if (!reporter.compare_exchange_strong(none, std::this_thread::get_id())) {
        if (none != std::this_thread::get_id())
            std::this_thread::sleep_for(std::chrono::seconds(5));
        ::_exit(1);
    }
    // At work nothing here waits for the user; a failed start still shows its
    // box and ends once it is closed.
    if (_at_work()) {
        // Whatever holds the report up (a disk that stalls, a stuck standard
        // error), the process ends within seconds. An alarm, not a thread:
        // nothing to make, so it holds also when threads or memory ran out.
        struct sigaction end {};
        end.sa_handler = [](int) { ::_exit(1); };
        ::sigemptyset(&end.sa_mask);
        ::sigaction(SIGALRM, &end, nullptr);
        sigset_t alarm_only;
        ::sigemptyset(&alarm_only);
        ::sigaddset(&alarm_only, SIGALRM);
        ::pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
        ::alarm(WORK_REPORT_SECONDS);
        report_work_failure(text);
    } else {
        report_startup_failure(text, false);
    }
    std::fflush(nullptr);
    // Not exit(): it would run the destructors of statics, Qt's among them, in
    // a Qt that has just given up.
    ::_exit(1);
}

[[noreturn]] void report_qt_fatal(const QString& message)
{
    QString text;
    {
        std::lock_guard lock(qt_messages_lock);
        if (!qt_messages.isEmpty())
            text = QStringLiteral("Qt's messages before it:\n  ") + qt_messages.join(QStringLiteral("\n  "))
                   + QLatin1Char('\n');
    }
    text += QStringLiteral("Call chain (most recent call first):\n")
            + QString::fromStdString(platform::call_chain())
            + QStringLiteral("qFatal: ") + _capped(message.simplified());
    end_with_report(text);
}

std::terminate_handler terminate_before = nullptr;

// A failure that escapes a thread, or a destructor, ends in std::terminate.
[[noreturn]] void on_terminate()
{
    const std::string chain = platform::call_chain();
    if (const std::exception_ptr failure = std::current_exception())
        end_with_report(failure_text(failure, chain));
    end_with_report(QStringLiteral("Call chain (most recent call first):\n") + QString::fromStdString(chain)
                    + QStringLiteral("std::terminate: called with no failure in flight"));
}

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg)
        report_qt_fatal(message);
    {
        std::lock_guard lock(qt_messages_lock);
        qt_messages.append(qFormatLogMessage(type, context, message).simplified());
        if (qt_messages.size() > KEPT_QT_MESSAGES)
            qt_messages.removeFirst();
    }
    // Handed on only where standard error takes it now: Qt's own handler
    // writes and waits, and a full pipe nobody reads would hold this thread,
    // and the report of a failure that follows, for ever.
    if (handler_before && stderr_ready())
        handler_before(type, context, message);
}

}  // namespace

QtFatalReport::QtFatalReport()
{
    handler_before = qInstallMessageHandler(on_qt_message);
    terminate_before = std::set_terminate(on_terminate);
}

QtFatalReport::~QtFatalReport()
{
    std::set_terminate(terminate_before);
    qInstallMessageHandler(handler_before);
}

}  // namespace entry
