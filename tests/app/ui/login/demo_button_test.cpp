// The login dialog's demo button driven by keys: the build runs behind the job
// runner's progress box, lands in the company list and asks for a new password
// at the first login; a stopped build lists nothing; a build stopped too late
// is told as going on.
#include "app/config.h"
#include "app/core/clock.h"
#include "app/core/db/files.h"
#include "app/services/demo/demo.h"
#include "app/ui/jobs.h"
#include "app/ui/login/login.h"
#include "app/ui/widgets/dialogs.h"
#include "support/app_watch.h"
#include "support/keys.h"
#include "support/login_company.h"
#include "support/stop_presser.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace login = app::ui::login;
namespace demo = app::services::demo;
namespace W = app::ui::widgets;
using testing_support::press;
using testing_support::type_text;

namespace {

// Calls `at_hide` once, when the runner's window hides for good: the wait has
// ended and the runner has not answered its caller yet.
class OnRunnerHidden : public testing_support::AppWatch {
public:
    explicit OnRunnerHidden(std::function<void()> at_hide) : at_hide_(std::move(at_hide)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = dynamic_cast<app::ui::jobs::StopDialog*>(watched);
        if (event->type() == QEvent::Hide && box && box->finishing && at_hide_)
            std::exchange(at_hide_, {})();
        return false;
    }

private:
    std::function<void()> at_hide_;
};

class DemoButton : public ::testing::Test {
protected:
    void TearDown() override
    {
        login::set_dialog_runner({});
        login::set_demo_builder({});
    }
    static void show_active(QWidget* w)
    {
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    }
    static QStringList company_files() { return QDir(app::config::companies_dir()).entryList(QDir::Files); }

