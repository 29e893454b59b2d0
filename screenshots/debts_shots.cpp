// Renders the debtors page with 0 and 3 debts (and 500, light only) and with
// its advanced filter open, its form with receipts, the receipt dialog, the
// payment detail (not paid, paid), the plate bank-number, request and mobile
// dialogs and the plate-debt mini window, light or dark.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/security.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/pages/debts/mini_debt_window.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/plate_edit.h"
#include "shots_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

using app::ui::pages::debts::DebtsPage;
namespace drv = app::services::drivers;
namespace debts = app::services::debts;
namespace ar = app::services::after_receipt;
namespace arp = app::ui::pages::after_receipt_page;

namespace {

// Stores sample drivers, debts, payments and bills in a temporary database, opens the real widgets
// on it and grabs each one to a PNG file. Each shoot_page call starts from a new database, so the
// runs share no records. Within a run the order matters: records are stored before the widget that
// shows them is built, and the list gets time to load before it is grabbed. The extra dialogs use
// the first two debts and drivers, so they need a count of at least 2. Failed writes from all runs
// add up in one counter, which decides the exit code.
int failures = 0;

const QStringList NAMES{QStringLiteral("رضا کریمی"), QStringLiteral("سعید نادری"), QStringLiteral("حسن مرادی"),
                        QStringLiteral("علی رستمی"), QStringLiteral("مهدی کاظمی")};
const QStringList PLACES{QStringLiteral("مشهد"), QStringLiteral("اصفهان"), QStringLiteral("بندرعباس")};

// A failed write is only counted, so the remaining pictures are still taken; the path is printed
// either way.
void save(QWidget* w, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
}

// Polls loading() until the list is in, then pauses once more so that the loaded rows can be
// painted.
void settle(DebtsPage& page)
{
    // The 400 rounds are a ceiling: a page that never stops loading is grabbed as it stands
    // instead of holding up the run.
    for (int i = 0; i < 400 && page.loading(); ++i)
        shots::wait(20);
    shots::wait(150);
}

// Both lists keep the order of storing, so index i is the record made in step i of the loops in
// fill.
struct Sample {
    QList<qint64> drivers;
    QList<qint64> debts;
    qint64 unpaid_bill = 0;
    qint64 paid_bill = 0;
};

// With a count of 0 neither loop runs and both lists come back empty, so the modulo by the number
// of drivers is never reached with a zero.
Sample fill(app::services::base::Context& ctx, int count)
{
    Sample s;
    // Beyond 60 debts the drivers repeat: debt 60 belongs to driver 0 again, so in a run of 500 a
    // driver has 8 or 9 debts.
    const int driver_count = std::min(count, 60);
    // From the sixth driver on the names repeat and carry the index as a suffix; plate_three runs
    // from 500 to at most 559, which keeps the plates distinct.
    for (int i = 0; i < driver_count; ++i)
        s.drivers << drv::save(ctx, {{"full_name", NAMES[i % NAMES.size()] + (i >= NAMES.size() ? QStringLiteral(" %1").arg(i) : QString())},
                                     {"plate_two", QString::number(10 + i % 89)}, {"plate_letter", QStringLiteral("ع")},
                                     {"plate_three", QString::number(500 + i)}, {"plate_iran", QString::number(10 + i % 80)},
                                     {"mobile", QStringLiteral("0912%1").arg(1000000 + i)}, {"is_active", true}},
                               0, true);
    const QString today = app::core::jalali::today();
    for (int i = 0; i < count; ++i) {
        // Each debt is 7 days older than the one before, wrapping at 160: debt 2 is 14 days old,
        // while debt 23 gives 161 % 160 and is 1 day old.
        const QString date = app::core::jalali::add_days(today, -(i * 7 % 160));
        s.debts << debts::save(ctx, {{"driver_id", s.drivers[i % s.drivers.size()]}, {"date", date},
                                     {"debit", 1500000 + (i % 7) * 250000}, {"destination", PLACES[i % PLACES.size()]},
                                     {"category", i % 3 == 0 ? QStringLiteral("commission") : QStringLiteral("manual")},
                                     {"description", QStringLiteral("کمیسیون بارنامه")}});
        // Debt 1, for example, is 1750000 and gets a receipt of 500000, which leaves 1250000 open.
        if (i % 3 == 1)
            debts::add_payment(ctx, s.debts.last(), date, 500000, QStringLiteral("cash"), false, QStringLiteral("دریافت نقدی"));
        // Debt 7 meets both conditions (7 % 3 is 1, 7 % 5 is 2), so its part payment is stored
        // before it is settled.
        if (i % 5 == 2)
            debts::settle_full(ctx, s.debts.last(), today, QStringLiteral("c2c"), false);
    }
    return s;
}

// Inserts the row straight into the bills table, not through a service, so the caller sets exactly
// the amounts and the debtor flag it needs. Returns the id of the new bill, which starts as
// pending.
qint64 ar_bill(app::core::db::Database& db, qint64 driver, const QString& no, qint64 freight, qint64 commission,
               bool debtor = true)
{
    return db.write([&](app::core::db::Connection& c) {
        return app::core::db::table(QStringLiteral("bills"))
            .insert(c, {{"date", app::core::jalali::add_days(app::core::jalali::today(), -3)}, {"bill_no", no},
                        {"driver_id", driver}, {"destination", QStringLiteral("مشهد")}, {"freight_amount", freight},
                        {"commission_amount", commission}, {"is_debtor", debtor ? 1 : 0}, {"is_after_receipt", 1},
                        {"ar_status", QStringLiteral("pending")}});
    });
}

void shoot_page(QApplication& app, const QString& folder, const QString& theme, int count, bool extras)
{
    app::ui::theme::apply(app, theme);
    // Declared before the database so that it is destroyed after it: the directory may only go
    // once the file in it is closed.
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    const Sample sample = fill(ctx, count);
    const QString suffix = QStringLiteral("_") + theme;

    DebtsPage page(ctx);
    page.setup();
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1400, 820);
    page.refresh();
    page.show();
    settle(page);
    save(&page, folder, QStringLiteral("debts_%1%2").arg(count).arg(suffix));
    if (!extras)
        return;

