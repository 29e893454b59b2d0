// Renders the driver replies tab with replies in every state, the dialog that
// writes a reply into a driver file, and the typed-in reply dialog.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/services/base/base.h"
#include "app/services/sms/inbox.h"
#include "app/ui/pages/sms_pages/inbox_tab.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/data_table.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

using app::ui::pages::sms_pages::ApplyInboundDialog;
using app::ui::pages::sms_pages::InboxTab;
using app::ui::pages::sms_pages::ManualInboundDialog;

namespace {

// Handed to `in_fresh_data` by reference and read there after the pictures are taken; a copy
// passed at the call would still be 0.
int inbox_failures = 0;

void save_inbox_png(QWidget* w, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(path))
        ++inbox_failures;
    std::printf("%s\n", qPrintable(path));
}

// Fills a database of its own with drivers, then replies from known and unknown numbers, and only
// then builds the tab. Both dialogs have the tab as parent and are declared after it, so they are
// destroyed first and the tab never deletes an object on the stack.
void shoot_inbox(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    // Inserts straight into the table, so `plate_key` is put together here: "513" gives 513, then
    // 45, the letter and 12. Change the fixed plate parts and the key together. An empty `card` is
    // stored as null.
    const auto driver = [&db](const QString& name, const QString& mobile, const QString& three, const QString& card) {
        db.write([&](app::core::db::Connection& c) {
            app::core::db::table(QStringLiteral("drivers"))
                .insert(c, {{QStringLiteral("full_name"), name},
                            {QStringLiteral("mobile"), mobile},
                            {QStringLiteral("plate_two"), QStringLiteral("12")},
                            {QStringLiteral("plate_letter"), QStringLiteral("ع")},
                            {QStringLiteral("plate_three"), three},
                            {QStringLiteral("plate_iran"), QStringLiteral("45")},
                            {QStringLiteral("plate_key"), three + QStringLiteral("45ع12")},
                            {QStringLiteral("card_no"), card.isEmpty() ? QVariant() : QVariant(card)}});
        });
    };
    driver(QStringLiteral("رضا کریمی"), QStringLiteral("09121234567"), QStringLiteral("513"), {});
    driver(QStringLiteral("حسن موسوی"), QStringLiteral("09357654321"), QStringLiteral("514"),
           QStringLiteral("6219861034567890"));
    driver(QStringLiteral("مهدی احمدی"), QStringLiteral("09191112233"), QStringLiteral("515"), {});
    namespace sms = app::services::sms;
    // Five cases: a card with Persian digits and dashes for a driver with none on file, a card
    // unlike the one on file, an IBAN from an unknown number, a known driver's text with no
    // number, and a single word from another unknown number.
    sms::add_inbound_manually(ctx, QStringLiteral("09121234567"),
                              QStringLiteral("سلام کارت من ۶۰۳۷-۹۹۱۲-۳۴۵۶-۷۸۹۳ به نام رضا کریمی"));
    sms::add_inbound_manually(ctx, QStringLiteral("09357654321"), QStringLiteral("شماره کارت 6037991234567893"));
    sms::add_inbound_manually(ctx, QStringLiteral("09128889900"), QStringLiteral("شبا IR820540102680020817909002"));
    sms::add_inbound_manually(ctx, QStringLiteral("09191112233"), QStringLiteral("فردا زنگ می‌زنم"));
    sms::add_inbound_manually(ctx, QStringLiteral("09124445566"), QStringLiteral("لغو"));
    // The replies above were added by hand, so this time is also written by hand, before the tab
    // reads its data.
    db.set_setting(QStringLiteral("sms_inbox_last"), QStringLiteral("1403/05/11 10:42:08"));

    InboxTab tab(ctx);
    tab.setLayoutDirection(Qt::RightToLeft);
    tab.resize(1400, 560);
    tab.refresh();
    tab.show();
    shots::wait(200);
    save_inbox_png(&tab, folder, QStringLiteral("sms_inbox"));

    // The reply whose card differs from the one in the file.
    QVariantMap review;
    // Reads the stored row back, since the dialog takes a reply as `inbox` returns it. The second
    // driver's file has a card ending in 7890 and his reply one ending in 7893. Only one reply has
    // this mobile; with several, the last would be kept.
    for (const QVariantMap& row : sms::inbox(ctx))
        if (row.value(QStringLiteral("mobile")).toString() == QStringLiteral("09357654321"))
            review = row;
    ApplyInboundDialog apply(&tab, ctx, review);
    apply.show();
    shots::wait(200);
    save_inbox_png(&apply, folder, QStringLiteral("sms_inbox_apply"));
    apply.close();

    ManualInboundDialog manual(&tab, ctx);
    // The fields are filled directly and the dialog is closed without being accepted, so this text
    // serves the picture only.
    manual.mobile->setText(QStringLiteral("09121234567"));
    manual.text->setPlainText(QStringLiteral("شبا IR820540102680020817909002 به نام رضا کریمی"));
    manual.show();
    shots::wait(200);
    save_inbox_png(&manual, folder, QStringLiteral("sms_inbox_manual"));
    manual.close();
}

}  // namespace

int shots::shoot_sms_inbox(const Run& run)
{
    return in_fresh_data(run, [](QApplication& app, const QString& folder, const QString& theme) {
        shoot_inbox(app, folder, theme);
    }, inbox_failures);
}
