// Every dialog of the program on a small screen (800×800, the regular run's
// offscreen screen): opened as its page opens it, it keeps within 94 % of the
// free area both ways, its least size too, so that the window manager never
// has to push it past the screen's edge; and the login shows every control
// without a turn of the wheel.
#include "app/core/db/schema.h"
#include "app/reports/engine/engine.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/help_center.h"
#include "app/ui/keys/sweep_table.h"
#include "app/ui/login/login.h"
#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/pages/cloud_pages/account_dialog.h"
#include "app/ui/pages/cloud_pages/portal_settings_dialog.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/daily/receive_dialog.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/drivers/delivery_dialog.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/pages/health_page.h"
#include "app/ui/pages/imports/bill_import_dialog.h"
#include "app/ui/pages/imports/debt_import_dialog.h"
#include "app/ui/pages/sms_pages/inbox_tab.h"
#include "app/ui/pages/sms_pages/pick_people.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/pages/update_dialog.h"
#include "app/ui/preview.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/veiled.h"
#include "support/look_back.h"
#include "support/sample_reports.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <iostream>

// Named: the test files of a unity batch share one anonymous namespace.
namespace dialog_sizes {

using testing_support::pending_bill;
using testing_support::SweepFixture;
using testing_support::SweptWindow;
using testing_support::kept_window;
using testing_support::over_parent;
namespace pages = app::ui::pages;
namespace login = app::ui::login;
namespace after = app::ui::pages::after_receipt_page;
namespace sms = app::ui::pages::sms_pages;
namespace W = app::ui::widgets;

// The sizes are those of the program's look: the global sheet's paddings and
// least heights. The look is put back for the tests that follow.
class DialogSizes : public SweepFixture {
protected:
    // Runs before the test body, so a dialog opened there is built under the light theme. Paddings
    // and least heights from the sheet feed into each size hint measured later, so a dialog built
    // before this call could give other numbers.
    void SetUp() override { app::ui::theme::apply(*qApp, QStringLiteral("light")); }
    // A member is constructed with the fixture, before SetUp runs, so this exists before the light
    // theme is applied, and it is destroyed only after the test body has ended.
    const testing_support::LookBack look_back;
};

// Serves both as the guard's expected screen and as the base of the cap, so the two cannot drift
// apart.
constexpr QSize SMALL_SCREEN(800, 800);

// Each test asks this first and skips itself when the answer is no, because its limits hold for
// this one screen size only.
bool on_the_small_screen()
{
    // primaryScreen() is null when the application has no screen; that counts as "not the small
    // screen" and leads to a skip, not a crash.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The free area is compared, not the full geometry, and it must match exactly: a panel that
    // takes 40 px off an 800×800 screen leaves 800×760, and the tests skip.
    return screen && screen->availableGeometry().size() == SMALL_SCREEN;
}


// The dialog a page builds and runs in a method of its own: the method is
// called, and the dialog it runs modally is taken over at its first turn of
// the event loop, measured by `measure` and closed.
QString measured_modal(const std::function<void()>& call, const std::function<QString(QDialog*)>& measure)
{
    // Stays in place if `call` returns without a dialog having been measured. As it is not empty,
    // a caller that expects an empty string then fails instead of passing unnoticed.
    QString seen = QStringLiteral("no dialog came up");
    auto timer = std::make_shared<QTimer>();
    // The modal loop started inside `call` delivers these ticks, which is how code gets to run
    // while `call` itself is blocked. The timer repeats because the dialog may not be up at the
    // first tick.
    timer->setInterval(20);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [timer, &seen, measure] {
        // The cast gives null both when nothing is modal and when the modal widget is not a
        // QDialog; either way this tick does nothing and the next one looks again, 20 ms later.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before events are processed, since the next line could otherwise deliver another
        // tick and enter this slot a second time for the same dialog.
        timer->stop();
        // Lets pending layout and resize events finish, so that the size measured is the settled
        // one.
        QApplication::processEvents();
        seen = measure(dialog);
        // Ends the dialog's modal loop, which lets `call` return; without it the test would hang
        // here.
        dialog->reject();
    });
    timer->start();
    call();
    // Needed when no dialog came up: the timer is then still running, and its slot refers to the
    // local `seen`, which is gone once this function returns.
    timer->stop();
    return seen;
}

