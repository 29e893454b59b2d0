// Renders the branches page with 0, 3 and 500 branches, and its form dialog,
// in the default theme at 100%.

#include "app/core/db/db.h"
#include "app/services/base/base.h"
#include "app/services/branches.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/theme/theme.h"

#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using app::ui::pages::branches_page::BranchesPage;

namespace {

// Pictures the branches page for one number of branches per call, each in a new temporary
// database, so no call sees the branches of another. The company is filled up to `count` through
// the branches service, the page loads it and is grabbed, and `with_form` adds the edit form of
// the first row. Zero is a case of its own: nothing is added and the page is not refreshed, only
// its totals are set from an empty list.
void shoot(const QString& folder, const QString& name, int count, bool with_form)
{
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    const int existing = count == 0 ? 0 : int(app::services::branches::list_branches(ctx, true).size());
    // The main branch, whose form is shown, has a phone with its extension in words.
    if (count > 0) {
        const qint64 main = app::services::branches::ensure_main(ctx);
        // The id at the end makes this an update of the main branch, and its present name is read
        // and passed back in.
        app::services::branches::save(ctx,
                                      {{"name", app::services::branches::branch_name(ctx, main)},
                                       {"phone", QStringLiteral("071-3333 داخلی 12")}, {"is_main", true}},
                                      main);
    }
    // Starts at the number already there, so the total comes to `count`: with one existing and a
    // count of 3, i is 1 and 2. Names, codes and phones are built from i (B1, 02144000001) and so
    // differ; i = 7, 14 and so on are inactive.
    for (int i = existing; i < count; ++i)
        app::services::branches::save(
            ctx, {{"name", QStringLiteral("شعبه %1").arg(i)}, {"code", QStringLiteral("B%1").arg(i)},
                  {"phone", QStringLiteral("021%1").arg(44000000 + i)},
                  {"address", QStringLiteral("خیابان آزادی، پلاک %1").arg(i)}, {"is_active", i % 7 != 0}});
    BranchesPage page(ctx);
    page.setup();
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1100, 700);
    if (count == 0)
        page.totals->set_items(page.totals_items({}));  // a list not loaded yet
    else
        page.refresh();
    page.show();
    // The list loads off the UI thread: shoot once its rows are in.
    while (page.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more round of events after the load, so that pending layout and painting are done before
    // the grab.
    QApplication::processEvents();
    page.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    if (with_form) {
        page.table->selectRow(0);
        page.open_edit();
        QApplication::processEvents();
        page.form_dialog->grab().save(QDir(folder).filePath(name + QStringLiteral("_form.png")));
    }
    std::printf("%s\n", qPrintable(name));
}

}  // namespace

int shots::shoot_branches(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(run.app);
    const QString& folder = run.folder;
    shoot(folder, QStringLiteral("branches_0"), 0, false);
    shoot(folder, QStringLiteral("branches_3"), 3, true);
    shoot(folder, QStringLiteral("branches_500"), 500, true);
    return 0;
}
