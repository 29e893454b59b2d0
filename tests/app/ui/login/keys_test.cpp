// The windows before the main window driven by keys: Return confirms and
// Escape cancels; the login after a new company; the demo link; one opening of
// a company file per choice; the wizard walked by Return, its step panel and
// titles.
#include "app/config.h"
#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "app/ui/login/login.h"
#include "app/ui/widgets/dialogs.h"
#include "support/keys.h"
#include "support/login_company.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace login = app::ui::login;
namespace admin = app::services::admin;
namespace W = app::ui::widgets;
using app::core::db::Database;
using testing_support::press;
using testing_support::press_here;
using testing_support::type_here;
using testing_support::type_text;

namespace {

const QString KEYS_PASSWORD = testing_support::company_password();
using testing_support::make_company;

class LoginKeys : public ::testing::Test {
protected:
    void TearDown() override
    {
        login::set_dialog_runner({});
        login::set_demo_builder({});
    }
    void on_dialog(std::function<int(QDialog*)> fn) { login::set_dialog_runner(std::move(fn)); }
    static void show_active(QWidget* w)
    {
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    }

    testing_support::TempEnv env;
    W::DialogSeam seam;
};

// Return in the password change saves what was typed (it used to press
// «انصراف»); Escape cancels.
TEST_F(LoginKeys, ReturnSavesThePasswordChange)
{
    const QString path = make_company(QStringLiteral("البرز"));
    Database db(path);
    db.initialize();
    auto session = admin::login(db, QStringLiteral("boss"), KEYS_PASSWORD);
    login::Context ctx(db, session);
    {
        login::ChangePasswordDialog change(ctx);
        show_active(&change);
        type_text(change.old, KEYS_PASSWORD);
        type_text(change.new_, QStringLiteral("Fresh-123"));
        type_text(change.rep, QStringLiteral("Fresh-123"));
        press(change.rep, Qt::Key_Return);
        EXPECT_EQ(change.result(), QDialog::Accepted);
        ASSERT_FALSE(seam.boxes().isEmpty());
        EXPECT_EQ(seam.boxes().last().text, QStringLiteral("کلمه عبور با موفقیت تغییر کرد."));
    }
    EXPECT_NO_THROW(admin::login(db, QStringLiteral("boss"), QStringLiteral("Fresh-123")));
    {
        login::ChangePasswordDialog change(ctx);
        show_active(&change);
        type_text(change.old, QStringLiteral("x"));
        press(change.old, Qt::Key_Escape);
        EXPECT_EQ(change.result(), QDialog::Rejected);
        EXPECT_FALSE(change.isVisible());
    }
    db.dispose();
}

// Return in the reset dialog runs the reset, not «کپی».
TEST_F(LoginKeys, ReturnRunsTheResetNotCopy)
{
    const QString path = make_company(QStringLiteral("البرز"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    login::ForgotPasswordDialog reset(nullptr, path);
    show_active(&reset);
    type_text(reset.pw1, QStringLiteral("Fresh-123"));
    type_text(reset.pw2, QStringLiteral("Fresh-12"));
    press(reset.pw2, Qt::Key_Return);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_EQ(seam.boxes().last().text, QStringLiteral("کلمه عبور جدید و تکرار آن یکی نیست."));
    reset.done(QDialog::Rejected);
}

// Return in the restore's password prompt continues the restore.
TEST_F(LoginKeys, ReturnContinuesTheRestorePrompt)
{
    make_company(QStringLiteral("البرز"));
    login::LoginDialog dialog;
    bool typed = false;
    on_dialog([&](QDialog* prompt) {
        show_active(prompt);
        auto* field = prompt->findChild<QLineEdit*>();
        type_text(field, QStringLiteral("backup-pass"));
        press(field, Qt::Key_Return);
        typed = true;
        return prompt->result();
    });
    const auto secret = dialog._restore_password_dialog();
    EXPECT_TRUE(typed);
    ASSERT_TRUE(secret.has_value());
    EXPECT_EQ(*secret, QStringLiteral("backup-pass"));
}

// After a company is made from the login dialog, its administrator is chosen
// as any entry of the list and no earlier password stays in the box.
TEST_F(LoginKeys, FreshLoginAfterANewCompany)
{
    make_company(QStringLiteral("قدیمی"));
    login::LoginDialog dialog;
    show_active(&dialog);
    type_text(dialog.password, QStringLiteral("typed-before"));
    on_dialog(testing_support::finish_new_company_wizard);
    QTest::mouseClick(dialog.btn_new, Qt::LeftButton);
    EXPECT_TRUE(dialog.password->text().isEmpty());
    ASSERT_GE(dialog.username->currentIndex(), 0);
    EXPECT_EQ(dialog.username->currentData().toString(), QStringLiteral("fresh"));
    EXPECT_EQ(dialog.username->currentText(), QStringLiteral("مدیر تازه (fresh)"));
}

// The demo link shows only once a demo builder exists.
TEST_F(LoginKeys, DemoLinkHiddenWithoutABuilder)
{
    login::set_demo_builder({});
    {
        login::LoginDialog dialog;
        dialog.show();
        EXPECT_FALSE(dialog.btn_demo->isVisible());
    }
    login::set_demo_builder([](const app::services::demo::Hooks&) { return QString(); });
    login::LoginDialog dialog;
    dialog.show();
    EXPECT_TRUE(dialog.btn_demo->isVisible());
}

// Choosing another company opens its file once (an opening migrates it).
TEST_F(LoginKeys, OneOpeningPerCompanyChoice)
{
    make_company(QStringLiteral("الف"));
    make_company(QStringLiteral("ب"));
    login::LoginDialog dialog;
    EXPECT_EQ(dialog.company_reads, 1);
    show_active(&dialog);
    dialog.company->setFocus();
    const int before = dialog.company->currentIndex();
    press(dialog.company, before == 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_NE(dialog.company->currentIndex(), before);
    EXPECT_EQ(dialog.company_reads, 2);
}

// The wizard's side panel marks the step shown; the titles leave the program's
// name to the window system.
TEST_F(LoginKeys, WizardStepsAndTitles)
{
    login::SetupWizard wizard;
    wizard.show();
    EXPECT_EQ(wizard.brand->step_states(), QStringList({"current", "later", "later", "later"}));
    wizard.c_name->setText(QStringLiteral("نور"));
    QTest::mouseClick(wizard.btn_next, Qt::LeftButton);
    QTest::mouseClick(wizard.btn_next, Qt::LeftButton);
    EXPECT_EQ(wizard.stack->currentIndex(), 2);
    EXPECT_EQ(wizard.brand->step_states(), QStringList({"done", "done", "current", "later"}));
    QTest::mouseClick(wizard.btn_back, Qt::LeftButton);
    EXPECT_EQ(wizard.brand->step_states(), QStringList({"done", "current", "later", "later"}));

    login::LoginDialog dialog;
    for (QWidget* w : {static_cast<QWidget*>(&wizard), static_cast<QWidget*>(&dialog)})
        EXPECT_FALSE(w->windowTitle().contains(app::config::APP_NAME_FA)) << w->windowTitle().toStdString();
}

// Return in the user box only moves on to the password, also when the combo
// box itself holds the keyboard (as after Shift+Tab): no login is tried and no
// failed attempt counted; Return in the password then tries one login.
TEST_F(LoginKeys, ReturnInTheUserBoxMovesToThePasswordAndTriesNoLogin)
{
    const QString path = make_company(QStringLiteral("آزمون"), QStringLiteral("admin"));
    login::LoginDialog dialog;
    show_active(&dialog);
    ASSERT_EQ(QApplication::focusWidget(), dialog.password);
    press_here(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), dialog.username);
    press_here(Qt::Key_A, Qt::ControlModifier);
    type_here(QStringLiteral("admin"));
    press_here(Qt::Key_Return);
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(QApplication::focusWidget(), dialog.password);
    {
        Database db(path);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT failed_attempts FROM users WHERE username='admin'")).toInt(), 0);
        db.dispose();
    }
    type_here(KEYS_PASSWORD);
    press_here(Qt::Key_Return);
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.session);
    EXPECT_EQ(dialog.session->username, QStringLiteral("admin"));
}

// After the company list is filled again (here by a restore into a new
// company), a chosen user leaves only the password to type, as at start.
TEST_F(LoginKeys, AfterARestoreOnlyThePasswordIsLeftToType)
{
    const QString path = make_company(QStringLiteral("آزمون"), QStringLiteral("admin"));
    const QString file = env.root() + QStringLiteral("/keys_restore.vcb");
    {
        Database db(path);
        db.backup_to(file);
        db.dispose();
    }
    QFile::remove(path);
    make_company(QStringLiteral("دیگر"));
    login::LoginDialog dialog;
    show_active(&dialog);
    seam.file_name_next(file);
    seam.answer_next(QMessageBox::Yes);
    QTest::mouseClick(dialog.btn_restore, Qt::LeftButton);
    ASSERT_EQ(seam.boxes().last().text, QStringLiteral("بازیابی با موفقیت انجام شد."));
    ASSERT_EQ(dialog.username->currentText(), QStringLiteral("مدیر آزمون (admin)"));
    seam.clear();
    EXPECT_EQ(testing_support::keyboard_target(), dialog.password);
    type_here(KEYS_PASSWORD);
    press_here(Qt::Key_Return);
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.session);
    EXPECT_EQ(dialog.session->username, QStringLiteral("admin"));
}

// Whatever gives the user box the keyboard (here the program, as a refill
// with no user chosen does) selects its text, so a typed name replaces it.
TEST_F(LoginKeys, AfterTheCompaniesAreFilledAgainTheUserBoxTakesTheKeyboardSelected)
{
    make_company(QStringLiteral("آزمون"), QStringLiteral("admin"));
    login::LoginDialog dialog;
    show_active(&dialog);
    dialog.load_companies();
    dialog.username->setFocus();
    type_here(QStringLiteral("admin"));
    EXPECT_EQ(dialog.username->currentText(), QStringLiteral("admin"));
    press_here(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dialog.password);
    type_here(KEYS_PASSWORD);
    press_here(Qt::Key_Return);
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The whole wizard by keys: Return moves from box to box and from a step's
// last box to the next step, keeping what was typed; Return in the repeated
// password only brings the keyboard to «ایجاد شرکت و شروع» and creates
// nothing, one more Return there creates the company.
TEST_F(LoginKeys, WizardReturnInTheRepeatedPasswordGoesToCreateAndCreatesNothing)
{
    login::SetupWizard wizard;
    show_active(&wizard);
    press_here(Qt::Key_Return);
    ASSERT_EQ(wizard.stack->currentIndex(), 1);
    type_here(QStringLiteral("حمل نور"));
    for (int box = 0; box < 7; ++box)
        press_here(Qt::Key_Return);
    ASSERT_EQ(wizard.stack->currentIndex(), 2);
    ASSERT_EQ(testing_support::keyboard_target(), wizard.p_company);
    press_here(Qt::Key_Return);
    ASSERT_EQ(testing_support::keyboard_target(), wizard.p_terminal);
    type_here(QStringLiteral("7"));
    press_here(Qt::Key_Return);
    ASSERT_EQ(wizard.stack->currentIndex(), 3);
    ASSERT_EQ(testing_support::keyboard_target(), wizard.a_name);
    type_here(QStringLiteral("مدیر نور"));
    press_here(Qt::Key_Return);
    ASSERT_EQ(testing_support::keyboard_target(), wizard.a_user);
    press_here(Qt::Key_Return);
    ASSERT_EQ(testing_support::keyboard_target(), wizard.a_pass);
    type_here(KEYS_PASSWORD);
    press_here(Qt::Key_Return);
    ASSERT_EQ(testing_support::keyboard_target(), wizard.a_pass2);
    type_here(KEYS_PASSWORD);
    press_here(Qt::Key_Return);
    EXPECT_TRUE(wizard.isVisible()) << "Return in the repeated password closed the wizard";
    EXPECT_NE(wizard.result(), QDialog::Accepted);
    EXPECT_TRUE(app::core::db::list_companies().isEmpty()) << "Return in the repeated password created the company";
    EXPECT_EQ(testing_support::keyboard_target(), wizard.btn_next);
    EXPECT_EQ(wizard.btn_next->text(), QStringLiteral("ایجاد شرکت و شروع"));
    EXPECT_EQ(wizard.a_pass2->text(), KEYS_PASSWORD);
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    if (wizard.result() == QDialog::Accepted)
        return;

    press_here(Qt::Key_Return);
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(wizard.admin_username, QStringLiteral("admin"));
    Database db(wizard.db_path);
    EXPECT_EQ(db.company_info()->value(QStringLiteral("name")).toString(), QStringLiteral("حمل نور"));
    EXPECT_DOUBLE_EQ(db.get_float(QStringLiteral("company_share_pct")), 6.0);
    EXPECT_DOUBLE_EQ(db.get_float(QStringLiteral("terminal_share_pct")), 7.0);
    EXPECT_NO_THROW(admin::login(db, QStringLiteral("admin"), KEYS_PASSWORD));
    db.dispose();
}

// The company's phone is plain text: an extension written out in Persian,
// typed one key at a time, goes on to the next step and into the new company.
TEST_F(LoginKeys, WizardPhoneTakesAnExtensionInWords)
{
    login::SetupWizard wizard;
    show_active(&wizard);
    press_here(Qt::Key_Return);
    ASSERT_EQ(wizard.stack->currentIndex(), 1);
    type_here(QStringLiteral("حمل نور"));
    press_here(Qt::Key_Return);
    press_here(Qt::Key_Return);
    ASSERT_EQ(testing_support::keyboard_target(), wizard.c_phone);
    type_here(QStringLiteral("071-3333 داخلی 12"));
    for (int box = 0; box < 5; ++box)
        press_here(Qt::Key_Return);
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    ASSERT_EQ(wizard.stack->currentIndex(), 2);
    press_here(Qt::Key_Return);
    press_here(Qt::Key_Return);
    ASSERT_EQ(wizard.stack->currentIndex(), 3);
    type_here(QStringLiteral("مدیر نور"));
    press_here(Qt::Key_Return);
    press_here(Qt::Key_Return);
    type_here(KEYS_PASSWORD);
    press_here(Qt::Key_Return);
    type_here(KEYS_PASSWORD);
    press_here(Qt::Key_Return);
    ASSERT_EQ(testing_support::keyboard_target(), wizard.btn_next);
    press_here(Qt::Key_Return);
    ASSERT_EQ(wizard.result(), QDialog::Accepted) << (seam.boxes().isEmpty() ? std::string()
                                                                             : seam.boxes().last().text.toStdString());
    Database db(wizard.db_path);
    EXPECT_EQ(db.company_info()->value(QStringLiteral("phone")).toString(), QStringLiteral("071-3333 داخلی 12"));
    db.dispose();
}

}  // namespace
