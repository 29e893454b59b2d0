// Renders the SMS panel settings tab: set up for a preset panel, and after a
// test send with a stored password this computer cannot open.

#include "app/core/db/db.h"
#include "app/core/secretbox.h"
#include "app/services/base/base.h"
#include "app/ui/pages/sms_pages/settings_tab.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>


using app::ui::pages::sms_pages::SmsSettingsTab;

namespace {

// Shared by the save_png wrapper and shoot_sms, so shoot needs no counter of its own.
int failures = 0;

void save_png(QWidget* w, const QString& folder, const QString& name)
{
    shots::save_png(w, folder, name, failures);
}

// Shows one tab in two states: first with settings it can read, then after the stored password has
// been replaced under it. The first two pictures must be taken before that replacement.
void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    // The password is encrypted while the program runs, with the key in use here, and not kept as
    // a ready-made text. The words in braces in the body are placeholders and are stored as they
    // stand.
    const QList<QPair<QString, QString>> settings{
        {QStringLiteral("sms_enabled"), QStringLiteral("1")},
        {QStringLiteral("sms_provider"), QStringLiteral("melipayamak")},
        {QStringLiteral("sms_url"), QStringLiteral("https://rest.payamak-panel.com/api/SendSMS/SendSMS")},
        {QStringLiteral("sms_method"), QStringLiteral("POST")},
        {QStringLiteral("sms_username"), QStringLiteral("alborz-freight")},
        {QStringLiteral("sms_password"), app::core::secretbox::encrypt(QStringLiteral("Panel-2024"))},
        {QStringLiteral("sms_sender"), QStringLiteral("50002710")},
        {QStringLiteral("sms_body"),
         QStringLiteral("username={username}&password={password}&to={to}&from={sender}&text={text}&isflash=false")},
        {QStringLiteral("sms_inbox_enabled"), QStringLiteral("1")},
        {QStringLiteral("sms_inbox_url"), QStringLiteral("https://rest.payamak-panel.com/api/ReceiveSMS/GetMessages")},
        {QStringLiteral("sms_inbox_method"), QStringLiteral("POST")},
    };
    // All settings are written before the tab is built and refreshed, so the first picture already
    // shows them.
    for (const auto& [key, value] : settings)
        db.set_setting(key, value);
    app::services::base::Context ctx(db, app::services::base::system_session());

    SmsSettingsTab tab(ctx);
    tab.setLayoutDirection(Qt::RightToLeft);
    tab.resize(1280, 1000);
    tab.refresh();
    tab.show();
    shots::wait(200);
    save_png(&tab, folder, QStringLiteral("sms_settings"));
    // The advanced request parts and the inbox, further down.
    if (auto* area = tab.findChild<QScrollArea*>()) {
        // Read only after the tab has been shown and given time: the scroll bar's maximum depends
        // on the finished layout. If the tab has no scroll area, this picture is left out.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        shots::wait(100);
        save_png(&tab, folder, QStringLiteral("sms_settings_inbox"));
        // Back to the top, so the last picture starts from the same place as the first.
        area->verticalScrollBar()->setValue(0);
    }

    // A password stored under another computer's key, and a test report.
    db.set_setting(QStringLiteral("sms_password"),
                   QStringLiteral("enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    // The new password went directly into the database, so the tab has to read its settings again
    // to notice it. The test boxes are filled after this refresh.
    tab.refresh();
    tab.test_no->setText(QStringLiteral("09121234567"));
    // The report is plain text put into the output box; no message is sent for this picture. The
    // password appears in it as dots.
    tab.test_out->setPlainText(QStringLiteral(
        "✔ پنل ارسال را پذیرفت\n\nپنل: ملی پیامک / فراپیامک\nکد پاسخ HTTP: 200\nپیام پنل: ارسال با موفقیت انجام شد\n"
        "شناسه پیامک: 4822310975\n\nدرخواست فرستاده‌شده:\nPOST https://rest.payamak-panel.com/api/SendSMS/SendSMS\n"
        "username=alborz-freight&password=••••&to=09121234567&from=50002710&text=..."));
    shots::wait(200);
    save_png(&tab, folder, QStringLiteral("sms_settings_tested"));
}

}  // namespace

// Hands shoot to in_fresh_data, which supplies the application, the folder and the theme.
int shots::shoot_sms(const Run& run)
{
    return in_fresh_data(run, [](QApplication& app, const QString& folder, const QString& theme) {
        shoot(app, folder, theme);
    }, failures);
}
