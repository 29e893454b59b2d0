// The sizes screens give their own push buttons and boxes are the sizes shown
// once the window is up under the applied theme: the global sheet's push
// button and text box rules set minimum heights of their own when a widget is
// polished, which undo a size set by a call.

#include "app/services/base/base.h"
#include "app/ui/login/login.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/pages/sms_pages/settings_tab.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/layout_checks.h"
#include "support/look_back.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace theme = app::ui::theme;
namespace W = app::ui::widgets;

namespace {

class OwnSizes : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override { theme::apply(*qApp, GetParam()); }
    static void shown(QWidget* w)
    {
        w->show();
        QApplication::processEvents();
    }
    testing_support::LookBack look_back;
    testing_support::TempEnv env;
};

// «ورود» is at least 44 px high.
TEST_P(OwnSizes, LoginButton)
{
    app::ui::login::LoginDialog dialog;
    shown(&dialog);
    EXPECT_GE(dialog.btn->height(), 44);
}

// The login's company, user name and password boxes are at least 38 px high,
// the reset dialog's boxes 36.
TEST_P(OwnSizes, LoginBoxes)
{
    app::ui::login::LoginDialog dialog;
    shown(&dialog);
    const std::pair<const char*, QWidget*> login[] = {
        {"company", dialog.company}, {"username", dialog.username}, {"password", dialog.password}};
    for (const auto& [name, box] : login)
        EXPECT_GE(box->height(), 38) << name;

    testing_support::TestCompany company;
    app::ui::login::ForgotPasswordDialog reset(nullptr, company.path);
    shown(&reset);
    const std::pair<const char*, QWidget*> boxes[] = {{"code_box", reset.code_box}, {"token", reset.token},
                                                       {"username", reset.username}, {"pw1", reset.pw1},
                                                       {"pw2", reset.pw2}};
    for (const auto& [name, box] : boxes)
        EXPECT_GE(box->height(), 36) << name;
    reset.done(QDialog::Rejected);
}

// On a screen 800 px wide the login and the set-up wizard stay within 94 %
// of the free width, the login's 38 px boxes included (it was 779 px wide,
// the cap 752; the wizard 792, its first step scrolling sideways), and show
// their forms whole.
TEST_P(OwnSizes, LoginAndWizardWithinTheScreensWidth)
{
    app::ui::login::LoginDialog login;
    app::ui::login::SetupWizard wizard;
    for (QDialog* dialog : {static_cast<QDialog*>(&login), static_cast<QDialog*>(&wizard)}) {
        shown(dialog);
        const int free = dialog->screen()->availableGeometry().width();
        EXPECT_LE(dialog->width(), int(free * 0.94))
            << dialog->metaObject()->className() << " on a screen " << free << " px wide";
        for (const QScrollArea* area : dialog->findChildren<QScrollArea*>())
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << dialog->metaObject()->className();
        EXPECT_EQ(testing_support::cut_labels(dialog).join(QLatin1Char('\n')).toStdString(), "")
            << dialog->metaObject()->className();
        dialog->hide();
    }
    // Every step of the wizard fits there whole, its least width too: the last
    // one names its button «ایجاد شرکت و شروع», longer than «بعدی» (its least
    // width was 776 px, the window grew to it or cut the buttons).
    shown(&wizard);
    const int free = wizard.screen()->availableGeometry().width();
    for (int step = 0; step < wizard.stack->count(); ++step) {
        wizard.stack->setCurrentIndex(step);
        wizard.update_nav();
        QApplication::processEvents();
        EXPECT_LE(std::max(wizard.width(), wizard.minimumSizeHint().width()), int(free * 0.94)) << "step " << step + 1 << " on a screen " << free << " px wide";
        EXPECT_EQ(testing_support::cut_labels(&wizard).join(QLatin1Char('\n')).toStdString(), "") << "step " << step + 1;
    }
}

// The sheet draws the scroll bars SCROLL_BAR_PX wide, the width the layouts
// that keep room for a bar count with.
TEST_P(OwnSizes, ScrollBarsAreAsWideAsLayoutsCount)
{
    QScrollArea area;
    auto* content = new QWidget;
    content->setMinimumSize(900, 900);
    area.setWidget(content);
    area.resize(300, 300);
    shown(&area);
    EXPECT_EQ(area.verticalScrollBar()->width(), theme::SCROLL_BAR_PX);
    EXPECT_EQ(area.horizontalScrollBar()->height(), theme::SCROLL_BAR_PX);
}

// The SMS settings' test result box is at least 190 px high, in a tab lower
// than its content.
TEST_P(OwnSizes, SmsTestResultBox)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    app::ui::pages::sms_pages::SmsSettingsTab tab(ctx);
    tab.resize(1000, 300);
    shown(&tab);
    EXPECT_GE(tab.test_out->height(), 190);
    W::wait_veiled(10000);
}

// «نمایش گزارش» is at least 42 px high.
TEST_P(OwnSizes, ReportsShowButton)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    app::ui::pages::reports_page::ReportsPage page(ctx);
    page.resize(1200, 800);
    shown(&page);
    EXPECT_GE(page.btn_show->height(), 42);
    W::wait_veiled(10000);
}

// The calendar's day cells are 56 × 46 px, the month's days and the empty
// cells around them alike.
TEST_P(OwnSizes, CalendarCells)
{
    QWidget anchor;
    shown(&anchor);
    W::JalaliCalendar calendar;
    calendar.open_at(&anchor, QStringLiteral("1403/05/10"));
    QApplication::processEvents();
    ASSERT_FALSE(calendar.cells.isEmpty());
    for (QPushButton* cell : calendar.cells)
        ASSERT_EQ(cell->size(), QSize(56, 46));
}

// A text box given a fixed height keeps it: the text box rule raises only its
// least height, which stays below.
TEST_P(OwnSizes, FixedHeightTextBox)
{
    QWidget window;
    auto* lay = new QVBoxLayout(&window);
    auto* box = new QPlainTextEdit;
    box->setFixedHeight(56);
    lay->addWidget(box);
    shown(&window);
    EXPECT_EQ(box->height(), 56);
}

INSTANTIATE_TEST_SUITE_P(Themes, OwnSizes, ::testing::Values(QStringLiteral("light"), QStringLiteral("dark")),
                         [](const auto& info) { return info.param.toStdString(); });

}  // namespace
