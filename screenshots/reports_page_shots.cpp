// Renders the report centre, light or dark, at 100% or 150% (whose files end
// in "_150"): nothing chosen, each parameter kind, the debtors report with its
// filters open, the customer panel with its completer, and the previews of the
// monthly report and of the bills report.

#include "app/core/clock.h"
#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/security.h"
#include "app/ui/preview.h"
#include "app/services/base/base.h"
#include "app/services/neighbours.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/veiled.h"
#include "shots_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QCompleter>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

namespace rp = app::ui::pages::reports_page;
namespace jalali = app::core::jalali;

namespace {

int failures = 0;

// Takes a finished pixmap, since the pictures come from frames, a popup and preview windows alike.
// A failed write is counted, not fatal, and the path is printed in both cases.
void save(const QPixmap& picture, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!picture.save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
}

// The session for the full page, and also the base from which the clerk's session is made by
// replacing role and permissions.
app::core::security::Session admin()
{
    app::core::security::Session session;
    session.user_id = 1;
    session.username = QStringLiteral("admin");
    session.full_name = QStringLiteral("محمد کریمی");
    session.role = QStringLiteral("admin");
    return session;
}

// Inserts one row in a write of its own and hands back the insert's result, which fill uses as the
// id in branch_id and driver_id.
qint64 add(app::core::db::Database& db, const QString& table, const QVariantMap& values)
{
    return db.write([&](app::core::db::Connection& c) { return app::core::db::table(table).insert(c, values); });
}

// Eight drivers, two branches, thirty bills of Mordad 1403 to four receivers,
// a few debts, daily sheets and expenses.
void fill(app::core::db::Database& db)
{
    const QStringList names{"رضا کریمی", "سعید نادری", "حسن مرادی", "علی رستمی",
                            "مهدی کاظمی", "حمید صالحی", "جواد صادقی", "ناصر عباسی"};
    const QStringList receivers{"سیمان تهران", "فولاد مبارکه", "کاشی پارس", "قند ورامین"};
    const QStringList places{"اصفهان", "مشهد", "تبریز", "شیراز", "بندرعباس"};
    const qint64 karaj = add(db, QStringLiteral("branches"), {{"name", "شعبه کرج"}});
    add(db, QStringLiteral("branches"), {{"name", "شعبه قزوین"}});
    QList<qint64> drivers;
    for (int i = 0; i < names.size(); ++i) {
        // The plate key repeats the separate plate fields, so they have to change together. For i
        // = 2 the parts are 345, 45 and 14, and the key is 345, 45, the letter, then 14. The
        // three-digit part runs from 311 to 430.
        const QString three = QString::number(311 + i * 17);
        drivers << add(db, QStringLiteral("drivers"),
                       {{"full_name", names[i]}, {"plate_two", QString::number(12 + i)}, {"plate_letter", "ع"},
                        {"plate_three", three}, {"plate_iran", "45"},
                        {"plate_key", three + "45ع" + QString::number(12 + i)}});
    }
    for (int i = 0; i < 30; ++i) {
        // Spreads the amounts without random numbers, so each run draws the same figures. 7919 %
        // 40 is 39, so the first bills get 80, 119 and 118 million, and no two of the thirty are
        // equal.
        const qint64 freight = 80000000 + (i * 7919 % 40) * 1000000;
        // Days run from 01 to 26 and then wrap, so bill 26 is dated 1403/05/01 again. Company
        // share (4%) and terminal share (6%) add up to the commission (10%): a freight of 80000000
        // gives 3200000 + 4800000 = 8000000. Every fourth bill belongs to the first branch and the
        // others have none. Receiver name and code use the same remainder, so each receiver keeps
        // one code.
        add(db, QStringLiteral("bills"),
            {{"date", QStringLiteral("1403/05/%1").arg(1 + i % 26, 2, 10, QLatin1Char('0'))},
             {"bill_no", QString::number(140500 + i)}, {"driver_id", drivers[i % drivers.size()]},
             {"origin", "تهران"}, {"destination", places[i % places.size()]}, {"cargo", "سیمان"},
             {"cargo_kind", i % 3 ? "فله" : "پاکت"}, {"weight", 24000 + i * 250}, {"freight_amount", freight},
             {"commission_amount", freight / 10}, {"company_share", freight / 25},
             {"terminal_share", freight * 6 / 100}, {"branch_id", i % 4 == 0 ? QVariant(karaj) : QVariant()},
             {"receiver_name", receivers[i % receivers.size()]},
             {"receiver_national_code", QStringLiteral("10%1").arg(861234 + i % receivers.size())},
             {"is_debtor", i % 5 == 0 ? 1 : 0}, {"is_after_receipt", i % 6 == 0 ? 1 : 0}});
    }
    // Five debts for the first five drivers, from 3000000 to 8000000, in months 02, 03, 04, 02 and
    // 03. The count may not exceed the five places, which are indexed directly.
    for (int i = 0; i < 5; ++i)
        add(db, QStringLiteral("debts"), {{"date", QStringLiteral("1403/0%1/15").arg(2 + i % 3)}, {"driver_id", drivers[i]},
                                          {"debit", 3000000 + i * 1250000}, {"destination", places[i]},
                                          {"category", "manual"}});
}

// The layout makes the frame the page's parent, so deleting the frame deletes the page too. The
// frame itself has no parent and the caller must delete it.
QWidget* frame_for(rp::ReportsPage* page)
{
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("Transparent"));
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(16, 16, 16, 16);
    lay->addWidget(page);
    frame->resize(1280, 820);
    frame->move(0, 0);
    frame->show();
    // The pointer rests outside the page, so no tile shows its hover border.
    QCursor::setPos(1590, 1290);
    return frame;
}

