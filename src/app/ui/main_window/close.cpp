// The ordered close and the exits that go through it: logout, restart, a new
// theme or display scale, and the hand-over to an installer.
#include "app/ui/main_window/main_window.h"

#include "app/ui/jobs.h"
#include "app/ui/login/login.h"
#include "app/ui/main_window/internal.h"
#include "app/ui/main_window/services.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace app::ui::main_window {

namespace widgets = app::ui::widgets;

namespace {

const QString CLOSE_TITLE = QStringLiteral("بستن برنامه");
const QString SMS_ALIVE = QStringLiteral(
    "ارسال پیامک هنوز تمام نشده است.\n\nچند لحظه صبر کنید و دوباره برنامه را ببندید. اگر طولانی شد، دکمه «توقف» در "
    "پنجره ارسال را بزنید.");
const QString JOB_ALIVE = QStringLiteral(
    "یک کار در پس‌زمینه (مثل ارسال پیامک) هنوز تمام نشده است.\n\nچند لحظه صبر کنید و دوباره برنامه را ببندید. اگر "
    "طولانی شد، یعنی پاسخ پنل پیامک نمی‌آید؛ اینترنت را بررسی کنید.");
const QString BACKUP_TITLE = QStringLiteral("پشتیبان‌گیری");
const QString BACKUP_GOES_ON = app::ui::jobs::DETACHED_TEXT
                               + QStringLiteral("\n\nپشتیبان خودکار هنوز گرفته می‌شود و برنامه تا پایان آن باز می‌ماند؛ "
                                                "چند لحظه بعد دوباره برنامه را ببندید.");
const QString SCALE_TITLE = QStringLiteral("تغییر اندازه نمایش");

int sms_sends_running()
{
    try {
        return services().sms_active_count ? services().sms_active_count() : 0;
    } catch (...) {
        return 0;  // a count that cannot be had counts as no send
    }
}

// The inbox poller's thread is still running (a stopped one ends within a
// moment: its transfer is aborted).
bool inbox_running()
{
    try {
        return services().inbox_busy && services().inbox_busy();
    } catch (...) {
        return false;
    }
}

}  // namespace

void MainWindow::_stop_background()
{
    _background_stopped = true;
    try {
        if (services().autoupdate_stop_background)
            services().autoupdate_stop_background();
        if (services().inbox_stop_background) {
            services().inbox_stop_background();
            _inbox_stopped = true;
        }
    } catch (...) {
        // Stopping is only a request; the close goes on.
    }
}

void MainWindow::_resume_background()
{
    if (!std::exchange(_background_stopped, false) || _closed)
        return;
    _inbox_stopped = false;
    _auto_update();
}

