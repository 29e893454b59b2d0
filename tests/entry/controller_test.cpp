// The start-up controller: wizard, login, main window, restart and re-theme.
#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "app/ui/login/login.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "entry/controller.h"
#include "entry/entry.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace login = app::ui::login;

namespace {

const QString PASSWORD = QStringLiteral("Secret-77");

class ControllerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        login::set_dialog_runner({});
        if (controller.window)
            delete controller.window.data();
    }
    static void one_company()
    {
        app::services::admin::create_company(app::core::db::new_company_path(), {{"name", "البرز"}}, "boss", "مدیر",
                                             PASSWORD)
            .dispose();
    }
    // Every login dialog is answered with the right password; `logins` counts them.
    static void log_in_each_time(int& logins)
    {
        login::set_dialog_runner([&logins](QDialog* d) {
            ++logins;
            auto* dialog = static_cast<login::LoginDialog*>(d);
            dialog->password->setText(PASSWORD);
            dialog->do_login();
            return dialog->result();
        });
    }
    QStringList last_steps(int n) const { return entry::_steps().mid(entry::_steps().size() - n); }

    testing_support::TempEnv env;
    app::ui::widgets::DialogSeam seam;
    entry::Controller controller{*qApp};
};

// No company and a cancelled wizard: no window, false, last step "companies".
TEST_F(ControllerTest, CancelledWizardEndsTheStart)
{
    QStringList seen;
    login::set_dialog_runner([&](QDialog* d) {
        seen << d->metaObject()->className();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(controller.start());
    EXPECT_EQ(seen, QStringList{QStringLiteral("app::ui::login::SetupWizard")});
    EXPECT_EQ(entry::_steps().last(), QStringLiteral("companies"));
    EXPECT_FALSE(controller.window);
}

// The wizard creates a company and the start lands on the login; a login there
// opens the main window for that user.
TEST_F(ControllerTest, WizardThenLoginThenMainWindow)
{
    QStringList seen;
    login::set_dialog_runner([&](QDialog* d) {
        seen << d->metaObject()->className();
        if (auto* wizard = qobject_cast<login::SetupWizard*>(d)) {
            wizard->c_name->setText(QStringLiteral("البرز"));
            wizard->a_name->setText(QStringLiteral("مدیر"));
            wizard->a_pass->setText(PASSWORD);
            wizard->a_pass2->setText(PASSWORD);
            for (int i = 0; i < 4; ++i)
                wizard->next();
            return wizard->result();
        }
        auto* dialog = static_cast<login::LoginDialog*>(d);
        EXPECT_EQ(dialog->company->count(), 1);
        dialog->password->setText(PASSWORD);
        dialog->do_login();
        return dialog->result();
    });
    ASSERT_TRUE(controller.start());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("app::ui::login::SetupWizard"),
                                 QStringLiteral("app::ui::login::LoginDialog")}));
    ASSERT_TRUE(controller.window);
    EXPECT_EQ(controller.window->ctx->session->username, QStringLiteral("admin"));
    EXPECT_EQ(last_steps(4), (QStringList{QStringLiteral("companies"), QStringLiteral("login"),
                                          QStringLiteral("main-window"), QStringLiteral("ready")}));
}

