// The login dialog, its company actions, the password change and reset dialogs
// and the set-up wizard, driven offscreen through the dialog seams.
#include "app/config.h"
#include "app/core/backup.h"
#include "app/core/db/files.h"
#include "app/core/db/schema.h"
#include "app/core/platform.h"
#include "app/services/admin/admin.h"
#include "app/services/autoupdate/autoupdate.h"
#include "app/ui/login/login.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "support/keys.h"
#include "support/login_company.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>

namespace login = app::ui::login;
namespace admin = app::services::admin;
namespace W = app::ui::widgets;
using app::core::db::Database;

namespace {

// The rows of a company file as the sqlite3 tool dumps them.
QByteArray sqlite_dump(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".dump")});
    tool.waitForFinished(60000);
    return tool.readAllStandardOutput();
}

const QString LOGIN_PASSWORD = testing_support::company_password();
using testing_support::make_company;

class LoginTest : public ::testing::Test {
protected:
    void TearDown() override { login::set_dialog_runner({}); }
    // Each nested dialog is handed to `fn` instead of being run.
    void on_dialog(std::function<int(QDialog*)> fn) { login::set_dialog_runner(std::move(fn)); }
    QStringList box_texts() const
    {
        QStringList texts;
        for (const auto& box : seam.boxes())
            texts << box.text;
        return texts;
    }

    testing_support::TempEnv env;
    W::DialogSeam seam;
};

// No company: the list is empty and disabled, and login says so.
TEST_F(LoginTest, NoCompanyRefusesLogin)
{
    login::LoginDialog dialog;
    EXPECT_EQ(dialog.company->count(), 0);
    EXPECT_FALSE(dialog.company->isEnabled());
    dialog.do_login();
    EXPECT_EQ(box_texts(), QStringList{QStringLiteral("هیچ شرکتی ثبت نشده است.")});
    EXPECT_FALSE(dialog.db);
}

// A correct login fills db and session, remembers the user and accepts.
TEST_F(LoginTest, SuccessfulLoginHandsOverDatabaseAndSession)
{
    make_company(QStringLiteral("البرز"));
    login::LoginDialog dialog;
    EXPECT_EQ(dialog.username->currentText(), QStringLiteral("مدیر البرز (boss)"));
    EXPECT_EQ(dialog._username_text(), QStringLiteral("boss"));
    dialog.password->setText(LOGIN_PASSWORD);
    dialog.do_login();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.session);
    EXPECT_EQ(dialog.session->username, QStringLiteral("boss"));
    ASSERT_TRUE(dialog.db);
    EXPECT_EQ(dialog.db->get_setting(QStringLiteral("last_username")).toString(), QStringLiteral("boss"));
}

// Five wrong passwords lock the account; the sixth try shows the lock-out text
// even with the right password.
TEST_F(LoginTest, LockOutAfterFiveWrongPasswords)
{
    make_company(QStringLiteral("البرز"));
    login::LoginDialog dialog;
    for (int i = 0; i < 5; ++i) {
        dialog.password->setText(QStringLiteral("wrong-pass"));
        dialog.do_login();
    }
    EXPECT_EQ(dialog.password->selectedText(), QStringLiteral("wrong-pass"));
    seam.clear();
    dialog.password->setText(LOGIN_PASSWORD);
    dialog.do_login();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text,
              QStringLiteral("به دلیل ورود ناموفق مکرر، حساب قفل شده است. مدیر سیستم باید کلمه عبور را بازنشانی کند."));
    EXPECT_FALSE(dialog.session);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// One Return press in the password field makes exactly one attempt.
TEST_F(LoginTest, OneReturnPressIsOneAttempt)
{
    const QString path = make_company(QStringLiteral("البرز"));
    login::LoginDialog dialog;
    dialog.show();
    dialog.password->setText(QStringLiteral("wrong-pass"));
    QTest::keyClick(dialog.password, Qt::Key_Return);
    EXPECT_EQ(seam.boxes().size(), 1);
    Database db(path);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT failed_attempts FROM users WHERE username='boss'")).toInt(), 1);
}

