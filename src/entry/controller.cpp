#include "entry/controller.h"

#include "app/config.h"
#include "app/core/backup.h"
#include "app/core/datastore.h"
#include "app/core/db/files.h"
#include "app/core/log.h"
#include "app/core/platform.h"
#include "app/services/base/base.h"
#include "app/services/neighbours.h"
#include "app/ui/login/login.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"
#include "entry/entry.h"

#include <QApplication>
#include <QMessageBox>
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

namespace {

// When the chosen data folder is missing (a drive not mounted) nothing is made
// anywhere else until the user decides: try again, pick another folder, or go
// back to the default one. False when the user leaves.
bool data_folder_ready()
{
    namespace W = app::ui::widgets;
    for (;;) {
        const QString missing = app::config::unavailable_data_dir();
        if (missing.isEmpty())
            return true;
        app::core::log::get(QStringLiteral("startup"))
            .warning(QStringLiteral("the chosen data folder is unavailable: ") + missing);
        const auto answer = W::choose(
            nullptr, QMessageBox::Warning, QStringLiteral("پوشه اطلاعات در دسترس نیست"),
            QStringLiteral("پوشه‌ای که برای ذخیره اطلاعات انتخاب کرده‌اید پیدا نشد:\n") + QChar(0x2066) + missing
                + QChar(0x2069)
                + QStringLiteral("\n\nاگر روی درایو یا حافظه جداگانه است، آن را وصل کنید و «تلاش دوباره» را بزنید. "
                                 "تا تصمیم نگیرید، چیزی جای دیگری ساخته نمی‌شود."),
            {{QMessageBox::Retry, QStringLiteral("تلاش دوباره")},
             {QMessageBox::Open, QStringLiteral("انتخاب پوشه دیگر")},
             {QMessageBox::Reset, QStringLiteral("ادامه با پوشه پیش‌فرض")},
             {QMessageBox::Cancel, QStringLiteral("خروج")}},
            QMessageBox::Cancel);
        if (answer == QMessageBox::Open) {
            const QString folder = W::existing_directory(nullptr, QStringLiteral("انتخاب پوشه ذخیره اطلاعات"));
            if (!folder.isEmpty())
                W::run_safely(nullptr, [&] { app::core::datastore::switch_to(folder, false); });
        } else if (answer == QMessageBox::Reset) {
            W::run_safely(nullptr, [] { app::core::datastore::reset_to_default(); });
        } else if (answer != QMessageBox::Retry) {
            return false;
        }
    }
}

}  // namespace

bool Controller::start()
{
    // Nothing is swept or made before the data folder is known to be there.
    if (!data_folder_ready()) {
        quit();
        return false;
    }
    _step(QStringLiteral("sweep"));
    try {
        // Temporaries of backups and restores that a killed run left behind.
        if (const int swept = app::core::backup::sweep_temps())
            app::core::log::get(QStringLiteral("startup")).info(QStringLiteral("swept %1 stale backup temporaries").arg(swept));
    } catch (const std::exception&) {
    }
    try {
        app::core::db::sweep_unfinished_companies();
    } catch (const std::exception& failure) {
        app::core::log::get(QStringLiteral("startup"))
            .warning(QStringLiteral("sweep of unfinished companies failed: ") + QString::fromUtf8(failure.what()));
    }
    _step(QStringLiteral("companies"));
    // A damaged company still counts: the login lists it and says what is wrong,
    // rather than the set-up wizard acting as if there were no data.
    if (app::core::db::list_company_files().isEmpty()) {
        login::SetupWizard wizard;
        if (login::_exec(&wizard) != QDialog::Accepted) {
            quit();
            return false;
        }
        if (wizard.relaunch)
            return start();
    }
    _step(QStringLiteral("login"));
    // The parts built separately register themselves there, the login's demo builder among them.
    app::ui::main_window::services();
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
    // The rebuilt window goes on with the page this one showed.
    const QString shown = window && window->current_key ? *window->current_key : QString();
    if (!_drop_window())
        return;
    app::ui::theme::apply(app, app::ui::theme::saved_theme());
    QTimer::singleShot(50, &app, [this, ctx, shown] {
        try {
            window = make_window(ctx);
            window->start_page = shown;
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
