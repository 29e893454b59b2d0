#include "entry/controller.h"

#include "app/core/backup.h"
#include "app/core/db_files.h"
#include "app/core/log.h"
#include "app/core/platform.h"
#include "app/services/base.h"
#include "app/services/neighbours.h"
#include "app/ui/login.h"
#include "app/ui/main_window.h"
#include "app/ui/theme.h"
#include "entry/entry.h"

#include <QApplication>
#include <QTimer>

namespace entry {

using app::services::base::Context;
using app::ui::main_window::MainWindow;
namespace login = app::ui::login;

Controller::Controller(QApplication& application)
    : app(application),
      quit([this] { app.quit(); }),
      make_window([](std::shared_ptr<Context> ctx) { return new MainWindow(std::move(ctx)); })
{
    app::services::neighbours::connect_all();
}

bool Controller::start()
{
    _step(QStringLiteral("sweep"));
    try {
        // Temporaries of backups and restores that a killed run left behind.
        if (const int swept = app::core::backup::sweep_temps())
            app::core::log::get(QStringLiteral("startup")).info(QStringLiteral("swept %1 stale backup temporaries").arg(swept));
    } catch (const std::exception&) {
    }
    _step(QStringLiteral("companies"));
    if (app::core::db::list_companies().isEmpty()) {
        login::SetupWizard wizard;
        if (login::_exec(&wizard) != QDialog::Accepted) {
            quit();
            return false;
        }
        if (wizard.relaunch)
            return start();
    }
    _step(QStringLiteral("login"));
    login::LoginDialog dialog;
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (login::_exec(&dialog) != QDialog::Accepted) {
        _step(QStringLiteral("login-cancelled"));
        app::core::log::get(QStringLiteral("startup"))
            .info(QStringLiteral("برنامه در مرحله ورود بسته شد (انصراف کاربر)"));
        quit();
        return false;
    }
    _step(QStringLiteral("main-window"));
    auto ctx = std::make_shared<Context>(*dialog.db, *dialog.session);
    window = make_window(ctx);
    _wire(ctx);
    window->showMaximized();
    _step(QStringLiteral("ready"));
    return true;
}

void Controller::_wire(std::shared_ptr<Context> ctx)
{
    MainWindow* w = window;
    QObject::connect(w, &MainWindow::restart_requested, &app, [this] { restart(); });
    QObject::connect(w, &MainWindow::logout_requested, &app, [this] { restart(); });
    QObject::connect(w, &MainWindow::theme_changed, &app, [this, ctx] { retheme(ctx); });
    QObject::connect(w, &MainWindow::closed_by_user, &app, [this] { app.quit(); });
}

bool Controller::_drop_window()
{
    if (window && window->isVisible()) {
        // Its close was refused (work still running): deleting it would pull
        // the window from under that work.
        app::core::log::get(QStringLiteral("startup"))
            .warning(QStringLiteral("the main window is still open; restart request ignored"));
        return false;
    }
    MainWindow* taken = window;
    window = nullptr;
    if (taken)
        taken->deleteLater();
    return true;
}

void Controller::_show_failure()
{
    excepthook(std::current_exception(), app::core::platform::call_chain());
}

void Controller::_start_again()
{
    try {
        start();
    } catch (...) {
        _show_failure();
        if (window) {
            delete window.data();
            window = nullptr;
        }
        quit();
    }
}

void Controller::restart()
{
    if (!_drop_window())
        return;
    QTimer::singleShot(50, &app, [this] { _start_again(); });
}

void Controller::retheme(std::shared_ptr<Context> ctx)
{
    if (!_drop_window())
        return;
    app::ui::theme::apply(app, app::ui::theme::saved_theme());
    QTimer::singleShot(50, &app, [this, ctx] {
        try {
            window = make_window(ctx);
            _wire(ctx);
            window->showMaximized();
        } catch (...) {
            // The session stays valid: after the error the user logs in again
            // rather than being left without a window.
            _show_failure();
            if (window) {
                delete window.data();
                window = nullptr;
            }
            _start_again();
        }
    });
}

}  // namespace entry
