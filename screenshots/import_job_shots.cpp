// Renders the progress window of an import's run as the debt and tonnage
// imports show it: the bar part way, the label and «توقف».

#include "app/ui/jobs.h"
#include "app/ui/pages/imports/import_job.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Raised by save_png when it is handed over, and below when the run ends with no picture taken.
// in_fresh_data receives it as well, and its result is what the scene returns.
int import_job_failures = 0;

}  // namespace

int shots::shoot_import_job(const Run& run)
{
    return in_fresh_data(
        run,
        [](QApplication& application, const QString& folder, const QString& theme) {
            app::ui::theme::apply(application, theme);
            auto db = sample_company();
            app::core::security::Session session;
            session.user_id = 1;
            session.username = QStringLiteral("admin");
            session.role = QStringLiteral("admin");
            app::services::base::Context ctx(db, session);
            QWidget parent;
            parent.resize(900, 600);
            parent.show();
            wait(100);

            // The window is modal: a timer finds it once the bar has moved,
            // takes its picture and lets the run end.
            std::atomic_bool shot{false};
            QTimer watcher;
            QObject::connect(&watcher, &QTimer::timeout, [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* progress = dynamic_cast<app::ui::jobs::StopDialog*>(w);
                    // The job reports in steps of 40 and stops at 1240 (31 × 40), so this holds
                    // from its last report on, with the bar at 1240 of 3000, about 41%. The shot
                    // flag keeps later ticks from taking the picture again.
                    if (progress && progress->isVisible() && !shot && progress->value() >= 1240) {
                        wait(150);
                        save_png(progress, folder, QStringLiteral("import_job_progress_%1").arg(theme),
                                 import_job_failures);
                        // Set only after the picture is saved: the job is polling this flag and
                        // returns once it is true, which ends the run the window belongs to.
                        shot = true;
                    }
                }
            });
            watcher.start(30);
            app::ui::pages::import_job::run(&parent, ctx, QStringLiteral("در حال ثبت بدهی‌ها ..."),
                                            app::ui::pages::import_job::RUN_DETACHED_TEXT,
                                            [&shot](const std::function<void(int, int)>& progress) {
                                                // 32 reports with 10 ms between them, about a third
                                                // of a second, so the bar is seen moving before it
                                                // rests.
                                                for (int done = 0; done <= 1240; done += 40) {
                                                    progress(done, 3000);
                                                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                                }
                                                // Keeps the run open while the picture is taken, but
                                                // for 500 × 10 ms at most, about 5 seconds, so a
                                                // window that is never found cannot hang the
                                                // program. The check after the run then counts the
                                                // missing picture.
                                                for (int i = 0; i < 500 && !shot; ++i)
                                                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                                return QVariant(true);
                                            });
            watcher.stop();
            if (!shot)
                ++import_job_failures;
            db.dispose();
        },
        import_job_failures);
}
