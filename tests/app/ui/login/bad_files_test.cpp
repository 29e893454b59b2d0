// The login dialog with company files it cannot use and with a company that
// another program instance holds; the line edits' lengths.
#include "app/config.h"
#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "app/ui/login/login.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "support/process_group.h"
#include "support/company.h"
#include "support/temp_env.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <csignal>

namespace login = app::ui::login;
namespace W = app::ui::widgets;
using app::core::db::Database;

namespace {

const QString PASSWORD = QStringLiteral("Secret-77");

QString make_bad_file_company(const QString& name)
{
    Database db = app::services::admin::create_company(app::core::db::new_company_path(), {{"name", name}}, "boss",
                                                       "مدیر", PASSWORD);
    const QString path = db.path();
    db.dispose();
    return path;
}

class LoginBadFilesTest : public ::testing::Test {
protected:
    void TearDown() override { login::set_dialog_runner({}); }
    testing_support::TempEnv env;
    W::DialogSeam seam;
};

// Showing the login with a newer program's company neither migrates nor writes
// it: the company is listed with the sentence to update, and cannot be opened.
TEST_F(LoginBadFilesTest, NewerCompanyIsListedAndLeftAlone)
{
    const QString path = make_bad_file_company(QStringLiteral("البرز"));
    {
        Database db(path);
        db.write([](app::core::db::Connection& c) {
            c.execute(QStringLiteral("UPDATE meta SET value='99' WHERE key='schema_version'"));
        });
        db.dispose();
    }
    const QByteArray before = QCryptographicHash::hash(testing_support::read_bytes(path), QCryptographicHash::Sha256);
    {
        login::LoginDialog dialog;
        ASSERT_EQ(dialog.company->count(), 1);
        EXPECT_EQ(dialog.company->itemText(0), QStringLiteral("البرز (نسخه جدیدتر)"));
        EXPECT_EQ(dialog.problem_note->text(),
                  QStringLiteral("این شرکت با نسخه جدیدتر برنامه ذخیره شده است؛ برنامه را به‌روز کنید."));
        EXPECT_FALSE(dialog.btn->isEnabled());
        EXPECT_TRUE(dialog.btn_fix->isHidden());
        dialog.password->setText(PASSWORD);
        dialog.do_login();
        EXPECT_FALSE(dialog.db);
    }
    EXPECT_EQ(QCryptographicHash::hash(testing_support::read_bytes(path), QCryptographicHash::Sha256), before);
}

// A damaged company is listed by its file name with the reason, and «بازگردانی
// از پشتیبان» runs the plain restore (its file dialog opens).
TEST_F(LoginBadFilesTest, DamagedCompanyOffersTheRestore)
{
    make_bad_file_company(QStringLiteral("سالم"));
    testing_support::write_text(app::config::companies_dir() + QStringLiteral("/company_damaged00.db"), {});
    login::LoginDialog dialog;
    ASSERT_EQ(dialog.company->count(), 2);
    const int damaged = dialog.company->findText(QStringLiteral("company_damaged00.db (آسیب‌دیده)"));
    ASSERT_GE(damaged, 0);
    dialog.company->setCurrentIndex(damaged);
    EXPECT_TRUE(dialog.problem_note->text().startsWith(QStringLiteral("این فایل خالی است.")));
    EXPECT_FALSE(dialog.btn->isEnabled());
    ASSERT_FALSE(dialog.btn_fix->isHidden());
    EXPECT_EQ(dialog.btn_fix->text(), QStringLiteral("بازگردانی از پشتیبان"));
    dialog.btn_fix->click();
    ASSERT_EQ(seam.file_dialogs().size(), 1);
    EXPECT_EQ(seam.file_dialogs().first().kind, QStringLiteral("open"));
    // The damaged file itself was not touched by listing or choosing it.
    EXPECT_EQ(QFileInfo(app::config::companies_dir() + QStringLiteral("/company_damaged00.db")).size(), 0);
    dialog.company->setCurrentIndex(1 - damaged);
    EXPECT_TRUE(dialog.btn->isEnabled());
    EXPECT_TRUE(dialog.problem_note->isHidden());
}

// A company held by another program instance (a second process holding the
// lock file) is announced; the user may open it only to look, and then every
// write is refused by the file itself.
TEST_F(LoginBadFilesTest, SecondInstanceMayOpenReadOnlyOrLeave)
{
    const QString path = make_bad_file_company(QStringLiteral("البرز"));
    QProcess other;
    // flock runs the command as its child: the group ends both.
    testing_support::own_group(other);
    other.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-o"), path + QStringLiteral(".lock"), QStringLiteral("-c"),
                                          QStringLiteral("echo held; exec sleep 60")});
    ASSERT_TRUE(other.waitForReadyRead(10000));

    {
        login::LoginDialog dialog;
        dialog.password->setText(PASSWORD);
        seam.answer_next(QMessageBox::Cancel);
        dialog.do_login();
        EXPECT_FALSE(dialog.db);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes().first().title, QStringLiteral("شرکت در حال استفاده است"));
        EXPECT_EQ(seam.boxes().first().button_texts.value(QMessageBox::Open).first,
                  QStringLiteral("باز کردن فقط برای دیدن"));

        seam.answer_next(QMessageBox::Open);
        dialog.do_login();
        ASSERT_TRUE(dialog.db);
        EXPECT_TRUE(dialog.db->is_read_only());
        EXPECT_THROW(dialog.db->set_setting(QStringLiteral("x"), 1), app::core::db::DatabaseError);
        dialog.db->dispose();
    }
    testing_support::kill_group(other);

    // Once the other instance is gone, the company opens for writing again.
    seam.clear();
    login::LoginDialog dialog;
    dialog.password->setText(PASSWORD);
    dialog.do_login();
    ASSERT_TRUE(dialog.db);
    EXPECT_FALSE(dialog.db->is_read_only());
    EXPECT_TRUE(seam.boxes().isEmpty());
    dialog.db->dispose();
}

// Line edits take the length of their column: a 100,000-character paste ends
// at the column's length in the form, where the user sees it.
TEST_F(LoginBadFilesTest, LineEditsTakeTheColumnsLength)
{
    login::SetupWizard wizard;
    EXPECT_EQ(wizard.c_name->maxLength(), 200);
    EXPECT_EQ(wizard.c_phone->maxLength(), W::column_width(QStringLiteral("company"), QStringLiteral("phone")));
    EXPECT_EQ(wizard.a_user->maxLength(), W::column_width(QStringLiteral("users"), QStringLiteral("username")));
    wizard.c_name->insert(QString(100000, QChar(u'ب')));
    EXPECT_EQ(wizard.c_name->text().size(), 200);
}

// A record page's text fields take their table's column lengths (a smaller
// limit of the page's own stays).
TEST(CrudLengths, BranchFieldsTakeTheColumnsLength)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx(company.db, testing_support::TestCompany::session(QStringLiteral("admin")));
    app::ui::pages::branches_page::BranchesPage page(ctx);
    page.setup();
    QMap<QString, int> limits;
    for (const auto& field : page.fields)
        limits.insert(field.key, field.maxlen);
    EXPECT_EQ(limits.value(QStringLiteral("name")), 120);
    EXPECT_EQ(limits.value(QStringLiteral("code")), 20);
    EXPECT_EQ(limits.value(QStringLiteral("phone")), 20);
}

}  // namespace
