// The file imports' previews stopped too late: the job goes on by itself, and
// its box says what may still come of it. A preview only reads, so it promises
// no rows; the bill import's run records the rows read before it hears the stop.
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/drivers/delivery_dialog.h"
#include "app/ui/pages/imports/bill_import_dialog.h"
#include "app/ui/pages/imports/debt_import_dialog.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/stop_presser.h"

#include "app/services/sheet_files.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

namespace dd = app::ui::pages::delivery_dialog;
namespace di = app::ui::pages::debt_import_dialog;
namespace bd = app::ui::pages::bill_import_dialog;
using app::services::base::Context;

// Compared with the whole end of the box text, so any change of wording in the dialogs has to be
// repeated here.
const QString READ_ONLY = QStringLiteral(
    "این پیش‌نمایش فقط فایل را می‌خواند و چیزی ثبت نمی‌کند. پیش‌نمایش نشان داده نمی‌شود؛ می‌توانید آن را دوباره باز "
    "کنید.");
const QString BILLS_RUN = QStringLiteral(
    "بارنامه‌هایی که پیش از شنیدن توقف خوانده شوند ثبت می‌شوند و ردیف‌های بعدی فایل وارد نمی‌شوند؛ پس از چند لحظه "
    "فهرست را تازه کنید.");