// What keeps a shown dialog from fitting `cap`: its size, or its least size.
QString overflow(const QDialog* dialog, const QSize& cap)
{
    // Takes the larger of the layout's least size and the explicitly set one, each way on its own:
    // a hint of 700×400 with a set minimum of 500×600 gives 700×600.
    const QSize least = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
    QStringList faults;
    // A size equal to the cap still fits. With a cap of 752×752, a width of 752 passes and 753 is
    // reported.
    if (dialog->width() > cap.width() || dialog->height() > cap.height())
        faults << QStringLiteral("%1×%2").arg(dialog->width()).arg(dialog->height());
    // Checked apart from the current size, as either can break the cap alone; a dialog that fails
    // both reports both.
    if (least.width() > cap.width() || least.height() > cap.height())
        faults << QStringLiteral("least %1×%2").arg(least.width()).arg(least.height());
    // Empty when the dialog fits, which is what the tests compare with; otherwise it reads like
    // "780×700, least 760×500".
    return faults.join(QStringLiteral(", "));
}

// 94 % of 800 is 752, so the cap is 752×752. It comes from the constant, not from the live screen,
// and so applies only after on_the_small_screen() has said yes.
QSize small_cap() { return W::_screen_cap(SMALL_SCREEN); }

QList<QVariantMap> two_drivers()
{
    QList<QVariantMap> rows;
    for (int i = 1; i <= 2; ++i)
        rows << QVariantMap{{"kind", "driver"}, {"id", i}, {"name", QStringLiteral("راننده %1").arg(i)},
                            {"mobile", QStringLiteral("0912000000%1").arg(i)}, {"valid", true}};
    return rows;
}

// The delivered weight is a null QVariant while the loaded weight is set, so the bill stands for
// one whose delivered tonnage has not been entered. Id and number are parameters so that two bills
// in one list can differ.
QVariantMap tonnage_bill(qint64 id, const QString& no)
{
    return {{"id", id},          {"bill_no", no},       {"date", "1403/05/10"}, {"driver_name", "رضا کریمی"},
            {"plate", "345 ع 12"}, {"weight", 25000}, {"delivered_weight", QVariant()}, {"freight_amount", 50000000}};
}

// A window the backup page builds, kept with the page.
QWidget* from_backup_page(SweepFixture& f, const std::function<std::unique_ptr<QDialog>(pages::admin_pages::BackupPage&)>& make)
{
    auto page = std::make_shared<pages::admin_pages::BackupPage>(f.ctx);
    // release() gives up the unique_ptr's ownership; the shared_ptr on the next line takes it
    // over, so the window has one owner at a time.
    QDialog* window = make(*page).release();
    // The deleter captures the page, so the page lives at least as long as its window. The window
    // is deleted first, and only then does the deleter's own hold on the page go.
    return f.kept(std::shared_ptr<QDialog>(window, [page](QDialog* d) { delete d; }));
}

// The smart checks' popup over a window that holds the company.
class SmartHost : public QWidget, public W::ContextHolder {
public:
    // The popup's constructor is given nothing but this widget, so the company's context has to
    // travel with it through ContextHolder.
    explicit SmartHost(app::services::base::Context* c) : ContextHolder(c) {}
};

