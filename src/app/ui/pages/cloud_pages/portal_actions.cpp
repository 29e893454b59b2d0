// The customers tab's actions: publishing, the address, phone numbers,
// accounts, the local folder, the address message and the settings.
#include "app/core/webhost/webhost.h"
#include "app/services/portal/portal.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/pages/cloud_pages/internal.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/pages/take_down_question.h"
#include "app/ui/pages/sms_pages/sms_pages.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"

#include <QDir>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

namespace app::ui::pages::cloud_pages {

namespace portal = app::services::portal;
namespace jobs = app::ui::jobs;
namespace W = app::ui::widgets;

namespace {

// Runs one publication through the runner; the outcome's result is the
// publishing map.
jobs::Outcome run_publish(QWidget* parent, Context& ctx, bool full, app::services::share::Unreadable unreadable)
{
    const ShareService service = _share();
    app::core::db::Database db = ctx.db;
    std::optional<app::services::base::Session> session = ctx.session;
    jobs::RunOptions options;
    options.title = QStringLiteral("ارسال به هاست");
    options.label = QStringLiteral("در حال ساخت صفحه و ارسال به هاست...");
    return jobs::run(
        parent,
        [db, session, service, full, unreadable](const jobs::Progress& progress, const jobs::Cancelled& cancelled) {
            Context worker(db, session);
            return QVariant(
                service.publish_now(worker, _shown_progress(progress), full, 30, true, cancelled, unreadable));
        },
        options);
}

// The company's site folder, made when missing; empty when it cannot be.
QString site_folder(Context& ctx)
{
    const QString folder = app::services::share::site_dir(ctx, true);
    return QDir(folder).exists() ? folder : QString();
}

// `before`, `after`: what the host held of account packages before the
// publish and holds after it; `unreadable`: what the publish was told to do
// with those of accounts whose password cannot be read here.
QString success_text(const QVariantMap& result, const app::services::share::OnHost& before,
                     const app::services::share::OnHost& after, app::services::share::Unreadable unreadable)
{
    QString text = app::services::share::published_text(
        result.value(QStringLiteral("accounts")).toLongLong(), after.unreadable,
        QStringLiteral("انجام شد. %1 روی هاست به‌روز شد و از روی اینترنت هم بررسی شد که باز می‌شود."));
    const qint64 removed = result.value(QStringLiteral("removed")).toLongLong();
    if (removed > 0)
        text += QStringLiteral("\n%1 فایل جامانده از نسخه‌های قبلی هم پاک شد.").arg(removed);
    if (const QString taken = app::services::share::taken_down_text(before, after, unreadable); !taken.isEmpty())
        text += (app::services::share::to_take_down(after) > 0 || after.unreadable > 0 || !after.earlier.isEmpty() ? QStringLiteral("\n\n") : QStringLiteral("\n")) + taken;
    text += _skipped_text(result.value(QStringLiteral("skipped")), 8);
    const QString link = result.value(QStringLiteral("link")).toString();
    if (!link.isEmpty())
        text += QStringLiteral("\n\nآدرس صفحه (برای همه مشتریان و مدیر یکی است):\n") + link;
    return text;
}

}  // namespace

app::services::share::OnHost _held_on_host(Context& ctx)
{
    try {
        return _share().on_host(ctx);
    } catch (const std::exception&) {
        return {};
    }
}

void PortalTab::renew_visits()
{
    // Only a host with the counter installed has counts to give; otherwise
    // the kept counts are read again.
    const bool counter = W::run_safely(this, [this] { return portal::php_ready(ctx) && portal::host_of(ctx); })
                             .value_or(false);
    if (!counter) {
        refresh();
        return;
    }
    app::core::db::Database db = ctx.db;
    std::optional<app::services::base::Session> session = ctx.session;
    jobs::RunOptions options;
    options.title = QStringLiteral("بازدیدها");
    options.label = QStringLiteral("در حال خواندن بازدیدها از هاست...");
    jobs::run(
        this,
        [db, session](const jobs::Progress&, const jobs::Cancelled& cancelled) {
            Context worker(db, session);
            return QVariant(portal::refresh_views(worker, cancelled));
        },
        options);
    // A host that cannot be read leaves the kept counts; the list shows them.
    refresh();
}

void PortalTab::publish()
{
    // A work of the company still runs on its host: a publish (in the
    // background after a stop that it did not hear in time, or from the
    // post-close dialog) or a work of the connection tab.
    const QString busy = portal::host_busy(ctx, portal::HostWork::Publish);
    if (!busy.isEmpty()) {
        W::info(this, busy, QStringLiteral("ارسال به هاست"));
        return;
    }
    const auto reason = W::run_safely(this, [this] { return _share().why_not(ctx); });
    if (!reason)
        return;
    if (!reason->isEmpty()) {
        W::error(this, *reason);
        return;
    }
    // A publish that would take down reports customers open today asks first.
    const auto unreadable = app::ui::pages::ask_take_down(this, ctx, QStringLiteral("ارسال به هاست"));
    if (!unreadable)
        return;
    const app::services::share::OnHost before = _held_on_host(ctx);
    bool full = false;
    for (;;) {
        const jobs::Outcome outcome = run_publish(this, ctx, full, *unreadable);
        // The stop was not heard in time: the publish goes on by itself and
        // records what it does; nothing is known of the host yet.
        if (outcome.detached) {
            W::info(this, app::services::share::DETACHED_TEXT, QStringLiteral("ارسال به هاست"));
            return;
        }
        if (outcome.error == app::services::share::BUSY_TEXT || outcome.error == portal::HOST_BUSY_TEXT) {
            W::info(this, outcome.error, QStringLiteral("ارسال به هاست"));
            return;
        }
        if (!outcome.error.isEmpty()) {
            W::error(this, outcome.error);
            return;
        }
        const QVariantMap result = outcome.result.toMap();
        // The user's own stop is told as information: before the page was in
        // place the host keeps the page it had; at the read-back the new page
        // stands unchecked, and the status line, read again, tells it. A stop
        // that left files missing, or ended a publish that had already failed,
        // is a failure. The visits are not read behind the user's stop.
        if (result.value(QStringLiteral("stopped")).toBool()) {
            const QString said = result.value(QStringLiteral("error")).toString();
            W::info(this, said.isEmpty() ? app::core::webhost::STOPPED_TEXT : said, QStringLiteral("ارسال به هاست"));
            refresh();
            return;
        }
        if (outcome.stopped && !result.value(QStringLiteral("ok")).toBool()) {
            const QString said = result.value(QStringLiteral("error")).toString();
            W::error(this, said.isEmpty() ? app::core::webhost::STOPPED_TEXT : said);
            refresh();
            return;
        }
        if (result.value(QStringLiteral("ok")).toBool()) {
            W::info(this, success_text(result, before, _held_on_host(ctx), *unreadable),
                    QStringLiteral("ارسال به هاست"));
            break;
        }
        const QString found = result.value(QStringLiteral("suggested_path")).toString();
        if (!found.isEmpty() && !full && ctx.can(QStringLiteral("settings.edit"))) {
            const QString path = ctx.db.get_setting(QStringLiteral("host_path"), QString()).toString();
            const QString question = QStringLiteral("آدرس عمومی صفحه را از پوشه «%1» می‌خواند، نه «%2». «مسیر روی "
                                                    "هاست» عوض شود و همه فایل‌ها دوباره فرستاده شوند؟")
                                         .arg(found, path);
            if (W::confirm(this, question)) {
                if (!W::run_safely(this, [&] { portal::save_host(ctx, {{QStringLiteral("path"), found}}); }))
                    return;
                full = true;
                continue;
            }
        }
        const QString error = result.value(QStringLiteral("error")).toString();
        W::error(this, QStringLiteral("ارسال کامل نشد:\n\n") + (error.isEmpty() ? QStringLiteral("علت نامشخص") : error));
        break;
    }
    renew_visits();
}

void PortalTab::copy_site_link()
{
    const auto link = W::run_safely(this, [this] { return _share().link(ctx); });
    if (!link)
        return;
    if (link->isEmpty()) {
        W::error(this, QStringLiteral("اول هاست را تنظیم و روشن کنید."));
        return;
    }
    _copy(*link, this, QStringLiteral("آدرس صفحه"));
}

void PortalTab::edit_phone(std::optional<QVariantMap> row)
{
    if (!row)
        row = current();
    if (!row)
        return;
    if (!row->value(QStringLiteral("has_code")).toBool()) {
        W::error(this, QStringLiteral("این مشتری کد ملی ندارد؛ بدون آن شماره‌اش ذخیره نمی‌شود."));
        return;
    }
    const auto [typed, accepted] = sms_pages::_ask_text(
        this, QStringLiteral("شماره تماس مشتری"),
        QStringLiteral("شماره موبایل «%1»:\n(برای پاک کردن، خالی بگذارید)").arg(row->value(QStringLiteral("name")).toString()),
        row->value(QStringLiteral("phone")).toString());
    if (!accepted)
        return;
    const QString code = row->value(QStringLiteral("code")).toString();
    if (!W::run_safely(this, [&, text = typed] { return portal::set_phone(ctx, code, text); }))
        return;
    W::toast(this, typed.trimmed().isEmpty() ? QStringLiteral("شماره پاک شد.") : QStringLiteral("شماره ثبت شد."), 2600,
             QStringLiteral("success"));
    refresh();
}

void PortalTab::open_account(std::optional<QVariantMap> row)
{
    if (!row)
        row = current();
    if (!row)
        return;
    if (!row->value(QStringLiteral("has_code")).toBool()) {
        W::error(this, QStringLiteral("این مشتری کد ملی ندارد؛ بدون آن نمی‌توان بارنامه‌هایش را جدا کرد."));
        return;
    }
    // A removed account, or a new user name, leaves the old package on the
    // host, where it opens with the old login until a publish: offered at once.
    const int unserved_before = app::services::share::to_take_down(_held_on_host(ctx));
    AccountDialog dialog(this, ctx, *row);
    if (dialog.exec() != QDialog::Accepted)
        return;
    refresh();
    if (app::services::share::to_take_down(_held_on_host(ctx)) <= unserved_before || !ctx.can(QStringLiteral("bills.view")))
        return;
    const auto reason = W::run_safely(this, [this] { return _share().why_not(ctx); });
    if (reason && reason->isEmpty()
        && W::confirm(this,
                      QStringLiteral("گزارش این مشتری هنوز روی هاست است و با نام کاربری و رمز قبلی باز می‌شود. الان به "
                                     "هاست ارسال شود تا برداشته شود؟"),
                      QStringLiteral("ارسال به هاست")))
        publish();
}

void PortalTab::open_output_folder()
{
    const auto folder = W::run_safely(this, [this] { return site_folder(ctx); });
    if (!folder)
        return;
    if (folder->isEmpty()) {
        W::error(this, QStringLiteral("پوشه گزارش‌ها در دسترس نیست."));
        return;
    }
    if (!W::open_url(QUrl::fromLocalFile(*folder)))
        W::error(this, QStringLiteral("پوشه باز نشد. مسیر آن:\n") + QDir::toNativeSeparators(*folder));
}

void PortalTab::send_links()
{
    const auto enabled = W::run_safely(this, [this] { return portal::host_enabled(ctx); });
    if (!enabled)
        return;
    if (!*enabled) {
        W::error(this, QStringLiteral("هاست تنظیم نشده است؛ هنوز آدرسی برای فرستادن به مشتری وجود ندارد.\n"
                                      "از تب «اتصال و تنظیمات» هاست را وصل کنید."));
        return;
    }
    const QList<QVariantMap> rows = picked();
    if (rows.isEmpty()) {
        W::error(this, QStringLiteral("هیچ مشتریِ دارای کد ملی تیک نخورده است."));
        return;
    }
    const auto recipients = W::run_safely(this, [&] { return portal::sms_recipients(ctx, rows); });
    if (!recipients)
        return;
    sms_pages::SendSmsDialog dialog(this, ctx, *recipients, QStringLiteral("portal"), QStringLiteral("portal"),
                                    QStringLiteral("ارسال لینک گزارش به مشتریان"), QStringLiteral("customer"));
    dialog.exec();
}

void PortalTab::open_settings()
{
    PortalSettingsDialog dialog(this, ctx);
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

}  // namespace app::ui::pages::cloud_pages
