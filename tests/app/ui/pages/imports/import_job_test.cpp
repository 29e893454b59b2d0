// An import step on the job runner stopped by the user: the opening-debt run
// ends at its next row and leaves nothing behind, well within the grace period.
#include "app/services/base/base.h"
#include "app/services/debt_import/debt_import.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/imports/import_job.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/stop_presser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>

namespace {

namespace debt_import = app::services::debt_import;
namespace import_job = app::ui::pages::import_job;
using app::services::base::Context;

// Builds rows already in the shape debt_import::run takes, so the tests skip reading a file and
// its preview. Day numbers wrap after 28 to stay valid and amounts differ by one: i = 29 gives
// 1405/02/02 and 1029. The rows share one driver name.
QVariantList ready_rows(int count)
{
    QVariantList items;
    for (int i = 0; i < count; ++i)
        items.append(QVariantMap {{QStringLiteral("status"), QStringLiteral("new")},
                                  {QStringLiteral("date"), QStringLiteral("1405/02/%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                                  {QStringLiteral("driver_name"), QStringLiteral("راننده نمونه")},
                                  {QStringLiteral("amount"), 1000 + i},
                                  {QStringLiteral("description"), QString()},
                                  {QStringLiteral("destination"), QString()}});
    return items;
}

TEST(ImportJobStop, StoppedOpeningRunEndsAtItsNextRowAndKeepsNothing)
{
    testing_support::TestCompany company;
    Context ctx(company.db, testing_support::TestCompany::session(QStringLiteral("admin")));
    // Taken before the run because the new company may already hold audits and drivers; the end of
    // the test compares against these instead of zero.
    const qint64 audits = company.audit_count();
    const qint64 drivers = company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM drivers")).toLongLong();
    QWidget parent;
    const QVariantList items = ready_rows(200);
    std::atomic_bool pressed {false};
    std::atomic_int last_row {0};
    Context* context = &ctx;

    QElapsedTimer timer;
    timer.start();
    // The work captures pressed and last_row by reference, so both must outlive the job; wait_all
    // below joins it before the tables are counted.
    const auto got = import_job::run(&parent, ctx, QStringLiteral("در حال ثبت بدهی‌ها ..."), import_job::RUN_DETACHED_TEXT,
                                     [&, context, items](const auto& progress) -> QVariant {
        return debt_import::run(*context, items, QStringLiteral("f.csv"), 0, [&](int done, int total) {
            // Stored before the stop can take effect, so a callback for row 6 would show up as 6
            // in the final check.
            last_row = done;
            // The exchange lets a single click be posted even if row 5 is reported more than once.
            if (done == 5 && !pressed.exchange(true)) {
                // The user presses stop on the job's window while row 5 is written.
                QMetaObject::invokeMethod(qApp, [] {
                    // Runs on the application's thread, where widgets may be touched, once the
                    // waiting run handles its events. A failed assertion here leaves just this
                    // lambda, and the import would then run past row 5.
                    auto* dlg = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
                    ASSERT_TRUE(dlg);
                    dlg->findChild<QPushButton*>()->click();
                }, Qt::QueuedConnection);
                // Holds the worker so that the queued click is handled before row 5 reports its
                // progress; without the pause the import could pass several rows first. These 800
                // ms count towards the elapsed time checked below.
                QThread::msleep(800);
            }
            progress(done, total);
        });
    });
    EXPECT_FALSE(got.has_value());
    EXPECT_LT(timer.elapsed(), app::ui::jobs::GRACE_MS);
    EXPECT_TRUE(app::ui::jobs::wait_all(2000));
    EXPECT_EQ(last_row.load(), 5);
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM debts")).toLongLong(), 0);
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM import_batches")).toLongLong(), 0);
    // The rows name a driver, so an unchanged count shows that no driver was left behind along
    // with the undone debts.
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM drivers")).toLongLong(), drivers);
    EXPECT_EQ(company.audit_count(), audits);
}

// A stop the run did not hear within the grace: one box says that it goes on
// by itself, never nothing; the run then hears the stop at its next row and
// keeps nothing.
TEST(ImportJobStop, StopHeardTooLateIsTold)
{
    testing_support::TestCompany company;
    Context ctx(company.db, testing_support::TestCompany::session(QStringLiteral("admin")));
    app::ui::widgets::DialogSeam seam;
    QWidget parent;
    const QVariantList items = ready_rows(20);
    Context* context = &ctx;
    {
        // Lives until the closing brace, so the box is checked while the work is still held back.
        // Leaving the block releases it, which is why wait_all comes after.
        app::ui::jobs::DetachSeam late(1000, true);
        testing_support::StopPresser stopper(true, [] { return true; });
        const auto got = import_job::run(&parent, ctx, QStringLiteral("در حال ثبت بدهی‌ها ..."), import_job::RUN_DETACHED_TEXT,
                                         [context, items](const auto& progress) -> QVariant {
            return debt_import::run(*context, items, QStringLiteral("f.csv"), 0, progress);
        });
        ASSERT_TRUE(stopper.pressed());
        EXPECT_FALSE(got.has_value());
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_TRUE(seam.boxes()[0].text.startsWith(app::ui::jobs::DETACHED_TEXT)) << seam.boxes()[0].text.toStdString();
    }
    ASSERT_TRUE(app::ui::jobs::wait_all(10000));
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM debts")).toLongLong(), 0);
}

}  // namespace