    page._adv_panel->set_expanded(true);
    page.f_dest->setCurrentIndex(1);
    settle(page);
    save(&page, folder, QStringLiteral("debts_filter_open%1").arg(suffix));
    // The filter is cleared and the list reloaded before a debt is selected by id, since a
    // filtered list may not hold that debt.
    page._adv_panel->set_expanded(false);
    page.clear_adv_filter();
    settle(page);

    // The form of a partly paid debt with its receipts.
    page.table->select_id(sample.debts.value(1));
    // Works on the row selected just before, so the selection has to come first.
    page.open_edit();
    shots::wait(100);
    save(page.form_dialog, folder, QStringLiteral("debts_form%1").arg(suffix));
    page.close_form();

    // Shown with show(), which returns at once, so the code can go on to grab the dialog and hide
    // it.
    app::ui::pages::debts::PaymentDialog pay(&page, ctx, *debts::get(ctx, sample.debts.value(0)));
    pay.show();
    shots::wait(80);
    save(&pay, folder, QStringLiteral("debts_receipt_dialog%1").arg(suffix));
    pay.hide();

    // Freight paid after receipt: one bill still to pay, one paid.
    const qint64 driver = sample.drivers.value(0);
    const qint64 unpaid = ar_bill(db, driver, QStringLiteral("EB-7101"), 95000000, 1800000);
    // A second pending bill of the same driver, with a debt tied to it through bill_id for the
    // same 1500000 as its commission. Both are stored before the detail of the first bill is
    // opened.
    const qint64 other = ar_bill(db, driver, QStringLiteral("EB-7102"), 88000000, 1500000);
    debts::save(ctx, {{"driver_id", driver}, {"date", app::core::jalali::today()}, {"debit", 1500000}, {"bill_id", other},
                      {"category", QStringLiteral("commission")}, {"destination", QStringLiteral("اصفهان")}});
    arp::PaymentDetailDialog not_paid(&page, ctx, unpaid);
    not_paid.show();
    shots::wait(80);
    save(&not_paid, folder, QStringLiteral("ar_detail_unpaid%1").arg(suffix));
    not_paid.hide();
    // Belongs to the second driver and has no commission or debtor flag. It is paid before its
    // dialog is built, so the dialog opens on a paid bill.
    const qint64 paid = ar_bill(db, sample.drivers.value(1), QStringLiteral("EB-7103"), 90000000, 0, false);
    ar::pay(ctx, {paid}, app::core::jalali::today());
    arp::PaymentDetailDialog done(&page, ctx, paid);
    done.show();
    shots::wait(80);
    save(&done, folder, QStringLiteral("ar_detail_paid%1").arg(suffix));
    done.hide();

    const QVariantMap driver_row = *drv::get(ctx, driver);
    // A copy of the driver's row with the bank keys added in memory; nothing is written to the
    // database.
    QVariantMap bank_row = driver_row;
    bank_row.insert(QStringLiteral("card_no_final"), QStringLiteral("6037-9975-9999-9993"));
    bank_row.insert(QStringLiteral("bank_source"), QStringLiteral("driver"));
    arp::BankInfoDialog bank(&page, ctx, bank_row);
    bank.show();
    shots::wait(80);
    save(&bank, folder, QStringLiteral("ar_bank%1").arg(suffix));
    bank.hide();

    arp::AskPlateBankDialog ask(&page, ctx);
    ask.show();
    shots::wait(80);
    save(&ask, folder, QStringLiteral("ar_ask_bank%1").arg(suffix));
    ask.hide();

    QVariantMap mobile_row{{"driver_id", driver}, {"plate", drv::plate_text(driver_row)}};
    arp::DriverMobileDialog mobile(&page, ctx, mobile_row);
    mobile.show();
    shots::wait(80);
    save(&mobile, folder, QStringLiteral("ar_mobile%1").arg(suffix));
    mobile.hide();

    // The mini window beside a main window of the same company.
    app::core::security::Session session;
    session.user_id = 1;
    session.username = QStringLiteral("admin");
    session.full_name = QStringLiteral("محمد کریمی");
    session.role = QStringLiteral("admin");
    auto main_ctx = std::make_shared<app::services::base::Context>(db, session);
    {
        // The inner block destroys the mini window first and the main window next, while the
        // context and database they use still exist.
        app::ui::main_window::MainWindow window(main_ctx);
        window.resize(1200, 800);
        app::ui::pages::mini_debt_window::MiniDebtWindow mini(&window);
        mini.show();
        // Matches the first sample driver, whose plate_three is 500 + 0; the longer wait below
        // leaves time for the lookup to show its result.
        mini.plate->three->setText(QStringLiteral("500"));
        shots::wait(500);
        save(&mini, folder, QStringLiteral("debts_mini%1").arg(suffix));
        mini.hide();
    }
}

}  // namespace

int shots::shoot_debts(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTemporaryDir data;
    // Set before the first page is built; the directory outlives all the runs below.
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    shoot_page(run.app, run.folder, run.theme, 0, false);
    shoot_page(run.app, run.folder, run.theme, 3, true);
    if (!run.dark())
        shoot_page(run.app, run.folder, run.theme, 500, false);
    return failures == 0 ? 0 : 1;
}
