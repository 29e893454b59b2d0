/*
 * Collects calls into separately built parts of the program (updates, SMS, health checks, tour,
 * help, backups) in one table of std::function entries, which the window uses in place of calling
 * those parts directly. The table is filled once, on the first call of services(), and later calls
 * share it, so an entry replaced there is seen by everyone who asks afterwards. missing_services()
 * reads the same table and names its empty entries. The second half starts the program again:
 * relaunch_for_update() puts the arguments together and _relaunch() passes them to a replaceable
 * function or to a detached process. The install entry joins the two halves, since it relaunches
 * once an update is staged.
 */
#include "app/ui/main_window/services.h"

#include "app/core/backup.h"
#include "app/core/update/patcher.h"
#include "app/services/autoupdate/autoupdate.h"
#include "app/services/autoupdate/vendor_ping.h"
#include "app/services/demo/demo.h"
#include "app/services/health/health.h"
#include "app/services/sms/inbox_poll.h"
#include "app/services/sms/runner.h"
#include "app/ui/help_center.h"
#include "app/ui/login/login.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/debts/mini_debt_window.h"
#include "app/ui/pages/update_dialog.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/tour.h"

#include <QCoreApplication>
#include <QProcess>

namespace app::ui::main_window {

// The reference is mutable on purpose: ServicesOverride assigns a whole replacement through it and
// later puts the saved entries back.
Services& services()
{
    // Every part fills its entries here when it is built.
    static Services entries = [] {
        // This lambda runs once per process, and so does its side effect of giving the login
        // dialog its demo builder. Until something calls services(), that builder is not set from
        // here.
        Services built;
        built.smart_popup = [](MainWindow* main) -> SmartIssuesPopupBase* {
            return new app::ui::smart_flags::SmartIssuesPopup(main);
        };
        built.mini_debt_window = [](MainWindow* main) -> QWidget* {
            return app::ui::pages::mini_debt_window::make(main);
        };
        // The entry offers fewer choices than the function behind it: the middle argument is
        // always passed empty, so callers choose only the database and the tag.
        built.make_backup = [](app::core::db::Database& db, const QString& tag) {
            return app::core::backup::make_backup(db, {}, tag);
        };
        built.prune_backups = [](app::core::db::Database& db, int keep, const QString& tag) {
            app::core::backup::prune_backups(db, keep, {}, tag);
        };
        built.sms_active_count = [] { return app::services::sms_process::active_count(); };
        // The callback is moved on to the poller and runs on the poller's thread, so it must not
        // touch widgets directly.
        built.inbox_start_background = [](Context& ctx, std::function<void()> topics_ready) {
            app::services::inbox_poll::start_background(ctx, std::move(topics_ready));
        };
        built.inbox_stop_background = [] { app::services::inbox_poll::stop_background(); };
        // This can still answer true after inbox_stop_background, which does not wait for the
        // thread to end.
        built.inbox_busy = [] { return app::services::inbox_poll::alive(); };
        built.tour_maybe_start = [](MainWindow* main) -> QWidget* { return app::ui::tour::maybe_start(main); };
        built.tour_start = [](MainWindow* main) -> QWidget* { return app::ui::tour::start(main); };
        built.open_help = [](QWidget* parent, Context& ctx, const QString& topic) -> QWidget* {
            return app::ui::help_center::open_help(parent, &ctx, topic);
        };
        // The login dialog's demo company: four months from the usual seed.
        app::ui::login::set_demo_builder(
            [](const app::services::demo::Hooks& hooks) { return app::services::demo::build({}, 4, 7, hooks); });
        // Each check is turned into a map, so the window needs no type of the health service. No
        // problems gives an empty list.
        built.health_startup_problems = [](Context& ctx) {
            QList<QVariantMap> problems;
            for (const auto& check : app::services::health::startup_problems(ctx))
                problems << check.to_map();
            return problems;
        };
        built.vendor_ping_send_in_background = [](Context& ctx) { app::services::vendor_ping::send_in_background(ctx); };
        namespace autoupdate = app::services::autoupdate;
        built.autoupdate_check_in_background = [](Context& ctx) { autoupdate::check_in_background(ctx); };
        // The stop request comes first; waiting without it could use up the whole 3000 ms on a
        // download that nobody told to end. The caller is blocked for as long as the wait takes.
        built.autoupdate_stop_background = [] {
            autoupdate::stop_background();
            autoupdate::wait_background(3000);
        };
        built.autoupdate_ready = [](Context& ctx) { return autoupdate::ready(ctx); };
        // Three results are possible: an empty text when the user stopped, the file when the
        // installation went through, or a ServiceError when the update is staged but the program
        // could not be started again.
        built.autoupdate_install = [](Context& ctx) {
            const QString file = app::ui::pages::update_dialog::install_ready(nullptr, ctx);
            // Nothing was installed, so the program must not be relaunched.
            if (file.isEmpty())
                return file;
            // The order matters: relaunch_for_update() starts a process, so it is reached only
            // when this kind of installation needs a restart.
            if (autoupdate::install_restarts() && !relaunch_for_update())
                throw app::services::base::ServiceError(
                    QStringLiteral("نسخه تازه آماده است، ولی برنامه دوباره باز نشد؛ برنامه را ببندید و خودتان باز کنید "
                                   "تا نسخه تازه به کار بیفتد."));
            return file;
        };
        built.patcher_consume_applied = [] { return app::core::patcher::consume_applied(); };
        // The dialog lives on the stack and exec() blocks, so the entry returns only after the
        // dialog is closed and destroyed. Its result code is not passed on.
        built.run_update_dialog = [](MainWindow* parent, Context& ctx) {
            app::ui::pages::update_dialog::UpdateDialog dialog(parent, ctx);
            dialog.exec();
        };
        return built;
    }();
    return entries;
}

// The names come in the order of the checks below, not in that of the struct. A new member of
// Services needs its own line here, otherwise its absence goes unreported.
QStringList missing_services()
{
    // This is the live table, so entries put in place by a ServicesOverride are the ones checked.
    const Services& s = services();
    QStringList missing;
    const auto note = [&missing](bool present, const char* name) {
        if (!present)
            missing << QString::fromLatin1(name);
    };
    // The conversion of std::function to bool is explicit, so each entry is converted by hand
    // before it is passed as a parameter.
    note(bool(s.autoupdate_check_in_background), "autoupdate.check_in_background");
    note(bool(s.autoupdate_stop_background), "autoupdate.stop_background");
    note(bool(s.autoupdate_ready), "autoupdate.ready");
    note(bool(s.autoupdate_install), "autoupdate.install");
    note(bool(s.patcher_consume_applied), "patcher.consume_applied");
    note(bool(s.run_update_dialog), "UpdateDialog");
    note(bool(s.inbox_start_background), "inbox_poll.start_background");
    note(bool(s.inbox_stop_background), "inbox_poll.stop_background");
    note(bool(s.inbox_busy), "inbox_poll.alive");
    note(bool(s.sms_active_count), "sms_process.active_count");
    note(bool(s.health_startup_problems), "health.startup_problems");
    note(bool(s.vendor_ping_send_in_background), "vendor_ping.send_in_background");
    note(bool(s.tour_maybe_start), "tour.maybe_start");
    note(bool(s.tour_start), "tour.start");
    note(bool(s.open_help), "help_center.open_help");
    note(bool(s.make_backup), "backup.make_backup");
    note(bool(s.prune_backups), "backup.prune_backups");
    note(bool(s.mini_debt_window), "MiniDebtWindow");
    note(bool(s.smart_popup), "SmartIssuesPopup");
    return missing;
}

namespace {

// A static inside a function is constructed on first use, so set_relauncher() works even when
// called during the start-up of other statics. An empty slot is the normal state and means that a
// real process is started.
Relauncher& relauncher_slot()
{
    static Relauncher slot;
    return slot;
}

}  // namespace

// Setting an empty function brings back the real process start.
void set_relauncher(Relauncher relauncher) { relauncher_slot() = std::move(relauncher); }

// A replacement gets the arguments unchanged, even an empty list, and its answer is returned as it
// is.
bool _relaunch(const QStringList& arguments)
{
    if (const Relauncher& relaunch = relauncher_slot())
        return relaunch(arguments);
    // first() needs a list that is not empty, and without a program path there is nothing to
    // start.
    if (arguments.isEmpty())
        return false;
    // Detached, so it is not waited for; the program's files (SQLite, Qt, the
    // log) are opened close-on-exec, so the child inherits none of them.
    return QProcess::startDetached(arguments.first(), arguments.mid(1));
}

bool relaunch_for_update()
{
    // The executable comes from applicationFilePath() because the first command-line argument can
    // be a relative name or whatever the starter passed.
    const QStringList args = QStringList{QCoreApplication::applicationFilePath()}
                             + app::core::patcher::relaunch_arguments(QCoreApplication::arguments());
    // An exception from the relauncher becomes false, so the install entry has a single failure
    // answer to turn into a sentence for the user.
    try {
        return _relaunch(args);
    } catch (...) {
        return false;
    }
}

}  // namespace app::ui::main_window
