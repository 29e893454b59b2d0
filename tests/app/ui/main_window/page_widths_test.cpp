// Every page of the main window, and every tab of a page, fits the width the
// pages are laid out for, and a display scale at which the window would be
// narrower than that is refused.
//
// Both need a screen wider than the regular run's offscreen one: CMake runs
// them on the 1366×768 screen at 100 % (tests/data/screens/).
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/pages/cloud_pages/host_tab.h"
#include "app/ui/pages/cloud_pages/internal.h"
#include "app/ui/pages/cloud_pages/portal_tab.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/dashboard.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "support/company.h"
#include "support/layout_checks.h"
#include "support/look_back.h"
#include "support/pages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <functional>

using app::ui::main_window::MainWindow;
using testing_support::TestCompany;

namespace {

class PageWidths : public ::testing::Test {
protected:
    void SetUp() override
    {
        const qint64 user = company.add_user(QStringLiteral("ali"), QStringLiteral("admin"));
        ctx = std::make_shared<app::services::base::Context>(
            company.db, TestCompany::session(QStringLiteral("admin"), user, QStringLiteral("ali")));
        window = std::make_unique<MainWindow>(ctx);
        testing_support::until([] { return app::ui::widgets::veiled_count() == 0; });
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        app::ui::widgets::wait_veiled(10000);
        window.reset();
    }
    // Makes the window as narrow as the pages are laid out for; false where
    // the screen is narrower.
    bool to_pages_width()
    {
        const int narrowest = MainWindow::narrowest_fit();
        if (app::ui::widgets::screen_room(window.get()).width() < narrowest)
            return false;
        window->setMinimumWidth(narrowest);
        window->resize(narrowest, window->height());
        QCoreApplication::processEvents();
        return true;
    }
    static void settle()
    {
        testing_support::until([] { return app::ui::widgets::veiled_count() == 0; });
        QCoreApplication::processEvents();
    }
    // The scale this process runs at.
    static double running_scale()
    {
        bool ok = false;
        const double s = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
        return ok && s > 0 ? s : 1.0;
    }
    QScrollArea* page_area() const
    {
        for (QWidget* up = window->stack->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up))
                return area;
        return nullptr;
    }
    // What of the shown page lies sideways beyond what the window shows.
    QStringList cut_sideways() const
    {
        QStringList faults;
        QScrollArea* outer = page_area();
        if (outer->horizontalScrollBar()->maximum() > 0)
            faults << QStringLiteral("the page area scrolls sideways by %1 px").arg(outer->horizontalScrollBar()->maximum());
        QWidget* page = window->stack->currentWidget();
        for (QScrollArea* area : page->findChildren<QScrollArea*>())
            if (area->isVisibleTo(page) && area->horizontalScrollBar()->maximum() > 0)
                faults << testing_support::describe_widget(area)
                              + QStringLiteral(" is wider than its view by %1 px").arg(area->horizontalScrollBar()->maximum());
        const QWidget* viewport = outer->viewport();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(page) || w->width() <= 0 || !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
                continue;
            // Inner parts of lists and scroll bars are the list's own affair.
            bool inside_list = false;
            for (QWidget* up = w->parentWidget(); up && up != page; up = up->parentWidget())
                inside_list = inside_list || qobject_cast<QAbstractItemView*>(up) || qobject_cast<QScrollBar*>(up);
            if (inside_list || qobject_cast<QScrollBar*>(w))
                continue;
            const int left = w->mapTo(viewport, QPoint(0, 0)).x();
            if (left < 0 || left + w->width() > viewport->width())
                faults << testing_support::describe_widget(w)
                              + QStringLiteral(" at %1..%2 of %3").arg(left).arg(left + w->width()).arg(viewport->width());
        }
        return faults;
    }

    // Opens every page and every tab of a page by a click, as a user does,
    // and calls `look` on each with where it is («key» or «key / tab»);
    // answers how many it looked at.
    int on_every_page(const std::function<void(const QString&)>& look)
    {
        int seen = 0;
        for (const QString& key : window->nav_buttons.keys()) {
            QTest::mouseClick(window->nav_buttons.value(key), Qt::LeftButton);
            settle();
            EXPECT_EQ(*window->current_key, key);
            look(key);
            ++seen;
            QWidget* page = window->stack->currentWidget();
            for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
                for (int i = 0; i < tabs->count(); ++i) {
                    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
                    settle();
                    look(key + QStringLiteral(" / ") + tabs->tabText(i));
                    ++seen;
                }
            }
        }
        return seen;
    }

    TestCompany company;
    app::ui::widgets::DialogSeam seam;
    app::ui::main_window::ServicesOverride quiet{app::ui::main_window::Services{}};
    std::shared_ptr<app::services::base::Context> ctx;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

