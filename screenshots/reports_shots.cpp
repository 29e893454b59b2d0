// Renders the sample reports (every block kind in both orientations, with a
// logo; a list report) and the branches list as its print button makes it:
// each PDF's pages become PNG files in the folder given as the first argument,
// beside the report window of the branches list, light and dark.

#include "app/core/clock.h"
#include "app/core/db.h"
#include "app/reports/preview.h"
#include "app/reports/renderer.h"
#include "app/reports/table_report.h"
#include "app/services/base.h"
#include "app/services/branches.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/theme.h"
#include "support/sample_reports.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace app::reports::engine;

namespace {

void pages(const QString& folder, const QString& name, const Report& report)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
    const int n = export_pdf(report, pdf);
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"), pdf,
                                                   QDir(folder).filePath(QStringLiteral("report_") + name)});
    std::printf("report_%s: %d pages\n", qPrintable(name), n);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    app::core::clock::FixedClock clock(QDateTime(QDate(2024, 6, 20), QTime(10, 30)));
    pages(folder, QStringLiteral("all_blocks"), *testing_support::sample_all_blocks(false));
    pages(folder, QStringLiteral("all_blocks_landscape"), *testing_support::sample_all_blocks(true));
    pages(folder, QStringLiteral("list"), *testing_support::sample_list(40, 10));

    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    for (int i = 0; i < 30; ++i)
        app::services::branches::save(
            ctx, {{"name", QStringLiteral("شعبه %1").arg(i)}, {"code", QStringLiteral("B%1").arg(i)},
                  {"phone", QStringLiteral("021%1").arg(44000000 + i)},
                  {"address", QStringLiteral("خیابان آزادی، پلاک %1").arg(i)}, {"is_active", i % 7 != 0}});
    app::ui::pages::branches_page::BranchesPage page(ctx);
    page.setup();
    page.refresh();
    const auto rows = page.table->visible_rows();
    const std::shared_ptr<Report> report =
        table_report(&ctx, page.export_title, page.columns, rows, page.totals_items(rows), page.filter_caption());
    pages(folder, QStringLiteral("branches_list"), *report);
    for (const char* theme : {"light", "dark"}) {
        app::ui::theme::apply(app, QString::fromLatin1(theme));
        auto* window = app::reports::preview::show_report(nullptr, &ctx, report);
        QApplication::processEvents();
        window->grab().save(QDir(folder).filePath(QStringLiteral("report_window_%1.png").arg(QString::fromLatin1(theme))));
        window->close();
        QApplication::processEvents();
    }
    return 0;
}