// A temporary password opens the forced change; cancelling it keeps the login
// dialog open, and a completed change lets the user in with the new password.
TEST_F(LoginTest, ForcedPasswordChange)
{
    const QString path = make_company(QStringLiteral("البرز"));
    {
        Database db(path);
        db.write([](auto& c) { c.execute(QStringLiteral("UPDATE users SET must_change_password=1")); });
        db.dispose();
    }
    login::LoginDialog dialog;
    bool forced_banner = false;
    on_dialog([&](QDialog* d) {
        auto* change = qobject_cast<login::ChangePasswordDialog*>(d);
        EXPECT_NE(change, nullptr);
        forced_banner = !d->findChildren<W::Banner*>().isEmpty();
        return int(QDialog::Rejected);
    });
    dialog.password->setText(LOGIN_PASSWORD);
    dialog.do_login();
    EXPECT_TRUE(forced_banner);
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    on_dialog([&](QDialog* d) {
        auto* change = static_cast<login::ChangePasswordDialog*>(d);
        change->old->setText(LOGIN_PASSWORD);
        change->new_->setText(QStringLiteral("Fresh-123"));
        change->rep->setText(QStringLiteral("Fresh-123 "));
        change->save();  // repeat differs by a blank
        EXPECT_NE(change->result(), QDialog::Accepted);
        change->rep->setText(QStringLiteral("Fresh-123"));
        change->save();
        return change->result();
    });
    dialog.do_login();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(box_texts().contains(QStringLiteral("کلمه عبور جدید و تکرار آن یکسان نیستند.")));
    EXPECT_TRUE(box_texts().contains(QStringLiteral("کلمه عبور با موفقیت تغییر کرد.")));
    Database db(path);
    EXPECT_NO_THROW(admin::login(db, QStringLiteral("boss"), QStringLiteral("Fresh-123")));
}

// The user list: remembered user first, one active user chosen, inactive and
// nameless rows left out.
TEST_F(LoginTest, UserListFollowsTheCompany)
{
    const QString path = make_company(QStringLiteral("البرز"));
    {
        Database db(path);
        db.write([](auto& c) {
            for (const auto& [user, full, active] : {std::tuple{"clerk", "", 1}, std::tuple{"gone", "رفته", 0}})
                app::core::db::table(QStringLiteral("users"))
                    .insert(c, {{QStringLiteral("username"), QString::fromUtf8(user)},
                                {QStringLiteral("full_name"), QString::fromUtf8(full)},
                                {QStringLiteral("password_hash"), QStringLiteral("x")},
                                {QStringLiteral("role"), QStringLiteral("operator")},
                                {QStringLiteral("is_active"), active}});
        });
        db.set_setting(QStringLiteral("last_username"), QStringLiteral("clerk"));
        db.dispose();
    }
    login::LoginDialog dialog;
    EXPECT_EQ(dialog.username->count(), 2);
    EXPECT_EQ(dialog.username->currentText(), QStringLiteral("clerk"));
    EXPECT_EQ(dialog.username->findData(QStringLiteral("gone")), -1);
    dialog.username->setEditText(QStringLiteral("  someone  "));
    EXPECT_EQ(dialog._username_text(), QStringLiteral("someone"));
}

// A waiting update newer than this program shows the badge, escaped.
TEST_F(LoginTest, UpdateBadge)
{
    const QString path = make_company(QStringLiteral("البرز"));
    const QString file = app::services::autoupdate::updates_dir() + QStringLiteral("/update.deb");
    testing_support::write_text(file, "x");
    {
        Database db(path);
        db.set_setting(QStringLiteral("update_ready_version"), QStringLiteral("99.0<b>"));
        db.set_setting(QStringLiteral("update_ready_file"), file);
        db.set_setting(QStringLiteral("update_ready_sha256"), QStringLiteral("2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881"));
        db.dispose();
    }
    login::LoginDialog dialog;
    EXPECT_FALSE(dialog.update_badge->isHidden());
    EXPECT_TRUE(dialog.update_badge->text().contains(QStringLiteral("99.0&lt;b&gt;")));
    QFile::remove(file);
    dialog._refresh_update_badge();
    EXPECT_TRUE(dialog.update_badge->isHidden());
}

// ---- set-up wizard

struct WizardCase {
    const char* name;
    const char* user;
    const char* pass;
    const char* pass2;
    const char* full_name;
    const char* error;  // empty: created
};

class WizardCreate : public LoginTest, public ::testing::WithParamInterface<WizardCase> {};

