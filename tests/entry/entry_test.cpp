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

#include <csignal>
#include <functional>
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

struct NoPlatformCase {
    const char* name;
    const char* platform;  // QT_QPA_PLATFORM, or nullptr for none
    const char* cause;     // what Qt said before it gave up, kept in the report
};

class NoPlatformTest : public ::testing::TestWithParam<NoPlatformCase> {};

// Qt that cannot bring up its platform (no display at all, or a platform that
// does not exist) ends the start as every start-up failure does: crash.log
// with the steps reached and Qt's own words, the Persian message on standard
// error where no box can be shown, and status 1, not a signal.
TEST_P(NoPlatformTest, StartWithoutPlatformLeavesItsTrace)
{
    TempEnv env;
    QProcess process;
    QProcessEnvironment environment = environment_of(env);
    environment.insert(QStringLiteral("VELCURIN_NO_DIALOG"), QStringLiteral("1"));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (GetParam().platform)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(GetParam().platform));
    process.setProcessEnvironment(environment);
    process.start(program_path(), {QStringLiteral("--no-update")});
    ASSERT_TRUE(process.waitForFinished(60000));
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
    EXPECT_TRUE(err.contains(QStringLiteral("ولکورین — خطا در اجرای برنامه\nبرنامه اجرا نشد.\n\nآخرین خطا:\n") + last))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("\nگزارش کامل در این فایل ذخیره شد:\n") + path + QStringLiteral("\n\n")));
}

const NoPlatformCase kNoPlatformCases[] = {
    {"NoDisplay", nullptr, "could not connect to display"},
    {"NoSuchPlatform", "no-such-platform", "Could not find the Qt platform plugin \"no-such-platform\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, NoPlatformTest, ::testing::ValuesIn(kNoPlatformCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AtWorkCase {
    const char* name;
    const char* how;   // VELCURIN_TEST_FAIL_AT_WORK
    const char* last;  // the failure's last line, which the message shows
};

class FailureAtWorkTest : public ::testing::TestWithParam<AtWorkCase> {};

// Kills the program's process group, with what it started and left behind.
struct GroupEnd {
    QProcess& process;
    pid_t group;
    ~GroupEnd()
    {
        kill_group(process);
        ::kill(-group, SIGKILL);
    }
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

// A failure an hour into work is no start that failed: the built program,
// logged in through the keyboard on a desktop of its own, fails once its main
// window is up. It says that it met an error and must close, writes the
// failure to crash.log and to the program log, starts the system's box and
// ends with 1 at once, whichever thread failed: the box (a stand-in that never
// closes) holds nothing up.
TEST_P(FailureAtWorkTest, EndsTheProgramAndSaysSo)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no desktop session: run under tests/desktop/desktop_session.sh (Xvfb and openbox)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is missing";
    TempEnv env;
    {
        app::core::db::Database db(make_company(QStringLiteral("باربری آزمون")));
        db.initialize();
        db.set_setting(QStringLiteral("last_username"), QStringLiteral("boss"));
        db.dispose();
    }
    // A box that stays up until it is killed, and says what it was asked to show.
    const QString shown = env.root() + QStringLiteral("/box.txt");
    const QString bin = env.root() + QStringLiteral("/bin");
    ASSERT_TRUE(write_text(bin + QStringLiteral("/zenity"),
                           "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + shown.toUtf8() + "'\nexec sleep 300\n"));
    ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/zenity"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcess process;
    QProcessEnvironment environment = environment_of(env);
    environment.remove(QStringLiteral("VELCURIN_NO_DIALOG"));
    environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("VELCURIN_TEST_FAIL_AT_WORK"), QString::fromLatin1(GetParam().how));
    process.setProcessEnvironment(environment);
    own_group(process);
    process.start(program_path(), {QStringLiteral("--no-update")});
    ASSERT_TRUE(process.waitForStarted(10000));
    // The box and whatever else the program left are ended with it, pass or fail.
    const GroupEnd end_group {process, pid_t(process.processId())};
    const pid_t group = end_group.group;
    const QString log_path = env.data() + QStringLiteral("/logs/app.log");
    ASSERT_TRUE(wait_until([&] { return read_bytes(log_path).contains("step: login"); }, 30000))
        << read_bytes(log_path).toStdString();
    ASSERT_TRUE(wait_until([&] {
        return xdotool_answer({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
               == QString::number(group);
    }, 30000)) << "the login never got the keyboard";
    xdotool_answer({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), company_password()});
    xdotool_answer({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(wait_until([&] { return read_bytes(log_path).contains("step: ready"); }, 30000))
        << read_bytes(log_path).toStdString();

    const bool ended = process.waitForFinished(20000);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    ASSERT_TRUE(ended) << "the program still runs 20 s after its window was up\n" << err.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 1);

    const QString last = QString::fromLatin1(GetParam().last);
    const QString crash_path = env.data() + QStringLiteral("/logs/crash.log");
    const QString words = QStringLiteral("ولکورین — خطا در اجرای برنامه\nبرنامه با خطایی روبه‌رو شد و باید بسته شود.\n\n"
                                         "آخرین خطا:\n") + last + QStringLiteral("\n\nگزارش کامل در این فایل ذخیره شد:\n")
                          + crash_path + QLatin1Char('\n');
    EXPECT_TRUE(err.contains(words)) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("برنامه اجرا نشد.")));

    const QString crash = QString::fromUtf8(read_bytes(crash_path));
    EXPECT_TRUE(crash.startsWith(QStringLiteral("Velcurin crash — "))) << crash.toStdString();
    EXPECT_TRUE(crash.contains(QStringLiteral(" > main-window > ready\nهنگام کار با برنامه، پس از پایان شروع\n\n")))
        << crash.toStdString();
    EXPECT_TRUE(crash.contains(QLatin1Char('\n') + last + QStringLiteral("\n\n")));

    const QString log = QString::fromUtf8(read_bytes(log_path));
    const qsizetype entry = log.indexOf(QStringLiteral(" ERROR crash: "));
    EXPECT_GE(entry, 0) << log.toStdString();
    EXPECT_GT(log.indexOf(last, entry), entry);

    // The box was started with the same words and left to the user.
    ASSERT_TRUE(wait_until([&] { return QFileInfo::exists(shown); }, 5000));
    const QString box = QString::fromUtf8(read_bytes(shown));
    EXPECT_TRUE(box.contains(QStringLiteral("--title=ولکورین — خطا در اجرای برنامه\n")));
    EXPECT_TRUE(box.contains(QStringLiteral("--text=برنامه با خطایی روبه‌رو شد و باید بسته شود.\n"))) << box.toStdString();
}

const AtWorkCase kAtWorkCases[] = {
    {"QtFatalOnTheMainThread", "fatal", "qFatal: failure at work on request, main thread"},
    {"QtFatalInAWorkerThread", "fatal-in-thread", "qFatal: failure at work on request, worker thread"},
    {"FailureEscapingAWorkerThread", "terminate-in-thread", "std::runtime_error: failure at work on request, worker thread"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailureAtWorkTest, ::testing::ValuesIn(kAtWorkCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

// The last line of a failure text names its kind and its message.
TEST(FailureText, LastLineNamesKindAndMessage)
{
    const QString text = entry::failure_text(std::make_exception_ptr(std::invalid_argument("bad value")), "  at f\n");
    EXPECT_EQ(text.section(QLatin1Char('\n'), -1), QStringLiteral("std::invalid_argument: bad value"));
    EXPECT_TRUE(text.contains(QStringLiteral("  at f\n")));
}

}  // namespace
