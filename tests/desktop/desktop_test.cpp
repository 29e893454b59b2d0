// The program on a desktop as a clerk has it: the main window maximised by a
// window manager on a real (virtual) X server, keys sent through the server
// with xdotool. Run by desktop_session.sh at 1440 x 900 and 1366 x 768; skips
// itself without such a session.
#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/admin/admin.h"
#include "app/services/bills/bills.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/services/sms/inbox.h"
#include "app/ui/login/login.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/dashboard.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/pages/sms_pages/history_tab.h"
#include "app/ui/pages/sms_pages/inbox_tab.h"
#include "app/ui/pages/sms_pages/sms_page.h"
#include "app/ui/preview.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/refreshable.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/layout_checks.h"
#include "support/login_company.h"
#include "support/pages.h"
#include "support/temp_env.h"
#include "desktop/desktop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using desktop_testing::click;
using desktop_testing::Desktop;
using desktop_testing::focused_text;
using desktop_testing::key;
using desktop_testing::type;
using desktop_testing::type_persian;
using desktop_testing::xdotool;
using app::ui::main_window::MainWindow;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
using testing_support::until;
namespace bills = app::services::bills;
namespace drv = app::services::drivers;

// The text of a PDF as pdftotext reads it, in the letters' plain forms and
// Latin digits (the text layer gives the digits as drawn, Persian in the
// report face).
QString pdf_text(const QString& path)
{
    QProcess run;
    run.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    run.waitForFinished(30000);
    QString text = QString::fromUtf8(run.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // pdftotext marks the runs of each direction with embedding controls.
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return app::core::jalali::to_latin_digits(text.remove(marks));
}


// A bill keyed as a clerk keys it: Return from field to field, a piece of the
// driver's name that one driver alone matches taken by Return, Tab out of the
// address box, Ctrl+S. The bill is stored with that driver.
TEST_F(Desktop, KeyedBillIsSavedWithItsDriver)
{
    auto* page = open<app::ui::pages::drivers::BillsPage>(QStringLiteral("bills"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(open_form(page));
    const auto focus_in = [&](const char* field) {
        QWidget* f = QApplication::focusWidget();
        QWidget* w = app::ui::crud::focus_widget(page->field(QString::fromLatin1(field)));
        return f && (f == w || w->isAncestorOf(f));
    };
    key(QStringLiteral("Return"));  // today's date
    type(QStringLiteral("B-90"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(type_persian(QStringLiteral("سعید")));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(until([&] { return focus_in("is_debtor"); }, 3000)) << "Return did not take the one driver";
    for (int i = 0; i < 5; ++i)  // debtor, after receipt, receiver, national code, origin
        key(QStringLiteral("Return"));
    ASSERT_TRUE(type_persian(QStringLiteral("مشهد")));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(focus_in("address"));
    type(QStringLiteral("Azadi 12"));
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(focus_in("cargo")) << "Tab did not leave the address";
    for (int i = 0; i < 4; ++i)  // cargo, its kind, body type, branch
        key(QStringLiteral("Return"));
    type(QStringLiteral("12500"));
    key(QStringLiteral("Return"));
    key(QStringLiteral("Return"));  // delivered weight
    ASSERT_TRUE(focus_in("freight_amount"));
    type(QStringLiteral("10000000"));
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(until([&] { return !page->form_dialog->isVisible(); }, 5000));
    until([&] { return !page->loading(); });
    const auto stored = app::core::db::to_maps(bills::list_bills(*ctx, {}));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().value("driver_id").toLongLong(), saeed);
    EXPECT_EQ(stored.first().value("bill_no").toString(), QStringLiteral("B-90"));
    EXPECT_EQ(stored.first().value("destination").toString(), QStringLiteral("مشهد"));
    EXPECT_EQ(stored.first().value("address").toString(), QStringLiteral("Azadi 12"));
    EXPECT_EQ(stored.first().value("freight_amount").toLongLong(), 10000000);
}

// The bills list printed to PDF holds every amount the list shows, whole.
TEST_F(Desktop, PrintedBillsListHoldsEveryShownAmount)
{
    const QString today = app::core::jalali::today();
    const QList<qint64> freights{1348750000, 987654321, 25000000};
    for (int i = 0; i < freights.size(); ++i)
        bills::save(*ctx, {{"date", today},
                           {"bill_no", QStringLiteral("P-%1").arg(i + 1)},
                           {"driver_id", i % 2 ? saeed : reza},
                           {"receiver_name", "شرکت بازرگانی سیمان و گچ شمال‌غرب"},
                           {"destination", "بندرعباس"},
                           {"weight", 24500},
                           {"freight_amount", freights[i]}});
    auto* page = open<app::ui::pages::drivers::BillsPage>(QStringLiteral("bills"));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->table->proxy->rowCount(), freights.size());
    QStringList amounts;
    for (int c = 0; c < page->table->columns.size(); ++c) {
        if (page->table->isColumnHidden(c) || page->table->columns[c].kind != QLatin1String("money"))
            continue;
        for (int r = 0; r < page->table->proxy->rowCount(); ++r) {
            const QString shown =
                app::ui::widgets::strip_isolates(page->table->proxy->index(r, c).data(Qt::DisplayRole).toString());
            if (!shown.isEmpty())
                amounts << shown;
        }
    }
    ASSERT_FALSE(amounts.isEmpty());

    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("bills.pdf"));
    seam.file_name_next(pdf);
    QTest::mouseClick(page->btn_print, Qt::LeftButton);
    app::reports::preview::ReportPreview* preview = nullptr;
    ASSERT_TRUE(until([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<app::reports::preview::ReportPreview*>(w); p && p->isVisible())
                preview = p;
        return preview && preview->page_count() > 0;
    }));
    QTest::mouseClick(preview->btn_pdf, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return QFileInfo(pdf).size() > 0 && app::ui::widgets::veiled_count() == 0; }, 20000));
    preview->close();
    const QString text = pdf_text(pdf);
    QStringList missing;
    for (const QString& amount : std::as_const(amounts))
        if (!text.contains(amount))
            missing << amount;
    EXPECT_TRUE(missing.isEmpty()) << "not whole on paper: " << missing.join(QStringLiteral(", ")).toStdString()
                                   << "\n" << text.toStdString();
}

