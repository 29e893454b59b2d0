// Renders the daily cash page (an unsaved day being typed with the full
// banner, a balanced day, a closed day), the manual receipt dialog in both its
// modes, the close options, the post-close dialog (also set up for publishing, after
// Return and Space as it opens) and the history of days,
// light or dark; at 150% into the folder's "scaled" folder.

#include "app/core/db/db.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/services/neighbours.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/daily/receive_dialog.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

using app::ui::pages::daily::DailyPage;
namespace drv = app::services::drivers;
namespace bills = app::services::bills;
namespace daily = app::services::daily;
namespace debts = app::services::debts;

namespace {

// Stores a company with drivers, bills, a debt and three daily sheets, then leads a single
// DailyPage through those days and grabs it and its dialogs. The three dates tie the two halves
// together: shoot saves sheets under them and later opens the same days. The page loads in the
// background, so settle has to come between a load and its grab. A modal dialog holds up the call
// that opens it, so grab_modal has to be set going before that call.
const QString DAY = QStringLiteral("1403/05/10");
const QString BALANCED = QStringLiteral("1403/05/09");
const QString CLOSED = QStringLiteral("1403/05/08");
const QStringList NAMES{QStringLiteral("رضا کریمی"), QStringLiteral("سعید نادری"), QStringLiteral("حسن مرادی"),
                        QStringLiteral("علی رستمی")};

// Handles events until the page reports no load running, then leaves time to paint. It has to
// follow the call that starts the load; with none running the loop ends at once.
void settle(DailyPage& page)
{
    while (page.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    shots::wait(150);
}

// Grabs the next modal dialog into `file`, then closes it.
void grab_modal(const QString& file, std::function<void(QDialog*)> prepare = {})
{
    // Has no parent, because it must outlive this function: the dialog opens only after grab_modal
    // has returned. It deletes itself once it has found one.
    auto* poll = new QTimer;
    poll->setInterval(30);
    // Captures by value, since the parameters are gone by the time the timer fires.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, file, prepare] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopped first, because events run during the wait below and another timeout would
            // grab the same dialog again. deleteLater() is used because this code runs inside the
            // timer's own signal.
            poll->stop();
            poll->deleteLater();
            if (prepare)
                prepare(d);
            shots::wait(150);
            d->grab().save(file);
            // Ends the dialog's event loop, so that the call in shoot which opened it returns.
            d->reject();
        }
    });
    poll->start();
}

