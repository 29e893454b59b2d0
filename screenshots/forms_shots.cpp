// Renders each list page's new-record form as it opens over the main window,
// the window filling the screen's free area, light or dark, at 100% or 150%:
// forms_<page>[_<tab>]_<theme>_<scale>.png. Then the pop-ups of the forms: the
// plate's letter list and the bill form's driver completion. Meant for a
// 1366×768 screen (run-screenshots.sh gives this page one), where the forms
// were cut.

#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/crud.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "shots_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>

#include <cstdio>
#include <memory>

using app::services::base::Context;
using app::ui::crud::CrudPage;
using app::ui::main_window::MainWindow;

namespace {

// Counts the pictures that came out null or could not be written. shoot_forms returns 0 only while
// this is still 0, so one bad file fails the run without stopping the shots after it.
int failures = 0;

using shots::wait;

// The path is printed whether or not the write worked, so a line in the output is no proof that
// the file exists; the failure count is.
void save_shot(const QPixmap& picture, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    // The null test comes first, so an empty picture never reaches save() and adds just one
    // failure.
    if (picture.isNull() || !picture.save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
}

// The main window with the windows over it drawn where they stand.
QPixmap composed(QWidget* main, const QList<QWidget*>& over)
{
    // grab() paints only this widget and its children. Dialogs and pop-ups are windows of their
    // own and would be absent from the picture, so they are painted on afterwards.
    QPixmap canvas = main->grab();
    QPainter painter(&canvas);
    // List order is stacking order: a later window covers an earlier one, so a form goes before
    // its pop-up. Positions are screen coordinates made relative to the main window: a dialog at
    // (300, 120) over a main window at (10, 40) is drawn at (290, 80). Null or hidden entries are
    // skipped silently.
    for (QWidget* w : over)
        if (w && w->isVisible())
            painter.drawPixmap(w->frameGeometry().topLeft() - main->geometry().topLeft(), w->grab());
    return canvas;
}

void wait_for_lists(MainWindow& window)
{
    // The search goes through all descendants, so lists on tabs that are not in front are waited
    // for too. Each list gets at most 200 waits of 20 ms, about 4 seconds; one still loading then
    // is passed over and not counted as a failure.
    for (auto* list : window.findChildren<CrudPage*>())
        for (int i = 0; i < 200 && list->loading(); ++i)
            wait(20);
}

// The tab's name of a list page inside a page of tabs, or nothing.
QString tab_name(CrudPage* page)
{
    // Any QTabWidget among the ancestors is enough. The suffix is the class name after the last
    // "::", so a class a::b::FooPage gives "_FooPage", which keeps lists of different classes
    // under one page key from overwriting each other's pictures.
    for (QWidget* up = page->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<QTabWidget*>(up))
            return QStringLiteral("_") + QString::fromLatin1(page->metaObject()->className()).section(QStringLiteral("::"), -1);
    return {};
}

// Expects an open main window with its theme applied. Each half opens a page, its form and then
// the pop-up, and closes them in reverse. If the drivers page is no CrudPage, the function returns
// before the bills half as well, and no failure is counted.
void shoot_popups(MainWindow& window, const QString& folder, const QString& tail)
{
    window.open_page(QStringLiteral("drivers"));
    wait_for_lists(window);
    auto* drivers = qobject_cast<CrudPage*>(window.stack->currentWidget());
    if (!drivers)
        return;
    drivers->open_new();
    wait(100);
    auto* plate = qobject_cast<app::ui::widgets::PlateEdit*>(drivers->w(QStringLiteral("plate")));
    plate->letter->showPopup();
    wait(150);
    // The combo's view sits inside a pop-up container; window() climbs to that container, whose
    // frame position on the screen composed() needs.
    QWidget* letters = plate->letter->view()->window();
    // Taken before hidePopup(), because composed() leaves out windows that are not visible.
    save_shot(composed(&window, {drivers->form_dialog, letters}), folder, QStringLiteral("forms_popup_plate_letters") + tail);
    plate->letter->hidePopup();
    drivers->close_form();

    window.open_page(QStringLiteral("bills"));
    wait_for_lists(window);
    auto* bills = qobject_cast<CrudPage*>(window.stack->currentWidget());
    if (!bills)
        return;
    bills->open_new();
    wait(100);
    auto* driver = qobject_cast<app::ui::widgets::SearchCombo*>(bills->w(QStringLiteral("driver_id")));
    driver->lineEdit()->setFocus();
    // Setting text from code does not start completion the way typing does, so the prefix is set
    // and the list opened by hand below.
    driver->lineEdit()->setText(QStringLiteral("ر"));
    driver->completer()->setCompletionPrefix(QStringLiteral("ر"));
    driver->completer()->complete();
    wait(150);
    save_shot(composed(&window, {bills->form_dialog, driver->completer()->popup()}), folder,
              QStringLiteral("forms_popup_driver_completion") + tail);
    driver->completer()->popup()->hide();
    bills->close_form();
}

}  // namespace

int shots::shoot_forms(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTemporaryDir data;
    // Set before sample_company() so that code reading the variable from there on gets the
    // temporary folder. The folder object is declared before the database and the window, so it is
    // removed after both are gone.
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    auto db = shots::sample_company();
    {
        Context ctx(db, app::services::base::system_session());
        // Three of these names begin with the letter shoot_popups types into the driver field, and
        // the fourth has it only at the start of the surname.
        const QStringList names{QStringLiteral("رضا کریمی"), QStringLiteral("رسول نادری"), QStringLiteral("رحیم مرادی"),
                                QStringLiteral("علی رستمی")};
        for (int i = 0; i < names.size(); ++i)
            app::services::drivers::save(ctx, {{"full_name", names[i]}, {"plate_two", QString::number(12 + i)},
                                               {"plate_letter", QStringLiteral("ع")}, {"plate_three", QString::number(513 + i)},
                                               {"plate_iran", QString::number(45 + i)}, {"is_active", true}},
                                         0, true);
    }
    app::ui::theme::apply(run.app, run.theme);
    app::core::security::Session session;
    session.user_id = 1;
    session.username = QStringLiteral("admin");
    session.full_name = QStringLiteral("محمد کریمی");
    session.role = QStringLiteral("admin");
    auto ctx = std::make_shared<Context>(db, session);
    MainWindow window(ctx);
    window.setGeometry(window.screen()->availableGeometry());
    window.show();
    wait(200);
    const QString tail = QStringLiteral("_%1_%2").arg(run.theme).arg(run.scale);
    for (const QString key : {"drivers", "bills", "debts", "expenses", "payroll", "partners", "branches", "users"}) {
        window.open_page(key);
        wait_for_lists(window);
        wait(50);
        QWidget* shown = window.stack->currentWidget();
        // findChildren() does not return the widget it is called on, so a page that is itself a
        // list is put in front by hand.
        QList<CrudPage*> lists = shown->findChildren<CrudPage*>();
        if (auto* page = qobject_cast<CrudPage*>(shown))
            lists.prepend(page);
        for (CrudPage* page : lists) {
            // Lists on tabs behind the front one are not visible, so only the front tab's form is
            // photographed.
            if (!page->isVisible())
                continue;
            page->open_new();
            wait(150);
            save_shot(composed(&window, {page->form_dialog}), run.folder,
                      QStringLiteral("forms_") + key + tab_name(page) + tail);
            page->close_form();
        }
    }
    shoot_popups(window, run.folder, tail);
    window.hide();
    return failures == 0 ? 0 : 1;
}