// Each row pairs a name with a function that opens the window on the running fixture. A new dialog
// needs only a new row, but its opener must return a QDialog, and its name must stay unique once
// everything other than letters and digits has become "_", since it turns into a test name.
const SweptWindow DIALOGS[] = {
    {"login", [](SweepFixture& f) { return kept_window<login::LoginDialog>(f); }},
    {"set-up wizard", [](SweepFixture& f) { return kept_window<login::SetupWizard>(f); }},
    {"password change", [](SweepFixture& f) { return kept_window<login::ChangePasswordDialog>(f, f.ctx); }},
    {"administrator password reset",
     [](SweepFixture& f) { return kept_window<login::ForgotPasswordDialog>(f, nullptr, f.company.path); }},
    {"hidden smart checks",
     [](SweepFixture& f) -> QWidget* {
         // Dismissed before the dialog is built, so that there is a hidden check for it to work
         // with.
         app::services::smart_checks::dismiss_code(f.ctx, QStringLiteral("freight_zero"));
         return kept_window<app::ui::smart_flags::HiddenChecksDialog>(f, f.ctx);
     }},
    {"smart checks popup",
     [](SweepFixture& f) -> QWidget* {
         auto* host = f.kept(std::make_shared<SmartHost>(&f.ctx));
         // The host gets its size and is shown before the popup is built over it.
         host->resize(700, 600);
         host->show();
         return new app::ui::smart_flags::SmartIssuesPopup(host);
     }},
    {"cloud backup folder",
     [](SweepFixture& f) { return from_backup_page(f, [](auto& p) { return p.make_cloud_dialog(); }); }},
    {"backup password",
     [](SweepFixture& f) { return from_backup_page(f, [](auto& p) { return p._password_prompt(true); }); }},
    {"report site account",
     [](SweepFixture& f) {
         return over_parent<pages::cloud_pages::AccountDialog>(f, f.ctx,
                                                              QVariantMap{{"code", "0012345678"}, {"name", "Abc"}});
     }},
    {"report site settings", [](SweepFixture& f) { return over_parent<pages::cloud_pages::PortalSettingsDialog>(f, f.ctx); }},
    {"expense category",
     [](SweepFixture& f) {
         return over_parent<pages::finance_pages::CategoryDialog>(f, QStringLiteral("زیرگروه جدید"), QString(),
                                                                 QString(), true, QStringLiteral("قبوض"));
     }},
    {"similar plates",
     [](SweepFixture& f) {
         // The same member is listed twice below, to agree with the group's count of 2.
         const QVariantMap member{{"full_name", "حسن"}, {"plate", "748 ع 31"}, {"bills_count", 2}, {"balance", 1500000}};
         return over_parent<pages::drivers::SimilarPlatesDialog>(
             f, f.ctx,
             QList<QVariantMap>{{{"plates", "748 ع 31 / 748 ع 31 - 44"}, {"names", "حسن / حسن رضایی"}, {"count", 2},
                                 {"missing_iran", 1}, {"drivers", QVariantList{member, member}}}});
     }},
    {"fleet handover",
     [](SweepFixture& f) {
         return over_parent<pages::drivers::HandoverDialog>(
             f, f.ctx,
             QVariantMap{{"id", 1}, {"full_name", "رسول"}, {"plate_two", "12"}, {"plate_letter", "ع"},
                         {"plate_three", "513"}, {"plate_iran", "44"}});
     }},
    {"factory tonnage import",
     [](SweepFixture& f) {
         return over_parent<pages::delivery_dialog::DeliveryImportDialog>(f, f.ctx, QStringLiteral("1403/05/10"));
     }},
    {"quick tonnage",
     [](SweepFixture& f) {
         return over_parent<pages::delivery_dialog::QuickTonnageDialog>(
             f, f.ctx, QList<QVariantMap>{tonnage_bill(1, "A"), tonnage_bill(2, "B")});
     }},
    {"bill tonnage",
     [](SweepFixture& f) { return over_parent<pages::delivery_dialog::TonnageEditDialog>(f, f.ctx, tonnage_bill(1, "A")); }},
    {"bill import",
     [](SweepFixture& f) {
         return over_parent<pages::bill_import_dialog::BillImportDialog>(f, f.ctx, QStringLiteral("1403/05/10"));
     }},
    {"opening bills preview",
     [](SweepFixture& f) {
         QVariantList items;
         // Every third item is a duplicate: 3, 6, 9 and 12 make 4, which leaves 8 new ones. The
         // totals passed below count only those 8: 8 × 85,000,000 = 680,000,000 freight and 8 ×
         // 76,500,000 = 612,000,000 commission. Change the loop and the totals must follow.
         for (int i = 1; i <= 12; ++i)
             items << QVariantMap{{"status", i % 3 ? "new" : "duplicate"}, {"bill_no", QString::number(1000 + i)},
                                  {"date", "1402/11/20"},   {"driver_name", "رضا کریمی"},
                                  {"plate", "12 ع 513 - 45"}, {"freight_amount", 85000000},
                                  {"commission_amount", 76500000}, {"note", "شماره بارنامه قبلا ثبت شده"}};
         return over_parent<pages::bill_import_dialog::OpeningPreviewDialog>(
             f, QVariantMap{{"total", 12}, {"ready", 8}, {"duplicates", 4}, {"errors", 0},
                            {"freight_total", 680000000}, {"commission_total", 612000000}, {"items", items}});
     }},
    {"plate warnings",
     [](SweepFixture& f) {
         QVariantList warnings;
         // Six warnings, for rows 2 to 7; odd rows are "handover" and even ones "completion", so
         // both kinds appear three times.
         for (int i = 2; i < 8; ++i)
             warnings << QVariantMap{{"row", i},           {"bill_no", QString::number(500 + i)},
                                     {"plate", "12 ع 513"}, {"name", "رضا کریمی"},
                                     {"matched", "رضا کریمی"}, {"confidence", i % 2 ? "handover" : "completion"},
                                     {"note", "کد ایران پلاک در فایل نبود و از پرونده راننده تکمیل شد"}};
         return over_parent<pages::bill_import_dialog::PlateWarningsDialog>(f, warnings);
     }},
    {"bill details",
     [](SweepFixture& f) {
         // The dialog is given an id, not the bill's data, so the id comes from pending_bill()
         // instead of being made up.
         const qint64 id = pending_bill(f).value("id").toLongLong();
         return over_parent<pages::bill_import_dialog::BillDetailsDialog>(f, f.ctx, id);
     }},
    {"opening debt import",
     [](SweepFixture& f) { return over_parent<pages::debt_import_dialog::DebtImportDialog>(f, f.ctx); }},
    {"cash receipt",
     [](SweepFixture& f) {
         return over_parent<pages::daily_receive_dialog::ManualReceiveDialog>(f, f.ctx, QStringLiteral("1403/05/10"));
     }},
    {"cash sheet closed",
     [](SweepFixture& f) {
         return over_parent<pages::daily::PostCloseDialog>(f, f.ctx, QStringLiteral("1403/05/10"),
                                                           QStringLiteral("برگه صندوق ذخیره شد."));
     }},
    {"after receipt: bank numbers", [](SweepFixture& f) { return over_parent<after::BankInfoDialog>(f, f.ctx, pending_bill(f)); }},
    {"after receipt: ask plates' bank numbers",
     [](SweepFixture& f) { return over_parent<after::AskPlateBankDialog>(f, f.ctx, QList<QVariantMap>{pending_bill(f)}); }},
    {"after receipt: driver mobile",
     [](SweepFixture& f) { return over_parent<after::DriverMobileDialog>(f, f.ctx, pending_bill(f)); }},
    {"after receipt: payment detail",
     [](SweepFixture& f) {
         return over_parent<after::PaymentDetailDialog>(f, f.ctx, pending_bill(f).value("id").toLongLong());
     }},
    {"after receipt: pay",
     [](SweepFixture& f) {
         return over_parent<after::PayDialog>(f, f.ctx, QList<QVariantMap>{pending_bill(f)}, QStringLiteral("bill"));
     }},
    {"support report",
     [](SweepFixture& f) {
         return over_parent<pages::health_page::SupportReportDialog>(f, f.ctx, app::services::health::Report{});
     }},
    {"status packet", [](SweepFixture& f) { return over_parent<pages::health_page::VendorPingDialog>(f, f.ctx); }},
    {"SMS pick people", [](SweepFixture& f) { return over_parent<sms::_PickPeopleDialog>(f, f.ctx, QStringLiteral("driver")); }},
    {"SMS send",
     [](SweepFixture& f) {
         return over_parent<sms::SendSmsDialog>(f, f.ctx, two_drivers(), QString(), QStringLiteral("bulk"),
                                                QStringLiteral("ارسال گروهی پیامک"));
     }},
    {"SMS manual inbound", [](SweepFixture& f) { return over_parent<sms::ManualInboundDialog>(f, f.ctx); }},
    {"SMS reply into the driver file",
     [](SweepFixture& f) {
         // Only the driver's id is taken from this bill; the message itself is made up below, with
         // the same card number as its text and as its value.
         const QVariantMap bill = pending_bill(f);
         return over_parent<sms::ApplyInboundDialog>(
             f, f.ctx,
             QVariantMap{{"id", 1}, {"mobile", "09121234567"}, {"date", "1403/05/10"}, {"time", "10:20"},
                         {"text", "6037991234567890"}, {"kind", "card"}, {"value", "6037991234567890"},
                         {"driver_id", bill.value("driver_id")}});
     }},
    {"debt receipt",
     [](SweepFixture& f) {
         return over_parent<pages::debts::PaymentDialog>(
             f, f.ctx,
             QVariantMap{{"id", 1}, {"driver_name", "رضا کریمی"}, {"plate", "345 ع 12"}, {"date", "1403/05/10"},
                         {"debit", 1000}, {"remaining", 1000}},
             QString(), false);
     }},
    {"update", [](SweepFixture& f) { return over_parent<pages::update_dialog::UpdateDialog>(f, f.ctx); }},
    {"record form",
     [](SweepFixture& f) -> QWidget* {
         auto* page = f.kept(std::make_shared<pages::branches_page::BranchesPage>(f.ctx));
         page->setup();
         // form_dialog is read only after setup() and open_new() have run, in that order. The page
         // is kept by the fixture because the form belongs to it and is used after this function
         // returns.
         page->open_new();
         return page->form_dialog;
     }},
    {"report preview",
     [](SweepFixture& f) {
         // The report changes hands from its maker to a shared_ptr, the form in which the preview
         // takes it.
         std::shared_ptr<app::reports::engine::Report> report(testing_support::sample_list(30, 6).release());
         return kept_window<app::reports::preview::ReportPreview>(f, nullptr, &f.ctx, report);
     }},
    {"help centre", [](SweepFixture& f) { return kept_window<app::ui::help_center::HelpCenter>(f, nullptr, &f.ctx); }},
};