    testing_support::TempEnv env;
    W::DialogSeam seam;
    app::core::clock::FixedClock clock{QDateTime(QDate(2024, 5, 9), QTime(10, 0))};
};

TEST_F(DemoButton, BuildsListsAndAsksForANewPasswordAtFirstLogin)
{
    QStringList progress;
    login::set_demo_builder([&progress](const demo::Hooks& hooks) {
        demo::Hooks watched = hooks;
        watched.progress = [&progress, hooks](int i, int total) {
            progress << QStringLiteral("%1/%2").arg(i).arg(total);
            hooks.progress(i, total);
        };
        return demo::build({}, 1, 7, watched);
    });
    login::LoginDialog dialog;
    show_active(&dialog);
    ASSERT_TRUE(dialog.btn_demo->isVisible());
    seam.answer_next(QMessageBox::Yes);
    dialog.btn_demo->setFocus(Qt::TabFocusReason);
    press(dialog.btn_demo, Qt::Key_Space);

    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_TRUE(seam.boxes().at(0).text.contains(QStringLiteral("کلمه عبور: ") + app::config::demo_password()));
    EXPECT_EQ(seam.boxes().at(1).title, QStringLiteral("شرکت نمایشی"));
    EXPECT_TRUE(seam.boxes().at(1).text.startsWith(QStringLiteral("شرکت نمایشی ساخته شد.\n\nنام کاربری: demo\nکلمه عبور: ")
                                                   + app::config::demo_password()));
    EXPECT_EQ(progress.size(), 20);  // 1403/02/01 to 1403/02/20
    EXPECT_EQ(progress.last(), QStringLiteral("20/20"));

    ASSERT_EQ(app::core::db::list_companies().size(), 1);
    EXPECT_EQ(dialog.company->currentData().toString(), app::core::db::list_companies().first().value("path").toString());
    EXPECT_EQ(dialog.username->currentText().contains(QStringLiteral("demo")), true);

    // The first login stops at the password change.
    int changes = 0, others = 0;
    login::set_dialog_runner([&](QDialog* d) {
        ++(dynamic_cast<login::ChangePasswordDialog*>(d) ? changes : others);
        return int(QDialog::Rejected);
    });
    type_text(dialog.password, app::config::demo_password());
    press(dialog.password, Qt::Key_Return);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(others, 0);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// After a demo try the login starts on the office's own company again, and
// the demo's message points at nothing the program does not have.
TEST_F(DemoButton, DemoNeverBecomesTheDefaultChoice)
{
    testing_support::make_company(QStringLiteral("البرز"));
    login::set_demo_builder([](const demo::Hooks& hooks) { return demo::build({}, 1, 7, hooks); });
    const QString demo_name = demo::DEMO_COMPANY_NAME;
    {
        login::LoginDialog dialog;
        show_active(&dialog);
        EXPECT_EQ(dialog.company->currentText(), QStringLiteral("البرز"));
        seam.answer_next(QMessageBox::Yes);
        dialog.btn_demo->setFocus(Qt::TabFocusReason);
        press(dialog.btn_demo, Qt::Key_Space);
        ASSERT_EQ(seam.boxes().size(), 2);
        EXPECT_FALSE(seam.boxes().at(1).text.contains(QStringLiteral("مدیریت شرکت"))) << seam.boxes().at(1).text.toStdString();
        EXPECT_EQ(dialog.company->currentText(), demo_name);
    }
    ASSERT_EQ(app::core::db::list_companies().size(), 2);
    login::LoginDialog again;
    EXPECT_EQ(again.company->currentText(), QStringLiteral("البرز"));
}

// A build that does not hear «توقف» within the grace: a box says that it goes
// on by itself, never nothing; it then hears the stop at its next step and
// leaves no file behind.
TEST_F(DemoButton, BuildStoppedTooLateIsToldAsGoingOn)
{
    login::set_demo_builder([](const demo::Hooks& hooks) { return demo::build({}, 1, 7, hooks); });
    login::LoginDialog dialog;
    show_active(&dialog);
    seam.answer_next(QMessageBox::Yes);
    {
        app::ui::jobs::DetachSeam late(1000, true);
        testing_support::StopPresser stopper(true, [] { return true; });
        dialog.btn_demo->setFocus(Qt::TabFocusReason);
        press(dialog.btn_demo, Qt::Key_Space);
        ASSERT_TRUE(stopper.pressed());
    }
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_TRUE(seam.boxes().at(1).text.startsWith(app::ui::jobs::DETACHED_TEXT)) << seam.boxes().at(1).text.toStdString();
    EXPECT_EQ(seam.boxes().at(1).title, QStringLiteral("شرکت نمایشی"));
    ASSERT_TRUE(app::ui::jobs::wait_all(30000));
    EXPECT_TRUE(company_files().isEmpty()) << company_files().join(QLatin1Char(' ')).toStdString();
}

// A detached build that fails while the dialog reads its outcome: the failure
// belongs to work that goes on by itself, and the box tells the detach, never
// the failure as the end of the build.
TEST_F(DemoButton, ADetachedBuildsFailureIsNotReadAsItsEnd)
{
    auto thrown = std::make_shared<std::atomic_bool>(false);
    login::set_demo_builder([thrown](const demo::Hooks&) -> QString {
        thrown->store(true);
        throw std::runtime_error("disk full");
    });
    login::LoginDialog dialog;
    show_active(&dialog);
    seam.answer_next(QMessageBox::Yes);
    {
        app::ui::jobs::DetachSeam late(1000, true);
        // The wait has ended: the work begins and fails before the dialog looks.
        OnRunnerHidden hidden([&late, thrown] {
            late.release();
            while (!thrown->load())
                QThread::msleep(5);
            QThread::msleep(200);
        });
        testing_support::StopPresser stopper(true, [] { return true; });
        dialog.btn_demo->setFocus(Qt::TabFocusReason);
        press(dialog.btn_demo, Qt::Key_Space);
        ASSERT_TRUE(stopper.pressed());
        ASSERT_TRUE(thrown->load());
    }
    ASSERT_TRUE(app::ui::jobs::wait_all(10000));
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes().at(1).icon, QMessageBox::Information);
    EXPECT_TRUE(seam.boxes().at(1).text.startsWith(app::ui::jobs::DETACHED_TEXT)) << seam.boxes().at(1).text.toStdString();
}

TEST_F(DemoButton, EscapeOnTheProgressBoxStopsTheBuildAndListsNothing)
{
    // The progress box is found once the build has started, and Escape is
    // pressed on it as the user would.
    login::set_demo_builder([](const demo::Hooks& hooks) { return demo::build({}, 2, 7, hooks); });
    login::LoginDialog dialog;
    show_active(&dialog);
    seam.answer_next(QMessageBox::Yes);
    bool pressed = false;
    QTimer finder;
    QObject::connect(&finder, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = dynamic_cast<app::ui::jobs::StopDialog*>(w);
            if (box && box->isVisible() && !pressed && box->labelText().startsWith(QStringLiteral("روز "))) {
                pressed = true;
                press(box, Qt::Key_Escape);
            }
        }
    });
    finder.start(20);
    dialog.btn_demo->setFocus(Qt::TabFocusReason);
    press(dialog.btn_demo, Qt::Key_Space);
    finder.stop();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(seam.boxes().size(), 1);  // the question only: no success, no error
    EXPECT_TRUE(app::core::db::list_company_files().isEmpty());
    EXPECT_EQ(company_files(), QStringList());
}

}  // namespace