// The last page's checks: mismatched passwords, user name rule, required full
// name; a failure leaves no company file.
TEST_P(WizardCreate, LastPage)
{
    const WizardCase& c = GetParam();
    login::SetupWizard wizard;
    wizard.c_name->setText(QStringLiteral("  حمل نور  "));
    wizard.c_city->setText(QStringLiteral("   "));
    wizard.a_name->setText(QString::fromUtf8(c.full_name));
    wizard.a_user->setText(QString::fromUtf8(c.user));
    wizard.a_pass->setText(QString::fromUtf8(c.pass));
    wizard.a_pass2->setText(QString::fromUtf8(c.pass2));
    wizard.p_company->setValue(150);
    for (int i = 0; i < 4; ++i)
        wizard.next();
    const QString expected = QString::fromUtf8(c.error);
    if (!expected.isEmpty()) {
        EXPECT_EQ(box_texts(), QStringList{expected});
        EXPECT_EQ(wizard.stack->currentIndex(), 3);
        EXPECT_TRUE(app::core::db::list_companies().isEmpty());
        EXPECT_TRUE(QDir(app::config::companies_dir()).entryList(QDir::Files).isEmpty());
        return;
    }
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(wizard.admin_username, QStringLiteral("chief.1"));
    Database db(wizard.db_path);
    const auto row = *db.company_info();
    EXPECT_EQ(row.value(QStringLiteral("name")).toString(), QStringLiteral("حمل نور"));
    EXPECT_TRUE(row.value(QStringLiteral("city")).isNull());
    EXPECT_DOUBLE_EQ(db.get_float(QStringLiteral("company_share_pct")), 100.0);
    EXPECT_DOUBLE_EQ(db.get_float(QStringLiteral("terminal_share_pct")), 9.0);
    const auto session = admin::login(db, QStringLiteral("chief.1"), QStringLiteral("Good-pass1"));
    EXPECT_FALSE(session.extra.value(QStringLiteral("must_change_password")).toBool());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WizardCreate,
    ::testing::Values(WizardCase{"Created", " Chief.1 ", "Good-pass1", "Good-pass1", "مدیر", ""},
                      WizardCase{"Mismatch", "chief", "Good-pass1", "Good-pass1 ", "مدیر",
                                 "کلمه عبور و تکرار آن یکسان نیستند."},
                      WizardCase{"BadUser", "ab", "Good-pass1", "Good-pass1", "مدیر",
                                 "نام کاربری باید ۳ تا ۳۰ کاراکتر و فقط شامل حروف انگلیسی، عدد، نقطه یا _ باشد."},
                      WizardCase{"NoFullName", "chief", "Good-pass1", "Good-pass1", "",
                                 "وارد کردن «نام مدیر سیستم» الزامی است."},
                      WizardCase{"SimplePassword", "chief", "111222", "111222", "مدیر", "کلمه عبور خیلی ساده است."}),
    [](const ::testing::TestParamInfo<WizardCase>& info) { return std::string(info.param.name); });

// Navigation: back disabled on page 1, step label, the name check on page 2.
TEST_F(LoginTest, WizardNavigation)
{
    login::SetupWizard wizard;
    EXPECT_FALSE(wizard.btn_back->isEnabled());
    EXPECT_EQ(wizard.step_lbl->text(), QStringLiteral("گام 1 از 4"));
    wizard.next();
    wizard.c_name->setText(QStringLiteral("   "));
    wizard.next();
    EXPECT_EQ(wizard.stack->currentIndex(), 1);
    EXPECT_EQ(box_texts(), QStringList{QStringLiteral("نام شرکت را وارد کنید.")});
    wizard.c_name->setText(QStringLiteral("x"));
    wizard.next();
    wizard.next();
    EXPECT_EQ(wizard.btn_next->text(), QStringLiteral("ایجاد شرکت و شروع"));
    EXPECT_EQ(wizard.step_lbl->text(), QStringLiteral("گام 4 از 4"));
}