// A cancelled login ends the start with its own step.
TEST_F(ControllerTest, CancelledLogin)
{
    one_company();
    login::set_dialog_runner([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_FALSE(controller.start());
    EXPECT_EQ(entry::_steps().last(), QStringLiteral("login-cancelled"));
}

// Logout drops the closed window and shows a fresh login after 50 ms; a window
// whose close was refused (still visible) is never deleted.
TEST_F(ControllerTest, LogoutRestartsAndRefusedCloseKeepsTheWindow)
{
    one_company();
    int logins = 0;
    log_in_each_time(logins);
    ASSERT_TRUE(controller.start());
    QPointer<app::ui::main_window::MainWindow> first = controller.window;
    emit first->logout_requested();  // still on screen: refused
    QTest::qWait(120);
    EXPECT_EQ(controller.window, first);
    EXPECT_EQ(logins, 1);

    first->hide();
    emit first->logout_requested();
    EXPECT_FALSE(controller.window);
    QTRY_COMPARE_WITH_TIMEOUT(logins, 2, 2000);
    QTRY_VERIFY(!first);
    ASSERT_TRUE(controller.window);
    EXPECT_NE(controller.window, first);
}

// A change of theme rebuilds the window for the same Context, without a login.
TEST_F(ControllerTest, RethemeKeepsTheSession)
{
    one_company();
    int logins = 0;
    log_in_each_time(logins);
    ASSERT_TRUE(controller.start());
    auto ctx = controller.window->session_ctx;
    controller.window->hide();
    emit controller.window->theme_changed();
    EXPECT_FALSE(controller.window);
    QTRY_VERIFY_WITH_TIMEOUT(controller.window, 2000);
    EXPECT_EQ(controller.window->session_ctx, ctx);
    EXPECT_EQ(logins, 1);
}

// The window rebuilt for a new theme shows the page the old one showed.
TEST_F(ControllerTest, RethemeStaysOnThePageShown)
{
    one_company();
    int logins = 0;
    log_in_each_time(logins);
    ASSERT_TRUE(controller.start());
    QTRY_VERIFY_WITH_TIMEOUT(controller.window->current_key.has_value(), 2000);
    controller.window->open_page(QStringLiteral("drivers"));
    ASSERT_EQ(controller.window->current_key.value_or(QString()), QStringLiteral("drivers"));
    // The page's list and its checks are read before the change, as a user sees them.
    for (int i = 0; i < 5; ++i) {
        app::ui::widgets::wait_veiled(10000);
        QTest::qWait(50);
    }
    QPointer<app::ui::main_window::MainWindow> first = controller.window;
    first->apply_theme(app::ui::theme::current_theme() == QLatin1String("dark") ? QStringLiteral("light")
                                                                              : QStringLiteral("dark"));
    QTRY_VERIFY_WITH_TIMEOUT(controller.window && controller.window != first
                                 && controller.window->current_key.has_value(),
                             3000);
    EXPECT_EQ(*controller.window->current_key, QStringLiteral("drivers"));
    EXPECT_EQ(logins, 1);
    app::ui::widgets::wait_veiled(10000);
    app::ui::theme::apply(*qApp, app::ui::theme::DEFAULT_THEME);
}


// A theme change while the page is still reading its list: the reads that land
// after the old window closed start nothing more on its pages, and the new
// window shows the same page.
TEST_F(ControllerTest, RethemeWhileThePageLoads)
{
    one_company();
    int logins = 0;
    log_in_each_time(logins);
    ASSERT_TRUE(controller.start());
    QTRY_VERIFY_WITH_TIMEOUT(controller.window->current_key.has_value(), 2000);
    app::ui::widgets::_set_veiled_delay(300);
    const auto undelay = qScopeGuard([] { app::ui::widgets::_set_veiled_delay(0); });
    controller.window->open_page(QStringLiteral("drivers"));
    QPointer<app::ui::main_window::MainWindow> first = controller.window;
    first->apply_theme(app::ui::theme::current_theme() == QLatin1String("dark") ? QStringLiteral("light")
                                                                              : QStringLiteral("dark"));
    QTRY_VERIFY_WITH_TIMEOUT(!first && controller.window && controller.window->current_key.has_value(), 3000);
    EXPECT_EQ(*controller.window->current_key, QStringLiteral("drivers"));
    app::ui::widgets::wait_veiled(10000);
    QTest::qWait(500);
    EXPECT_TRUE(controller.window && controller.window->isVisible());
    app::ui::theme::apply(*qApp, app::ui::theme::DEFAULT_THEME);
}

// A restart whose new start fails shows the error and ends the program: never a
// process left running without any window.
TEST_F(ControllerTest, FailedRestartShowsTheErrorAndQuits)
{
    one_company();
    int logins = 0;
    log_in_each_time(logins);
    int quits = 0;
    controller.quit = [&quits] { ++quits; };
    ASSERT_TRUE(controller.start());
    login::set_dialog_runner([](QDialog*) -> int { throw std::runtime_error("login dialog failed"); });
    controller.window->hide();
    emit controller.window->logout_requested();
    QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 2000);
    EXPECT_FALSE(controller.window);
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_TRUE(seam.boxes().last().text.contains(QStringLiteral("login dialog failed")));
}

// A window that cannot be rebuilt after a change of theme: the error is shown and
// the login comes back, so the user is never left without a window.
TEST_F(ControllerTest, FailedRethemeReturnsToTheLogin)
{
    one_company();
    int logins = 0;
    log_in_each_time(logins);
    int quits = 0;
    controller.quit = [&quits] { ++quits; };
    ASSERT_TRUE(controller.start());
    const auto build = controller.make_window;
    bool fail = true;
    controller.make_window = [&](std::shared_ptr<app::services::base::Context> ctx) {
        if (std::exchange(fail, false))
            throw std::runtime_error("window not built");
        return build(std::move(ctx));
    };
    controller.window->hide();
    emit controller.window->theme_changed();
    QTRY_COMPARE_WITH_TIMEOUT(logins, 2, 2000);
    ASSERT_TRUE(controller.window);
    EXPECT_TRUE(controller.window->isVisible());
    EXPECT_EQ(quits, 0);
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_TRUE(seam.boxes().last().text.contains(QStringLiteral("window not built")));
}

}  // namespace
