// Renders the windows before the main window: the set-up wizard's four pages,
// the login dialog without and with companies (update notice shown), the
// administrator reset, the login after the reset closed unused, the forced
// password change, and the wizard keyed
// by Return to its last step, one PNG each, in the light theme at 100%. The wizard's first two pages are shot in every run,
// light or dark, at 100% or 150% (the scale ends their files' names).
// `login_narrow`, run on a screen 800 by 800 at the run's scale: the login
// with companies and the wizard's four pages, in every run.

#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "app/ui/login/login.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace login = app::ui::login;

namespace {

int failures = 0;
QString folder;

void shoot(QWidget* window, const QString& name)
{
    window->show();
    QApplication::processEvents();
    const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".png");
    if (!window->grab().save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
    window->hide();
}

// The sample company's details and its administrator's name, typed in.
void fill_wizard(login::SetupWizard& wizard)
{
    wizard.c_name->setText(QStringLiteral("حمل و نقل البرز"));
    wizard.c_manager->setText(QStringLiteral("رضا کریمی"));
    wizard.c_phone->setText(QStringLiteral("+98 28 3355 1020"));
    wizard.c_city->setText(QStringLiteral("قزوین"));
    wizard.c_address->setText(QStringLiteral("خیابان آزادی"));
    wizard.a_name->setText(QStringLiteral("مدیر سیستم"));
}

}  // namespace

void shoot_wizard(QApplication& application, const QString& theme, const QString& suffix)
{
    app::ui::theme::apply(application, theme);
    login::SetupWizard wizard;
    fill_wizard(wizard);
    for (int page = 0; page < 2; ++page) {
        wizard.stack->setCurrentIndex(page);
        wizard.update_nav();
        shoot(&wizard, QStringLiteral("login-wizard-%1-%2%3").arg(page + 1).arg(theme, suffix));
    }
}

int shots::shoot_login(const Run& run)
{
    QTemporaryDir data;
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    qputenv("VELCURIN_NO_DIALOG", "1");
    QApplication& application = run.app;
    application.setLayoutDirection(Qt::RightToLeft);
    folder = run.folder;
    shoot_wizard(application, run.theme, QStringLiteral("_%1").arg(run.scale));
    if (run.dark() || run.scaled())
        return failures == 0 ? 0 : 1;

    {
        login::SetupWizard wizard;
        wizard.c_name->setText(QStringLiteral("حمل و نقل البرز"));
        wizard.c_manager->setText(QStringLiteral("رضا کریمی"));
        wizard.c_city->setText(QStringLiteral("قزوین"));
        wizard.a_name->setText(QStringLiteral("مدیر سیستم"));
        for (int page = 0; page < 4; ++page) {
            wizard.stack->setCurrentIndex(page);
            wizard.update_nav();
            shoot(&wizard, QStringLiteral("login-wizard-%1").arg(page + 1));
        }
    }
    {
        // Keyed by Return from the folder step to the repeated password, whose
        // Return only brings the keyboard to «ایجاد شرکت و شروع».
        login::SetupWizard wizard;
        wizard.show();
        wizard.c_name->setText(QStringLiteral("حمل و نقل البرز"));
        wizard.a_name->setText(QStringLiteral("مدیر سیستم"));
        wizard.a_user->setText(QStringLiteral("admin"));
        wizard.a_pass->setText(QStringLiteral("Alborz-2024"));
        wizard.a_pass2->setText(QStringLiteral("Alborz-2024"));
        shots::press_return(wizard.btn_next);
        shots::press_return(wizard.c_address);
        shots::press_return(wizard.p_terminal);
        shots::press_return(wizard.a_pass2);
        shoot(&wizard, QStringLiteral("login-wizard-keyed"));
    }
    {
        login::LoginDialog empty;
        shoot(&empty, QStringLiteral("login-no-company"));
    }
    const QString path = app::core::db::new_company_path();
    auto db = app::services::admin::create_company(path, {{QStringLiteral("name"), QStringLiteral("حمل و نقل البرز")}},
                                                   QStringLiteral("boss"), QStringLiteral("رضا کریمی"),
                                                   QStringLiteral("Secret-77"));
    const QString update = data.path() + QStringLiteral("/update.exe");
    QFile file(update);
    file.open(QIODevice::WriteOnly);
    file.close();
    db.set_setting(QStringLiteral("update_ready_version"), QStringLiteral("9.1.0"));
    db.set_setting(QStringLiteral("update_ready_file"), update);
    {
        // A user name with digits: it keeps its Latin digits in the list.
        app::services::base::Context system(db, app::services::base::system_session());
        app::services::admin::save_user(system, {{QStringLiteral("username"), QStringLiteral("viewer1")},
                                                 {QStringLiteral("full_name"), QStringLiteral("مریم نوری")},
                                                 {QStringLiteral("role"), QStringLiteral("viewer")},
                                                 {QStringLiteral("password"), QStringLiteral("Secret-88")}});
        db.set_setting(QStringLiteral("last_username"), QStringLiteral("viewer1"));
    }
    db.dispose();
    {
        login::LoginDialog dialog;
        shoot(&dialog, QStringLiteral("login-companies"));
        login::ForgotPasswordDialog reset(&dialog, path);
        shoot(&reset, QStringLiteral("login-reset"));
    }
    {
        // «فراموشی رمز مدیر» and its dialog closed unused: the keyboard is back
        // in the password, which takes what is typed next.
        login::LoginDialog dialog;
        dialog.show();
        login::set_dialog_runner([](QDialog*) { return int(QDialog::Rejected); });
        dialog.btn_forgot->setFocus(Qt::MouseFocusReason);
        dialog.forgot_password();
        login::set_dialog_runner({});
        for (const QChar ch : QStringLiteral("Secret-88"))
            if (QWidget* at = dialog.focusWidget()) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(at, &key);
            }
        shoot(&dialog, QStringLiteral("login-after-reset-closed"));
    }
    {
        app::core::db::Database database(path);
        app::services::base::Context ctx(database, app::services::admin::login(database, QStringLiteral("boss"),
                                                                              QStringLiteral("Secret-77")));
        login::ChangePasswordDialog change(ctx, true);
        shoot(&change, QStringLiteral("login-password-forced"));
        database.dispose();
    }
    return failures == 0 ? 0 : 1;
}

int shots::shoot_login_narrow(const Run& run)
{
    QTemporaryDir data;
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    qputenv("VELCURIN_NO_DIALOG", "1");
    QApplication& application = run.app;
    application.setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(application, run.theme);
    folder = run.folder;
    const QString suffix = QStringLiteral("-%1_%2").arg(run.theme).arg(run.scale);
    {
        login::SetupWizard wizard;
        fill_wizard(wizard);
        for (int page = 0; page < 4; ++page) {
            wizard.stack->setCurrentIndex(page);
            wizard.update_nav();
            shoot(&wizard, QStringLiteral("login-narrow-wizard-%1%2").arg(page + 1).arg(suffix));
        }
    }
    auto db = app::services::admin::create_company(app::core::db::new_company_path(),
                                                   {{QStringLiteral("name"), QStringLiteral("حمل و نقل البرز")}},
                                                   QStringLiteral("boss"), QStringLiteral("رضا کریمی"),
                                                   QStringLiteral("Secret-77"));
    db.dispose();
    {
        login::LoginDialog dialog;
        shoot(&dialog, QStringLiteral("login-narrow-companies") + suffix);
    }
    return failures == 0 ? 0 : 1;
}
