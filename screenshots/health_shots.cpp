// Renders the health page after a run on the sample company (a stale backup,
// a failed status packet with a notice from the maker), the support report
// window with a note, and the status packet window, also after a reply that
// was no JSON.

#include "app/core/backup.h"
#include "app/services/base/base.h"
#include "app/services/health/health.h"
#include "app/ui/pages/health_page.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <sys/stat.h>
#include <utime.h>

namespace {

int failures = 0;

void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    using namespace app::ui::pages::health_page;
    app::ui::theme::apply(app, theme);
    app::core::db::Database db = shots::sample_company();
    app::services::base::Context ctx(db, app::services::base::system_session());
    // A backup of five days ago: one point to look at.
    const QString backup = app::core::backup::make_backup(db, {}, QStringLiteral("auto"));
    const time_t then = time(nullptr) - 5 * 86400;
    utimbuf times{then, then};
    utime(QFile::encodeName(backup).constData(), &times);
    db.set_setting(QStringLiteral("vendor_ping_last"), QStringLiteral("1403/05/10"));
    db.set_setting(QStringLiteral("vendor_ping_at"), QStringLiteral("1403/05/10 09:12:40"));
    db.set_setting(QStringLiteral("vendor_ping_error"), QStringLiteral("هاست سازنده پاسخ 503 داد."));
    db.set_setting(QStringLiteral("vendor_ping_notice"),
                   QStringLiteral("نسخه 4.0 با گزارش تناژ تازه آماده است؛ برای دریافت با پشتیبانی تماس بگیرید."));
    db.set_setting(QStringLiteral("auto_backup_on_exit"), QStringLiteral("0"));

    HealthPage page(ctx);
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1280, 760);
    page.show();
    for (int i = 0; i < 200 && !page.report; ++i)
        shots::wait(50);
    shots::wait(200);
    shots::save_png(&page, folder, QStringLiteral("health_page"), failures);

    SupportReportDialog report(&page, ctx, page.report);
    report.note->setPlainText(QStringLiteral("موقع ساخت گزارش ماهانه برنامه بسته می‌شود."));
    report.show();
    shots::wait(200);
    shots::save_png(&report, folder, QStringLiteral("health_support_report"), failures);
    report.hide();

    VendorPingDialog packet(&page, ctx);
    packet.show();
    shots::wait(200);
    shots::save_png(&packet, folder, QStringLiteral("health_status_packet"), failures);
    packet.hide();

    // The last send had a reply that was no JSON.
    db.set_setting(QStringLiteral("vendor_ping_error"), QStringLiteral("ارسال انجام نشد: پاسخ هاست سازنده JSON درست نبود."));
    VendorPingDialog unreadable(&page, ctx);
    unreadable.show();
    shots::wait(200);
    shots::save_png(&unreadable, folder, QStringLiteral("health_status_packet_unreadable"), failures);
    unreadable.hide();
}

}  // namespace

int shots::shoot_health(const Run& run)
{
    return in_fresh_data(run, [](QApplication& app, const QString& folder, const QString& theme) {
        shoot(app, folder, theme);
    }, failures);
}
