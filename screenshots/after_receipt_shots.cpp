// Renders the freight payment page (pending list, paid list), the page in the
// main window with its flags shown, the pay dialog with the missing-account
// gate and with a commission its day's cash sheet has not booked yet, and the
// address nicknames dialog, light or dark.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/security.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/veiled.h"
#include "shots_support.h"

#include <QCheckBox>
#include <QLineEdit>

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace drv = app::services::drivers;
namespace ar = app::services::after_receipt;
namespace arp = app::ui::pages::after_receipt_page;
namespace jalali = app::core::jalali;

namespace {

// Fills a temporary database with drivers, accounts, bills and debts, then works the real payment
// page over it and saves a picture at each state. The steps in shoot build on each other: the pay
// dialogs take their rows from what the page has loaded, and the last one needs two bills added
// midway. The page is gone before the main window opens on the same context. This counter, raised
// by save for each picture that could not be written, is handed to in_fresh_data with shoot.
int failures = 0;

// One driver is made per name. At least four are needed, as fill gives the first four an account;
// the bills go round the list by remainder.
const QStringList NAMES{QStringLiteral("رضا کریمی"), QStringLiteral("سعید نادری"), QStringLiteral("حسن مرادی"),
                        QStringLiteral("علی رستمی"), QStringLiteral("مهدی کاظمی"), QStringLiteral("حمید صالحی")};
// The three debts index this list directly with 0 to 2, so it must keep at least three entries;
// the bills wrap around it.
const QStringList PLACES{QStringLiteral("مشهد"), QStringLiteral("اصفهان"), QStringLiteral("بندرعباس")};
const QStringList CUSTOMERS{QStringLiteral("سیمان تهران"), QStringLiteral("فولاد مبارکه"), QStringLiteral("پتروشیمی بندر امام")};
const QStringList ADDRESSES{
    QStringLiteral("آدرس: اصفهان، شهرک صنعتی مورچه‌خورت، خیابان سوم، پلاک ۱۲، انبار شماره ۲"),
    QStringLiteral("مشهد، جاده کلات، کیلومتر ۸، کارخانه سیمان شرق"),
    QStringLiteral("بندرعباس، اسکله شهید رجایی، ترمینال کانتینری ۳")};

void save(const QPixmap& picture, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!picture.save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
}

// Waits until the page neither loads nor is busy, for at most 500 turns of 20 ms, about 10
// seconds, so a stuck page cannot hang the run. The last 150 ms let the layout and painting catch
// up.
void settle(arp::AfterReceiptPage& page)
{
    for (int i = 0; i < 500 && (page.loading() || page.busy); ++i)
        shots::wait(20);
    shots::wait(150);
}

// A session put together by hand, without a login, so the pages open with the admin role.
app::core::security::Session admin()
{
    app::core::security::Session session;
    session.user_id = 1;
    session.username = QStringLiteral("admin");
    session.full_name = QStringLiteral("محمد کریمی");
    session.role = QStringLiteral("admin");
    return session;
}

// Twelve pending bills on six plates, four with a bank record, two paid, a few debts.
void fill(app::core::db::Database& db, app::services::base::Context& ctx)
{
    QList<qint64> drivers;
    // The steps keep every plate and mobile different and of full length: the first driver gets
    // 12, 513, 45 and 09123400000, the sixth 47, 568, 50 and 09123405555.
    for (int i = 0; i < NAMES.size(); ++i)
        drivers << drv::save(ctx, {{"full_name", NAMES[i]}, {"plate_two", QString::number(12 + i * 7)},
                                   {"plate_letter", QStringLiteral("ع")}, {"plate_three", QString::number(513 + i * 11)},
                                   {"plate_iran", QString::number(45 + i)},
                                   {"mobile", QStringLiteral("0912%1").arg(3400000 + i * 1111)}, {"is_active", true}},
                             0, true);
    // Accounts alternate between a sheba and a card number. The fifth and sixth drivers get none,
    // which leaves rows for the missing-account gate. The plate key is read back from the stored
    // driver, because the bank record is saved under the plate and not under the driver id.
    for (int i = 0; i < 4; ++i) {
        const QVariantMap d = *drv::get(ctx, drivers[i]);
        app::services::plate_banks::SaveArgs args;
        if (i % 2 == 0)
            args.sheba = QStringLiteral("IR820540102680020817909002");
        else
            args.card_no = QStringLiteral("6037997599999993");
        args.owner_name = NAMES[i];
        app::services::plate_banks::save(ctx, d.value(QStringLiteral("plate_key")).toString(), args);
    }
    const QString today = jalali::today();
    QList<qint64> bills;
    for (int i = 0; i < 14; ++i) {
        // Bills go straight into the table, dated from 14 days ago up to yesterday. With six
        // drivers, bill 8 belongs to the third one (8 % 6 = 2) and has a freight of 85,000,000 + 3
        // * 7,500,000 = 107,500,000.
        bills << db.write([&](app::core::db::Connection& c) {
            return app::core::db::table(QStringLiteral("bills"))
                .insert(c, {{"date", jalali::add_days(today, -(14 - i))},
                            {"bill_no", QStringLiteral("EB-%1").arg(7100 + i)},
                            {"driver_id", drivers[i % drivers.size()]},
                            {"destination", PLACES[i % PLACES.size()]},
                            {"receiver_name", CUSTOMERS[i % CUSTOMERS.size()]},
                            {"address", ADDRESSES[i % ADDRESSES.size()]},
                            {"freight_amount", 85000000 + (i % 5) * 7500000},
                            {"commission_amount", 1500000 + (i % 3) * 250000},
                            {"weight", 25000},
                            {"is_after_receipt", 1},
                            {"ar_status", QStringLiteral("pending")}});
        });
    }
    // The first three drivers owe 4,500,000, 5,750,000 and 7,000,000, dated 30, 31 and 32 days
    // back, before the oldest bill.
    for (int i = 0; i < 3; ++i)
        app::services::debts::save(ctx, {{"driver_id", drivers[i]}, {"date", jalali::add_days(today, -30 - i)},
                                         {"debit", 4500000 + i * 1250000}, {"destination", PLACES[i]},
                                         {"category", QStringLiteral("manual")}});
    // Paying the first two of the fourteen bills leaves twelve pending and gives the paid list its
    // rows.
    ar::pay(ctx, {bills[0], bills[1]}, jalali::add_days(today, -2));
}

void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    // The folder is declared before the database, and the database before the context, so that
    // each outlives what uses it.
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    auto ctx = std::make_shared<app::services::base::Context>(db, admin());
    fill(db, *ctx);
    const QString suffix = QStringLiteral("_") + theme;

