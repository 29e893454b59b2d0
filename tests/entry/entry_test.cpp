// Process entry: modes, breadcrumb, report folders, failure reports, self-test.
#include "app/config.h"
#include "app/core/db/db.h"
#include "entry/entry.h"
#include "support/login_company.h"
#include "support/process_group.h"
#include "support/temp_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

using namespace testing_support;

namespace {

struct ModeCase {
    const char* name;
    std::vector<std::string> args;
    entry::Mode mode;
    bool no_update;
};

class ModeTest : public ::testing::TestWithParam<ModeCase> {};

// Options count only as exact, case-sensitive arguments anywhere after the program path;
// the SMS child wins over the self-test.
TEST_P(ModeTest, DecidesTheProcessMode)
{
    std::vector<std::string> args {"/usr/bin/velcurin"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const entry::Options options = entry::decide_mode(args);
    EXPECT_EQ(options.mode, GetParam().mode);
    EXPECT_EQ(options.no_update, GetParam().no_update);
}

const ModeCase kModeCases[] = {
    {"NoArguments", {}, entry::Mode::Desktop, false},
    {"SmsWorker", {"--sms-worker"}, entry::Mode::SmsWorker, false},
    {"SmsWorkerBeatsSelftest", {"--selftest", "-x", "--sms-worker"}, entry::Mode::SmsWorker, false},
    {"Selftest", {"a b", "--selftest"}, entry::Mode::SelfTest, false},
    {"CaseDiffersIsNoOption", {"--SelfTest", "--SMS-WORKER"}, entry::Mode::Desktop, false},
    {"ValueMakesNoOption", {"--selftest=1", "--no-update=1"}, entry::Mode::Desktop, false},
    {"NoUpdateHonoured", {"--no-update"}, entry::Mode::Desktop, true},
    {"NoUpdateWithSelftest", {"--no-update", "--selftest"}, entry::Mode::SelfTest, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ModeTest, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RunResult {
    int exit_code = -1;
    QString out;
    QString err;
};

// This process's environment with the home and data folders of `env`.
QProcessEnvironment environment_of(const TempEnv& env)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), env.home());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), env.home() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("VELCURIN_DATA"), env.data());
    return environment;
}

RunResult run_program(const TempEnv& env, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment environment = environment_of(env);
    environment.insert(QStringLiteral("VELCURIN_NO_DIALOG"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program_path(), args);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString breadcrumb_path(const TempEnv& env)
{
    return env.home() + QStringLiteral("/.local/share/Velcurin/logs/startup.txt");
}

// The SMS child starts before anything else: no breadcrumb, no log, no Qt.
// Without a batch on its input it ends with the bad-input status.
TEST(ProcessEntry, SmsWorkerTouchesNothing)
{
    TempEnv env;
    const RunResult result = run_program(env, {QStringLiteral("--selftest"), QStringLiteral("--sms-worker")});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("sms worker: bad input: "))) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(breadcrumb_path(env)));
    EXPECT_FALSE(QFileInfo::exists(env.data() + QStringLiteral("/logs/app.log")));
}

// The self-test writes its report, prints it, sets up no log and exits 0.
TEST(ProcessEntry, SelftestWritesReportAndNoLog)
{
    TempEnv env;
    const RunResult result = run_program(env, {QStringLiteral("--selftest")});
    EXPECT_EQ(result.exit_code, 0);
    const QString report = QString::fromUtf8(read_bytes(env.data() + QStringLiteral("/logs/selftest.txt")));
    ASSERT_FALSE(report.isEmpty());
    EXPECT_TRUE(result.out.startsWith(report));
    EXPECT_TRUE(report.startsWith(QStringLiteral("Velcurin self-test — ")));
    EXPECT_TRUE(report.contains(QStringLiteral("\nsteps       : -\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n[ok]   import Qt6Core\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\ndata dir    : ") + env.data() + QLatin1Char('\n')));
    EXPECT_TRUE(report.contains(QStringLiteral("\n[ok]   data dir is writable\n[ok]   companies found: 0\n[ok]   sqlite engine works")));
    EXPECT_FALSE(report.contains(QStringLiteral("[FAIL]")));
    EXPECT_TRUE(result.err.contains(QStringLiteral("ولکورین — گزارش بررسی سیستم")));
    EXPECT_FALSE(QFileInfo::exists(env.data() + QStringLiteral("/logs/app.log")));
    const QStringList crumb = QString::fromUtf8(read_bytes(breadcrumb_path(env))).split(QLatin1Char('\n'));
    ASSERT_EQ(crumb.size(), 6);
    EXPECT_TRUE(crumb[1].startsWith(QStringLiteral("pid        : ")));
    EXPECT_EQ(crumb[3], QStringLiteral("argv       : ") + program_path() + QStringLiteral(" --selftest"));
    EXPECT_EQ(crumb[4], QStringLiteral("frozen     : False"));
}