// Picking a folder that already holds companies and agreeing relaunches
// without creating anything.
TEST_F(LoginTest, WizardAttachesAnExistingDataFolder)
{
    env.env().unset("VELCURIN_DATA");
    const QString other = env.root() + QStringLiteral("/elsewhere");
    testing_support::write_text(other + QStringLiteral("/companies/company_1.db"), "");
    login::SetupWizard wizard;
    seam.file_name_next(other);
    seam.answer_next(QMessageBox::Yes);
    wizard.pick_data_folder();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_TRUE(wizard.relaunch);
    EXPECT_TRUE(wizard.db_path.isEmpty());
    EXPECT_EQ(QDir(app::config::data_dir()).canonicalPath(), QDir(other).canonicalPath());
    EXPECT_TRUE(wizard.loc_lbl->text().contains(QStringLiteral("انتخاب‌شده توسط شما")));
    // The path stands whole and left to right, in a field of its own.
    EXPECT_EQ(QDir(wizard.loc_path->text()).canonicalPath(), QDir(other).canonicalPath());
    EXPECT_EQ(wizard.loc_path->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(wizard.loc_path->isReadOnly());
}

// The wizard run from the login dialog lands on the new company with its
// administrator filled in.
TEST_F(LoginTest, NewCompanyFromLoginLandsOnIt)
{
    make_company(QStringLiteral("قدیمی"));
    login::LoginDialog dialog;
    on_dialog(testing_support::finish_new_company_wizard);
    dialog.new_company();
    EXPECT_EQ(dialog.company->count(), 2);
    EXPECT_EQ(dialog.company->currentText(), QStringLiteral("تازه"));
    EXPECT_EQ(dialog._username_text(), QStringLiteral("fresh"));
}

// ---- administrator reset

// A reset with a maker-signed code sets the password; a mismatch never reaches
// the service; the dialog releases the company on close.
TEST_F(LoginTest, ForgotPasswordResetsTheAdministrator)
{
    const QString path = make_company(QStringLiteral("البرز"));
    login::LoginDialog dialog;
    dialog.password->setText(QStringLiteral("typed"));
    bool reset_done = false;
    on_dialog([&](QDialog* d) {
        auto* reset = static_cast<login::ForgotPasswordDialog*>(d);
        EXPECT_FALSE(reset->code.isEmpty());
        EXPECT_EQ(reset->code_box->text(), reset->code);
        reset->token->setText(QStringLiteral("  nonsense  "));
        reset->username->setText(QStringLiteral(" boss "));
        reset->pw1->setText(QStringLiteral("Fresh-123"));
        reset->pw2->setText(QStringLiteral("Fresh-12"));
        reset->apply_reset();
        EXPECT_EQ(box_texts().last(), QStringLiteral("کلمه عبور جدید و تکرار آن یکی نیست."));
        reset->pw2->setText(QStringLiteral("Fresh-123"));
        reset->apply_reset();  // an unreadable code: refused by the service
        EXPECT_NE(reset->result(), QDialog::Accepted);
        EXPECT_EQ(reset->token->text(), QStringLiteral("  nonsense  "));
        reset_done = true;
        reset->done(QDialog::Accepted);
        return int(QDialog::Accepted);
    });
    dialog.forgot_password();
    EXPECT_TRUE(reset_done);
    EXPECT_TRUE(dialog.password->text().isEmpty());
    EXPECT_EQ(dialog.username->currentText(), QStringLiteral("boss"));
    EXPECT_EQ(seam.boxes().size(), 2);
}

// ---- restore from a backup file

class RestoreTest : public LoginTest {
protected:
    // A plain backup of a company file, taken online.
    QString backup_of(const QString& path)
    {
        const QString file = env.root() + QStringLiteral("/backup_") + QString::number(++count_) + QStringLiteral(".vcb");
        Database db(path);
        db.backup_to(file);
        db.dispose();
        return file;
    }
    // The company "البرز" as a backup sealed with "رمز درست" (its plain copy in
    // `plain`), the company itself gone and another one in its place.
    QString sealed_alborz(QString& plain)
    {
        const QString path = make_company(QStringLiteral("البرز"));
        plain = backup_of(path);
        const QString sealed = env.root() + QStringLiteral("/sealed.vcb");
        app::core::backup::_encrypt_file(plain, sealed, QStringLiteral("رمز درست"));
        QFile::remove(path);
        make_company(QStringLiteral("دیگر"));
        return sealed;
    }
    int count_ = 0;
};

// A backup of a company that is not here becomes a new company file.
TEST_F(RestoreTest, IntoANewCompany)
{
    const QString path = make_company(QStringLiteral("البرز"));
    const QString file = backup_of(path);
    QFile::remove(path);
    make_company(QStringLiteral("دیگر"));
    login::LoginDialog dialog;
    seam.file_name_next(file);
    seam.answer_next(QMessageBox::Yes);
    dialog.restore();
    EXPECT_EQ(box_texts().first(), QStringLiteral("اطلاعات شرکت «البرز» بازیابی شود؟"));
    EXPECT_EQ(box_texts().last(), QStringLiteral("بازیابی با موفقیت انجام شد."));
    EXPECT_EQ(dialog.company->count(), 2);
}

// An encrypted backup asks its password and restores byte for byte what was sealed.
TEST_F(RestoreTest, EncryptedBackupWithItsPassword)
{
    QString plain;
    const QString sealed = sealed_alborz(plain);
    login::LoginDialog dialog;
    on_dialog([](QDialog* d) {
        d->findChild<QLineEdit*>()->setText(QStringLiteral("رمز درست"));
        return int(QDialog::Accepted);
    });
    seam.file_name_next(sealed);
    seam.answer_next(QMessageBox::Yes);
    dialog.restore();
    EXPECT_EQ(box_texts().last(), QStringLiteral("بازیابی با موفقیت انجام شد."));
    EXPECT_EQ(dialog.company->count(), 2);
    QString restored;
    for (const QVariantMap& row : app::core::db::list_companies())
        if (row.value(QStringLiteral("name")).toString() == QStringLiteral("البرز"))
            restored = row.value(QStringLiteral("path")).toString();
    ASSERT_FALSE(restored.isEmpty());
    // Listing the companies opened the restored file (its header now says WAL),
    // so the rows are compared, not the bytes.
    EXPECT_EQ(sqlite_dump(restored), sqlite_dump(plain));
}

// A wrong or empty password asks again, as a login does, three times in all.
struct LoginRetryCase {
    const char* name;
    QStringList typed;
    int prompts;
    bool restored;
};

class RestoreRetryTest : public RestoreTest, public testing::WithParamInterface<LoginRetryCase> {};

TEST_P(RestoreRetryTest, WrongPasswordAsksAgain)
{
    const LoginRetryCase& c = GetParam();
    QString plain;
    const QString sealed = sealed_alborz(plain);
    login::LoginDialog dialog;
    QStringList typed = c.typed;
    int prompts = 0;
    on_dialog([&](QDialog* d) {
        ++prompts;
        if (typed.isEmpty())
            return int(QDialog::Rejected);
        d->findChild<QLineEdit*>()->setText(typed.takeFirst());
        return int(QDialog::Accepted);
    });
    seam.file_name_next(sealed);
    if (c.restored) {
        for (int i = 1; i < c.prompts; ++i)
            seam.answer_next(QMessageBox::Ok);  // each refusal
        seam.answer_next(QMessageBox::Yes);     // the question before the restore
    }
    dialog.restore();
    EXPECT_EQ(prompts, c.prompts);
    const QStringList refusals{
        QStringLiteral("رمز عبور پشتیبان اشتباه است."),
        QStringLiteral("این فایل پشتیبان با رمز عبور محافظت شده است؛ برای بازیابی آن رمز عبور لازم است.")};
    const QStringList texts = box_texts();
    const int wrong = int(std::count_if(texts.begin(), texts.end(), [&](const QString& t) { return refusals.contains(t); }));
    EXPECT_EQ(wrong, c.restored ? c.prompts - 1 : c.prompts);
    EXPECT_EQ(dialog.company->count(), c.restored ? 2 : 1);
    if (c.restored) {
        EXPECT_EQ(texts.last(), QStringLiteral("بازیابی با موفقیت انجام شد."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Login, RestoreRetryTest,
    testing::Values(LoginRetryCase{"WrongThenRight", {QStringLiteral("غلط"), QStringLiteral("رمز درست")}, 2, true},
                    LoginRetryCase{"EmptyWrongRight",
                                   {QString(), QStringLiteral("غلط"), QStringLiteral("رمز درست")}, 3, true},
                    LoginRetryCase{"ThreeWrongStops",
                                   {QStringLiteral("یک"), QStringLiteral("دو"), QStringLiteral("سه"),
                                    QStringLiteral("رمز درست")},
                                   3, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Replacing an existing company needs its administrator's password: cancelled,
// wrong or a non-administrator leaves the file untouched; the right one
// replaces it and keeps a safety copy. The target is found by identity, not name.
TEST_F(RestoreTest, OverAnExistingCompanyNeedsItsAdministrator)
{
    const QString path = make_company(QStringLiteral("البرز"));
    const QString file = backup_of(path);
    {
        Database db(path);
        db.write([](auto& c) { c.execute(QStringLiteral("UPDATE company SET city='after' WHERE id=1")); });
        db.dispose();
    }
    const QString namesake = make_company(QStringLiteral("البرز"));  // same name, other identity
    login::LoginDialog dialog;
    auto city = [&] {
        Database db(path);
        const QString value = db.scalar(QStringLiteral("SELECT city FROM company WHERE id=1")).toString();
        db.dispose();
        return value;
    };
    QString admin_user;
    QString admin_pass;
    bool accept_prompt = true;
    on_dialog([&](QDialog* d) {
        const auto edits = d->findChildren<QLineEdit*>();
        if (edits.size() == 2) {
            edits[0]->setText(admin_user);
            edits[1]->setText(admin_pass);
        }
        return int(accept_prompt ? QDialog::Accepted : QDialog::Rejected);
    });
    auto attempt = [&](const QString& user, const QString& pass, bool accepted) {
        admin_user = user;
        admin_pass = pass;
        accept_prompt = accepted;
        seam.clear();
        seam.file_name_next(file);
        seam.answer_next(QMessageBox::Yes);
        dialog.restore();
    };
    attempt(QStringLiteral("boss"), LOGIN_PASSWORD, false);
    EXPECT_EQ(city(), QStringLiteral("after"));
    attempt(QStringLiteral("boss"), QStringLiteral("wrong-pass"), true);
    EXPECT_EQ(city(), QStringLiteral("after"));
    EXPECT_FALSE(box_texts().contains(QStringLiteral("بازیابی با موفقیت انجام شد.")));
    attempt(QStringLiteral("boss"), LOGIN_PASSWORD, true);
    EXPECT_TRUE(box_texts().first().contains(QStringLiteral("جایگزین")));
    EXPECT_EQ(box_texts().last(), QStringLiteral("بازیابی با موفقیت انجام شد."));
    EXPECT_TRUE(city().isEmpty());
    const QStringList safety =
        QDir(app::config::backups_dir()).entryList({QStringLiteral("before_restore_*.vcb")}, QDir::Files);
    EXPECT_EQ(safety.size(), 1);
    EXPECT_EQ(app::core::db::read_company_name(namesake).toString(), QStringLiteral("البرز"));
    EXPECT_EQ(app::core::db::list_companies().size(), 2);
}

// A company that another program instance holds open is not replaced under
// it: the restore is refused with the second-window reason before anything is
// asked or changed; once that instance lets go, the same restore goes through.
TEST_F(RestoreTest, RefusedWhileAnotherInstanceHoldsTheCompany)
{
    const QString path = make_company(QStringLiteral("البرز"));
    const QString file = backup_of(path);
    {
        Database db(path);
        db.write([](auto& c) { c.execute(QStringLiteral("UPDATE company SET city='after' WHERE id=1")); });
        db.dispose();
    }
    const QByteArray before = testing_support::read_bytes(path);
    auto other = std::make_unique<std::unique_ptr<app::core::platform::FileLock>>();
    ASSERT_EQ(app::core::platform::FileLock::try_acquire(QFile::encodeName(path + QStringLiteral(".lock")).toStdString(),
                                                         *other),
              app::core::platform::FileLock::Outcome::Acquired);
    login::LoginDialog dialog;
    int prompts = 0;
    on_dialog([&](QDialog* d) {
        ++prompts;
        const auto edits = d->findChildren<QLineEdit*>();
        if (edits.size() == 2) {
            edits[0]->setText(QStringLiteral("boss"));
            edits[1]->setText(LOGIN_PASSWORD);
        }
        return int(QDialog::Accepted);
    });
    seam.file_name_next(file);
    seam.answer_next(QMessageBox::Yes);
    dialog.restore();
    EXPECT_EQ(prompts, 0);
    ASSERT_FALSE(box_texts().isEmpty());
    EXPECT_TRUE(box_texts().last().contains(QStringLiteral("در پنجره دیگری از برنامه"))) << box_texts().join('|').toStdString();
    EXPECT_EQ(testing_support::read_bytes(path), before);
    EXPECT_TRUE(QDir(app::config::backups_dir()).entryList({QStringLiteral("before_restore_*")}, QDir::Files).isEmpty());

    other.reset();
    seam.clear();
    seam.file_name_next(file);
    seam.answer_next(QMessageBox::Yes);
    dialog.restore();
    EXPECT_EQ(box_texts().last(), QStringLiteral("بازیابی با موفقیت انجام شد."));
    EXPECT_EQ(prompts, 1);
}

// The restore's file dialog names its filter in Persian.
TEST_F(RestoreTest, FileFilterIsPersian)
{
    make_company(QStringLiteral("البرز"));
    login::LoginDialog dialog;
    dialog.restore();  // no file chosen: stops
    ASSERT_EQ(seam.file_dialogs().size(), 1);
    EXPECT_EQ(seam.file_dialogs()[0].filter, QStringLiteral("فایل پشتیبان (*.vcb *.db)"));
    EXPECT_TRUE(box_texts().isEmpty());
}

// Files that are no backup of this program are refused with their reason.
TEST_F(RestoreTest, RejectsForeignFiles)
{
    make_company(QStringLiteral("البرز"));
    const QString junk = env.root() + QStringLiteral("/junk.vcb");
    testing_support::write_text(junk, QByteArray(4096, 'x'));
    const QString locked = env.root() + QStringLiteral("/locked.vcb");
    testing_support::write_text(locked, QByteArray("VCBENC1") + QByteArray(100, '\0'));
    login::LoginDialog dialog;
    int prompts = 0;
    on_dialog([&prompts](QDialog* d) {
        // An empty password, then the prompt asked again is cancelled.
        if (++prompts > 1)
            return int(QDialog::Rejected);
        d->findChild<QLineEdit*>()->setText(QString());
        return int(QDialog::Accepted);
    });
    seam.file_name_next(junk);
    dialog.restore();
    seam.file_name_next(locked);
    dialog.restore();
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(box_texts(),
              (QStringList{QStringLiteral("فایل پشتیبان قابل خواندن نیست."),
                           QStringLiteral("این فایل پشتیبان با رمز عبور محافظت شده است؛ برای بازیابی آن رمز عبور لازم است.")}));
    EXPECT_EQ(app::core::db::list_companies().size(), 1);
}

}  // namespace

namespace {

void show_active(QWidget* w)
{
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
}

}  // namespace

// The set-up wizard by keys: «بعدی» clicked, the company step opens with the
// keyboard in its first field (a space then types, never presses «بعدی»), and
// Return goes from field to field and, in the last one, on to the next step.
TEST_F(LoginTest, WizardStepsAreKeyedWithReturn)
{
    login::SetupWizard wizard;
    show_active(&wizard);
    QTest::mouseClick(wizard.btn_next, Qt::LeftButton);
    ASSERT_EQ(wizard.stack->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), wizard.c_name);
    testing_support::type_text(QApplication::focusWidget(), QStringLiteral("حمل نور"));
    EXPECT_EQ(wizard.c_name->text(), QStringLiteral("حمل نور"));
    for (int field = 0; field < 6; ++field)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), wizard.c_address);
    EXPECT_EQ(wizard.stack->currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(wizard.stack->currentIndex(), 2);
    EXPECT_EQ(QApplication::focusWidget(), wizard.p_company);
    EXPECT_TRUE(box_texts().isEmpty()) << box_texts().join(" | ").toStdString();
}

// The data-folder step opens with the keyboard on «بعدی»: Return goes on to
// the company step and opens no folder chooser. Its path reads as typed, in
// the Latin face (Latin digits), as every path of the program does.
TEST_F(LoginTest, WizardFolderStepReturnGoesOn)
{
    login::SetupWizard wizard;
    show_active(&wizard);
    ASSERT_EQ(wizard.stack->currentIndex(), 0);
    EXPECT_EQ(wizard.loc_path->font().family(), app::ui::theme::latin_family());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_TRUE(seam.file_dialogs().isEmpty()) << "Return opened the folder chooser";
    EXPECT_EQ(wizard.stack->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), wizard.c_name);
}

// A user already chosen in the login (the one remembered, or the only one)
// leaves the keyboard in the password box.
TEST_F(LoginTest, ChosenUserPutsTheFocusInThePassword)
{
    make_company(QStringLiteral("البرز"));
    login::LoginDialog dialog;
    show_active(&dialog);
    ASSERT_FALSE(dialog._username_text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), dialog.password);
    QTest::keyClicks(dialog.password, LOGIN_PASSWORD);
    EXPECT_EQ(dialog.password->text(), LOGIN_PASSWORD);
}