// Every page and every tab of a page, in a window as narrow as the pages are
// promised: nothing scrolls sideways and every shown widget lies within the
// width the window shows (the dashboard scrolled 176 px sideways with its
// checklist's «انجام» out of view, the report tiles 130 px, the backup
// actions were cut by 12 px).
TEST_F(PageWidths, EveryPageFitsTheWidthOfThePages)
{
    if (!to_pages_width())
        GTEST_SKIP() << "the screen is narrower than the pages' width";
    const int seen = on_every_page([&](const QString& where) {
        EXPECT_EQ(cut_sideways().join(QLatin1Char('\n')).toStdString(), "") << where.toStdString();
    });
    EXPECT_GE(seen, 30);
}

// At the pages' width the dashboard shows its cards two to a row and each
// «انجام» of its checklist whole, and the connection tab its status line
// whole once scrolled to.
TEST_F(PageWidths, ChecklistAndHostStatusShowWhole)
{
    if (!to_pages_width())
        GTEST_SKIP() << "the screen is narrower than the pages' width";
    const auto whole_once_scrolled = [](QScrollArea* area, QWidget* w) {
        app::ui::widgets::show_whole(area, w);
        QCoreApplication::processEvents();
        return testing_support::visible_part(w) == QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    };

    QTest::mouseClick(window->nav_buttons.value(QStringLiteral("dashboard")), Qt::LeftButton);
    settle();
    auto* dashboard = qobject_cast<app::ui::pages::dashboard::DashboardPage*>(window->stack->currentWidget());
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->cards_grid->columns(), 2);
    auto* inner = dashboard->findChild<QScrollArea*>();
    int done_buttons = 0;
    for (QPushButton* b : dashboard->checklist->findChildren<QPushButton*>()) {
        if (b->text() != QStringLiteral("انجام") || !b->isVisibleTo(dashboard))
            continue;
        ++done_buttons;
        EXPECT_TRUE(whole_once_scrolled(inner, b));
    }
    EXPECT_EQ(done_buttons, 4);

    QTest::mouseClick(window->nav_buttons.value(QStringLiteral("cloud")), Qt::LeftButton);
    settle();
    auto* tabs = window->stack->currentWidget()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    const int at = tabs->indexOf(window->stack->currentWidget()->findChild<app::ui::pages::cloud_pages::HostTab*>());
    ASSERT_GE(at, 0);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(at).center());
    settle();
    auto* host = qobject_cast<app::ui::pages::cloud_pages::HostTab*>(tabs->currentWidget());
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->status->text().isEmpty());
    EXPECT_TRUE(whole_once_scrolled(page_area(), host->status));
}

// On a 1366×768 screen the program takes the scales at which the pages fit
// and refuses the others (125 % was taken, and the dashboard, the report
// tiles and the daily cash page then scrolled sideways).
TEST_F(PageWidths, ScalesAreTakenOnlyWhereThePagesFit)
{
    const QSize physical = window->screen()->geometry().size() * running_scale();
    if (physical != QSize(1366, 768) || running_scale() != 1.0)
        GTEST_SKIP() << "runs on the 1366×768 screen at 100 %";
    const std::pair<double, bool> cases[] = {{0.9, true}, {1.0, true}, {1.1, true}, {1.25, false}, {1.5, false}};
    for (const auto& [scale, fits] : cases)
        EXPECT_EQ(window->scale_fits(scale), fits) << scale;
}

namespace {

// The window under the program's look, the sizes of its texts and buttons
// those a user sees. CMake runs these on the 1366×768 screen at 100 % and at
// 110 %.
class ThemedWindow : public PageWidths {
protected:
    void SetUp() override
    {
        app::ui::theme::apply(*qApp, app::ui::theme::DEFAULT_THEME);
        PageWidths::SetUp();
    }
    // Makes the window as large as the screen lets it be (as maximised);
    // false where the screen is narrower than the pages' width.
    bool as_maximised()
    {
        if (!to_pages_width())
            return false;
        window->resize(app::ui::widgets::screen_room(window.get()));
        QCoreApplication::processEvents();
        return true;
    }
    testing_support::LookBack look_back;
};

// The pages as a user has them.
class PageLabels : public ThemedWindow {
protected:
    // Every label not shown whole and every sideways scroll, on every page
    // and tab; a fault of the frame (the top bar, the sidebar) told once.
    QStringList cut_on_every_page()
    {
        QStringList faults;
        QSet<QString> told;
        on_every_page([&](const QString& where) {
            // A page's later reads (a status line filled by a job of its own,
            // not a veiled load) may land after the page settled, and the
            // layout takes the new text a turn after that: on a busy machine
            // a label is looked at while it is still growing. A cut that
            // stays is the fault.
            QStringList seen;
            testing_support::until([&] {
                seen = testing_support::cut_labels(window.get()) + cut_sideways();
                return seen.isEmpty();
            }, 3000);
            for (const QString& fault : seen)
                if (!told.contains(fault)) {
                    told.insert(fault);
                    faults << where + QStringLiteral(": ") + fault;
                }
        });
        return faults;
    }
};

}  // namespace