// Selects the tile with this key and lets the page settle. An unknown key raises no error: the
// earlier choice simply stays.
void choose(rp::ReportsPage& page, const QString& key)
{
    for (rp::ReportTile* t : page.tiles)
        if (t->item.key == key)
            page.select(t);
    shots::wait(150);
}

// Runs the chosen report and shoots its preview; a report that is refused
// (printed by the message box) leaves no shot.
void preview_shot(rp::ReportsPage& page, const QString& folder, const QString& name)
{
    // The report is made while events run, so the page is polled for at most 500 rounds before a
    // preview is looked for.
    page.btn_show->click();
    for (int i = 0; i < 500 && page.running(); ++i)
        shots::wait(20);
    // The preview is found among the application's top-level windows, and the last match wins.
    // That works because each call deletes the preview it has shot; one left open could be taken
    // for the next report's.
    app::reports::preview::ReportPreview* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<app::reports::preview::ReportPreview*>(w))
            shown = p;
    if (!shown) {
        std::printf("%s: no preview (the report was refused)\n", qPrintable(name));
        return;
    }
    shown->resize(1180, 820);
    // A longer pause than elsewhere, taken after the resize so that the preview is grabbed at its
    // new size.
    shots::wait(1500);
    save(shown->grab(), folder, name);
    delete shown;
}