TEST_P(DialogSizes, KeepWithinTheSmallScreen)
{
    // The skip has to stand in the test body itself: GTEST_SKIP returns from the function it is
    // written in, so inside a helper it would not stop the test.
    if (!on_the_small_screen())
        GTEST_SKIP() << "runs on the 800×800 screen";
    const SweptWindow& swept = GetParam();
    QWidget* window = swept.open(*this);
    auto* dialog = qobject_cast<QDialog*>(window);
    // Stops here when the opener gave null or a window that is no QDialog, as the lines below use
    // the pointer unchecked.
    ASSERT_TRUE(dialog) << swept.name;
    dialog->show();
    // Showing a dialog can leave layout and resize events queued; they are handled before anything
    // is measured.
    QApplication::processEvents();
    // Printed before the check, so passing dialogs leave their sizes in the log too. The least
    // size here is the layout's hint alone, while overflow() also counts an explicitly set minimum
    // and may report a larger one.
    std::cout << swept.name << ": " << dialog->width() << "×" << dialog->height() << ", least "
              << dialog->minimumSizeHint().width() << "×" << dialog->minimumSizeHint().height() << std::endl;
    // Compared as text so that a failure prints the offending sizes. EXPECT, not ASSERT: the
    // hiding and waiting below must happen after a failure too.
    EXPECT_EQ(overflow(dialog, small_cap()).toStdString(), "") << swept.name;
    dialog->hide();
    // Comes after hiding and before the test ends, while the fixture and the window it keeps still
    // exist.
    W::wait_veiled(10000);
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, DialogSizes, testing::ValuesIn(DIALOGS),
                         [](const auto& info) {
                             // GoogleTest takes only ASCII letters, digits and underscores in a
                             // parameter's name, so "after receipt: pay" becomes
                             // "after_receipt__pay". The cast to unsigned char matters because
                             // isalnum is undefined for negative values.
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The dialogs the pages build within a method and run at once, reached
// through the page.
class ModalDialogSizes : public DialogSizes {};

// A fixture class of its own gives this test its own suite, apart from the one run over DIALOGS.
// It has no parameter, so GetParam() must not be used here.
TEST_F(ModalDialogSizes, CashSheetHistory)
{
    if (!on_the_small_screen())
        GTEST_SKIP() << "runs on the 800×800 screen";
    pages::daily::DailyPage page(ctx);
    // show_history() blocks until measured_modal() rejects the dialog it runs; the cap is
    // therefore checked inside the callback, while the dialog is still alive.
    const QString faults = measured_modal([&] { page.show_history(); },
                                          [](QDialog* d) { return overflow(d, small_cap()); });
    EXPECT_EQ(faults.toStdString(), "");
}

// On the 800×800 screen the login grows to show its form whole: every box,
// the login button and every link below it in view, nothing to scroll (it
// kept its 600 px and hid «فراموشی رمز مدیر» below the fold).
TEST(SmallScreen, LoginShowsEveryControlUnscrolled)
{
    if (!on_the_small_screen())
        GTEST_SKIP() << "runs on the 800×800 screen";
    // A plain TEST has no fixture, so the set-up is done by hand and its order counts: locals are
    // destroyed in reverse, so the dialog goes first, then the company, then the look, and this
    // environment last.
    testing_support::TempEnv env;
    const testing_support::LookBack look_back;
    app::ui::theme::apply(*qApp, QStringLiteral("light"));
    // A company to choose, as an office has.
    testing_support::TestCompany company;
    login::LoginDialog dialog;
    dialog.show();
    QApplication::processEvents();
    EXPECT_LE(dialog.height(), small_cap().height());
    // A scroll bar whose maximum is 0 has no range to move in, which means that the content fits
    // its viewport.
    for (const QScrollArea* area : dialog.findChildren<QScrollArea*>())
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "the form scrolls";
    // In the dialog's own coordinates, the same ones mapTo(&dialog, …) gives below, so the
    // rectangles can be compared directly.
    const QRect window = dialog.rect();
    for (QWidget* control : std::initializer_list<QWidget*>{dialog.company, dialog.username, dialog.password, dialog.btn,
                                                            dialog.btn_new, dialog.btn_restore, dialog.btn_demo,
                                                            dialog.btn_forgot}) {
        // isHidden() is true only for a control that is itself hidden, so one that the login does
        // not offer is passed over, while one that is merely scrolled out of view is still
        // checked.
        if (control->isHidden())
            continue;
        // Starts as the control's whole rectangle and is cut down by each scroll area around it. A
        // 40 px high button at y = 590 in a viewport that ends at y = 600 keeps only 10 px, and
        // the size check below fails.
        QRect shown(control->mapTo(&dialog, QPoint(0, 0)), control->size());
        // What a scroll area around the control leaves of it in view.
        for (QWidget* up = control->parentWidget(); up && up != &dialog; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up))
                shown &= QRect(area->viewport()->mapTo(&dialog, QPoint(0, 0)), area->viewport()->size());
        // Buttons are named by their caption in a failure message; the other controls have no
        // caption and go by their class name.
        const auto* button = qobject_cast<QPushButton*>(control);
        const std::string name = button ? button->text().toStdString() : control->metaObject()->className();
        EXPECT_EQ(shown.size(), control->size()) << name << " partly out of view";
        // Catches what the size check cannot: a control outside every scroll area is never cut,
        // yet may still reach past the dialog's edge.
        EXPECT_TRUE(window.contains(shown)) << name;
    }
}

}  // namespace dialog_sizes
