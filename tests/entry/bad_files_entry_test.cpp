// Start-up under bad files and folders: the log's fallback, the self-test's
// count of damaged companies, the message box when Qt cannot start, the
// unavailable data folder and a damaged company at start-up.
#include "app/config.h"
#include "app/core/db/files.h"
#include "app/core/log.h"
#include "app/services/admin/admin.h"
#include "app/ui/login/login.h"
#include "app/ui/widgets/dialogs.h"
#include "entry/controller.h"
#include "entry/entry.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>

using namespace testing_support;
namespace login = app::ui::login;

namespace {

class StartupBadFilesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        login::set_dialog_runner({});
        app::core::log::shutdown();
    }
    TempEnv env;
};

// A data folder whose logs folder cannot be made (a plain file stands there)
// still gets a log: in the private temporary folder, which messages then name.
TEST_F(StartupBadFilesTest, LogFallsBackToThePrivateTemporaryFolder)
{
    write_text(env.data() + QStringLiteral("/logs"), "not a folder");
    entry::setup_logging();
    const QString path = app::core::log::current_path();
    EXPECT_TRUE(path.startsWith(env.root() + QStringLiteral("/tmp/velcurin-"))) << path.toStdString();
    app::core::log::get(QStringLiteral("test")).error(QStringLiteral("written"));
    EXPECT_TRUE(QString::fromUtf8(read_bytes(path)).contains(QStringLiteral("ERROR test: written")));
}

// A disk that refuses the next record (a full disk: /dev/full) moves the log
// to the fallback with that record, so "details were written" stays true.
TEST_F(StartupBadFilesTest, FullDiskMovesTheLogToTheFallback)
{
    ASSERT_EQ(app::core::log::setup_with_fallback(QStringLiteral("/dev/full")), QStringLiteral("/dev/full"));
    app::core::log::get(QStringLiteral("test")).error(QStringLiteral("after the disk filled"));
    const QString path = app::core::log::current_path();
    EXPECT_EQ(path, app::core::log::fallback_path());
    const QString log = QString::fromUtf8(read_bytes(path));
    EXPECT_TRUE(log.contains(QStringLiteral("cannot write /dev/full")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR test: after the disk filled")));
}

// The self-test counts a damaged company file as a problem, not as no company.
TEST_F(StartupBadFilesTest, SelftestReportsDamagedCompanies)
{
    write_text(app::config::companies_dir() + QStringLiteral("/broken.db"), QByteArray(4096, 'q'));
    const QString report = entry::environment_report();
    EXPECT_TRUE(report.contains(QStringLiteral("[ok]   companies found: 0\n[FAIL] company file damaged: ")));
    EXPECT_TRUE(report.contains(QStringLiteral("broken.db → ")));
}

// When Qt itself cannot start (no display it can reach), the message goes to
// zenity with the English text as well; the program never draws Persian through
// a tool that cannot.
TEST_F(StartupBadFilesTest, PlainToolOnlyWhenQtCannotStartAndThenWithEnglish)
{
    const QString tools = env.root() + QStringLiteral("/bin");
    const QString record = env.root() + QStringLiteral("/zenity-args");
    write_text(tools + QStringLiteral("/zenity"),
               QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n").arg(record).toUtf8());
    QFile::setPermissions(tools + QStringLiteral("/zenity"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), env.home());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), env.home() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("VELCURIN_DATA"), env.data());
    environment.remove(QStringLiteral("VELCURIN_NO_DIALOG"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));  // nothing listens there
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("PATH"), tools + QStringLiteral(":/usr/bin:/bin"));
    process.setProcessEnvironment(environment);
    process.start(program_path(), {QStringLiteral("--selftest")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString args = QString::fromUtf8(read_bytes(record));
    EXPECT_TRUE(args.contains(QStringLiteral("--title=ولکورین — گزارش بررسی سیستم"))) << args.toStdString();
    EXPECT_TRUE(args.contains(QStringLiteral("گزارش بررسی ساخته شد:")));
    EXPECT_TRUE(args.contains(QStringLiteral("Velcurin self-test report written:")));
}

// With a Qt application at hand the start-up message is Qt's box (through the
// kit, so a test answers it), never the plain tools.
TEST_F(StartupBadFilesTest, QtBoxWhenTheApplicationExists)
{
    env.env().unset("VELCURIN_NO_DIALOG");
    app::ui::widgets::DialogSeam seam;
    ::testing::internal::CaptureStderr();
    entry::_message_box(QStringLiteral("ولکورین — خطا در اجرای برنامه"), QStringLiteral("برنامه اجرا نشد."),
                        QStringLiteral("Velcurin could not start."));
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().icon, QMessageBox::Critical);
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("برنامه اجرا نشد."));
}

