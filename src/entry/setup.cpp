#include "app/config.h"
#include "app/core/log.h"
#include "app/core/platform.h"
#include "app/core/update/patcher.h"
#include "app/core/update/updater.h"
#include "app/services/sms/worker.h"
#include "app/ui/theme/theme.h"
#include "entry/entry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QFile>

#include <unistd.h>

namespace entry {

namespace {
QStringList& steps_list()
{
    static QStringList steps;
    return steps;
}
}  // namespace

const QStringList& _steps() { return steps_list(); }

void _step(const QString& name)
{
    steps_list().append(name);
    app::core::log::get(QStringLiteral("startup")).info(QStringLiteral("step: ") + name);
}

Options decide_mode(const std::vector<std::string>& args)
{
    Options options;
    bool sms = false;
    bool selftest = false;
    for (size_t i = 1; i < args.size(); ++i) {
        sms = sms || args[i] == "--sms-worker";
        selftest = selftest || args[i] == "--selftest";
        options.no_update = options.no_update || args[i] == "--no-update";
    }
    options.mode = sms ? Mode::SmsWorker : selftest ? Mode::SelfTest : Mode::Desktop;
    return options;
}

int _run_mode(const std::function<int()>& mode)
{
    try {
        return mode();
    } catch (...) {
        std::fflush(stderr);
        _write_stderr(failure_text(std::current_exception(), app::core::platform::call_chain()) + QLatin1Char('\n'));
        return 1;
    }
}

int run_sms_worker()
{
    return _run_mode([] { return app::services::sms_worker::main(); });
}

// Taskbar grouping is the desktop environment's business on Linux (it uses the
// desktop file name set on the application object); nothing to do here.
void set_app_user_model_id() {}

double apply_display_scale_env()
{
    double scale = 1.0;
    try {
        scale = app::ui::theme::saved_scale();
    } catch (...) {
        scale = 1.0;
    }
    // Always set, so that the saved setting is the only source of the factor.
    const QByteArray text = app::ui::theme::scale_text(scale).toLatin1();
    ::setenv("QT_SCALE_FACTOR", text.constData(), 1);
    return scale;
}

void setup_logging()
{
    // An unwritable or unavailable data folder must not leave the program
    // without a log: the private temporary folder takes it then.
    QString path;
    try {
        path = app::config::logs_dir() + QStringLiteral("/app.log");
    } catch (const app::config::FileSystemError&) {
    }
    app::core::log::setup_with_fallback(path);
}

std::vector<std::string> _relaunch_args(const std::vector<std::string>& args)
{
    QStringList arguments;
    for (const std::string& arg : args)
        arguments << QFile::decodeName(QByteArray::fromStdString(arg));
    std::vector<std::string> out;
    for (const QString& arg : app::core::patcher::relaunch_arguments(arguments))
        out.push_back(QFile::encodeName(arg).toStdString());
    return out;
}

bool _apply_pending_update(const Options& options, const std::vector<std::string>& args)
{
    if (options.mode != Mode::Desktop)
        return false;
    // What a start killed during a new version's self-test, or a program that
    // quit for a package install, left behind.
    app::core::patcher::sweep_stale_temp_folders();
    if (options.no_update)
        return false;
    try {
        namespace patcher = app::core::patcher;
        namespace updater = app::core::updater;
        // A build run from its build folder may be given a test maker's key
        // together with a test install; an installed program never reads it.
        if (app::config::reads_test_settings()) {
            const QByteArray key = QByteArray::fromBase64(qgetenv("VELCURIN_TEST_MAKER_KEY"));
            if (key.size() == 32)
                updater::set_public_key_for_tests(key);
        }
        patcher::cleanup();
        if (!patcher::pending())
            return false;
        _step(QStringLiteral("patch"));
        if (patcher::apply_pending().isEmpty())
            return false;
        const auto root = patcher::install_root();
        if (!root)
            return false;
        // The new version starts in this process's place, through the link
        // that now names it; when it cannot, this one goes on on the old code.
        const std::string program = QFile::encodeName(*root + QStringLiteral("/current/velcurin")).toStdString();
        std::vector<std::string> rest = _relaunch_args(args);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (std::string& arg : rest)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::fflush(stdout);
        std::fflush(stderr);
        ::execv(program.c_str(), argv.data());
    } catch (...) {
    }
    return false;
}

}  // namespace entry
