#include "app/config.h"
#include "app/core/log.h"
#include "app/core/platform.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"
#include "entry/controller.h"
#include "entry/entry.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace entry {

namespace {

// Brings failures that escape an event handler to the last-chance hook instead
// of letting them end the program.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            excepthook(std::current_exception(), app::core::platform::call_chain());
            return false;
        }
    }
};

// A build run from its build folder fails on request a second after the
// main window is up (time for a test to stall an outlet of the report, such as
// standard error, first), as the tests of the failure reports need: "fatal" (Qt's
// fatal message on this thread), "fatal-in-thread" (the same from a worker
// thread), "terminate-in-thread" (a failure escaping a worker thread) or
// "fatal-with-log-held" (Qt's fatal message here while a worker is stuck in a
// record to the program log, as on a stalled disk; the tests make the log a
// pipe they no longer read). An installed program (a user install, the
// package, a plain build placed by its install) never reads the setting.
void fail_at_work_on_request()
{
    if (!app::config::reads_test_settings())
        return;
    const QString how = qEnvironmentVariable("VELCURIN_TEST_FAIL_AT_WORK");
    if (how.isEmpty())
        return;
    QTimer::singleShot(1000, qApp, [how] {
        if (how == QLatin1String("fatal"))
            qFatal("failure at work on request, main thread");
        else if (how == QLatin1String("fatal-in-thread"))
            std::thread([] { qFatal("failure at work on request, worker thread"); }).detach();
        else if (how == QLatin1String("terminate-in-thread"))
            std::thread([] { throw std::runtime_error("failure at work on request, worker thread"); }).detach();
        else if (how == QLatin1String("fatal-with-log-held")) {
            std::thread([] {
                app::core::log::get(QStringLiteral("test")).error(QString(1 << 20, QLatin1Char('x')));
            }).detach();
            QTimer::singleShot(300, qApp, [] { qFatal("failure at work on request, program log held"); });
        }
    });
}

int run_desktop(int argc, char** argv)
{
    _step(QStringLiteral("qt-import"));
    _step(QStringLiteral("app-id"));
    set_app_user_model_id();
    _step(QStringLiteral("qt-app"));
    _step(QStringLiteral("display-scale"));
    apply_display_scale_env();
    // The plate-debt window stays on top and places itself only under X11.
    app::core::platform::prefer_x11_under_wayland();
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    Application application(argc, argv);
    namespace config = app::config;
    application.setApplicationName(config::APP_NAME_EN);
    application.setApplicationDisplayName(config::APP_NAME_FA);
    application.setApplicationVersion(config::APP_VERSION);
    application.setOrganizationName(config::APP_NAME_EN);
    application.setDesktopFileName(config::APP_NAME_EN);
    application.setLayoutDirection(Qt::RightToLeft);
    application.setQuitOnLastWindowClosed(false);
    application.setWindowIcon(app::ui::icons::app_icon());
    // Qt's own texts (file dialogs, standard buttons) in Persian.
    app::ui::widgets::load_qt_translation(application);
    _step(QStringLiteral("theme"));
    app::ui::theme::apply(application, app::ui::theme::saved_theme());
    // Return and Space in every dialog as the kit's rule says, whether or not
    // the dialog names exceptions.
    app::ui::widgets::keep_return_rule(&application);
    Controller controller(application);
    if (!controller.start())
        return 0;
    _mark_at_work();
    fail_at_work_on_request();
    return application.exec();
}

}  // namespace

void excepthook(std::exception_ptr failure, const std::string& chain)
{
    const QString text = failure_text(failure, chain);
    // The hook runs on the interface's thread: a log held by a record stuck
    // in its write (a stalled disk) holds it a second at most, and the box
    // then says nothing of details written, nor asks the log for its file.
    const bool log_held = _log_crash(text);
    QString message = text.section(QLatin1Char('\n'), -1);
    if (const int colon = message.indexOf(QStringLiteral(": ")); colon >= 0)
        message = message.mid(colon + 2);
    try {
        QString shown = QStringLiteral("خطای پیش‌بینی‌نشده:\n") + message;
        if (!log_held) {
            const QString where = app::ui::widgets::_log_line();
            shown += QStringLiteral("\n\n") + (where.isEmpty() ? QStringLiteral("جزئیات در پوشه logs ذخیره شد.") : where);
        }
        app::ui::widgets::error(nullptr, shown);
    } catch (...) {
        // No box could be shown. During work the program goes on, and the
        // log line above is its report: never the words of a start that
        // failed, nor of an end that does not come.
        if (!_at_work())
            report_startup_failure(text);
    }
}

int main_entry(int argc, char** argv)
{
    // In every mode writing to a closed pipe must be an error, not the end of
    // the process: the children write to their parent, the program to its children.
    std::signal(SIGPIPE, SIG_IGN);
    // Once per process, before any thread may start an HTTPS exchange; a
    // failure shows later as the failed result of each exchange.
    app::core::sms_gateway::global_init();
    const std::vector<std::string> args(argv, argv + argc);
    const Options options = decide_mode(args);
    if (options.mode == Mode::SmsWorker)
        return run_sms_worker();
    _breadcrumb(args);
    if (options.mode == Mode::SelfTest)
        return _run_mode(run_selftest);
    if (_apply_pending_update(options, args))
        return 0;
    try {
        _step(QStringLiteral("logging"));
        setup_logging();
    } catch (...) {
    }
    try {
        const QtFatalReport fatal_report;
        return run_desktop(argc, argv);
    } catch (...) {
        // Once the main window was up, a failure that escapes the event loop is
        // no start that failed.
        report_failure(failure_text(std::current_exception(), app::core::platform::call_chain()));
        return 1;
    }
}

}  // namespace entry