// The desktop run logs its steps from "qt-import" on; "logging" was recorded before the log existed.
// Without companies it then waits in the set-up wizard, so the test stops it once the steps are there.
TEST(ProcessEntry, DesktopRunLogsItsSteps)
{
    TempEnv env;
    QProcess process;
    QProcessEnvironment environment = environment_of(env);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program_path(), {QStringLiteral("--SELFTEST")});
    ASSERT_TRUE(process.waitForStarted(10000));
    const QString path = env.data() + QStringLiteral("/logs/app.log");
    QString log;
    for (int waited = 0; waited < 30000 && !log.contains(QStringLiteral("step: companies")); waited += 50) {
        process.waitForFinished(50);
        log = QString::fromUtf8(read_bytes(path));
    }
    process.kill();
    process.waitForFinished(5000);
    EXPECT_FALSE(log.contains(QStringLiteral("step: logging")));
    const qsizetype qt_import = log.indexOf(QStringLiteral("INFO startup: step: qt-import"));
    const qsizetype theme = log.indexOf(QStringLiteral("INFO startup: step: theme"));
    const qsizetype companies = log.indexOf(QStringLiteral("INFO startup: step: companies"));
    EXPECT_GE(qt_import, 0) << log.toStdString();
    EXPECT_GT(theme, qt_import);
    EXPECT_GT(companies, theme);
}

// Standard error of the program as a launcher that never drains it leaves it:
// a pipe the test holds open and never reads, filled to the brim on request,
// so that the program's next write to it waits for ever.
class HeldStandardError {
public:
    HeldStandardError()
    {
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~HeldStandardError()
    {
        for (const int fd : fds_)
            if (fd >= 0)
                ::close(fd);
    }
    HeldStandardError(const HeldStandardError&) = delete;
    HeldStandardError& operator=(const HeldStandardError&) = delete;
    bool made() const { return fds_[1] >= 0; }
    // The pipe's end as a file the program's standard error is opened on: a
    // description of its own, which waits when the pipe is full.
    QString path() const { return QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(fds_[1]); }
    // Fills the pipe through the test's own end, which never waits; true once full.
    bool fill()
    {
        if (::fcntl(fds_[1], F_SETFL, ::fcntl(fds_[1], F_GETFL) | O_NONBLOCK) != 0)
            return false;
        const QByteArray block(4096, 'x');
        while (::write(fds_[1], block.constData(), size_t(block.size())) > 0) {
        }
        return errno == EAGAIN;
    }

private:
    int fds_[2] = {-1, -1};
};

struct HeldSelftestCase {
    const char* name;
    bool out_held;  // standard output a full pipe nobody reads
    bool err_held;  // standard error the same
};

class HeldSelftestTest : public ::testing::TestWithParam<HeldSelftestCase> {};

// The self-test prints its report where whoever started it may never read
// it: with standard output or error (or both) a full pipe nobody reads, it
// still writes selftest.txt, tells where, and ends with 0 within its outlets'
// half second each.
TEST_P(HeldSelftestTest, EndsWithItsOutletsHeld)
{
    const HeldSelftestCase& c = GetParam();
    TempEnv env;
    HeldStandardError held_out;
    HeldStandardError held_err;
    ASSERT_TRUE(held_out.made() && held_out.fill());
    ASSERT_TRUE(held_err.made() && held_err.fill());
    QProcess process;
    QProcessEnvironment environment = environment_of(env);
    environment.insert(QStringLiteral("VELCURIN_NO_DIALOG"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    if (c.out_held)
        process.setStandardOutputFile(held_out.path());
    if (c.err_held)
        process.setStandardErrorFile(held_err.path());
    process.start(program_path(), {QStringLiteral("--selftest")});
    const bool ended = process.waitForFinished(20000);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the self-test still runs";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QString report = QString::fromUtf8(read_bytes(env.data() + QStringLiteral("/logs/selftest.txt")));
    EXPECT_TRUE(report.startsWith(QStringLiteral("Velcurin self-test — "))) << report.toStdString();
    if (!c.out_held) {
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).startsWith(report));
    }
    if (!c.err_held) {
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                        .contains(QStringLiteral("گزارش بررسی ساخته شد:\n") + env.data()
                                  + QStringLiteral("/logs/selftest.txt")));
    }
}