// A chosen data folder that is missing at start-up: nothing is made anywhere
// until the user decides; the box offers to try again, choose another folder or
// go on with the default one, which then leads to the set-up wizard.
TEST_F(StartupBadFilesTest, UnavailableDataFolderAsksBeforeAnything)
{
    env.env().unset("VELCURIN_DATA");
    const QString missing = env.root() + QStringLiteral("/usb/Velcurin");
    app::config::write_pointer(missing);
    app::ui::widgets::DialogSeam seam;
    seam.answer_next(QMessageBox::Retry);
    seam.answer_next(QMessageBox::Reset);
    QStringList seen;
    login::set_dialog_runner([&](QDialog* d) {
        seen << d->metaObject()->className();
        return int(QDialog::Rejected);
    });
    entry::Controller controller{*qApp};
    EXPECT_FALSE(controller.start());
    ASSERT_EQ(seam.boxes().size(), 2);
    const auto& buttons = seam.boxes().first().button_texts;
    EXPECT_EQ(buttons.value(QMessageBox::Retry).first, QStringLiteral("تلاش دوباره"));
    EXPECT_EQ(buttons.value(QMessageBox::Open).first, QStringLiteral("انتخاب پوشه دیگر"));
    EXPECT_EQ(buttons.value(QMessageBox::Reset).first, QStringLiteral("ادامه با پوشه پیش‌فرض"));
    EXPECT_TRUE(seam.boxes().first().text.contains(missing));
    EXPECT_FALSE(QFileInfo::exists(env.root() + QStringLiteral("/usb")));
    EXPECT_TRUE(app::config::read_pointer().isEmpty());
    EXPECT_EQ(seen, QStringList{QStringLiteral("app::ui::login::SetupWizard")});
}

// Leaving at that box makes nothing and ends the start.
TEST_F(StartupBadFilesTest, LeavingAtTheUnavailableFolderMakesNothing)
{
    env.env().unset("VELCURIN_DATA");
    app::config::write_pointer(env.root() + QStringLiteral("/usb/Velcurin"));
    app::ui::widgets::DialogSeam seam;
    seam.answer_next(QMessageBox::Cancel);
    login::set_dialog_runner([](QDialog*) -> int {
        ADD_FAILURE() << "a dialog opened";
        return QDialog::Rejected;
    });
    entry::Controller controller{*qApp};
    EXPECT_FALSE(controller.start());
    EXPECT_FALSE(QFileInfo::exists(env.home() + QStringLiteral("/.local/share/Velcurin/companies")));
}

// A damaged company file alone does not send the user into the set-up wizard as
// if there were no data: the login lists it, marked, with the restore offered.
TEST_F(StartupBadFilesTest, DamagedCompanyLeadsToTheLoginNotTheWizard)
{
    write_text(app::config::companies_dir() + QStringLiteral("/company_0123456789.db"), QByteArray(4096, 'q'));
    app::ui::widgets::DialogSeam seam;
    QStringList seen;
    bool fix_offered = false;
    bool login_enabled = true;
    login::set_dialog_runner([&](QDialog* d) {
        seen << d->metaObject()->className();
        if (auto* dialog = qobject_cast<login::LoginDialog*>(d)) {
            fix_offered = !dialog->btn_fix->isHidden();
            login_enabled = dialog->btn->isEnabled();
        }
        return int(QDialog::Rejected);
    });
    entry::Controller controller{*qApp};
    EXPECT_FALSE(controller.start());
    EXPECT_EQ(seen, QStringList{QStringLiteral("app::ui::login::LoginDialog")});
    EXPECT_TRUE(fix_offered);
    EXPECT_FALSE(login_enabled);
}

}  // namespace
