// Return in the boxes of the remaining dialogs: the debt import, the backup
// page's cloud folder and password prompt, the help centre; and Return on the
// status packet dialog's switch.
#include "app/ui/keys/sweep_table.h"

#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/help_center.h"
#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/pages/cloud_pages/drive_tab.h"
#include "app/ui/pages/health_page.h"
#include "app/ui/pages/imports/debt_import_dialog.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "support/keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

using testing_support::ReturnSweep;

namespace {

using testing_support::SweepFixture;
using testing_support::SweptWindow;
using app::ui::pages::admin_pages::BackupPage;
namespace pages = app::ui::pages;

// A window the backup page builds: it is the page's child, so the page is
// kept until the window is gone.
QWidget* from_backup_page(SweepFixture& f, const std::function<std::unique_ptr<QDialog>(BackupPage&)>& make)
{
    auto page = std::make_shared<BackupPage>(f.ctx);
    QDialog* window = make(*page).release();
    return f.kept(std::shared_ptr<QDialog>(window, [page](QDialog* d) { delete d; }));
}

SweptWindow debt_import{"opening debt import", [](SweepFixture& f) {
                            return f.kept(std::make_shared<pages::debt_import_dialog::DebtImportDialog>(nullptr, f.ctx));
                        }};

// The smart checks' hidden checks, one of them hidden: «نمایش دوباره»
// shows it again for every user of the company.
SweptWindow hidden_checks{"hidden smart checks", [](SweepFixture& f) -> QWidget* {
                              app::services::smart_checks::dismiss_code(f.ctx, QStringLiteral("freight_zero"));
                              return f.kept(std::make_shared<app::ui::smart_flags::HiddenChecksDialog>(f.ctx));
                          }};

SweptWindow cloud_folder{"cloud backup folder", [](SweepFixture& f) {
                             return from_backup_page(f, [](BackupPage& p) { return p.make_cloud_dialog(); });
                         }};

// Return in the repeat confirms (tested with the backup page).
SweptWindow backup_password{"backup password",
                            [](SweepFixture& f) {
                                return from_backup_page(f, [](BackupPage& p) { return p._password_prompt(true); });
                            },
                            [](QWidget* w) {
                                QSet<QWidget*> named;
                                for (QLineEdit* e : w->findChildren<QLineEdit*>())
                                    if (e->objectName() != QLatin1String("password"))
                                        named << e;
                                return named;
                            }};

SweptWindow help_centre{"help centre", [](SweepFixture& f) {
                            return f.kept(std::make_shared<app::ui::help_center::HelpCenter>(nullptr, &f.ctx));
                        }};

// The window shown with the keyboard on `box`; Return pressed there. Answers
// the buttons it pressed.
QStringList buttons_pressed_by_return(QWidget* window, QWidget* box)
{
    QStringList pressed;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b != box)
            QObject::connect(b, &QAbstractButton::clicked, window, [&pressed, b] { pressed << b->text(); });
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    box->setFocus(Qt::TabFocusReason);
    testing_support::press_here(Qt::Key_Return);
    QApplication::processEvents();
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        QObject::disconnect(b, &QAbstractButton::clicked, window, nullptr);
    return pressed;
}

struct ReturnOnASwitch : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    app::ui::widgets::DialogSeam seam;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Rest, ReturnSweep, testing::Values(debt_import, hidden_checks, cloud_folder, backup_password, help_centre));

// Return on a switch presses none of the window's buttons: not the status
// packet's «ارسال همین حالا».
TEST_F(ReturnOnASwitch, PressesNoButton)
{
    pages::health_page::VendorPingDialog ping(nullptr, ctx);
    EXPECT_EQ(buttons_pressed_by_return(&ping, ping.on).join(u',').toStdString(), "");
    EXPECT_TRUE(ping.isVisible());
    ping.hide();
    EXPECT_TRUE(seam.boxes().isEmpty());
}
