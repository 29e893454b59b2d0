// Renders the update dialog in its states: a copy without an update address, the
// schedule with a failed last attempt, a newer version found (with notes), a
// version this processor cannot run, and a downloaded file waiting to be
// installed. The updater is a stand-in: nothing leaves the machine.

#include "app/core/update/updater.h"
#include "app/services/autoupdate/autoupdate.h"
#include "app/services/base/base.h"
#include "app/ui/pages/update_dialog.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>

namespace {

// Handed on to save_png for each picture and to in_fresh_data at the end, so this one counter has
// to serve the whole run.
int failures = 0;

namespace au = app::services::autoupdate;
using app::ui::pages::update_dialog::UpdateDialog;

// Builds the answer of an update check that found a newer version. Entries in extra win, because
// insert replaces the value of a key that is already there; a caller names only what differs.
QVariantMap found(const QVariantMap& extra = {})
{
    // The size is in bytes: 84 * 1048576 = 88080384. The empty "incompatible" text is the ordinary
    // case; a filled one gives the reason this computer cannot run the version.
    QVariantMap info{{QStringLiteral("available"), true},
                     {QStringLiteral("version"), QStringLiteral("4.0.1")},
                     {QStringLiteral("current"), QStringLiteral("3.9.5")},
                     {QStringLiteral("notes"), QStringLiteral("گزارش تناژ ماهانه تازه\nچاپ بارنامه سریع‌تر شد\n"
                                                              "رفع خطای پشتیبان‌گیری در پوشه شبکه")},
                     {QStringLiteral("size"), qint64(84) * 1048576},
                     {QStringLiteral("blocked"), false},
                     {QStringLiteral("incompatible"), QString()}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        info.insert(it.key(), it.value());
    return info;
}

// The wait decides which state is caught, since the dialog starts its own check 100 ms after
// showing: the default 300 falls after it, while 40 falls before it.
void shot(QWidget* dialog, const QString& folder, const QString& name, int ms = 300)
{
    dialog->show();
    shots::wait(ms);
    shots::save_png(dialog, folder, name, failures);
}

// All states share one database, and settings written for one remain for the next. The order
// therefore matters: the copy without an address comes first and the stored download last.
void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    app::core::db::Database db = shots::sample_company();
    app::services::base::Context ctx(db, app::services::base::system_session());
    au::Backend fake;
    fake.manifest_url = [] { return QString(); };
    fake.pending = [] { return std::optional<QVariantMap>(); };
    {
        // Confined to this block, so that this override has ended before the next one is put in
        // place.
        au::BackendOverride none(fake);
        UpdateDialog dialog(nullptr, ctx);
        shot(&dialog, folder, QStringLiteral("update_not_set_up"));
    }

    fake.manifest_url = [] { return QStringLiteral("https://update.velcurin.example/manifest.json"); };
    // The attempt and its error are stored before the dialog is built, so that its first picture
    // can show them.
    db.set_setting(au::LAST_CHECK, QStringLiteral("1403/05/10 09:12:40"));
    db.set_setting(au::LAST_ERROR, QStringLiteral("به سرور به‌روزرسانی وصل نشد. اینترنت را بررسی کنید."));
    QVariantMap answer = found();
    // Captures answer by reference: assigning to answer further down changes what the next check
    // returns without a new override. answer is declared before stand_in and so outlives it.
    fake.check = [&answer](const QString&) { return answer; };
    au::BackendOverride stand_in(fake);
    {
        UpdateDialog dialog(nullptr, ctx);
        // Before the first show's own check (100 ms after showing).
        shot(&dialog, folder, QStringLiteral("update_schedule"), 40);
        // Same dialog, now about 340 ms after showing, so its own check has had time to run and
        // the picture shows the version found.
        shots::wait(300);
        shots::save_png(&dialog, folder, QStringLiteral("update_found"), failures);
    }
    answer = found({{QStringLiteral("incompatible"),
                     QStringLiteral("این نسخه روی پردازنده این رایانه اجرا نمی‌شود.\n\nپردازنده‌های قدیمی اینتل دستور AVX "
                                    "ندارند.\n\nبرای این رایانه باید «نسخه سازگار» نصب شود.")}});
    {
        UpdateDialog dialog(nullptr, ctx);
        shot(&dialog, folder, QStringLiteral("update_incompatible"));
    }

    const QString file = au::updates_dir() + QStringLiteral("/velcurin_4.0.1_amd64.deb");
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write("deb");
    // Closed by hand because out lives to the end of the function; otherwise the three bytes could
    // still sit in its buffer when the file is looked at.
    out.close();
    // The digest is taken over the same bytes that were written above. Change the two together, or
    // the stored digest no longer fits the file.
    au::store_ready(ctx, QStringLiteral("4.0.1"), file, answer.value(QStringLiteral("notes")).toString(),
                    QString::fromLatin1(QCryptographicHash::hash("deb", QCryptographicHash::Sha256).toHex()));
    // Written after store_ready, so that the setting holds this fixed time and the picture does
    // not change with the day it is taken.
    db.set_setting(au::READY_AT, QStringLiteral("1403/05/12 14:03:10"));
    {
        UpdateDialog dialog(nullptr, ctx);
        shot(&dialog, folder, QStringLiteral("update_ready"));
    }
}

}  // namespace

int shots::shoot_update(const Run& run)
{
    return in_fresh_data(run, [](QApplication& app, const QString& folder, const QString& theme) {
        shoot(app, folder, theme);
    }, failures);
}