// No label of a page or tab is cut at the scale in force, in the window a
// screen of 1366×768 gives (the daily page's «توجیه (تخفیف − اضافه دریافت)»
// read «… اضافه دریا» at 110 %, the descriptions of two report tiles lost
// their third line), and no page scrolls sideways there.
TEST_F(PageLabels, EveryLabelShowsWhole)
{
    if (!as_maximised())
        GTEST_SKIP() << "the screen is narrower than the pages' width";
    const QStringList cut = cut_on_every_page();
    EXPECT_TRUE(cut.isEmpty()) << "window " << window->width() << " px:\n" << cut.join(QLatin1Char('\n')).toStdString();
}

namespace {

// The sidebar as a user has it.
class SidebarList : public ThemedWindow {
protected:
    QScrollArea* list() const { return window->side->findChild<QScrollArea*>(); }
    // The page button lowest in the list.
    QPushButton* last_button() const
    {
        QPushButton* last = nullptr;
        for (QPushButton* b : window->nav_buttons)
            if (!last || b->y() > last->y())
                last = b;
        return last;
    }
};

}  // namespace

// The page list is longer than the column on this screen: its bar shows, and
// a sign at its foot, within what the list shows, tells that it goes on (the
// whole «مدیریت» group lay behind the user's footer with nothing to tell
// so); the sign scrolls on until the last entry shows whole, and is gone
// then. In a window tall enough for the whole list there is neither.
TEST_F(SidebarList, ShowsThatItGoesOnBelow)
{
    if (!as_maximised())
        GTEST_SKIP() << "the screen is narrower than the pages' width";
    QScrollArea* area = list();
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the whole list fits the window";
    EXPECT_NE(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    QPushButton* last = last_button();
    const auto whole = [](QWidget* w) {
        return testing_support::visible_part(w) == QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    };
    EXPECT_FALSE(whole(last)) << last->text().toStdString();

    auto* more = window->side->findChild<QAbstractButton*>(QStringLiteral("NavMore"));
    ASSERT_NE(more, nullptr) << "nothing tells that the list goes on below «"
                             << window->nav_buttons.value(QStringLiteral("cloud"))->text().toStdString() << "»";
    EXPECT_TRUE(more->isVisible());
    EXPECT_TRUE(whole(more));
    EXPECT_TRUE(area->viewport()->geometry().contains(QRect(more->mapTo(area, QPoint(0, 0)), more->size())));
    for (int i = 0; i < 20 && more->isVisible(); ++i) {
        QTest::mouseClick(more, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(more->isVisible());
    EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum());
    EXPECT_TRUE(whole(last)) << last->text().toStdString();
    // Scrolled back up, the sign is there again.
    area->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(more->isVisible());

    window->resize(window->width(), 1400);
    QCoreApplication::processEvents();
    ASSERT_EQ(area->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(more->isVisible());
    EXPECT_TRUE(whole(last));
}

// The daily strip's cells keep 104 px and their titles and amounts whole,
// in the window a 1366×768 screen gives and at the pages' width, where they
// wrap onto a second line rather than shrink (the layout gave «مغایرت» 54 px
// and «مانده مغایرت» 83 px).
TEST_F(PageLabels, StripCellsKeepTheirWidth)
{
    if (!as_maximised())
        GTEST_SKIP() << "the screen is narrower than the pages' width";
    QTest::mouseClick(window->nav_buttons.value(QStringLiteral("daily")), Qt::LeftButton);
    settle();
    auto* daily = qobject_cast<app::ui::pages::daily::DailyPage*>(window->stack->currentWidget());
    ASSERT_NE(daily, nullptr);
    const QList<app::ui::pages::daily::CalcCell*> cells = daily->strip->findChildren<app::ui::pages::daily::CalcCell*>();
    ASSERT_EQ(cells.size(), 6);
    // Amounts as long as a busy office's.
    for (app::ui::pages::daily::CalcCell* cell : cells)
        cell->set(-98765432100);
    // A line that wraps makes each box above it taller, one layout pass each.
    const auto lay_out = [] {
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::processEvents();
    };
    lay_out();
    const auto faults = [&] {
        QStringList out;
        QList<QWidget*> items;
        for (app::ui::pages::daily::CalcCell* cell : cells) {
            items << cell;
            if (cell->width() < 104)
                out << QStringLiteral("«%1» is %2 px wide").arg(cell->title->text()).arg(cell->width());
            out << testing_support::cut_labels(cell);
        }
        // The strip asks for no more width than the page area shows.
        const int view = page_area()->viewport()->width();
        if (daily->strip->minimumSizeHint().width() > view)
            out << QStringLiteral("the strip needs %1 of %2 px").arg(daily->strip->minimumSizeHint().width()).arg(view);
        return out + testing_support::overlap_faults(daily->strip, items);
    };
    EXPECT_EQ(faults().join(QLatin1Char('\n')).toStdString(), "") << "window " << window->width() << " px";
    ASSERT_TRUE(to_pages_width());
    lay_out();
    EXPECT_EQ(faults().join(QLatin1Char('\n')).toStdString(), "") << "window " << window->width() << " px";
    EXPECT_EQ(cut_sideways().join(QLatin1Char('\n')).toStdString(), "") << "window " << window->width() << " px";
}

// Where a list holds buttons in its rows, they lie within the list's width
// as it opens, in the window a 1366×768 screen gives (the debts and the
// after-receipt lists, wider than the page, kept theirs at their far end);
// and every column of the customers list does, with nothing to scroll
// sideways: it scrolled at 110 %, and at 100 % once a row's status read
// «روی هاست با رمز قبلی؛ رمز را دوباره بگذارید», the account and phone
// buttons out of view while the status line told the user to press them.
TEST_F(PageLabels, RowButtonsLieInView)
{
    if (!as_maximised())
        GTEST_SKIP() << "the screen is narrower than the pages' width";
    using app::ui::widgets::DataTable;
    const auto buttons_column = [](const DataTable* list) {
        for (int c = 0; c < list->columns.size(); ++c)
            if (list->columns[c].kind == QLatin1String("buttons") && !list->isColumnHidden(c))
                return c;
        return -1;
    };
    int lists = 0;
    on_every_page([&](const QString& where) {
        QWidget* page = window->stack->currentWidget();
        for (DataTable* list : page->findChildren<DataTable*>()) {
            if (!list->isVisibleTo(page) || buttons_column(list) < 0)
                continue;
            ++lists;
            EXPECT_EQ(testing_support::columns_out_of_view(list, {buttons_column(list)}).join(QLatin1Char('\n')).toStdString(),
                      "")
                << where.toStdString();
        }
    });
    EXPECT_GE(lists, 3);

    // The customers list with long names and the longest status.
    QTest::mouseClick(window->nav_buttons.value(QStringLiteral("cloud")), Qt::LeftButton);
    settle();
    auto* tabs = window->stack->currentWidget()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    auto* customers = window->stack->currentWidget()->findChild<app::ui::pages::cloud_pages::PortalTab*>();
    ASSERT_NE(customers, nullptr);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tabs->indexOf(customers)).center());
    settle();
    const auto row = [](const QString& name, const QString& code, const QString& status) {
        return QVariantMap{{"pick", true},         {"name", name},
                           {"code", code},         {"has_code", true},
                           {"bills_range", 1234},  {"user", QStringLiteral("customer") + code.right(2)},
                           {"sync_label", status}, {"phone", QStringLiteral("09121234567")},
                           {"views", 12345},       {"views_label", QStringLiteral("12,345 بار")}};
    };
    customers->table->set_rows(QList<QVariantMap>{
        row(QStringLiteral("شرکت حمل و نقل و مصالح ساختمانی سیمان شمال"), QStringLiteral("0012345678"),
            app::ui::pages::cloud_pages::OLD_PASSWORD_ROW_TEXT),
        row(QStringLiteral("کارخانه سیمان"), QStringLiteral("0098765432"), QStringLiteral("روی هاست (1404/12/29)")),
    });
    settle();
    DataTable* list = customers->table;
    EXPECT_EQ(testing_support::columns_out_of_view(list).join(QLatin1Char('\n')).toStdString(), "");
    // The buttons whole, and the figures and codes beside the narrowed name
    // and status whole too.
    const int actions = buttons_column(list);
    ASSERT_GE(actions, 0);
    EXPECT_GE(list->columnWidth(actions), 2 * app::ui::widgets::ButtonsDelegate::SIZE
                                               + app::ui::widgets::ButtonsDelegate::GAP);
    EXPECT_EQ(testing_support::cut_columns(list, {"code", "bills_range", "user", "phone", "views_label"})
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              "");
    // A status cut short shows whole as the cell's tip.
    int status = 0;
    while (list->columns[status].key != QLatin1String("sync_label"))
        ++status;
    const QModelIndex cell = list->model()->index(0, status);
    if (list->columnWidth(status) < static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(status)) {
        EXPECT_EQ(app::ui::widgets::strip_isolates(
                      QTextDocumentFragment::fromHtml(cell.data(Qt::ToolTipRole).toString()).toPlainText()),
                  app::ui::pages::cloud_pages::OLD_PASSWORD_ROW_TEXT);
    }
}