void MainWindow::_end_inbox_poller()
{
    try {
        if (!services().inbox_stop_background)
            return;
        services().inbox_stop_background();
        _inbox_stopped = true;
    } catch (...) {
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (inbox_running() && waited.elapsed() < 3000)
        QThread::msleep(20);
}

QString MainWindow::_work_alive_text(bool wait_for_jobs)
{
    if (wait_for_jobs && (jobs::busy() || inbox_running())) {
        // One wait of the jobs' length for both: the jobs, then what is left
        // of it for the poller.
        QElapsedTimer waited;
        waited.start();
        jobs::wait_all(3000);
        while (inbox_running() && waited.elapsed() < 3000)
            QThread::msleep(20);
    }
    if (sms_sends_running() > 0)
        return SMS_ALIVE;
    if (jobs::busy() || inbox_running())
        return JOB_ALIVE;
    return {};
}

QString MainWindow::quiesce()
{
    _stop_background();
    const QString alive = _work_alive_text(true);
    if (!alive.isEmpty())
        _resume_background();
    return alive;
}

MainWindow::ExitBackup MainWindow::_exit_backup(bool restart)
{
    QString failure;
    try {
        const QString path = ctx->db.path();
        if (!ctx->db.get_bool(QStringLiteral("auto_backup_on_exit"), true) || !QFileInfo::exists(path))
            return ExitBackup::NotTaken;
        const int keep = int(std::trunc(ctx->db.get_float(QStringLiteral("backup_keep_count"), 30)));
        if (!services().make_backup || !services().prune_backups) {
            logger().info(QStringLiteral("exit backup not built yet; skipped"));
            return ExitBackup::NotTaken;
        }
        // The copy runs on a worker thread behind the progress window; the
        // work holds its own handle of the database.
        const auto make = services().make_backup;
        const auto prune = services().prune_backups;
        app::core::db::Database db = ctx->db;
        jobs::RunOptions options;
        options.title = BACKUP_TITLE;
        options.label = QStringLiteral("در حال گرفتن پشتیبان خودکار ...");
        const jobs::Outcome outcome = jobs::run(
            this,
            [make, prune, db, keep](const jobs::Progress&, const jobs::Cancelled&) mutable {
                make(db, QStringLiteral("auto"));
                prune(db, keep, QStringLiteral("auto"));
                return QVariant(true);
            },
            options);
        if (outcome.detached) {
            logger().info(QStringLiteral("auto backup stopped too late; it goes on by itself"));
            return ExitBackup::GoesOn;
        }
        if (outcome.ok())
            return ExitBackup::Taken;
        failure = outcome.error;
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    logger().warning(QStringLiteral("auto backup failed: ") + failure);
    if (!restart)
        widgets::error(this, QStringLiteral("پشتیبان خودکار گرفته نشد.\n\nاز صفحه «پشتیبان‌گیری» یک پشتیبان دستی بگیرید."),
                       BACKUP_TITLE);
    return ExitBackup::NotTaken;
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    if (_closed) {
        // Already closed once: the backup, the audit entry and the release of
        // the database are not repeated.
        e->accept();
        return;
    }
    const bool restart = _closing_for_restart;
    _refusal.clear();
    _stop_background();
    const QString alive = _work_alive_text(true);
    if (!alive.isEmpty()) {
        _refusal = alive;
        if (!restart)
            widgets::error(this, alive, CLOSE_TITLE);
        _resume_background();
        e->ignore();
        return;
    }
    if (!restart && !_pages_can_leave()) {
        _resume_background();
        e->ignore();
        return;
    }
    // A theme change only rebuilds the window over the same session: nothing
    // ends, so there is nothing to back up.
    const ExitBackup backup = _keep_database ? ExitBackup::NotTaken : _exit_backup(restart);
    // A backup still running holds the database: nothing ends under it.
    if (backup == ExitBackup::GoesOn) {
        _refusal = BACKUP_GOES_ON;
        if (!restart)
            widgets::info(this, BACKUP_GOES_ON, BACKUP_TITLE);
        _resume_background();
        e->ignore();
        return;
    }
    const bool backed_up = backup == ExitBackup::Taken;
    if (backed_up && !restart)
        widgets::info(this,
                      QStringLiteral("✓ پشتیبان خودکار با موفقیت گرفته شد.\n\nاطلاعات این جلسه ذخیره شد و برنامه بسته "
                                     "می‌شود."),
                      BACKUP_TITLE);
    if (!restart) {
        try {
            ctx->audit(QStringLiteral("logout"), QStringLiteral("user"), ctx->user_id());
        } catch (...) {
            logger().warning(QStringLiteral("logout audit entry not written"));
        }
    }
    try {
        if (_mini_debt_window)
            _mini_debt_window->close();
    } catch (...) {
        // The mini window's own trouble does not hold up the close.
    }
    _clock->stop();
    _autoclose_timer->stop();
    // The exit backup and the messages above turned the event loop: a page may
    // have started a read on a worker thread meanwhile (a refresh, a load that
    // followed a finished one). Such a read holds this window's context and
    // pages, which go with the window right after: it ends first.
    widgets::wait_veiled(30000);
    if (!_keep_database)
        ctx->db.dispose();
    _closed = true;
    // The reads that ended while the window closed land after this: none of
    // them may start another read on a page that goes with the window.
    widgets::close_for_good(this);
    e->accept();
    if (!restart)
        emit closed_by_user();
}

bool MainWindow::_close_for_exit()
{
    _closing_for_restart = true;
    if (close())
        return true;
    // Refused (an SMS send or a job still running): this window stays the
    // user's, so a later close of it is a normal one that quits.
    _closing_for_restart = false;
    _keep_database = false;
    if (!_refusal.isEmpty())
        widgets::error(this, _refusal, CLOSE_TITLE);
    return false;
}

void MainWindow::change_password()
{
    app::ui::login::ChangePasswordDialog dialog(*ctx);
    app::ui::login::_exec(&dialog);
}

void MainWindow::logout()
{
    if (!_pages_can_leave())
        return;
    // The same steps as the close, in its order: the background services stop
    // first (the inbox poller is no work of the user's), then whatever is still
    // alive refuses, before the audit entry, so that no "logout" is written for
    // a session that goes on.
    _stop_background();
    const QString alive = _work_alive_text(true);
    if (!alive.isEmpty()) {
        widgets::error(this, alive, CLOSE_TITLE);
        _resume_background();
        return;
    }
    ctx->audit(QStringLiteral("logout"), QStringLiteral("user"), ctx->user_id());
    if (_close_for_exit())
        emit logout_requested();
}

void MainWindow::sign_out_inactive()
{
    if (_closed || _signing_out_inactive)
        return;
    // The refusal that brought us here may still be on screen; the window
    // and its pages must outlive it.
    if (QApplication::activeModalWidget()) {
        _after(300, [this] { sign_out_inactive(); });
        return;
    }
    _signing_out_inactive = true;
    widgets::error(this, QStringLiteral("حساب کاربری شما غیرفعال شده است و از برنامه خارج می‌شوید."), CLOSE_TITLE);
    try {
        ctx->audit(QStringLiteral("logout"), QStringLiteral("user"), ctx->user_id());
    } catch (...) {
        logger().warning(QStringLiteral("logout audit entry not written"));
    }
    const bool closed = _close_for_exit();
    _signing_out_inactive = false;
    if (closed)
        emit logout_requested();
}

void MainWindow::restart()
{
    if (_close_for_exit())
        emit restart_requested();
}

bool MainWindow::scale_fits(double scale) const
{
    // The factor in force is the one this process started with; sizes in
    // the window's own units grow with the factor.
    bool ok = false;
    double running = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    if (!ok || running <= 0)
        running = 1.0;
    // The window's own least size counts the page area as a scroll area,
    // which asks for little: the pages' width is counted on top.
    const QSize room = widgets::screen_room(this);
    const QSize least = minimumSizeHint();
    const int width = std::max(least.width(), narrowest_fit());
    return width * scale <= room.width() * running && least.height() * scale <= room.height() * running;
}

void MainWindow::apply_display_scale(const QVariant& scale)
{
    bool ok = false;
    double value = 0;
    if (scale.typeId() == QMetaType::QString)
        value = scale.toString().trimmed().toDouble(&ok);
    else if (scale.canConvert<double>() && scale.typeId() != QMetaType::Bool && !scale.isNull())
        value = scale.toDouble(&ok);
    if (!ok)
        return;
    const auto& options = app::ui::theme::SCALE_OPTIONS;
    if (std::find(options.begin(), options.end(), value) == options.end() || value == app::ui::theme::saved_scale())
        return;
    if (!scale_fits(value)) {
        widgets::error(this,
                       QStringLiteral("در اندازه نمایش %1 پنجره‌های برنامه در این صفحه‌نمایش جا نمی‌شوند؛ اندازه نمایش "
                                      "همان %2 می‌ماند.")
                           .arg(app::ui::theme::scale_title(value),
                                app::ui::theme::scale_title(app::ui::theme::saved_scale())),
                       SCALE_TITLE);
        return;
    }
    if (!_pages_can_leave())
        return;
    if (!widgets::confirm(this,
                          QStringLiteral("با تغییر اندازه نمایش، برنامه بسته و دوباره باز می‌شود و پس از ورود، اندازه "
                                         "جدید اعمال شده است.\n\nادامه می‌دهید؟"),
                          SCALE_TITLE))
        return;
    app::ui::theme::save_scale(value);
    QStringList args{QApplication::applicationFilePath()};
    const QStringList own = QApplication::arguments();
    for (int i = 1; i < own.size(); ++i) {
        if (own.at(i) != QLatin1String("--no-update"))
            args << own.at(i);
    }
    // The new process starts only once this window has really closed (its exit
    // backup taken, its database released), never beside a window that stays.
    if (!_close_for_exit())
        return;
    bool started = false;
    try {
        started = _relaunch(args);
    } catch (...) {
        started = false;
    }
    if (!started)
        widgets::error(nullptr,
                       QStringLiteral("راه‌اندازی دوباره برنامه ممکن نشد؛ اندازه جدید پس از بستن و باز کردن دستی برنامه "
                                      "اعمال می‌شود."),
                       SCALE_TITLE);
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

void MainWindow::apply_theme(const QString& name)
{
    if (name == app::ui::theme::current_theme())
        return;
    // Stored only once the pages let the window go: a refused change leaves no trace.
    if (!_pages_can_leave())
        return;
    app::ui::theme::save_theme(name);
    // The rebuilt window goes on with this session's database: keep it open.
    _keep_database = true;
    if (_close_for_exit())
        emit theme_changed();
}

void MainWindow::close_for_update(bool relaunch)
{
    if (!_close_for_exit())
        return;
    if (relaunch && !relaunch_for_update())
        widgets::error(nullptr,
                       QStringLiteral("نسخه تازه آماده است، ولی برنامه دوباره باز نشد؛ برنامه را خودتان باز کنید تا نسخه "
                                      "تازه به کار بیفتد."),
                       QStringLiteral("به‌روزرسانی"));
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

}  // namespace app::ui::main_window
