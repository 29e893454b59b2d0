// Renders the send dialog: debt reminders to drivers, one without a number and
// one who asked to stop; and the drivers' dialog while SMS is switched off.

#include "app/core/db/db.h"
#include "app/services/base/base.h"
#include "app/services/sms/policy.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

using app::ui::pages::sms_pages::SendSmsDialog;

namespace {

// Counts pictures that could not be written; save_send_png raises it and shoot_sms_send passes it
// on.
int send_failures = 0;

// Grabs the widget and saves it itself, adding the .png ending to the name. The path is printed
// whether or not the save worked, so a printed path is no proof of a file; the counter is.
void save_send_png(QWidget* w, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(path))
        ++send_failures;
    std::printf("%s\n", qPrintable(path));
}

// Builds the recipients in memory; none of them is stored in the database. Ids run from 1 to 5 in
// list order.
QList<QVariantMap> debtors()
{
    const QList<std::tuple<QString, QString, QString, qint64>> people{
        {QStringLiteral("رضا کریمی"), QStringLiteral("09121234567"), QStringLiteral("12ع345-67"), 18500000},
        {QStringLiteral("مهدی احمدی"), QStringLiteral("09351112233"), QStringLiteral("45ب678-21"), 7200000},
        {QStringLiteral("حسین رحیمی"), QString(), QStringLiteral("71ج112-11"), 3400000},
        {QStringLiteral("علی نوروزی"), QStringLiteral("09137778899"), QStringLiteral("33د456-44"), 12750000},
        {QStringLiteral("محمد صادقی"), QStringLiteral("09198887766"), QStringLiteral("19ل234-55"), 950000},
    };
    QList<QVariantMap> out;
    int id = 0;
    // valid says only that a mobile is present and does not look at its form: it is false for the
    // third person alone. The one on the block list still enters the dialog with valid set to
    // true.
    for (const auto& [name, mobile, plate, debt] : people)
        out << QVariantMap{{QStringLiteral("kind"), QStringLiteral("driver")}, {QStringLiteral("id"), ++id},
                           {QStringLiteral("name"), name},   {QStringLiteral("mobile"), mobile},
                           {QStringLiteral("plate"), plate}, {QStringLiteral("debt"), debt},
                           {QStringLiteral("valid"), !mobile.isEmpty()}};
    return out;
}

// Opens three dialogs one after the other over the same database. Each has its own block, so it is
// destroyed before the next is built and before the settings change.
void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    db.set_setting(QStringLiteral("sms_url"), QStringLiteral("https://panel.example.ir/send?to={to}&text={text}"));
    // Must equal the mobile of the last person in debtors(); otherwise nobody in the list is
    // blocked.
    db.set_setting(app::services::sms_policy::BLOCK_KEY, QStringLiteral("09198887766"));
    app::services::base::Context ctx(db, app::services::base::system_session());

    {
        SendSmsDialog dialog(nullptr, ctx, debtors(), QStringLiteral("debt"), QStringLiteral("debt"),
                             QStringLiteral("ارسال پیامک بدهی"), QStringLiteral("driver"));
        dialog.show();
        shots::wait(200);
        save_send_png(&dialog, folder, QStringLiteral("sms_send_debt"));
    }
    {
        // A load notice to the fleet: the dialog asks for the destination once.
        SendSmsDialog dialog(nullptr, ctx, debtors(), {}, QStringLiteral("bulk"), QStringLiteral("ارسال گروهی پیامک"));
        // The text is chosen before the destination is filled in, as the box belongs to the
        // question this text raises.
        dialog.choose_text(QStringLiteral("load_available"));
        dialog.ask_destination->setText(QStringLiteral("تبریز"));
        // Brings the preview up to date with the typed destination before the window is shown and
        // grabbed.
        dialog.settle_preview();
        dialog.show();
        shots::wait(200);
        save_send_png(&dialog, folder, QStringLiteral("sms_send_load_destination"));
    }
    // Switched off before the third dialog is constructed, so that dialog sees SMS off from its
    // start.
    db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("0"));
    {
        SendSmsDialog dialog(nullptr, ctx, debtors(), {}, QStringLiteral("bulk"), QStringLiteral("پیامک به راننده‌ها"),
                             QStringLiteral("driver"));
        dialog.show();
        shots::wait(200);
        save_send_png(&dialog, folder, QStringLiteral("sms_send_drivers_off"));
    }
}

}  // namespace

// Runs shoot through in_fresh_data, along with the counter that save_send_png raises.
int shots::shoot_sms_send(const Run& run)
{
    return in_fresh_data(run, [](QApplication& app, const QString& folder, const QString& theme) {
        shoot(app, folder, theme);
    }, send_failures);
}
