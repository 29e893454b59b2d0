// Renders the report window the branches page's print button opens, light or
// dark, at 100% or 150% (the scale ends each file's name). The light run at
// 100% also makes the sample reports (every block kind in both orientations,
// with a logo; a list report) and the branches list as that button makes it:
// each PDF's pages become PNG files.

#include "app/core/clock.h"
#include "app/core/db/files.h"
#include "app/ui/preview.h"
#include "app/reports/render/renderer.h"
#include "app/services/admin/admin.h"
#include "app/services/base/base.h"
#include "app/services/branches.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/theme/theme.h"
#include "support/sample_reports.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

using namespace app::reports::engine;
using app::reports::preview::ReportPreview;

namespace {

int failures = 0;

using shots::wait;

// The report's pages at 100 dpi, the resolution of the golden pages.
void pages(const QString& folder, const QString& name, const Report& report)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
    const int n = export_pdf(report, pdf);
    const int rc = QProcess::execute(QStringLiteral("pdftoppm"),
                                     {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), pdf,
                                      QDir(folder).filePath(QStringLiteral("report_") + name)});
    if (n == 0 || rc != 0)
        ++failures;
    std::printf("report_%s: %d pages\n", qPrintable(name), n);
}

// The branches page's print button pressed: the report window it opens.
ReportPreview* print_branches(app::ui::pages::branches_page::BranchesPage* page)
{
    page->setup();
    page->refresh();
    // The list loads off the UI thread: print once its rows are in.
    for (int i = 0; i < 500 && page->loading(); ++i)
        wait(20);
    page->btn_print->click();
    wait(100);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ReportPreview*>(w); window && window->isVisible()) {
            // The pages are drawn once the window is up.
            for (int i = 0; i < 500 && window->page_count() == 0; ++i)
                wait(20);
            wait(100);
            return window;
        }
    ++failures;
    return nullptr;
}

}  // namespace

int shots::shoot_reports(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(run.app);
    const QString& folder = run.folder;
    app::core::clock::FixedClock clock(QDateTime(QDate(2024, 6, 20), QTime(10, 30)));
    // The reports' pages are made once: in the light run at 100%.
    const bool with_files = !run.dark() && !run.scaled();
    if (with_files) {
        pages(folder, QStringLiteral("all_blocks"), *testing_support::sample_all_blocks(false));
        pages(folder, QStringLiteral("all_blocks_landscape"), *testing_support::sample_all_blocks(true));
        pages(folder, QStringLiteral("list"), *testing_support::sample_list(40, 10));
    }

    QTemporaryDir data;
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    auto db = app::services::admin::create_company(app::core::db::new_company_path(),
                                                   testing_support::sample_company(), QStringLiteral("admin"),
                                                   QStringLiteral("محمد کریمی"), QStringLiteral("Shots-2024!"));
    {
        app::services::base::Context ctx(db, app::services::base::system_session());
        for (int i = 0; i < 30; ++i)
            app::services::branches::save(
                ctx, {{"name", QStringLiteral("شعبه %1").arg(i)}, {"code", QStringLiteral("B%1").arg(i)},
                      {"phone", QStringLiteral("021%1").arg(44000000 + i)},
                      {"address", QStringLiteral("خیابان آزادی، پلاک %1").arg(i)}, {"is_active", i % 7 != 0}});
        const QString suffix = QStringLiteral("_%1").arg(run.scale);
        app::ui::theme::apply(run.app, run.theme);
        // The window is the page's child: it goes with the page.
        app::ui::pages::branches_page::BranchesPage page(ctx);
        if (ReportPreview* window = print_branches(&page)) {
            const QString path = QDir(folder).filePath(QStringLiteral("report_window_%1%2.png").arg(run.theme, suffix));
            if (!window->grab().save(path))
                ++failures;
            std::printf("%s\n", qPrintable(path));
            if (with_files)
                pages(folder, QStringLiteral("branches_list"), window->report());
            window->hide();
        }
    }
    db.dispose();
    return failures == 0 ? 0 : 1;
}
