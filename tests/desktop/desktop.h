#pragma once
// What the desktop tests share: keys, text and clicks sent through the X
// server with xdotool as a clerk's keyboard and mouse send them, and the
// main window maximised over a small company.
#include "app/services/base/base.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/dashboard.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "app/services/drivers/drivers.h"
#include "support/company.h"
#include "support/pages.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace desktop_testing {

using app::ui::main_window::MainWindow;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;
using testing_support::until;
namespace drv = app::services::drivers;


// Runs xdotool with `args` while the program goes on taking its events, then
// lets the keys it sent land.
inline void xdotool(const QStringList& args)
{
    QProcess run;
    run.start(QStringLiteral("xdotool"), args);
    until([&] { return run.state() == QProcess::NotRunning; }, 20000);
    QTest::qWait(120);
}

inline void key(const QString& keys)
{
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// Persian letters need the slow pace, or the server drops some.
inline void type(const QString& text, int delay_ms = 120)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delay_ms), text});
}

// The text of the box that has the focus, or a null string for any other widget.
inline QString focused_text()
{
    QWidget* f = QApplication::focusWidget();
    if (auto* combo = qobject_cast<QComboBox*>(f); combo && combo->isEditable())
        return combo->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(f))
        return line->text();
    return {};
}

// Types Persian `text` into the empty box that has the focus. xdotool sends a
// letter missing from the keymap by binding it to a spare key for a moment,
// and now and then the server drops one on a loaded machine; a box left with
// a letter short is cleared and typed again, so the keys still go through the
// server as a clerk's do.
inline bool type_persian(const QString& text)
{
    // Each new attempt types more slowly: the drops come with a busy machine.
    for (int attempt = 0; attempt < 5; ++attempt) {
        type(text, 120 * (attempt + 1));
        if (until([&] { return focused_text() == text; }, 1500))
            return true;
        std::fprintf(stderr, "the box holds \"%s\" for \"%s\": typing it again\n", qPrintable(focused_text()),
                     qPrintable(text));
        key(QStringLiteral("ctrl+a"));
        key(QStringLiteral("BackSpace"));
    }
    return false;
}

// Clicks `w` through the X server, as a clerk's mouse does: at `at` in its
// own coordinates, its centre by default. The server counts in the screen's
// own pixels, the display scale applied.
inline void click(QWidget* w, QPoint at = {-1, -1})
{
    if (at.x() < 0)
        at = w->rect().center();
    const QPointF scaled = QPointF(w->mapToGlobal(at)) * w->devicePixelRatioF();
    const QPoint p = scaled.toPoint();
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// Works in the modal dialog that `open` brings up, from within the dialog's
// own run; answers what `work` found wrong (empty when nothing), or that no
// dialog came. The dialog is closed after.
inline QString in_modal_dialog(const std::function<void()>& open, const std::function<QString(QDialog*)>& work)
{
    QString found = QStringLiteral("the dialog did not open");
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || QApplication::activeWindow() != dialog)
            return;
        poll.stop();
        QTest::qWait(300);
        found = work(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    open();
    until([&] { return !poll.isActive() && !QApplication::activeModalWidget(); }, 60000);
    poll.stop();
    return found;
}

class Desktop : public ::testing::Test {
protected:
    // The program's look, as its start sets it: the sizes measured are the
    // ones a clerk sees.
    static void SetUpTestSuite()
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        app::ui::theme::apply(*qApp, app::ui::theme::DEFAULT_THEME);
    }
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no desktop session: run under tests/desktop/desktop_session.sh (Xvfb and openbox)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is missing";
        const qint64 user = company.add_user(QStringLiteral("clerk"), QStringLiteral("admin"));
        auto session = TestCompany::session(QStringLiteral("admin"), user, QStringLiteral("clerk"));
        session.full_name = QStringLiteral("مریم صالحی");
        ctx = std::make_shared<app::services::base::Context>(company.db, session);
        reza = drv::save(*ctx, {{"full_name", "رضا کریمی"}, {"plate_two", "12"}, {"plate_letter", "ع"},
                                {"plate_three", "513"}, {"plate_iran", "45"}, {"is_active", true}});
        saeed = drv::save(*ctx, {{"full_name", "سعید نادری"}, {"plate_two", "31"}, {"plate_letter", "ب"},
                                 {"plate_three", "748"}, {"plate_iran", "18"}, {"is_active", true}});
        window = std::make_unique<MainWindow>(ctx);
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto* dashboard = qobject_cast<app::ui::pages::dashboard::DashboardPage*>(window->page("dashboard"));
        until([&] { return !dashboard || !dashboard->loading(); });
        // The window manager maximises the window in steps of its own.
        QTest::qWait(400);
    }
    void TearDown() override
    {
        app::ui::widgets::wait_veiled(10000);
        window.reset();
    }
    template <class Page>
    Page* open(const QString& key)
    {
        window->open_page(key);
        auto* page = qobject_cast<Page*>(window->page(key));
        if (page)
            until([&] { return !page->loading(); });
        QTest::qWait(200);
        return page;
    }
    // Ctrl+N on the page's list, and its form up and active.
    bool open_form(app::ui::crud::CrudPage* page)
    {
        page->table->setFocus();
        key(QStringLiteral("ctrl+n"));
        return until([&] { return page->form_dialog->isVisible() && QApplication::activeWindow() == page->form_dialog; })
               && (QTest::qWait(300), true);
    }
    // The window fits the screen, as a maximised window does.
    void expect_on_screen(QWidget* w)
    {
        const QRect screen = w->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(w->frameGeometry()))
            << w->frameGeometry().width() << "x" << w->frameGeometry().height() << " on " << screen.width() << "x"
            << screen.height();
    }

    // A debt of `driver` twenty days old with `received` of it taken today,
    // and a bill of today for `freight`, to be paid after receipt.
    void add_work(qint64 driver, const QString& bill_no, qint64 debit, qint64 received, qint64 freight,
                  bool debtor = false);
    // The start of a new company waited out: its health question (answered
    // no) and its tour (ended).
    void past_the_start()
    {
        QTest::qWait(2800);
        if (window->_tour)
            delete window->_tour.data();
    }

    TestCompany company;
    DialogSeam seam;
    std::shared_ptr<app::services::base::Context> ctx;
    std::unique_ptr<MainWindow> window;
    qint64 reza = 0;
    qint64 saeed = 0;
};

}  // namespace desktop_testing