// Matches the exact caption among all nested push buttons and gives null when none has it.
QPushButton* button(QWidget* w, const QString& text)
{
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

class PreviewDetach : public testing::Test {
protected:
    void SetUp() override
    {
        // Answers nested windows at once, since a real modal one would block the test. The seam is
        // not part of the fixture object, so TearDown must clear it.
        bd::set_exec_seam([](QDialog*) { return int(QDialog::Accepted); });
        // The same driver and plate appear in the bill rows below: the parts 12, ع, 345 and 45 are
        // written there as 12ع34545.
        app::services::drivers::save(ctx, {{"full_name", "رضا کریمی"}, {"plate_two", "12"}, {"plate_letter", "ع"},
                                           {"plate_three", "345"}, {"plate_iran", "45"}, {"is_active", true}});
    }
    void TearDown() override { bd::set_exec_seam({}); }
    QString csv(const QString& name, const QList<QStringList>& rows)
    {
        const QString path = company.env.root() + QLatin1Char('/') + name;
        sheet_files::write_csv(path, rows);
        return path;
    }
    QString bills_file()
    {
        return csv(QStringLiteral("ebl.csv"), {{"تاریخ", "شماره بارنامه", "نام راننده", "پلاک", "کرایه کل", "سهم راننده"},
                                               {"1403/05/10", "100", "رضا کریمی", "12ع34545", "10000000", "8000000"},
                                               {"1403/05/11", "101", "رضا کریمی", "12ع34545", "9000000", "7000000"}});
    }
    // The bill import window, with the bills file loaded through its file
    // dialog when `loaded`.
    bd::BillImportDialog* bill_window(std::vector<std::unique_ptr<QDialog>>& windows, bool loaded)
    {
        auto* dlg = new bd::BillImportDialog(nullptr, ctx, QStringLiteral("1403/05/10"));
        // Ownership passes to the caller's list before any file is loaded, so the window is freed
        // however the case ends.
        windows.emplace_back(dlg);
        if (loaded)
            pick_bills(dlg);
        return dlg;
    }
    void pick_bills(bd::BillImportDialog* dlg)
    {
        // The answer must be queued before the click, because the click is what asks for the file
        // name.
        seam.file_name_next(bills_file());
        QTest::mouseClick(button(dlg, QStringLiteral("انتخاب فایل")), Qt::LeftButton);
    }
    qint64 count(const char* table)
    {
        // A table name cannot be bound as an SQL parameter, so it is put into the text; callers
        // pass fixed literals.
        return company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    }

    // Members are built in this order: ctx uses company.db, so company has to come first.
    testing_support::TestCompany company;
    Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    app::ui::widgets::DialogSeam seam;
};

// Each job is stopped too late (the seam holds its work until the wait has
// ended): one information box, the runner's sentence, then the job's own.
TEST_F(PreviewDetach, EachBoxSaysWhatMayStillCome)
{
    // Splitting a case into readying and starting keeps the preparation outside the late-stop
    // seam. For the old bills case, loading the file is itself a job and must finish normally
    // before the button can be pressed.
    struct Case {
        const char* name;
        // Opens the window and readies it; answers the press that starts the job.
        std::function<std::function<void()>(std::vector<std::unique_ptr<QDialog>>&)> ready;
        QString note;
    };
    const QList<Case> cases{
        {"opening debts preview",
         [this](auto& windows) {
             auto* dlg = new di::DebtImportDialog(nullptr, ctx);
             windows.emplace_back(dlg);
             const QString path = csv(QStringLiteral("debts.csv"), {{"نام راننده", "مبلغ بدهی"}, {"رضا کریمی", "1000"}});
             // The press runs after this lambda has returned, so it copies the path and the window
             // pointer; the window stays alive in the caller's list.
             return std::function<void()>([dlg, path] { dlg->open_file(path); });
         },
         READ_ONLY},
        {"factory tonnage preview",
         [this](auto& windows) {
             auto* dlg = new dd::DeliveryImportDialog(nullptr, ctx, QStringLiteral("1403/05/10"));
             windows.emplace_back(dlg);
             const QString path = csv(QStringLiteral("factory.csv"), {{"تاریخ", "پلاک", "تناژ تحویلی", "حواله"},
                                                                      {"1403/05/10", "345 ع 12", "24/350", "1"}});
             return std::function<void()>([dlg, path] { dlg->open_file(path); });
         },
         READ_ONLY},
        {"bill file preview",
         [this](auto& windows) {
             // Left empty because picking the file is the job under test here.
             auto* dlg = bill_window(windows, false);
             return std::function<void()>([this, dlg] { pick_bills(dlg); });
         },
         READ_ONLY},
        {"old bills preview",
         [this](auto& windows) {
             auto* dlg = bill_window(windows, true);
             // A click on a disabled button starts nothing, so this check explains a later failure
             // to stop. It is an EXPECT because an ASSERT cannot be used in a lambda that returns
             // a value.
             EXPECT_TRUE(dlg->btn_opening->isEnabled());
             return std::function<void()>([dlg] { QTest::mouseClick(dlg->btn_opening, Qt::LeftButton); });
         },
         READ_ONLY},
        {"bill import run",
         [this](auto& windows) {
             auto* dlg = bill_window(windows, true);
             EXPECT_TRUE(dlg->btn_run->isEnabled());
             return std::function<void()>([dlg] { QTest::mouseClick(dlg->btn_run, Qt::LeftButton); });
         },
         BILLS_RUN},
    };
    for (const Case& c : cases) {
        // Names the case in any failure below, since all five share the same checks.
        SCOPED_TRACE(c.name);
        // Declared outside the inner block so that the windows live until wait_all has seen the
        // detached work end.
        std::vector<std::unique_ptr<QDialog>> windows;
        const std::function<void()> start = c.ready(windows);
        // Drops boxes shown while readying the window, leaving those of the job under test to be
        // counted.
        seam.clear();
        {
            // Installed just before the press and removed at the brace. The wait must follow the
            // brace, as the held work can go on only after the seam is gone.
            app::ui::jobs::DetachSeam late(1000, true);
            testing_support::StopPresser stopper(true, [] { return true; });
            start();
            ASSERT_TRUE(stopper.pressed());
        }
        ASSERT_TRUE(app::ui::jobs::wait_all(20000));
        // Stops the test before boxes()[0] is read from an empty list.
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes()[0].icon, QMessageBox::Information);
        EXPECT_EQ(seam.boxes()[0].text, app::ui::jobs::DETACHED_TEXT + QStringLiteral("\n\n") + c.note)
            << seam.boxes()[0].text.toStdString();
        // The work heard its stop once the seam was gone: nothing was recorded.
        EXPECT_EQ(count("debts"), 0);
        // The company is shared by the cases, so zero here also means the next case starts without
        // bills from this one.
        EXPECT_EQ(count("bills"), 0);
    }
}

}  // namespace