const HeldSelftestCase kHeldSelftestCases[] = {
    {"OutputHeld", true, false},
    {"ErrorHeld", false, true},
    {"BothHeld", true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, HeldSelftestTest, ::testing::ValuesIn(kHeldSelftestCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoPlatformCase {
    const char* name;
    const char* platform;  // QT_QPA_PLATFORM, or nullptr for none
    const char* cause;     // what Qt said before it gave up, kept in the report
    bool err_held;         // standard error a full pipe nobody reads
};

class NoPlatformTest : public ::testing::TestWithParam<NoPlatformCase> {};

// Qt that cannot bring up its platform (no display at all, or a platform that
// does not exist) ends the start as every start-up failure does: crash.log
// with the steps reached and Qt's own words, the Persian message on standard
// error where no box can be shown, and status 1, not a signal; with standard
// error a full pipe nobody reads, crash.log and status 1 all the same.
TEST_P(NoPlatformTest, StartWithoutPlatformLeavesItsTrace)
{
    TempEnv env;
    HeldStandardError held_err;
    if (GetParam().err_held) {
        ASSERT_TRUE(held_err.made() && held_err.fill());
    }
    QProcess process;
    QProcessEnvironment environment = environment_of(env);
    environment.insert(QStringLiteral("VELCURIN_NO_DIALOG"), QStringLiteral("1"));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (GetParam().platform)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(GetParam().platform));
    process.setProcessEnvironment(environment);
    if (GetParam().err_held)
        process.setStandardErrorFile(held_err.path());
    process.start(program_path(), {QStringLiteral("--no-update")});
    const bool ended = process.waitForFinished(GetParam().err_held ? 20000 : 60000);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the start still runs";
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 1);
    const QString path = env.data() + QStringLiteral("/logs/crash.log");
    const QString crash = QString::fromUtf8(read_bytes(path));
    EXPECT_TRUE(crash.startsWith(QStringLiteral("Velcurin crash — "))) << crash.toStdString();
    EXPECT_TRUE(crash.contains(QStringLiteral(
        "\nمرحله‌ای که به آن رسیده بود: logging > qt-import > app-id > qt-app > display-scale\n\n")));
    EXPECT_TRUE(crash.contains(QString::fromLatin1(GetParam().cause)));
    const QString last = QStringLiteral("qFatal: This application failed to start because no Qt platform plugin "
                                        "could be initialized.");
    EXPECT_TRUE(crash.contains(QLatin1Char('\n') + last));
    if (GetParam().err_held)
        return;
    EXPECT_TRUE(err.contains(QStringLiteral("ولکورین — خطا در اجرای برنامه\nبرنامه اجرا نشد.\n\nآخرین خطا:\n") + last))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("\nگزارش کامل در این فایل ذخیره شد:\n") + path + QStringLiteral("\n\n")));
}