// The forms and the views a clerk opens show every field whole on this screen:
// no field, caption or button lies (in part) outside what its window shows,
// once a form that is taller than the screen is scrolled to it; nothing needs
// scrolling sideways.
TEST_F(Desktop, DriverFormShowsEveryField)
{
    auto* page = open<app::ui::crud::CrudPage>(QStringLiteral("drivers"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(open_form(page));
    expect_on_screen(page->form_dialog);
    const QStringList hidden = testing_support::unreachable_parts(page->form_dialog);
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Desktop, BillFormShowsEveryField)
{
    auto* page = open<app::ui::crud::CrudPage>(QStringLiteral("bills"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(open_form(page));
    expect_on_screen(page->form_dialog);
    const QStringList hidden = testing_support::unreachable_parts(page->form_dialog);
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Desktop, BankNumberViewShowsEveryField)
{
    const QVariantMap driver = drv::get(*ctx, reza).value_or(QVariantMap());
    app::ui::pages::after_receipt_page::BankInfoDialog dialog(window.get(), *ctx, driver);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(300);
    expect_on_screen(&dialog);
    const QStringList hidden = testing_support::hidden_parts(&dialog);
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QLatin1Char('\n')).toStdString();
}

// The payment page's bands in the maximised window, its search box open:
// every item whole in view, no two overlapping.
TEST_F(Desktop, PaymentFiltersShowWhole)
{
    auto* page = open<app::ui::pages::after_receipt_page::AfterReceiptPage>(QStringLiteral("after_receipt"));
    ASSERT_TRUE(page);
    QTest::mouseClick(page->btn_search_toggle, Qt::LeftButton);
    QTest::qWait(200);
    expect_on_screen(window.get());
    // The bands above the list; the note under it may lie below the fold.
    QList<QWidget*> items;
    for (QWidget* w : testing_support::bar_items(page))
        if (w != page->table && w->y() < page->table->y())
            items << w;
    QStringList faults = testing_support::overlap_faults(page, items);
    for (QWidget* w : std::as_const(items))
        if (testing_support::visible_part(w).size() != w->size())
            faults << testing_support::describe_widget(w) + QStringLiteral(" is not whole in view");
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

// Every window fits the screen's free area at the display scale in force
// (run at 100 % and at 150 % on 1366 x 768): the main window, its minimum
// included, with the user menu (the way back to another scale) and the
// sidebar on screen; the login and the set-up wizard likewise.
TEST_F(Desktop, WindowsFitTheScreenAtTheScaleInForce)
{
    const QRect screen = window->screen()->availableGeometry();
    expect_on_screen(window.get());
    EXPECT_LE(window->minimumSize().width(), screen.width());
    EXPECT_LE(window->minimumSize().height(), screen.height());
    for (QWidget* part : {static_cast<QWidget*>(window->_foot_menu), static_cast<QWidget*>(window->side)}) {
        const QRect shown(part->mapToGlobal(QPoint(0, 0)), part->size());
        EXPECT_TRUE(screen.intersects(shown)) << testing_support::describe_widget(part).toStdString();
        EXPECT_TRUE(screen.contains(shown.center())) << testing_support::describe_widget(part).toStdString();
    }
    const testing_support::TempEnv env;
    for (const bool wizard : {false, true}) {
        SCOPED_TRACE(wizard ? "set-up wizard" : "login");
        std::unique_ptr<QDialog> dialog;
        if (wizard)
            dialog = std::make_unique<app::ui::login::SetupWizard>();
        else
            dialog = std::make_unique<app::ui::login::LoginDialog>();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QTest::qWait(400);
        expect_on_screen(dialog.get());
        EXPECT_LE(dialog->minimumSize().width(), screen.width());
        EXPECT_LE(dialog->minimumSize().height(), screen.height());
        dialog->hide();
    }
}

// The page list longer than the column shows so on the screen: its bar, and
// the round sign at its foot, drawn to stand out of the column; pressed with
// the mouse, the sign scrolls the list on until its last entry shows whole,
// and goes. Run at 100 % and at 110 % on 1366 x 768, where «مدیریت» lay
// behind the user's footer with nothing on screen to tell so.
TEST_F(Desktop, SidebarShowsThatItsListGoesOn)
{
    past_the_start();
    auto* area = window->side->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    if (area->verticalScrollBar()->maximum() == 0)
        GTEST_SKIP() << "the whole page list fits this screen";
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    auto* more = window->side->findChild<QAbstractButton*>(QStringLiteral("NavMore"));
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(more->isVisible());
    // Drawn so that it stands out of the column beside it.
    QScreen* screen = window->screen();
    const auto drawn_at = [&](QPoint p) {
        p = more->mapToGlobal(p) - screen->geometry().topLeft();
        return screen->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    const QColor sign = drawn_at(QPoint(4, more->height() / 2));
    const QColor beside = drawn_at(QPoint(-12, more->height() / 2));
    EXPECT_GE(std::abs(sign.red() - beside.red()) + std::abs(sign.green() - beside.green())
                  + std::abs(sign.blue() - beside.blue()), 60)
        << sign.name().toStdString() << " on " << beside.name().toStdString();

    QPushButton* last = nullptr;
    for (QPushButton* b : window->nav_buttons)
        if (!last || b->y() > last->y())
            last = b;
    const auto whole = [](QWidget* w) {
        return testing_support::visible_part(w) == QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    };
    EXPECT_FALSE(whole(last));
    for (int i = 0; i < 20 && more->isVisible(); ++i)
        click(more);
    EXPECT_TRUE(until([&] { return !more->isVisible(); }, 3000))
        << area->verticalScrollBar()->value() << " of " << area->verticalScrollBar()->maximum();
    EXPECT_TRUE(whole(last)) << last->text().toStdString();
}

// The smart-check pop-up opens beside the work without taking the keyboard:
// the window worked in stays active and the keys go on reaching its box.
TEST_F(Desktop, SmartPopupLeavesTheKeyboardWhereItWas)
{
    auto* page = open<app::ui::pages::drivers::DriversPage>(QStringLiteral("drivers"));
    ASSERT_TRUE(page);
    // The pop-up waits while the tour of a new company runs: it is ended first.
    until([&] { return !window->_tour.isNull(); }, 3000);
    delete window->_tour.data();
    QTest::qWait(100);
    page->search->setFocus();
    ASSERT_TRUE(until([&] { return QApplication::focusWidget() == page->search; }));
    window->set_smart_issues(QStringLiteral("daily"),
                             {QVariantMap{{"code", "daily_open_old"}, {"title", QStringLiteral("صندوق باز مانده")},
                                          {"severity", "info"}}});
    ASSERT_TRUE(until([&] { return window->_smart_popup && window->_smart_popup->isVisible(); }));
    QTest::qWait(600);
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    EXPECT_EQ(QApplication::focusWidget(), page->search);
    key(QStringLiteral("x"));
    EXPECT_TRUE(until([&] { return page->search->text() == QStringLiteral("x"); }, 3000)) << page->search->text().toStdString();
    window->_smart_popup->close();
}

// The cash page on the screen it runs on: its two lists («بدهکاران امروز» and
// «دریافت بدهی‌های قبلی») each keep room for three readable rows, and what
// the window cannot show at once is reached by scrolling the page.
TEST_F(Desktop, CashPageListsKeepThreeRows)
{
    // Four older debts received today, and four debt rows typed on the sheet.
    const QString today = app::core::jalali::today();
    for (const qint64 driver : {reza, saeed, reza, saeed}) {
        const qint64 debt = app::services::debts::save(
            *ctx, {{"driver_id", driver}, {"date", app::core::jalali::add_days(today, -20)}, {"debit", 900000}});
        app::services::debts::add_payment(*ctx, debt, today, 300000, QStringLiteral("cash"), true);
    }
    window->open_page(QStringLiteral("daily"));
    auto* page = qobject_cast<app::ui::pages::daily::DailyPage*>(window->page(QStringLiteral("daily")));
    ASSERT_TRUE(page);
    QTest::qWait(800);
    for (int i = 0; i < 4; ++i)
        page->add_debt_row();
    QTest::qWait(300);
    ASSERT_TRUE(page->due_table->isVisible());
    for (QTableView* list : {static_cast<QTableView*>(page->debt_table), static_cast<QTableView*>(page->due_table)}) {
        const int row = list->verticalHeader()->defaultSectionSize();
        EXPECT_GE(list->viewport()->height(), 3 * row) << testing_support::describe_widget(list).toStdString();
    }
    // The page and its top bar, with the page's scroll area between.
    QWidget* area = page;
    while (area && !qobject_cast<QScrollArea*>(area))
        area = area->parentWidget();
    ASSERT_TRUE(area);
    const QStringList faults = testing_support::unreachable_parts(area->parentWidget());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

namespace {

const QString LONG_RECEIVER = QStringLiteral("شرکت بازرگانی و تولیدی سیمان و گچ شمال‌غرب ایرانیان");

// The main list of a list page, the payment page or (its receipts) the cash page.
app::ui::widgets::DataTable* page_list(QWidget* page)
{
    if (auto* crud = qobject_cast<app::ui::crud::CrudPage*>(page))
        return crud->table;
    if (auto* pay = qobject_cast<app::ui::pages::after_receipt_page::AfterReceiptPage*>(page))
        return pay->table;
    if (auto* cash = qobject_cast<app::ui::pages::daily::DailyPage*>(page))
        return cash->due_table;
    return nullptr;
}

}  // namespace

void desktop_testing::Desktop::add_work(qint64 driver, const QString& bill_no, qint64 debit, qint64 received, qint64 freight, bool debtor)
{
    const QString today = app::core::jalali::today();
    const qint64 debt = app::services::debts::save(
        *ctx, {{"driver_id", driver}, {"date", app::core::jalali::add_days(today, -20)}, {"debit", debit}});
    app::services::debts::add_payment(*ctx, debt, today, received, QStringLiteral("cash"), true);
    bills::save(*ctx, {{"date", today},
                       {"bill_no", bill_no},
                       {"driver_id", driver},
                       {"receiver_name", LONG_RECEIVER},
                       {"destination", "بندرعباس"},
                       {"weight", 24500},
                       {"freight_amount", freight},
                       {"commission_amount", freight / 10},
                       {"is_debtor", debtor ? 1 : 0},
                       {"is_after_receipt", 1}});
}

// The lists on the screen they run on, with long names and large amounts:
// the drivers' «مانده بدهی», the debtors' «مانده», the payment list's
// «سهم راننده» and «پلاک» and the bills list's «پلاک» read whole as the page
// opens; the text columns give way instead.
TEST_F(Desktop, ListsShowTheirKeyColumnsWhole)
{
    const QString today = app::core::jalali::today();
    const qint64 long_named = drv::save(
        *ctx, {{"full_name", "محمدحسین عبدالرحیم‌زاده قره‌باغی"}, {"plate_two", "88"}, {"plate_letter", "ق"},
               {"plate_three", "999"}, {"plate_iran", "99"}, {"mobile", "09123456789"},
               {"vehicle_type", "کامیون تک"}, {"body_type", "کفی"}, {"capacity_ton", 26},
               {"cargo_kinds", "فله|کیسه‌ای|پالت|ماشین‌آلات سنگین صنعتی|مواد شیمیایی"}, {"is_active", true}});
    for (const qint64 driver : {reza, saeed, long_named}) {
        app::services::debts::save(*ctx, {{"driver_id", driver},
                                          {"date", app::core::jalali::add_days(today, -30)},
                                          {"debit", 1348750000},
                                          {"destination", "بندرعباس"},
                                          {"description", "مانده کرایه بارنامه‌های ماه گذشته به همراه کسر بیمه و عوارض"}});
        bills::save(*ctx, {{"date", today},
                           {"bill_no", QStringLiteral("AR-%1").arg(driver)},
                           {"driver_id", driver},
                           {"receiver_name", LONG_RECEIVER},
                           {"destination", "بندرعباس"},
                           {"address", "بلوار شهید بهشتی، کوچه دوازدهم، انبار شماره سه"},
                           {"weight", 24500},
                           {"freight_amount", 1348750000},
                           {"commission_amount", 134875000},
                           {"is_after_receipt", 1}});
    }
    struct Case {
        const char* page;
        QStringList keys;
    };
    const QList<Case> cases{{"drivers", {QStringLiteral("balance")}},
                            {"debts", {QStringLiteral("remaining")}},
                            {"after_receipt", {QStringLiteral("plate"), QStringLiteral("commission_amount")}},
                            {"bills", {QStringLiteral("plate")}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QString key = QString::fromLatin1(c.page);
        window->open_page(key);
        QWidget* page = window->page(key);
        ASSERT_TRUE(page);
        app::ui::widgets::DataTable* list = page_list(page);
        ASSERT_TRUE(list);
        ASSERT_TRUE(until([&] { return list->proxy->rowCount() >= 3; }, 10000)) << list->proxy->rowCount();
        QTest::qWait(400);
        const QStringList faults = testing_support::cut_columns(list, c.keys);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
    }
}

namespace {

// One line per shown column of `list` whose title the header cuts: a section
// narrower than its title, or one lying (in part) outside the list's width.
QStringList cut_titles(app::ui::widgets::DataTable* list)
{
    QStringList faults;
    const QHeaderView* header = list->horizontalHeader();
    for (int c = 0; c < list->columns.size(); ++c) {
        if (list->isColumnHidden(c))
            continue;
        const QString& title = list->columns[c].title;
        const int left = header->sectionViewportPosition(c);
        if (header->sectionSize(c) < header->sectionSizeHint(c))
            faults << QStringLiteral("%1 is %2 px wide for a %3 px title")
                          .arg(title)
                          .arg(header->sectionSize(c))
                          .arg(header->sectionSizeHint(c));
        if (left < 0 || left + header->sectionSize(c) > list->viewport()->width())
            faults << QStringLiteral("%1 lies at %2..%3 in a list %4 px wide")
                          .arg(title)
                          .arg(left)
                          .arg(left + header->sectionSize(c))
                          .arg(list->viewport()->width());
    }
    // The page around the list scrolls sideways no more than the list does.
    if (testing_support::visible_part(header).size() != header->size())
        faults << QStringLiteral("the titles show %1 of %2 px in the window")
                      .arg(testing_support::visible_part(header).width())
                      .arg(header->width());
    return faults;
}

}  // namespace

// The SMS page's send log and driver replies on the screen they run on, with
// long messages: every column title reads whole, «متن پیامک» included, with
// no sideways scroll of the list or the page to reach it.
TEST_F(Desktop, SmsListsShowTheirTitlesWhole)
{
    const QString today = app::core::jalali::today();
    company.db.write([&](app::core::db::Connection& c) {
        for (int i = 0; i < 6; ++i)
            c.execute("INSERT INTO sms_log (date, time, kind, mobile, name, text, parts, status, provider, error) "
                      "VALUES (:d, '10:15', 'debt', '09121234567', :n, :t, 2, :s, 'custom', :e)",
                      {{"d", today},
                       {"n", QStringLiteral("محمدحسین عبدالرحیم‌زاده قره‌باغی")},
                       {"t", QStringLiteral("راننده گرامی، مانده بدهی شما تا امروز ۱٬۳۴۸٬۷۵۰٬۰۰۰ ریال است؛ "
                                            "لطفا برای تسویه با دفتر تماس بگیرید.")},
                       {"s", QString::fromLatin1(i % 2 ? "failed" : "sent")},
                       {"e", i % 2 ? QVariant(QStringLiteral("اعتبار پنل برای این ارسال کافی نیست")) : QVariant()}});
    });
    namespace sms = app::services::sms;
    sms::add_inbound_manually(*ctx, QStringLiteral("09121234567"),
                              QStringLiteral("سلام کارت من ۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۳ به نام رضا کریمی است، لطفا کرایه را به همین کارت بریزید"));
    sms::add_inbound_manually(*ctx, QStringLiteral("09128889900"), QStringLiteral("شبا IR820540102680020817909002"));
    sms::add_inbound_manually(*ctx, QStringLiteral("09124445566"), QStringLiteral("لغو"));
    window->open_page(QStringLiteral("sms"));
    auto* page = qobject_cast<app::ui::pages::finance_pages::TabsPage*>(window->page(QStringLiteral("sms")));
    ASSERT_TRUE(page);
    // Each tab is built when first shown: the clerk passes through them all.
    app::ui::pages::sms_pages::HistoryTab* history = nullptr;
    app::ui::pages::sms_pages::InboxTab* inbox = nullptr;
    int history_at = -1, inbox_at = -1;
    for (int i = 0; i < page->tabs->count(); ++i) {
        page->tabs->setCurrentIndex(i);
        if (auto* t = qobject_cast<app::ui::pages::sms_pages::HistoryTab*>(page->built_tab(i)))
            std::tie(history, history_at) = std::pair(t, i);
        if (auto* t = qobject_cast<app::ui::pages::sms_pages::InboxTab*>(page->built_tab(i)))
            std::tie(inbox, inbox_at) = std::pair(t, i);
    }
    ASSERT_TRUE(history && inbox);
    const QList<std::tuple<int, QWidget*, app::ui::widgets::DataTable*>> tabs{{history_at, history, history->table},
                                                                              {inbox_at, inbox, inbox->table}};
    for (const auto& [at, tab, list] : tabs) {
        SCOPED_TRACE(tab->metaObject()->className());
        page->tabs->setCurrentIndex(at);
        if (auto* r = dynamic_cast<app::ui::widgets::Refreshable*>(tab))
            r->refresh();
        ASSERT_TRUE(until([&] { return list->proxy->rowCount() >= 3; }, 10000)) << list->proxy->rowCount();
        QTest::qWait(400);
        const QStringList faults = cut_titles(list);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
    }
}

namespace {


}  // namespace

// The driver boxes that share the page's list of drivers take the driver as
// the bill form's does: a piece of the name one driver alone matches, typed,
// and Return. The cash page's manual debtor row and its «ثبت دریافت», the
// report centre's «صورت‌حساب راننده» and its debtors filter.
TEST_F(Desktop, ReturnTakesTheDriverInEverySharedDriverBox)
{
    namespace W = app::ui::widgets;
    // Types the piece into `box` (clicked into first) and presses Return.
    const auto take_saeed = [&](W::SearchCombo* box) {
        // Not under the smart-check pop-up, which a clerk would close first.
        if (window->_smart_popup)
            window->_smart_popup->close();
        click(box->lineEdit());
        if (!until([&] { return QApplication::focusWidget() == box; }, 3000))
            return QStringLiteral("the box did not take the focus");
        if (!type_persian(QStringLiteral("سعید")))
            return QStringLiteral("the piece did not go in");
        key(QStringLiteral("Return"));
        if (!until([&] { return box->current_data() == QVariant(saeed); }, 3000))
            return QStringLiteral("Return left \"%1\" with no driver").arg(box->lineEdit()->text());
        return QString();
    };

    auto* daily = open<app::ui::pages::daily::DailyPage>(QStringLiteral("daily"));
    ASSERT_TRUE(daily);
    // The tour of a new company would take the clicks.
    until([&] { return !window->_tour.isNull(); }, 3000);
    delete window->_tour.data();
    QTest::qWait(300);
    if (window->_smart_popup)
        window->_smart_popup->close();
    click(daily->btn_add_row);
    ASSERT_TRUE(until([&] { return daily->debt_table->rowCount() == 1; }, 3000));
    auto* row_box = qobject_cast<W::SearchCombo*>(daily->debt_table->cellWidget(0, 0));
    ASSERT_TRUE(row_box);
    EXPECT_EQ(take_saeed(row_box).toStdString(), "") << "the manual debtor row";

    // The receipt dialog is modal: it is worked in from within its own run.
    if (window->_smart_popup)
        window->_smart_popup->close();
    const QString in_dialog = desktop_testing::in_modal_dialog([&] { click(daily->btn_manual_receive); },
                                                               [&](QDialog* dialog) {
                                                                   auto* box = dialog->findChild<W::SearchCombo*>();
                                                                   return box ? take_saeed(box)
                                                                              : QStringLiteral("no driver box");
                                                               });
    EXPECT_EQ(in_dialog.toStdString(), "") << "«ثبت دریافت»";

    // The cash page asks before its unsaved row is left.
    seam.answer_next(QMessageBox::Yes);
    auto* reports = open<app::ui::pages::reports_page::ReportsPage>(QStringLiteral("reports"));
    ASSERT_TRUE(reports);
    for (const char* report : {"statement", "debtors"}) {
        SCOPED_TRACE(report);
        app::ui::pages::reports_page::ReportTile* tile = nullptr;
        for (auto* t : std::as_const(reports->tiles))
            if (t->item.key == QLatin1String(report))
                tile = t;
        ASSERT_TRUE(tile);
        click(tile);
        ASSERT_TRUE(until([&] { return reports->current == &tile->item; }, 3000));
        W::SearchCombo* box = QLatin1String(report) == QLatin1String("statement") ? reports->drv : reports->d_driver;
        ASSERT_TRUE(until([&] { return box->isVisible(); }, 3000));
        // A box below the fold is scrolled to, as Tab would.
        for (QWidget* up = box->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up))
                W::show_whole(area, box);
        QTest::qWait(200);
        EXPECT_EQ(take_saeed(box).toStdString(), "");
    }
}

// At the login a user chosen from the open list is followed by the password:
// Alt+Down, the arrows to «زهرا کاظمی (hesab7)», Return, and the password
// typed next goes into the password box, hidden, the name left as chosen.
TEST_F(Desktop, PasswordFollowsAUserChosenFromTheList)
{
    const testing_support::TempEnv env;
    const QString path = testing_support::make_company(QStringLiteral("البرز"));
    {
        app::core::db::Database db(path);
        db.initialize();
        auto session = app::services::admin::login(db, QStringLiteral("boss"), testing_support::company_password());
        app::services::base::Context admin_ctx(db, session);
        for (const auto& [user, name] : {std::pair{"hesab7", "زهرا کاظمی"}, std::pair{"yousef", "یوسف رحیمی"}})
            app::services::admin::save_user(admin_ctx, {{"username", QString::fromLatin1(user)},
                                                        {"full_name", QString::fromUtf8(name)},
                                                        {"role", "operator"},
                                                        {"password", "Kazemi-2024"}});
        db.dispose();
    }
    app::ui::login::LoginDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(until([&] { return QApplication::activeWindow() == &dialog; }));
    const QString chosen = QStringLiteral("زهرا کاظمی (hesab7)");
    ASSERT_GE(dialog.username->findText(chosen), 0);
    dialog.username->setFocus();
    ASSERT_TRUE(until([&] { return QApplication::focusWidget() == dialog.username; }));
    key(QStringLiteral("alt+Down"));
    QAbstractItemView* list = dialog.username->view();
    ASSERT_TRUE(until([&] { return list->isVisible(); }, 3000));
    key(QStringLiteral("End"));
    for (int i = 0; i < 4 && list->currentIndex().data().toString() != chosen; ++i)
        key(QStringLiteral("Up"));
    ASSERT_EQ(list->currentIndex().data().toString(), chosen);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(until([&] { return !list->isVisible(); }, 3000));
    type(QStringLiteral("Kazemi-2024"));
    EXPECT_TRUE(until([&] { return dialog.password->text() == QStringLiteral("Kazemi-2024"); }, 3000))
        << "the focus is on " << testing_support::describe_widget(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(dialog.username->currentText(), chosen);
    EXPECT_EQ(dialog._username_text(), QStringLiteral("hesab7"));
    dialog.hide();
}


namespace {

// The scroll area of the main window that holds `page`.
QScrollArea* page_area(QWidget* page)
{
    for (QWidget* up = page; up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    return nullptr;
}

// A line for each scroll area under `root` that a user would scroll sideways:
// its content wider than its view.
QStringList sideways(QWidget* root)
{
    QStringList faults;
    QList<QScrollArea*> areas = root->findChildren<QScrollArea*>();
    if (auto* own = qobject_cast<QScrollArea*>(root))
        areas.prepend(own);
    for (const QScrollArea* area : std::as_const(areas))
        if (area->isVisible() && area->horizontalScrollBar()->maximum() > 0)
            faults << QStringLiteral("%1 scrolls %2 px sideways: its content needs %3 px in %4")
                          .arg(testing_support::describe_widget(area))
                          .arg(area->horizontalScrollBar()->maximum())
                          .arg(area->widget()->minimumSizeHint().width())
                          .arg(area->viewport()->width());
    return faults;
}

int column_of(const app::ui::widgets::DataTable* list, const QString& key)
{
    for (int c = 0; c < list->columns.size(); ++c)
        if (list->columns[c].key == key)
            return c;
    return -1;
}

}  // namespace

// The pages a clerk works in all day fit the screen's width, whatever page
// was visited before and whichever tab was shown: the cash page with its
// figures and lists, the payment page, every tab of the SMS page («تنظیمات
// پنل» included) and the bills list; nothing scrolls sideways, not even as
// the keyboard walks the controls, and the cash page's «مانده مغایرت» card,
// its actions and its receipts' amounts show whole.
TEST_F(Desktop, WorkPagesFitTheScreenWidth)
{
    company.db.set_setting(QStringLiteral("use_due_dates"), true);
    const qint64 long_named = drv::save(
        *ctx, {{"full_name", "محمدحسین عبدالرحیم‌زاده قره‌باغی"}, {"plate_two", "88"}, {"plate_letter", "ق"},
               {"plate_three", "999"}, {"plate_iran", "99"}, {"is_active", true}});
    for (const qint64 driver : {reza, saeed, long_named})
        add_work(driver, QStringLiteral("W-%1").arg(driver), 1348750000, 300000000, 1348750000, true);
    past_the_start();

    auto* daily = open<app::ui::pages::daily::DailyPage>(QStringLiteral("daily"));
    ASSERT_TRUE(daily);
    for (app::ui::widgets::MoneyEdit* amount : {daily->commission, daily->card_total, daily->cash_total,
                                                daily->card_to_card, daily->discount})
        amount->setValue(qint64(13487500000));
    daily->pull_debtors(true);
    ASSERT_TRUE(until([&] { return daily->due_table->proxy->rowCount() == 3; }, 10000));
    QTest::qWait(500);
    {
        SCOPED_TRACE("daily");
        QStringList faults = sideways(page_area(daily));
        for (QWidget* part : {static_cast<QWidget*>(daily->t_var), static_cast<QWidget*>(daily->btn_print),
                              static_cast<QWidget*>(daily->btn_close)})
            if (testing_support::visible_part(part).size() != part->size())
                faults << testing_support::describe_widget(part) + QStringLiteral(" is not whole in view");
        faults << testing_support::cut_columns(daily->due_table, {QStringLiteral("paid_today"), QStringLiteral("remaining")});
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    struct Visit {
        const char* page;
        int tab;  // -1: the page has no tabs
    };
    QList<Visit> visits{{"after_receipt", -1}};
    const int sms_tabs = int(app::ui::pages::sms_pages::SMS_TABS().size());
    for (int t = sms_tabs - 1; t >= 0; --t)  // «تنظیمات پنل» (the last) first
        visits.append({"sms", t});
    visits.append({"bills", -1});
    for (const Visit& visit : std::as_const(visits)) {
        SCOPED_TRACE(std::string(visit.page) + " " + std::to_string(visit.tab));
        // The cash page asks before its unsaved figures are left.
        seam.answer_next(QMessageBox::Yes);
        window->open_page(QString::fromLatin1(visit.page));
        QWidget* page = window->page(QString::fromLatin1(visit.page));
        ASSERT_TRUE(page);
        if (visit.tab >= 0)
            page->findChild<QTabWidget*>()->setCurrentIndex(visit.tab);
        QTest::qWait(600);
        QStringList faults = sideways(page_area(page));
        // The keyboard walks the first controls of the page.
        QWidget* first = page->nextInFocusChain();
        first->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 6; ++i) {
            key(QStringLiteral("Tab"));
            faults << sideways(page_area(page));
        }
        faults.removeDuplicates();
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

// The first click on a row's tick box ticks it: the page around the list
// stays where it is under the mouse. On the payment, bills and debtors lists,
// and on the cash page's receipts, whose first click picks the row.
TEST_F(Desktop, FirstClickOnARowTicksIt)
{
    QList<qint64> drivers{reza, saeed};
    for (int i = 0; i < 6; ++i)
        drivers << drv::save(*ctx, {{"full_name", QStringLiteral("راننده شماره %1").arg(i + 1)},
                                    {"plate_two", QString::number(20 + i)}, {"plate_letter", "ج"},
                                    {"plate_three", QString::number(300 + i)}, {"plate_iran", "22"},
                                    {"is_active", true}});
    for (const qint64 driver : std::as_const(drivers))
        add_work(driver, QStringLiteral("T-%1").arg(driver), 9000000, 3000000, 48000000);
    past_the_start();
    struct Case {
        const char* page;
        const char* tick;  // null: the click picks the row
    };
    for (const Case& c : {Case{"after_receipt", "_sel"}, Case{"bills", "_sel"}, Case{"debts", "_sel"},
                          Case{"daily", nullptr}}) {
        SCOPED_TRACE(c.page);
        window->open_page(QString::fromLatin1(c.page));
        QWidget* page = window->page(QString::fromLatin1(c.page));
        ASSERT_TRUE(page);
        app::ui::widgets::DataTable* list = page_list(page);
        ASSERT_TRUE(list);
        ASSERT_TRUE(until([&] { return list->proxy->rowCount() >= 3; }, 10000)) << list->proxy->rowCount();
        QTest::qWait(400);
        QScrollArea* area = page_area(page);
        // The page as it opens, at its top, or, when the list starts below the
        // fold, scrolled to show its first rows at the bottom of the view.
        area->verticalScrollBar()->setValue(0);
        const int list_top = list->viewport()->mapTo(area->widget(), QPoint(0, 0)).y();
        if (list_top + 120 > area->viewport()->height())
            area->verticalScrollBar()->setValue(list_top + 120 - area->viewport()->height());
        QTest::qWait(200);
        const int column = c.tick ? column_of(list, QString::fromLatin1(c.tick)) : 0;
        ASSERT_GE(column, 0);
        const QRect view(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
        int row = -1;
        QRect box;
        for (int r = 0; r < list->proxy->rowCount() && row < 0; ++r) {
            box = list->visualRect(list->proxy->index(r, column));
            if (list->viewport()->rect().contains(box)
                && view.contains(QRect(list->viewport()->mapToGlobal(box.topLeft()), box.size())))
                row = r;
        }
        ASSERT_GE(row, 0) << "no row of the list is in view";
        const int scrolled = area->verticalScrollBar()->value();
        // Not under the smart-check pop-up, which a clerk would close first.
        if (window->_smart_popup)
            window->_smart_popup->close();
        list->clearFocus();
        window->setFocus();
        QTest::qWait(100);
        click(list->viewport(), box.center());
        QTest::qWait(300);
        EXPECT_EQ(area->verticalScrollBar()->value(), scrolled) << "the page moved under the mouse";
        if (c.tick)
            EXPECT_TRUE(until([&] { return list->proxy->index(row, column).data(Qt::UserRole).toDouble() == 1.0; },
                              2000))
                << "the first click did not tick the row";
        else
            EXPECT_EQ(list->currentIndex().row(), row);
    }
}

// The smart-check pop-up that opens by itself leaves the page's actions in
// view: on the cash page, «ثبت نهایی», «ذخیره» and «چاپ و خروجی» and the
// buttons beside them stay clear of it, and it stands on the screen.
TEST_F(Desktop, SmartPopupLeavesThePageActionsInView)
{
    auto* daily = open<app::ui::pages::daily::DailyPage>(QStringLiteral("daily"));
    ASSERT_TRUE(daily);
    until([&] { return !window->_tour.isNull(); }, 3000);
    delete window->_tour.data();
    QTest::qWait(100);
    window->set_smart_issues(QStringLiteral("daily"),
                             {QVariantMap{{"code", "daily_open_old"}, {"title", QStringLiteral("صندوق باز مانده")},
                                          {"severity", "warn"}},
                              QVariantMap{{"code", "daily_missing"}, {"title", QStringLiteral("روزهای بدون صندوق")},
                                          {"severity", "warn"}}});
    ASSERT_TRUE(until([&] { return window->_smart_popup && window->_smart_popup->isVisible(); }));
    QTest::qWait(800);
    const QRect popup = window->_smart_popup->frameGeometry();
    QStringList hidden;
    for (QPushButton* action : {daily->btn_close, daily->btn_close_opts, daily->btn_save, daily->btn_delete,
                                daily->btn_print})
        if (popup.intersects(QRect(action->mapToGlobal(QPoint(0, 0)), action->size())))
            hidden << testing_support::describe_widget(action);
    EXPECT_TRUE(hidden.isEmpty()) << "the pop-up hides " << hidden.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(window->screen()->availableGeometry().contains(popup));
    window->_smart_popup->close();
}
