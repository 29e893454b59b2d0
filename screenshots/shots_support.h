#pragma once
// What every page's pictures share: the run asked for (one theme at one display
// scale), letting the event loop paint for a while, and the sample company.
// Each page's file defines its `shoot_<page>`; main.cpp lists them.

#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "app/ui/widgets/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <initializer_list>

namespace shots {

// One run of the program: one page in one theme at one display scale, the
// pictures going to `folder` (made already).
struct Run {
    QApplication& app;
    QString theme;    // "light" or "dark"
    int scale = 100;  // percent: 100 or 150
    QString folder;

    bool dark() const { return theme == QLatin1String("dark"); }
    bool scaled() const { return scale != 100; }
};

// The themes of the run's kind, its own first: light and slate, or dark and midnight.
QStringList themes_of_kind(const Run& run);

// Processes events for `ms` milliseconds, so queued paints and loads land.
inline void wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Return pressed in `box` and let land, as the keyboard delivers it to the
// box that holds it: the pictures of a window keyed by Return.
inline void press_return(QWidget* box)
{
    box->setFocus(Qt::TabFocusReason);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
    wait(120);
}

// `keys` pressed where the shown `window` put the keyboard as it opened, as
// the keyboard delivers them: the pictures of a window after its opening keys.
inline void press_where_opened(QWidget* window, std::initializer_list<Qt::Key> keys)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    wait(120);
    for (const Qt::Key key : keys) {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != window)
            target = window;
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        wait(120);
    }
}

// Saves `w` as `<folder>/<name>.png` and prints the path; a picture not
// taken counts in `failures`.
inline void save_png(QWidget* w, const QString& folder, const QString& name, int& failures)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
}

// The first box `seam` saw whose text starts with `start`; null, counted in
// `failures`, when none did.
inline const app::ui::widgets::ShownBox* seen_box(const app::ui::widgets::DialogSeam& seam, const QString& start,
                                                  int& failures)
{
    for (const app::ui::widgets::ShownBox& box : seam.boxes())
        if (box.text.startsWith(start))
            return &box;
    std::fprintf(stderr, "no box saying \"%s\"\n", qPrintable(start));
    ++failures;
    return nullptr;
}

// Saves a box a seam saw (`seen_box`) as the program shows it, made by the
// builder of every box, as `<folder>/<name>.png`; nothing when `seen` is null.
inline void save_box(const app::ui::widgets::ShownBox* seen, const QString& folder, const QString& name,
                     int& failures)
{
    if (!seen)
        return;
    const auto box = app::ui::widgets::_make_box(seen->parent.data(), seen->icon, seen->title, seen->text,
                                                 seen->buttons, seen->default_button);
    box->show();
    wait(100);
    save_png(box.get(), folder, name, failures);
    box->hide();
}

// The sample company of the pictures, in the data folder set for the run.
inline app::core::db::Database sample_company()
{
    return app::services::admin::create_company(app::core::db::new_company_path(),
                                                {{QStringLiteral("name"), QStringLiteral("حمل‌ونقل جاده‌های البرز")}},
                                                QStringLiteral("admin"), QStringLiteral("محمد کریمی"),
                                                QStringLiteral("Shots-2024!"));
}

// A page shot in the run's theme, right to left, in a fresh data folder:
// `shoot(app, folder, theme)`; fails when `failures` (the page's count of
// pictures not taken) is not 0 at the end.
inline int in_fresh_data(const Run& run,
                         const std::function<void(QApplication&, const QString&, const QString&)>& shoot,
                         const int& failures)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTemporaryDir data;
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    shoot(run.app, run.folder, run.theme);
    return failures == 0 ? 0 : 1;
}

// Each page's pictures of the run; the program's exit status.
int shoot_admin(const Run& run);
int shoot_after_receipt(const Run& run);
int shoot_backup(const Run& run);
int shoot_sharing(const Run& run);
int shoot_base(const Run& run);
int shoot_bill_import(const Run& run);
int shoot_bill_import_narrow(const Run& run);
int shoot_branches(const Run& run);
int shoot_daily(const Run& run);
int shoot_dashboard(const Run& run);
int shoot_debts(const Run& run);
int shoot_demo(const Run& run);
int shoot_drivers(const Run& run);
int shoot_expenses(const Run& run);
int shoot_forms(const Run& run);
int shoot_input(const Run& run);
int shoot_ledger_reports(const Run& run);
int shoot_login(const Run& run);
int shoot_login_narrow(const Run& run);
int shoot_main_window(const Run& run);
int shoot_ops_reports(const Run& run);
int shoot_partners(const Run& run);
int shoot_payroll(const Run& run);
int shoot_reports(const Run& run);
int shoot_reports_page(const Run& run);
int shoot_share_tabs(const Run& run);
int shoot_smart_flags(const Run& run);
int shoot_health(const Run& run);
int shoot_import_job(const Run& run);
int shoot_jobs(const Run& run);
int shoot_update(const Run& run);
int shoot_sms(const Run& run);
int shoot_sms_tabs(const Run& run);
int shoot_sms_people(const Run& run);
int shoot_sms_send(const Run& run);
int shoot_sms_inbox(const Run& run);
int shoot_sms_page(const Run& run);
int shoot_theme(const Run& run);
int shoot_tonnage(const Run& run);

}  // namespace shots