const NoPlatformCase kNoPlatformCases[] = {
    {"NoDisplay", nullptr, "could not connect to display", false},
    {"NoSuchPlatform", "no-such-platform", "Could not find the Qt platform plugin \"no-such-platform\"", false},
    {"NoDisplayAndStandardErrorHeld", nullptr, "could not connect to display", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, NoPlatformTest, ::testing::ValuesIn(kNoPlatformCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AtWorkCase {
    const char* name;
    const char* how;   // VELCURIN_TEST_FAIL_AT_WORK
    const char* last;  // the failure's last line, which the message shows
    const char* box;   // the one box tool on the desktop: "zenity" or "xmessage"
    const char* lang;  // LANG, or nullptr for none
    bool log_held;     // the program log a pipe the test stops reading once the window is up, and in the
                       // companies folder another program's database, which the report's listing logs
    bool err_held;     // standard error a pipe the test fills once the window is up and never reads
};

class FailureAtWorkTest : public ::testing::TestWithParam<AtWorkCase> {};

// Starts `program` leading a process group of its own, and kills that group,
// with what the program started and left behind, when it goes.
struct GroupRun {
    QProcess& process;
    pid_t group = 0;
    GroupRun(QProcess& p, const QString& program) : process(p)
    {
        own_group(process);
        process.start(program, {QStringLiteral("--no-update")});
        if (process.waitForStarted(10000))
            group = pid_t(process.processId());
    }
    ~GroupRun()
    {
        kill_group(process);
        if (group > 0)
            ::kill(-group, SIGKILL);
    }
    GroupRun(const GroupRun&) = delete;
    GroupRun& operator=(const GroupRun&) = delete;
};

// What xdotool answers for `args`, trimmed; empty when it fails.
QString xdotool_answer(const QStringList& args)
{
    QProcess run;
    run.start(QStringLiteral("xdotool"), args);
    run.waitForFinished(10000);
    return run.exitCode() == 0 ? QString::fromUtf8(run.readAllStandardOutput()).trimmed() : QString();
}

bool wait_until(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The program log as the test sees it: the file, or a pipe in its place that
// the test reads until told to stop, and then holds open unread, so that the
// program's next large record stays stuck in its write (a stalled disk).
class ProgramLog {
public:
    ProgramLog(const QString& path, bool pipe) : path_(path)
    {
        if (!pipe)
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
            fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~ProgramLog()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;
    bool is_pipe() const { return fd_ >= 0; }
    QByteArray text()
    {
        if (fd_ < 0)
            return read_bytes(path_);
        char buffer[4096];
        for (ssize_t got; reading_ && (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            seen_.append(buffer, got);
        return seen_;
    }
    void stop_reading() { reading_ = false; }

private:
    QString path_;
    int fd_ = -1;
    bool reading_ = true;
    QByteArray seen_;
};

// A company, in the data folder of the test's TempEnv, with its administrator
// remembered for the login.
void make_login_company()
{
    app::core::db::Database db(make_company(QStringLiteral("باربری آزمون")));
    db.initialize();
    db.set_setting(QStringLiteral("last_username"), QStringLiteral("boss"));
    db.dispose();
}

// Logs in to the started program through the keyboard as a user would;
// returns once the main window is up.
void log_in(const GroupRun& run, ProgramLog& log)
{
    ASSERT_GT(run.group, 0) << "the program did not start";
    ASSERT_TRUE(wait_until([&] { return log.text().contains("step: login"); }, 30000)) << log.text().toStdString();
    ASSERT_TRUE(wait_until([&] {
        return xdotool_answer({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
               == QString::number(run.group);
    }, 30000)) << "the login never got the keyboard";
    xdotool_answer({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), company_password()});
    xdotool_answer({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(wait_until([&] { return log.text().contains("step: ready"); }, 30000)) << log.text().toStdString();
}

bool on_desktop(std::string& why)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        why = "no desktop session: run under tests/desktop/desktop_session.sh (Xvfb and openbox)";
    else if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        why = "xdotool is missing";
    return why.empty();
}

// The environment of the program on the desktop: `env`'s folders, boxes shown,
// and `bin` the whole search path, so that its box tool is the only one found.
QProcessEnvironment desktop_environment(const TempEnv& env, const QString& bin, const char* lang)
{
    QProcessEnvironment environment = environment_of(env);
    environment.remove(QStringLiteral("VELCURIN_NO_DIALOG"));
    environment.insert(QStringLiteral("PATH"), bin);
    for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    if (lang)
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
    return environment;
}

// A failure an hour into work is no start that failed: the built program,
// logged in through the keyboard on a desktop of its own, fails once its main
// window is up. It says at once that it met an error and must close, writes
// the failure to crash.log and to the program log, starts the system's box and
// ends with 1, whichever thread failed: the box (a stand-in that never closes)
// holds nothing up, nor does a program log stuck in a write, even where the
// report's own listing of the companies folder would write to it (the words,
// crash.log and the box come within a second, long before the ten seconds
// after which the process ends itself whatever holds the report), nor does
// standard error a full pipe nobody reads (crash.log and the box still come,
// and the end long before those ten seconds). Where the box tool is xmessage,
// which draws neither Persian nor UTF-8, it is given the English words in ASCII.
TEST_P(FailureAtWorkTest, EndsTheProgramAndSaysSo)
{
    if (std::string why; !on_desktop(why))
        GTEST_SKIP() << why;
    const AtWorkCase& c = GetParam();
    TempEnv env;
    make_login_company();
    if (c.log_held) {
        app::core::db::Database other(app::config::companies_dir() + QStringLiteral("/notes.db"));
        other.write([](app::core::db::Connection& conn) { conn.execute(QStringLiteral("CREATE TABLE notes(body TEXT)")); });
        other.dispose();
    }
    // A box that stays up until it is killed, and says what it was asked to show.
    const QString shown = env.root() + QStringLiteral("/box.txt");
    const QString bin = env.root() + QStringLiteral("/bin");
    const QString tool = bin + QLatin1Char('/') + QString::fromLatin1(c.box);
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    ASSERT_TRUE(write_text(tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + shown.toUtf8() + "'\nexec '"
                                     + sleep.toUtf8() + "' 300\n"));
    ASSERT_TRUE(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString log_path = env.data() + QStringLiteral("/logs/app.log");
    ProgramLog log(log_path, c.log_held);
    ASSERT_EQ(log.is_pipe(), c.log_held);
    HeldStandardError held_err;
    ASSERT_TRUE(held_err.made());
    QProcess process;
    QProcessEnvironment environment = desktop_environment(env, bin, c.lang);
    environment.insert(QStringLiteral("VELCURIN_TEST_FAIL_AT_WORK"), QString::fromLatin1(c.how));
    process.setProcessEnvironment(environment);
    if (c.err_held)
        process.setStandardErrorFile(held_err.path());
    // The box and whatever else the program left are ended with it, pass or fail.
    const GroupRun run(process, program_path());
    log_in(run, log);
    if (HasFatalFailure())
        return;
    log.stop_reading();
    // The failure is due a second after the window is up: the pipe is full long before.
    if (c.err_held) {
        ASSERT_TRUE(held_err.fill());
    }
    QElapsedTimer since_ready;
    since_ready.start();

    const QString last = QString::fromLatin1(c.last);
    const QString crash_path = env.data() + QStringLiteral("/logs/crash.log");
    const QString words = QStringLiteral("ولکورین — خطا در اجرای برنامه\nبرنامه با خطایی روبه‌رو شد و باید بسته شود.\n\n"
                                         "آخرین خطا:\n") + last + QStringLiteral("\n\nگزارش کامل در این فایل ذخیره شد:\n")
                          + crash_path + QLatin1Char('\n');
    QString err;
    const bool said = wait_until([&] {
        process.waitForReadyRead(10);
        err += QString::fromUtf8(process.readAllStandardError());
        return err.contains(words) || process.state() == QProcess::NotRunning;
    }, 20000);
    const qint64 words_after = since_ready.elapsed();
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(20000);
    const qint64 ended_after = since_ready.elapsed();
    err += QString::fromUtf8(process.readAllStandardError());
    ASSERT_TRUE(ended) << "the program still runs 20 s after its window was up\n" << err.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_FALSE(err.contains(QStringLiteral("برنامه اجرا نشد.")));
    // Ended by the report, not by the alarm ten seconds after the failure.
    EXPECT_LT(ended_after, 6000) << "the program ended " << ended_after << " ms after its window was up";
    // The failure is due a second after the window is up; the words follow it
    // at once, never after a wait on what holds the report up (where standard
    // error is held nothing can be read there).
    if (!c.err_held) {
        EXPECT_TRUE(said && err.contains(words)) << err.toStdString();
        EXPECT_LT(words_after, 5000) << "the words came " << words_after << " ms after the window was up";
    }

    const QString crash = QString::fromUtf8(read_bytes(crash_path));
    EXPECT_TRUE(crash.startsWith(QStringLiteral("Velcurin crash — "))) << crash.toStdString();
    EXPECT_TRUE(crash.contains(QStringLiteral(" > main-window > ready\nهنگام کار با برنامه، پس از پایان شروع\n\n")))
        << crash.toStdString();
    EXPECT_TRUE(crash.contains(QLatin1Char('\n') + last + QStringLiteral("\n\n")));
    // The environment report follows, or where the log was held, a line saying it was left out.
    EXPECT_TRUE(crash.contains(c.log_held ? QStringLiteral("\n\n(environment report left out: the program log was held)\n")
                                          : QStringLiteral("\n\nVelcurin self-test — ")))
        << crash.toStdString();

    if (!c.log_held) {
        const QString text = QString::fromUtf8(log.text());
        const qsizetype entry = text.indexOf(QStringLiteral(" ERROR crash: "));
        EXPECT_GE(entry, 0) << text.toStdString();
        EXPECT_GT(text.indexOf(last, entry), entry);
    }

    // The box was started with the same words and left to the user.
    ASSERT_TRUE(wait_until([&] { return QFileInfo::exists(shown); }, 5000)) << "no box was started";
    const QByteArray box = read_bytes(shown);
    if (QLatin1String(c.box) == QLatin1String("zenity")) {
        const QString args = QString::fromUtf8(box);
        EXPECT_TRUE(args.contains(QStringLiteral("--title=ولکورین — خطا در اجرای برنامه\n")));
        EXPECT_TRUE(args.contains(QStringLiteral("--text=برنامه با خطایی روبه‌رو شد و باید بسته شود.\n")))
            << args.toStdString();
    } else {
        EXPECT_TRUE(std::all_of(box.begin(), box.end(), [](char b) { return b > 0 && b < 0x7f; }))
            << "xmessage cannot draw: " << box.toStdString();
        EXPECT_TRUE(box.contains("Velcurin met an error and must close.\n\nLast error:\n" + last.toUtf8()
                                 + "\n\nThe full report was saved in:\n" + crash_path.toUtf8() + '\n'))
            << box.toStdString();
    }
}

const AtWorkCase kAtWorkCases[] = {
    {"QtFatalOnTheMainThread", "fatal", "qFatal: failure at work on request, main thread", "zenity", "C.UTF-8", false,
     false},
    {"QtFatalInAWorkerThread", "fatal-in-thread", "qFatal: failure at work on request, worker thread", "zenity",
     "C.UTF-8", false, false},
    {"FailureEscapingAWorkerThread", "terminate-in-thread",
     "std::runtime_error: failure at work on request, worker thread", "zenity", "C.UTF-8", false, false},
    {"ProgramLogHeldByAStalledWrite", "fatal-with-log-held", "qFatal: failure at work on request, program log held",
     "zenity", "C.UTF-8", true, false},
    {"StandardErrorAFullPipeNobodyReads", "fatal", "qFatal: failure at work on request, main thread", "zenity",
     "C.UTF-8", false, true},
    {"StandardErrorAndProgramLogHeld", "fatal-with-log-held", "qFatal: failure at work on request, program log held",
     "zenity", "C.UTF-8", true, true},
    {"OnlyXmessageWithNoLanguage", "fatal", "qFatal: failure at work on request, main thread", "xmessage", nullptr, false,
     false},
    {"OnlyXmessageInUtf8", "fatal", "qFatal: failure at work on request, main thread", "xmessage", "C.UTF-8", false,
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailureAtWorkTest, ::testing::ValuesIn(kAtWorkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain build placed by `cmake --install` is an installed program: asked by
// its environment to fail at work, as the build folder's program is in the
// tests above, it goes on working.
TEST(InstalledTree, TakesNoFailureOnRequest)
{
    if (std::string why; !on_desktop(why))
        GTEST_SKIP() << why;
    TempEnv env;
    make_login_company();
    const QString prefix = env.root() + QStringLiteral("/prefix");
    const QString build = QFileInfo(program_path()).absolutePath();
    // The install writes its list of files into the build folder: the one
    // there before is put back.
    const QString manifest = build + QStringLiteral("/install_manifest.txt");
    const std::optional<QByteArray> manifest_before =
        QFileInfo::exists(manifest) ? std::optional(read_bytes(manifest)) : std::nullopt;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VELCURIN_CMAKE_COMMAND),
                  {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix});
    const bool installed_in_time = install.waitForFinished(120000);
    if (manifest_before)
        write_text(manifest, *manifest_before);
    else
        QFile::remove(manifest);
    ASSERT_TRUE(installed_in_time);
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString installed = prefix + QStringLiteral("/bin/velcurin");
    ASSERT_TRUE(QFileInfo(installed).isExecutable());

    const QString log_path = env.data() + QStringLiteral("/logs/app.log");
    ProgramLog log(log_path, false);
    QProcess process;
    QProcessEnvironment environment = desktop_environment(env, env.root() + QStringLiteral("/bin"), "C.UTF-8");
    environment.insert(QStringLiteral("VELCURIN_NO_DIALOG"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELCURIN_TEST_FAIL_AT_WORK"), QStringLiteral("fatal"));
    process.setProcessEnvironment(environment);
    const GroupRun run(process, installed);
    log_in(run, log);
    if (HasFatalFailure())
        return;
    // The build folder's program fails a second after this point.
    EXPECT_FALSE(process.waitForFinished(3000)) << process.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(env.data() + QStringLiteral("/logs/crash.log")));
}

// A self-test whose data folder refuses the probe file reports it and goes on.
// A start killed during a new version's self-test leaves its probe folder; the
// next start removes such a folder once it is stale (also with --no-update),
// and keeps a fresh one (another start's probe may be running) and other names.
TEST(ProcessEntry, NextStartSweepsStaleProbeFolders)
{
    TempEnv env;
    const QString base = env.root() + QStringLiteral("/tmp/velcurin-") + QString::number(::getuid());
    ASSERT_TRUE(QDir().mkpath(base));
    ASSERT_TRUE(QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const auto make = [&](const QString& name, qint64 age_seconds) {
        const QString path = base + QLatin1Char('/') + name;
        EXPECT_TRUE(write_text(path + QStringLiteral("/selftest.txt"), "half written"));
        const timespec when{::time(nullptr) - age_seconds, 0};
        const timespec times[2] = {when, when};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        return path;
    };
    const QString killed = make(QStringLiteral("velcurin-probe-Ab12Cd"), 600);
    const QString running = make(QStringLiteral("velcurin-probe-Ef34Gh"), 5);
    const QString other = make(QStringLiteral("vcb_keep"), 600);
    entry::Options options;
    options.no_update = true;
    EXPECT_FALSE(entry::_apply_pending_update(options, {"/usr/bin/velcurin", "--no-update"}));
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST(EnvironmentReport, UnwritableDataFolderIsReportedAndTheRestFollows)
{
    TempEnv env;
    QDir().mkpath(env.data() + QStringLiteral("/.write_test"));  // a folder where the probe file must go
    const QString report = entry::environment_report();
    EXPECT_TRUE(report.contains(QStringLiteral("\n[FAIL] data dir not writable → ")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("\n[ok]   sqlite engine works")));
}

// The report speaks of this system: the operating system's own name and how
// the copy was installed, no Windows version and no "frozen" line.
TEST(EnvironmentReport, NamesTheOperatingSystemAndTheInstall)
{
    TempEnv env;
    const QString report = entry::environment_report();
    EXPECT_FALSE(report.contains(QStringLiteral("win version")));
    EXPECT_FALSE(report.contains(QStringLiteral("frozen")));
    EXPECT_TRUE(report.contains(QStringLiteral("\nos          : ") + QSysInfo::prettyProductName())) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\ninstall     : ") + app::config::install_kind()));
}

// A data folder that cannot be had ends the installation block with one "[FAIL] " description.
TEST(EnvironmentReport, FailureInInstallationBlockEndsIt)
{
    TempEnv env;
    write_text(env.root() + QStringLiteral("/plain"), "x");
    env.env().set("VELCURIN_DATA", env.root() + QStringLiteral("/plain/data"));
    const QString report = entry::environment_report();
    EXPECT_FALSE(report.contains(QStringLiteral("data dir    : ")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n[FAIL] Call chain")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("app::config::FileSystemError: cannot create folder: ")
                                + env.root() + QStringLiteral("/plain/data\n")));
}

struct FallbackCase {
    const char* name;
    bool data_refuses;
    bool xdg_refuses;
    bool home_refuses;
    const char* expected;  // folder under the root that takes the report
};

class ReportFolderTest : public ::testing::TestWithParam<FallbackCase> {};

// A report lands in the first candidate folder that takes it; a plain file where a
// folder must be created makes a candidate refuse (tests run as root).
TEST_P(ReportFolderTest, FirstFolderThatTakesTheReportWins)
{
    const FallbackCase& c = GetParam();
    TempEnv env;
    if (c.data_refuses) {
        write_text(env.root() + QStringLiteral("/plain"), "x");
        env.env().set("VELCURIN_DATA", env.root() + QStringLiteral("/plain/data"));
    }
    if (c.xdg_refuses)
        write_text(env.home() + QStringLiteral("/.local/share/Velcurin"), "x");
    if (c.home_refuses)
        write_text(env.home() + QStringLiteral("/.velcurin"), "x");
    const QString path = entry::_write_report(QStringLiteral("crash.log"), QStringLiteral("first"));
    EXPECT_EQ(path, env.root() + QLatin1Char('/') + QString::fromLatin1(c.expected) + QStringLiteral("/crash.log"));
    EXPECT_EQ(entry::_write_report(QStringLiteral("crash.log"), QStringLiteral("second")), path);
    EXPECT_EQ(read_bytes(path), QByteArray("second"));
}

const FallbackCase kFallbackCases[] = {
    {"ConfiguredLogsFolder", false, false, false, "data/logs"},
    {"DataFolderRefuses", true, false, false, "home/.local/share/Velcurin/logs"},
    {"DataAndDataHomeRefuse", true, true, false, "home/.velcurin/logs"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReportFolderTest, ::testing::ValuesIn(kFallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With home refusing too, the report goes beside the executable or into the private temporary folder.
TEST(ReportFolders, PrivateTemporaryFolderIsLastAndPrivate)
{
    TempEnv env;
    const QStringList dirs = entry::_candidate_dirs();
    ASSERT_FALSE(dirs.isEmpty());
    const QString last = dirs.last();
    EXPECT_TRUE(last.startsWith(env.root() + QStringLiteral("/tmp/velcurin-")));
    EXPECT_EQ(QFileInfo(last).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

// A crash report names the steps reached, the failure and the environment; the user sees the last line.
TEST(StartupFailure, ReportAndMessage)
{
    TempEnv env;
    ::testing::internal::CaptureStderr();
    entry::report_startup_failure(QStringLiteral("Call chain:\n  at x\nstd::runtime_error: boom"));
    const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
    const QString crash = QString::fromUtf8(read_bytes(env.data() + QStringLiteral("/logs/crash.log")));
    const QString steps = entry::_steps().isEmpty() ? QStringLiteral("شروع برنامه") : entry::_steps().join(QStringLiteral(" > "));
    EXPECT_TRUE(crash.startsWith(QStringLiteral("Velcurin crash — ")));
    EXPECT_TRUE(crash.contains(QStringLiteral("\nمرحله‌ای که به آن رسیده بود: ") + steps + QStringLiteral("\n\nCall chain:")));
    EXPECT_TRUE(crash.contains(QStringLiteral("std::runtime_error: boom\n\nVelcurin self-test — ")));
    EXPECT_TRUE(err.startsWith(QStringLiteral("ولکورین — خطا در اجرای برنامه\nبرنامه اجرا نشد.\n\nآخرین خطا:\nstd::runtime_error: boom\n\nگزارش کامل در این فایل ذخیره شد:\n")
                               + env.data() + QStringLiteral("/logs/crash.log\n\n")));
}

// An empty failure text shows "خطای نامشخص".
TEST(StartupFailure, EmptyTextShowsUnknownFailure)
{
    TempEnv env;
    ::testing::internal::CaptureStderr();
    entry::report_startup_failure(QStringLiteral("  \n "));
    const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(err.contains(QStringLiteral("آخرین خطا:\nخطای نامشخص\n")));
}

// A failure that escapes the SMS child's work (or the self-test's) ends it
// with 1 and leaves its full text on standard error: the chain of calls, and a
// last line that names the kind, also of a failure that is no std::exception.
TEST(ModeGuard, EscapingFailureLeavesItsFullText)
{
    const std::pair<std::function<int()>, QString> cases[] = {
        {[]() -> int { throw std::out_of_range("no such job"); }, QStringLiteral("std::out_of_range: no such job")},
        {[]() -> int { throw 7; }, QStringLiteral("int: ")},
    };
    for (const auto& [mode, last] : cases) {
        ::testing::internal::CaptureStderr();
        const int status = entry::_run_mode(mode);
        const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(err.startsWith(QStringLiteral("Call chain (most recent call first):\n"))) << err.toStdString();
        EXPECT_TRUE(err.endsWith(QLatin1Char('\n') + last + QLatin1Char('\n'))) << err.toStdString();
    }
    EXPECT_EQ(entry::_run_mode([] { return 2; }), 2);
}

// A failure's message of any size is carried by its head and its tail, the
// characters left out between them counted, so that no report grows with it;
// a message within the bound is carried whole.
TEST(FailureText, HugeMessageIsCarriedByItsHeadAndTail)
{
    struct Case {
        const char* name;
        std::string message;
        QString last;  // the text's last line
    };
    constexpr qsizetype cap = 4000;  // the most of a message a report carries
    constexpr qsizetype half = cap / 2;
    const std::string huge = "HEAD" + std::string(8 << 20, 'x') + "TAIL";
    const QString within = QString(cap, QLatin1Char('y'));
    const QList<Case> cases{
        {"within the bound", within.toStdString(), QStringLiteral("std::runtime_error: ") + within},
        {"huge", huge,
         QStringLiteral("std::runtime_error: HEAD") + QString(half - 4, QLatin1Char('x'))
             + QStringLiteral(" [... %1 characters left out ...] ").arg(qsizetype(huge.size()) - 2 * half)
             + QString(half - 4, QLatin1Char('x')) + QStringLiteral("TAIL")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = entry::failure_text(std::make_exception_ptr(std::runtime_error(c.message)), "  at f\n");
        EXPECT_EQ(text.section(QLatin1Char('\n'), -1), c.last);
        EXPECT_LT(text.size(), cap + 200);
    }
}

// The last line of a failure text names its kind and its message.
TEST(FailureText, LastLineNamesKindAndMessage)
{
    const QString text = entry::failure_text(std::make_exception_ptr(std::invalid_argument("bad value")), "  at f\n");
    EXPECT_EQ(text.section(QLatin1Char('\n'), -1), QStringLiteral("std::invalid_argument: bad value"));
    EXPECT_TRUE(text.contains(QStringLiteral("  at f\n")));
}

}  // namespace
