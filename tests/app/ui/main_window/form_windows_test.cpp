// The record forms of the list pages inside the main window: each opens whole
// on the screen (nothing cut sideways, no horizontal scroll bar) and goes away
// with its page when the user leaves the section.
//
// The screen is whatever the test process runs on: the regular run's offscreen
// screen, and the 1366×768 screen at 100 % and 150 % of the two runs that
// CMake adds with their own screen (tests/screens/).
#include "app/ui/crud.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using app::ui::crud::CrudPage;
using app::ui::main_window::MainWindow;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;

namespace {

class FormWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const qint64 user = company.add_user(QStringLiteral("ali"), QStringLiteral("admin"));
        ctx = std::make_shared<app::services::base::Context>(
            company.db, TestCompany::session(QStringLiteral("admin"), user, QStringLiteral("ali")));
        window = std::make_unique<MainWindow>(ctx);
        // The first page (the dashboard) loads its figures on a worker thread.
        testing_support::until([this] { return app::ui::widgets::veiled_count() == 0; });
        // The window a clerk works in: maximised on a 1366×768 screen, or on
        // the test's screen when that is smaller.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        window->setGeometry(QRect(available.topLeft(), available.size().boundedTo(QSize(1366, 768))));
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        for (CrudPage* page : window->findChildren<CrudPage*>())
            page->form_dialog->hide();
        window.reset();
    }
    // The list pages (a page, or each tab of a page) of the section `key`, its
    // page opened as the sidebar opens it.
    QList<CrudPage*> list_pages(const QString& key)
    {
        QTest::mouseClick(window->nav_buttons.value(key), Qt::LeftButton);
        QWidget* shown = window->stack->currentWidget();
        QList<CrudPage*> found = shown->findChildren<CrudPage*>();
        if (auto* page = qobject_cast<CrudPage*>(shown))
            found.prepend(page);
        return found;
    }
    // Shows the tab that holds `page`, by a click on its tab.
    static void click_tab_of(CrudPage* page)
    {
        for (QWidget* up = page->parentWidget(); up; up = up->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(up)) {
                const int at = tabs->indexOf(page);
                if (at >= 0 && tabs->currentIndex() != at)
                    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(at).center());
                return;
            }
        }
    }
    // The scroll area of the form's fields.
    static QScrollArea* fields_area(CrudPage* page)
    {
        for (QScrollArea* area : page->form_dialog->findChildren<QScrollArea*>())
            if (area->widget() == page->grid->parentWidget())
                return area;
        return nullptr;
    }
    // The widgets of the form that stick out sideways of `viewport` (by name).
    static QStringList cut_sideways(QWidget* viewport, QWidget* content)
    {
        QStringList cut;
        for (QWidget* w : content->findChildren<QWidget*>()) {
            if (w->isWindow() || !w->isVisibleTo(content))
                continue;
            const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
            if (r.left() < 0 || r.right() >= viewport->width())
                cut << QStringLiteral("%1 %2 at %3..%4 of %5")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                           .arg(r.left())
                           .arg(r.right())
                           .arg(viewport->width());
        }
        return cut;
    }

    TestCompany company;
    DialogSeam seam;
    app::ui::main_window::ServicesOverride quiet{app::ui::main_window::Services{}};
    std::shared_ptr<app::services::base::Context> ctx;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

// Every list page's form opens on the screen with each of its fields whole:
// the window no wider or taller than the screen's free area, no horizontal
// scroll bar, every shown widget inside the visible width (the plate, the
// Sheba boxes and the second column of the drivers' form were cut).
TEST_F(FormWindowsTest, EveryFormOpensWholeOnTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    int forms = 0;
    for (const QString key : {"drivers", "bills", "debts", "expenses", "payroll", "partners", "branches", "users"}) {
        for (CrudPage* page : list_pages(key)) {
            SCOPED_TRACE((key + QStringLiteral(" / ") + QString::fromLatin1(page->metaObject()->className())).toStdString());
            click_tab_of(page);
            ASSERT_TRUE(page->isVisible());
            QTest::mouseClick(page->btn_add, Qt::LeftButton);
            QCoreApplication::processEvents();
            ASSERT_TRUE(page->form_dialog->isVisible());
            ++forms;

            const QRect frame = page->form_dialog->frameGeometry();
            EXPECT_TRUE(available.contains(frame)) << "window " << frame.x() << "," << frame.y() << " "
                                                   << frame.width() << "×" << frame.height() << " on " << available.width() << "×" << available.height()
                << " min " << page->form_dialog->minimumSize().width() << "×" << page->form_dialog->minimumSize().height()
                << " hint " << page->form_dialog->sizeHint().width() << "×" << page->form_dialog->sizeHint().height();
            for (QScrollArea* area : page->form_dialog->findChildren<QScrollArea*>())
                EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
            QScrollArea* fields = fields_area(page);
            ASSERT_NE(fields, nullptr);
            EXPECT_EQ(cut_sideways(fields->viewport(), fields->widget()), QStringList());
            // The card, with the fields' area and the buttons, within the window.
            EXPECT_EQ(cut_sideways(page->form_dialog, page->form_dialog), QStringList());

            QTest::keyClick(page->form_dialog, Qt::Key_Escape);
            EXPECT_FALSE(page->form_dialog->isVisible());
        }
    }
    EXPECT_GE(forms, 10);
}

// Another section chosen over a form with typed edits: "don't save" opens the
// new section and the form goes with its page; "stay" keeps both.
TEST_F(FormWindowsTest, LeavingTheSectionClosesItsForm)
{
    CrudPage* bills = list_pages(QStringLiteral("bills")).value(0);
    ASSERT_NE(bills, nullptr);
    QTest::mouseClick(bills->btn_add, Qt::LeftButton);
    auto* bill_no = qobject_cast<QLineEdit*>(bills->w(QStringLiteral("bill_no")));
    ASSERT_NE(bill_no, nullptr);
    bill_no->setFocus();
    testing_support::type_text(bill_no, QStringLiteral("B-12"));
    ASSERT_TRUE(bills->is_dirty());

    seam.answer_next(QMessageBox::Cancel);
    QTest::mouseClick(window->nav_buttons.value(QStringLiteral("drivers")), Qt::LeftButton);
    EXPECT_EQ(*window->current_key, QStringLiteral("bills"));
    EXPECT_TRUE(bills->form_dialog->isVisible());
    EXPECT_EQ(bill_no->text(), QStringLiteral("B-12"));

    seam.answer_next(QMessageBox::Discard);
    QTest::mouseClick(window->nav_buttons.value(QStringLiteral("drivers")), Qt::LeftButton);
    EXPECT_EQ(*window->current_key, QStringLiteral("drivers"));
    EXPECT_FALSE(bills->form_dialog->isVisible());
    EXPECT_EQ(seam.boxes().size(), 2);

    // Back in the section, a new form is empty and asks nothing.
    QTest::mouseClick(window->nav_buttons.value(QStringLiteral("bills")), Qt::LeftButton);
    QTest::mouseClick(bills->btn_add, Qt::LeftButton);
    EXPECT_TRUE(bills->form_dialog->isVisible());
    EXPECT_EQ(bill_no->text(), QString());
    EXPECT_EQ(seam.boxes().size(), 2);
}
