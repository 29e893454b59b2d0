#include "app/config.h"
#include "app/core/log.h"
#include "app/services/sms_worker.h"
#include "app/ui/theme/theme.h"
#include "entry/entry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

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

int run_sms_worker()
{
    try {
        return app::services::sms_worker::main();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sms worker: %s\n", e.what());
    } catch (...) {
        std::fputs("sms worker: unknown failure\n", stderr);
    }
    return 1;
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

bool _apply_pending_update(const Options& options)
{
    // No update patcher exists in this build: nothing is ever staged.
    (void)options;
    return false;
}

}  // namespace entry