    {
        arp::AfterReceiptPage page(*ctx);
        page.setLayoutDirection(Qt::RightToLeft);
        page.resize(1500, 860);
        page.show();
        // Forty days back takes in the oldest bill, 14 days old, even when the current month has
        // just begun.
        page.d_from->setValue(jalali::add_days(jalali::today(), -40));
        settle(page);
        save(page.grab(), folder, QStringLiteral("ar_page_pending") + suffix);
        // The bands wrap in the page's width beside the sidebar of a 1366 px
        // window, and of a 1366 px screen at 150 % (609 logical pixels).
        for (const int width : {1064, 609}) {
            // 1366 - 1064 leaves 302 pixels for the sidebar; at 150 % the screen is 1366 / 1.5 =
            // 911 wide, and less 302 that gives 609.
            page.resize(width, 860);
            shots::wait(150);
            save(page.grab(), folder, QStringLiteral("ar_page_width%1").arg(width) + suffix);
        }
        page.resize(1500, 860);
        shots::wait(150);

        // The paid entry is found by its data, so its position and its shown text may change.
        page.status->setCurrentIndex(page.status->findData(QStringLiteral("paid")));
        settle(page);
        save(page.grab(), folder, QStringLiteral("ar_page_paid") + suffix);
        // Back to the first entry before page.rows is read: the dialogs below are given rows of
        // this list, and settle makes sure they are loaded.
        page.status->setCurrentIndex(0);
        settle(page);

        // The pay dialog over `rows`, shown, worked by `work` and saved as `name`.
        const auto shoot_pay = [&](const QList<QVariantMap>& rows, const QString& name,
                                   const std::function<void(arp::PayDialog&)>& work = {}) {
            // The dialog is opened with show, which returns at once, so the same function can go
            // on to work it, take the picture and hide it.
            arp::PayDialog pay(&page, *ctx, rows, page.basis_key());
            pay.show();
            shots::wait(120);
            if (work)
                work(pay);
            save(pay.grab(), folder, name + suffix);
            pay.hide();
        };
        QList<QVariantMap> without_account;
        // Takes the first three rows at most that show no account.
        for (const QVariantMap& row : page.rows)
            if (row.value(QStringLiteral("account_display")).toString().isEmpty() && without_account.size() < 3)
                without_account << row;
        shoot_pay(without_account, QStringLiteral("ar_pay_dialog_gate"));
        // A bill of a driver with an open debt, an earlier pay date typed, then
        // Return: the date is taken and the preview follows it (the debt dated
        // after it), nothing is paid.
        QList<QVariantMap> owing_driver;
        // The highest driver id with an open debt is asked of the database, then the first listed
        // bill of that driver is taken.
        const qint64 debtor = db.scalar(QStringLiteral("SELECT MAX(driver_id) FROM debts WHERE status = 'open'")).toLongLong();
        for (const QVariantMap& row : page.rows)
            if (row.value(QStringLiteral("driver_id")).toLongLong() == debtor && owing_driver.isEmpty())
                owing_driver << row;
        shoot_pay(owing_driver, QStringLiteral("ar_pay_dialog_date_return"), [](arp::PayDialog& pay) {
            // The gate pointer may be null, so it is tested before being ticked.
            if (pay.gate)
                pay.gate->setChecked(true);
            // 35 days back lies before all three debts of fill, which are 30 to 32 days old.
            pay.date->edit->setText(jalali::add_days(jalali::today(), -35));
            shots::press_return(pay.date->edit);
        });

        // A bill owing its commission and an ordinary debtor bill keyed today on
        // a plate with a bank record, the day's cash sheet not saved.
        const qint64 first = db.scalar(QStringLiteral("SELECT MIN(id) FROM drivers")).toLongLong();
        // The driver with the lowest id has a sheba from fill, so the account is not what this
        // picture is about. The first bill has a commission and no freight and is not marked as
        // after receipt; only the id of the second is returned, to find its row on the page.
        const qint64 owing = db.write([&](app::core::db::Connection& c) {
            const auto bills = app::core::db::table(QStringLiteral("bills"));
            bills.insert(c, {{"date", jalali::today()}, {"bill_no", QStringLiteral("EB-7190")}, {"driver_id", first},
                             {"destination", PLACES[0]}, {"commission_amount", 5000000}, {"is_debtor", 1}});
            return bills.insert(c, {{"date", jalali::today()}, {"bill_no", QStringLiteral("EB-7191")}, {"driver_id", first},
                                    {"destination", PLACES[1]}, {"receiver_name", CUSTOMERS[0]},
                                    {"freight_amount", 140000000}, {"commission_amount", 35259740}, {"is_debtor", 1},
                                    {"weight", 25000}, {"is_after_receipt", 1}, {"ar_status", QStringLiteral("pending")}});
        });
        // The two bills were written past the page, so it has to load again before their rows can
        // be looked for.
        page.refresh();
        settle(page);
        QList<QVariantMap> unsaved;
        for (const QVariantMap& row : page.rows)
            if (row.value(QStringLiteral("id")).toLongLong() == owing)
                unsaved << row;
        shoot_pay(unsaved, QStringLiteral("ar_pay_dialog_unsaved_day"));

        // The timer is set before edit_nicknames is called, so that it can fire while the modal
        // dialog is open, take its picture and reject it, which lets the run go on with no one at
        // the keyboard.
        QTimer::singleShot(300, [&folder, suffix] {
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                save(dlg->grab(), folder, QStringLiteral("ar_nicknames") + suffix);
                dlg->reject();
            }
        });
        page.edit_nicknames();
        settle(page);
        // Waited for inside this block, while the page still exists.
        app::ui::widgets::wait_veiled(10000);
    }

    // In the main window the page's flags reach the robot pop-up.
    app::ui::main_window::MainWindow window(ctx);
    window.resize(1440, 860);
    // The picture below is cut from the screen at 0, 0 with 1440 by 860, so the window must stand
    // at the origin with that same size.
    window.move(0, 0);
    window.show();
    shots::wait(200);
    window.open_page(QStringLiteral("after_receipt"));
    shots::wait(2500);
    QScreen* screen = QGuiApplication::primaryScreen();
    // The screen is grabbed and not the window, because QWidget::grab draws only a widget and its
    // children and would leave out a pop-up that is a window of its own.
    save(screen->grabWindow(0, 0, 0, 1440, 860), folder, QStringLiteral("ar_page_flags") + suffix);
    app::ui::widgets::wait_veiled(10000);
}

}  // namespace

int shots::shoot_after_receipt(const Run& run) { return shots::in_fresh_data(run, shoot, failures); }