void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    QList<qint64> ids;
    for (int i = 0; i < NAMES.size(); ++i)
        ids << drv::save(ctx, {{"full_name", NAMES[i]}, {"plate_two", QString::number(12 + i)}, {"plate_letter", QStringLiteral("ع")},
                               {"plate_three", QString::number(513 + i)}, {"plate_iran", QStringLiteral("45")}, {"is_active", true}},
                         0, true);
    // Six bills over four drivers: i % 4 gives 0, 1, 2, 3, 0, 1. The even ones are debtor bills,
    // so they fall to drivers 0, 2 and 0 again. Freight runs from 85 to 90 million.
    for (int i = 0; i < 6; ++i)
        bills::save(ctx, {{"date", DAY}, {"bill_no", QStringLiteral("EB-%1").arg(7000 + i)}, {"driver_id", ids[i % ids.size()]},
                          {"receiver_name", QStringLiteral("شرکت سیمان تهران")}, {"origin", QStringLiteral("تهران")},
                          {"destination", QStringLiteral("مشهد")}, {"weight", 24000}, {"freight_amount", 85000000 + i * 1000000},
                          {"is_debtor", i % 2 == 0}});
    // Dated before the pictured days, and 1500000 of its 4500000 is paid on DAY, which leaves
    // 3000000 open. It belongs to ids[1], the driver chosen later in the receipt dialog for an
    // existing debt.
    const qint64 old_debt = debts::save(ctx, {{"date", QStringLiteral("1403/04/02")}, {"driver_id", ids[1]}, {"debit", 4500000},
                                              {"destination", QStringLiteral("اصفهان")}});
    debts::add_payment(ctx, old_debt, DAY, 1500000, QStringLiteral("card"));
    // The figures have to meet for the balanced picture: card 8000000 + cash 3000000 + the debt
    // row's 1500000 = commission 12500000.
    daily::save_sheet(ctx, BALANCED, {{"commission_source", "manual"}, {"commission_total", 12500000}, {"card_total", 8000000},
                                      {"cash_total", 3000000}, {"preparer", QStringLiteral("مریم احمدی")}},
                      {{{"driver_id", ids[2]}, {"debit", 1500000}}});
    daily::save_sheet(ctx, CLOSED, {{"commission_source", "manual"}, {"commission_total", 9000000}, {"card_total", 9000000},
                                    {"preparer", QStringLiteral("مریم احمدی")}},
                      {});
    // The sheet is saved first and closed afterwards. Its card total alone equals the commission
    // of 9000000.
    daily::set_status(ctx, CLOSED, true);
    daily::set_pdf_dir(ctx, QStringLiteral("/home/office/صندوق"));
    // Saved before its debtor bills were pulled: the banner names all that is missing.
    daily::save_sheet(ctx, DAY, {{"commission_source", "bills"}, {"preparer", QStringLiteral("مریم احمدی")}}, {});

    DailyPage page(ctx);
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1360, 860);
    page.show();
    page.date->setValue(DAY);
    settle(page);
    page.refresh();
    settle(page);
    // From here the day is changed on the page only and not saved. `dirty` is set by hand below,
    // so the page counts as unsaved whatever the calls before it have done.
    page.cash_total->setValue(25000000);
    page.card_total->setValue(60000000);
    page.add_debt_row();
    page.recalc();
    page.dirty = true;
    shots::wait(150);
    page.grab().save(QDir(folder).filePath(QStringLiteral("daily_dirty_%1.png").arg(theme)));

    page.load(BALANCED);
    settle(page);
    page.grab().save(QDir(folder).filePath(QStringLiteral("daily_balanced_%1.png").arg(theme)));
    page.load(CLOSED);
    settle(page);
    page.grab().save(QDir(folder).filePath(QStringLiteral("daily_closed_%1.png").arg(theme)));

    {
        // Takes its driver list from the page, which has been loaded by now.
        app::ui::pages::daily_receive_dialog::ManualReceiveDialog existing(&page, ctx, DAY, page._driver_items);
        existing.show();
        existing.driver->set_data(ids[1]);
        shots::wait(150);
        existing.grab().save(QDir(folder).filePath(QStringLiteral("daily_receive_existing_%1.png").arg(theme)));
        app::ui::pages::daily_receive_dialog::ManualReceiveDialog fresh(&page, ctx, DAY, page._driver_items);
        fresh.show();
        // ids[3] has no debt saved above and a single bill, the one with i = 3, which is not a
        // debtor bill. That suits the picture of a new debt, whose amount and destination are
        // typed here.
        fresh.driver->set_data(ids[3]);
        fresh.new_amount->setValue(7200000);
        fresh.new_dest->setText(QStringLiteral("بندرعباس"));
        shots::wait(150);
        fresh.grab().save(QDir(folder).filePath(QStringLiteral("daily_receive_new_%1.png").arg(theme)));
        // Two Returns in the last box, the note: the dialog stays, with all
        // that was typed.
        fresh.new_desc->setText(QStringLiteral("کمیسیون تیر"));
        fresh.notes->setText(QStringLiteral("نقد"));
        shots::press_return(fresh.notes);
        shots::press_return(fresh.notes);
        fresh.grab().save(QDir(folder).filePath(QStringLiteral("daily_receive_returned_%1.png").arg(theme)));
    }
    // Set going before close_options(), which would otherwise hold this function with nobody there
    // to close its dialog.
    grab_modal(QDir(folder).filePath(QStringLiteral("daily_options_%1.png").arg(theme)));
    page.close_options();
    grab_modal(QDir(folder).filePath(QStringLiteral("daily_history_%1.png").arg(theme)), [](QDialog* d) {
        // The two edits are found by object name, and findChild answers null when name or class
        // does not match, so the names have to stay the same in the dialog. The range takes in all
        // three stored days.
        d->findChild<app::ui::widgets::DateEdit*>(QStringLiteral("history_from"))->setValue(QStringLiteral("1403/05/01"));
        d->findChild<app::ui::widgets::DateEdit*>(QStringLiteral("history_to"))->setValue(QStringLiteral("1403/05/31"));
    });
    page.show_history();
    {
        // Has to come before the host settings are stored below, so that this picture shows the
        // dialog without them.
        app::ui::pages::daily::PostCloseDialog post(&page, ctx, CLOSED, QStringLiteral("برگه صندوق ذخیره شد."));
        post.show();
        shots::wait(150);
        post.grab().save(QDir(folder).filePath(QStringLiteral("daily_post_close_%1.png").arg(theme)));
    }
    {
        // Set up for publishing (a host that is never reached: nothing is
        // sent), the dialog opens with the keyboard on «ارسال گزارش به هاست»;
        // Return and Space as it opens press nothing.
        const QList<QPair<const char*, QString>> host{
            {"host_server", QStringLiteral("127.0.0.1")}, {"host_user", QStringLiteral("alborz")},
            {"host_password", QStringLiteral("Host-2024")}, {"host_path", QStringLiteral("/")},
            {"host_url", QStringLiteral("https://alborz.example")}, {"host_port", QStringLiteral("9")},
            {"host_tls", QStringLiteral("1")}, {"host_enabled", QStringLiteral("1")}};
        for (const auto& [key, value] : host)
            db.set_setting(QLatin1String(key), value);
        app::services::portal_site::save_account(ctx, QStringLiteral("cust0"), QStringLiteral("alpha-pass-01"),
                                                 app::services::portal_site::KIND_CUSTOMER,
                                                 QStringLiteral("0012345678"));
        app::ui::pages::daily::PostCloseDialog post(&page, ctx, CLOSED, QStringLiteral("برگه صندوق ذخیره شد."));
        post.show();
        shots::press_where_opened(&post, {Qt::Key_Return, Qt::Key_Space});
        post.grab().save(QDir(folder).filePath(QStringLiteral("daily_post_close_keyed_%1.png").arg(theme)));
    }
    // Waits while the page, the database and the temporary folder still exist; on return they are
    // destroyed in that order.
    app::ui::widgets::wait_veiled(10000);
    std::printf("daily %s\n", qPrintable(theme));
}

}  // namespace

int shots::shoot_daily(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Called ahead of shoot, so it is done before the first service call there.
    app::services::neighbours::connect_all();
    QString folder = run.folder;
    // The file names carry the theme but not the scale, so pictures at 150% go into a folder of
    // their own and do not overwrite those at 100%. mkpath also succeeds when the folder is
    // already there.
    if (run.scaled()) {
        folder = QDir(folder).filePath(QStringLiteral("scaled"));
        QDir().mkpath(folder);
    }
    shoot(run.app, folder, run.theme);
    return 0;
}
