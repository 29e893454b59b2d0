// Renders the box of a background job that the company's database refused:
// the company open only to look, a write asked of it on the job's thread. The
// box tells what happened to the company's data in Persian, not SQLite's words
// or the file's path.

#include "app/core/db/db.h"
#include "app/ui/jobs.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "shots_support.h"

#include <QApplication>
#include <QWidget>

namespace {

int jobs_failures = 0;

}  // namespace

int shots::shoot_jobs(const Run& run)
{
    const QString suffix = run.scaled() ? QStringLiteral("_150") : QString();
    return in_fresh_data(
        run,
        [&suffix](QApplication& application, const QString& folder, const QString& theme) {
            app::ui::theme::apply(application, theme);
            app::core::db::Database db = sample_company();
            app::core::db::Database viewer = app::core::db::Database::open_read_only(db.path());
            QWidget parent;
            parent.setLayoutDirection(Qt::RightToLeft);
            parent.resize(900, 600);
            parent.show();
            wait(100);
            app::ui::widgets::DialogSeam seam;
            // Told as every caller of the runner tells a job's error.
            const app::ui::jobs::Outcome outcome = app::ui::jobs::run(
                &parent, [viewer](const app::ui::jobs::Progress&, const app::ui::jobs::Cancelled&) mutable {
                    viewer.set_setting(QStringLiteral("host_php"), QStringLiteral("no"));
                    return QVariant();
                });
            if (!outcome.error.isEmpty())
                app::ui::widgets::error(&parent, outcome.error);
            save_box(seen_box(seam, QStringLiteral("این شرکت فقط خواندنی باز است"), jobs_failures), folder,
                     QStringLiteral("job_database_failure_") + theme + suffix, jobs_failures);
            viewer.dispose();
            db.dispose();
        },
        jobs_failures);
}
