#pragma once
// What the main window uses of parts of the program that are built separately:
// the update service, the SMS inbox poller and sending processes, the health
// checks and status packet, the guided tour and help centre, the exit backup,
// the plate-debt mini window and the smart-issues pop-up.
//
// An empty entry means that part is not built yet: the window skips its timed
// start with a log line, and a button that would open it says so. Each part
// fills its entries in `services()` (main_window_services.cpp) when it lands;
// tests replace them with fakes through `ServicesOverride`.

#include "app/core/db/db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QWidget;

namespace app::services::base {
class Context;
}
namespace app::ui::smart_flags {
class SmartIssuesPopupBase;
}

namespace app::ui::main_window {

class MainWindow;
using SmartIssuesPopupBase = app::ui::smart_flags::SmartIssuesPopupBase;
using app::services::base::Context;

struct Services {
    // Updates: starts a background check when one is due; returns at once.
    std::function<void(Context&)> autoupdate_check_in_background;
    // Tells running update downloads to stop and waits up to 3 s for them to end
    // (a download stops at its next chunk).
    std::function<void()> autoupdate_stop_background;
    // The downloaded update ready to install: "version", "file", "notes", "at"
    // (all empty when there is none).
    std::function<QVariantMap(Context&)> autoupdate_ready;
    // Installs the ready update (off the UI thread) and answers its file, or an
    // empty text when the user stopped before the installation began; raises
    // when it cannot. A staged new version starts the program again itself.
    std::function<QString(Context&)> autoupdate_install;
    // The record of an update applied at this start ("version", "notes"), once per process.
    std::function<QVariantMap()> patcher_consume_applied;
    // Runs the update dialog modally over `parent`.
    std::function<void(MainWindow* parent, Context&)> run_update_dialog;

    // SMS inbox polling: start unless running (`topics_ready` is called on the
    // poller's thread when it raised notifications); stop without waiting;
    // whether its thread is still running (stopped or not).
    std::function<void(Context&, std::function<void()> topics_ready)> inbox_start_background;
    std::function<void()> inbox_stop_background;
    std::function<bool()> inbox_busy;
    // The number of process-based SMS sends now running.
    std::function<int()> sms_active_count;

    // Health: the checks in error state of a fast run, each with "title" and "detail".
    std::function<QList<QVariantMap>(Context&)> health_startup_problems;
    // The daily status packet, sent in the background when due.
    std::function<void(Context&)> vendor_ping_send_in_background;

    // Guided tour: an overlay shown over the window (null when the tour is done),
    // and one started whatever was done before.
    std::function<QWidget*(MainWindow*)> tour_maybe_start;
    std::function<QWidget*(MainWindow*)> tour_start;
    // A new help window at `topic` (empty: the default article).
    std::function<QWidget*(QWidget* parent, Context&, const QString& topic)> open_help;

    // Exit backup: a backup of the company file with `tag`, answering its path;
    // then the backups of that tag pruned to the newest `keep` (at least one).
    std::function<QString(app::core::db::Database&, const QString& tag)> make_backup;
    std::function<void(app::core::db::Database&, int keep, const QString& tag)> prune_backups;

    // The always-on-top plate-debt window of `main`.
    std::function<QWidget*(MainWindow* main)> mini_debt_window;
    // The smart-issues pop-up, with `main` as its parent.
    std::function<SmartIssuesPopupBase*(MainWindow* main)> smart_popup;
};

// The entries in force.
Services& services();
// The names of the entries that are still empty (for the log and the README).
QStringList missing_services();

// Replaces the entries for its lifetime (tests).
class ServicesOverride {
public:
    explicit ServicesOverride(Services replacement) : saved_(services()) { services() = std::move(replacement); }
    ~ServicesOverride() { services() = saved_; }
    ServicesOverride(const ServicesOverride&) = delete;
    ServicesOverride& operator=(const ServicesOverride&) = delete;

private:
    Services saved_;
};

// Starts the program again with `arguments` (the executable first); false when
// it could not be started. Tests replace it.
using Relauncher = std::function<bool(const QStringList& arguments)>;
void set_relauncher(Relauncher relauncher);
bool _relaunch(const QStringList& arguments);
// Starts the program again with its own arguments, so that a staged update is
// applied (never with "--no-update"); false when it could not be started.
bool relaunch_for_update();

}  // namespace app::ui::main_window