// One database serves two pages in turn: first the administrator's, taken through every state,
// then the clerk's. Choices carry over from one picture to the next on the same page, so the order
// of the steps matters.
void shoot(QApplication& app, const QString& folder, const QString& theme, const QString& scale)
{
    app::ui::theme::apply(app, theme);
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    fill(db);
    auto ctx = std::make_shared<app::services::base::Context>(db, admin());
    const QString suffix = QStringLiteral("_") + theme + scale;

    auto* page = new rp::ReportsPage(*ctx);
    QWidget* frame = frame_for(page);
    page->refresh();
    for (int i = 0; i < 300 && page->loading(); ++i)
        shots::wait(20);
    shots::wait(200);
    save(frame->grab(), folder, QStringLiteral("reports_page_empty") + suffix);

    // The first text is the key of the report to choose; the second names its parameter kind and
    // only goes into the file name. The pair "bills" and "range", for example, gives
    // "reports_page_range" plus the suffix.
    const QList<std::pair<QString, QString>> kinds{
        {QStringLiteral("monthly"), QStringLiteral("month")},      {QStringLiteral("periodic"), QStringLiteral("period")},
        {QStringLiteral("daily_sheet"), QStringLiteral("date")},   {QStringLiteral("bills"), QStringLiteral("range")},
        {QStringLiteral("statement"), QStringLiteral("driver")},   {QStringLiteral("customer"), QStringLiteral("customer")},
        {QStringLiteral("sales_invoice"), QStringLiteral("bill")}, {QStringLiteral("partner_shares"), QStringLiteral("branch")},
    };
    for (const auto& [key, kind] : kinds) {
        choose(*page, key);
        save(frame->grab(), folder, QStringLiteral("reports_page_") + kind + suffix);
    }

    // The debtors report with its filters open, a few of them set.
    choose(*page, QStringLiteral("debtors"));
    // On the fixed day 1403/05/28 the debts of 1403/02/15 are 106 days old and those of 1403/03/15
    // are 75. The entry is looked up by its data, not by its position.
    page->d_age->setCurrentIndex(page->d_age->findData(QStringLiteral("90+")));
    page->d_dest->setCurrentIndex(1);
    save(frame->grab(), folder, QStringLiteral("reports_page_debtors") + suffix);
    // Puts the filters back before other reports are chosen on this same page.
    page->clear_report_filters();

    // The customer panel with the completer open on what was typed.
    choose(*page, QStringLiteral("customer"));
    // A field receives the keyboard focus only in an active window, so the frame is activated
    // first.
    frame->activateWindow();
    page->c_text->setFocus();
    page->c_text->setText(QStringLiteral("سیمان"));
    // QLineEdit emits textEdited only for typing, not for setText, so the signal is sent by hand
    // to act as if the user had typed.
    emit page->c_text->textEdited(page->c_text->text());
    // The suggestions arrive later; the completer is opened once the model has rows, or after 100
    // rounds without any.
    for (int i = 0; i < 100 && page->c_items->rowCount() == 0; ++i)
        shots::wait(30);
    page->c_completer->complete();
    shots::wait(200);
    // The popup is a window of its own and does not appear in the frame's grab, hence the second
    // picture. If it did not open, both pictures are left out and no failure is counted.
    if (QAbstractItemView* popup = page->c_completer->popup(); popup->isVisible()) {
        QPixmap picture = frame->grab();
        save(picture, folder, QStringLiteral("reports_page_customer_pick") + suffix);
        save(popup->grab(), folder, QStringLiteral("reports_page_customer_popup") + suffix);
        popup->hide();
    }

    // The monthly report shows once its builder is in; the bills report now.
    choose(*page, QStringLiteral("monthly"));
    // The bills lie in 1403/05. The year is found by its data, the month by position: index 4 is
    // the fifth entry.
    page->m_year->setCurrentIndex(page->m_year->findData(1403));
    page->m_month->setCurrentIndex(4);
    preview_shot(*page, folder, QStringLiteral("reports_preview_monthly") + suffix);
    choose(*page, QStringLiteral("bills"));
    // The range covers the whole month of 31 days, so all thirty bills fall inside it.
    page->r_from->setValue(QStringLiteral("1403/05/01"));
    page->r_to->setValue(QStringLiteral("1403/05/31"));
    preview_shot(*page, folder, QStringLiteral("reports_preview_bills") + suffix);

    // The wait has to come before the delete, which takes the page away together with its frame.
    app::ui::widgets::wait_veiled(10000);
    delete frame;

    // A clerk who may read bills and debts only: the other tiles faint, the
    // bills report chosen and the drivers' statement under the pointer.
    app::core::security::Session clerk = admin();
    clerk.role = QStringLiteral("custom");
    clerk.permissions = QSet<QString>{QStringLiteral("bills.view"), QStringLiteral("debts.view")};
    // The same database under another session, so the two pages differ by role and permissions,
    // not by data.
    auto clerk_ctx = std::make_shared<app::services::base::Context>(db, clerk);
    auto* limited = new rp::ReportsPage(*clerk_ctx);
    QWidget* limited_frame = frame_for(limited);
    limited->refresh();
    for (int i = 0; i < 300 && limited->loading(); ++i)
        shots::wait(20);
    shots::wait(200);
    choose(*limited, QStringLiteral("bills"));
    for (rp::ReportTile* t : limited->tiles) {
        if (t->item.key == QLatin1String("statement")) {
            // frame_for has parked the pointer outside the page, so the hover state is set by
            // hand. The update asks for the repaint that shows it, and the wait below lets it
            // happen before the grab.
            t->setAttribute(Qt::WA_UnderMouse, true);
            t->update();
        }
    }
    shots::wait(100);
    save(limited_frame->grab(), folder, QStringLiteral("reports_page_tiles_clerk") + suffix);
    app::ui::widgets::wait_veiled(10000);
    delete limited_frame;
}

}  // namespace

int shots::shoot_reports_page(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The temporary folder must outlive the whole run, and the variable naming it is set before
    // any page or database is made.
    QTemporaryDir data;
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    // Fixes today's date, so ages and default dates do not change with the day of the run. The
    // last bill is dated 1403/05/26, so none lies in the future.
    app::core::clock::FixedClock clock(QDateTime(QDate(2024, 8, 18), QTime(10, 30)));  // 1403/05/28
    app::services::neighbours::connect_all();
    shoot(run.app, run.folder, run.theme, run.scaled() ? QStringLiteral("_150") : QString());
    // Only pictures that could not be written make the result 1; a refused report or a completer
    // that stayed closed does not.
    return failures == 0 ? 0 : 1;
}
