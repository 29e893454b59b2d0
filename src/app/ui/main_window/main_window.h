#pragma once
// The main window of a logged-in session: the sidebar of the sections this user
// may open, the top bar, pages built on their first visit, the keyboard
// shortcuts, the background services started on timers, the smart-issue robot,
// the update notices and the one ordered close that every exit goes through.
//
// Sections and services of parts of the program that are not built yet are
// reached through `services()` (main_window_services.h) and the page table of
// main_window_pages.cpp; each is replaced there as its part lands.

#include "app/services/base/base.h"
#include "app/ui/smart_flags/smart_flags.h"
#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/layouts.h"

#include <QHashFunctions>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace app::ui::main_window {

using app::services::base::Context;

// One row of the page table: the sidebar entry of a section.
struct NavRow {
    QString key;
    QString title;  // sidebar caption
    QString icon;
    QString perm;   // null: every user
    QString grp;    // sidebar group heading
};
// The 18 sections in menu order; rows 1 to 9 are bound to Ctrl+1 … Ctrl+9.
const QList<NavRow>& NAV();

class MainWindow;

// A page as the window holds it: the widget and what the page offers of the
// page contract (either call may be empty).
struct BuiltPage {
    QString key;
    QWidget* widget = nullptr;
    std::function<void()> refresh;
    std::function<bool()> can_leave;
};

// What builds the page of one key, with the texts of the top bar.
struct PageClass {
    QString title;
    QString subtitle;
    std::function<BuiltPage(Context& ctx, MainWindow* main)> make;
};
// The page class of `key`; a key outside the table raises std::out_of_range.
PageClass page_class(const QString& key);
// The answer of a button whose feature is not built yet.
inline const QString NOT_BUILT_TEXT = QStringLiteral("این بخش هنوز ساخته نشده است.");

// Smart-check flags as pages report them.
using SmartFlags = app::ui::smart_flags::Flags;
using SmartAction = app::ui::smart_flags::Action;
using SmartActions = app::ui::smart_flags::Actions;
using SmartDismiss = app::ui::smart_flags::Dismiss;
struct SmartReport {
    SmartFlags flags;
    SmartActions actions;
    SmartDismiss on_dismiss;
};
using SmartGroup = app::ui::smart_flags::Group;
// Source key and kind of a flag: its code, or its title when it has no code.
// A kind once shown never opens the pop-up by itself again in the same login.
struct SmartKey {
    QString source;
    QString code;
    QString title;
    bool operator==(const SmartKey&) const = default;
};
inline size_t qHash(const SmartKey& key, size_t seed = 0) { return qHashMulti(seed, key.source, key.code, key.title); }

// The pop-up that lists the flags of every page, grouped by source.
using SmartIssuesPopupBase = app::ui::smart_flags::SmartIssuesPopupBase;

class MainWindow : public QMainWindow,
                   public app::ui::widgets::ContextHolder,
                   public app::ui::widgets::HelpOpener,
                   public app::ui::smart_flags::SmartIssuesSink {
    Q_OBJECT
public:
    // Builds the window and starts its timers; the caller shows it.
    explicit MainWindow(std::shared_ptr<Context> ctx);
    ~MainWindow() override;

    // The session's context, shared with the start-up controller; `ctx` (of
    // ContextHolder) points at the same object.
    std::shared_ptr<Context> session_ctx;

    // ---- pages
    void open_page(const QString& key);
    void refresh_current();
    bool _pages_can_leave();
    void open_mini_debt_window();
    // The page built for `key`, or null when it has not been built.
    QWidget* page(const QString& key) const;

    QList<BuiltPage> pages;  // in the order of their first build
    std::optional<QString> current_key;
    QMap<QString, QPushButton*> nav_buttons;
    app::ui::widgets::PageStack* stack = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    QPointer<QWidget> _mini_debt_window;

    // ---- construction and timed starts
    QWidget* start_tour();
    QWidget* open_help(const QString& topic) override;
    void _tick();
    void _maybe_tour();
    void _check_health();
    void _vendor_ping();
    QString first_page_key() const;
    // The page the window opens on, when set before its first turn of the event
    // loop and open to this user: a window rebuilt for a new theme goes on
    // where the old one was. Otherwise the first page of the sidebar.
    QString start_page;

    QTimer* _clock = nullptr;
    QTimer* _autoclose_timer = nullptr;
    QPointer<QWidget> _tour;
    QPointer<QWidget> _help;

    // ---- exits
    void change_password();
    void logout();
    // Signs out a user whose account was deactivated since the login (a write
    // was refused for it): says why, then logs out without asking the pages,
    // whose unsaved changes could not be saved anyway. Waits while a modal
    // window is open.
    void sign_out_inactive();
    void restart();
    // Before the company file is replaced or moved: stops the update checks and
    // the inbox poller and waits a little for running jobs. Answers the refusal
    // (a send or a job still runs) or the empty text when all is quiet.
    QString quiesce();
    // A factor at which this window at its smallest, or a page in it, does not
    // fit the screen is refused with a message; the scale stays.
    void apply_display_scale(const QVariant& scale);
    // The width every page, and every tab of a page, is laid out to fit
    // without a sideways scroll (the daily cash page's strip and lists need
    // nearly all of it).
    static constexpr int PAGE_WIDTH = 800;
    // The margin on either side of the page area.
    static constexpr int PAGE_MARGIN = 22;
    // The narrowest window that shows every page whole: the page width, the
    // page area's margins and vertical scroll bar, and the sidebar at its
    // widest (the user may open it at any time).
    static int narrowest_fit();
    // Whether this window at its smallest, and every page in it, fit the
    // screen's free area at the display factor `scale`.
    bool scale_fits(double scale) const;
    void apply_theme(const QString& name);
    // Closes for good so that an installer can replace the program; with
    // `relaunch` the program then starts again (a staged new version is applied
    // by that start).
    void close_for_update(bool relaunch = false);

    bool _closing_for_restart = false;
    // Set only by a theme change: the rebuilt window goes on with this session
    // and its database, so the close takes no exit backup.
    bool _keep_database = false;
    bool _closed = false;
    int _inactive_listener = 0;
    bool _signing_out_inactive = false;
    // Why the last close was refused (the warning text), or empty.
    QString _refusal;

    // ---- sidebar and top bar
    QFrame* _build_sidebar();
    void set_sidebar_collapsed(bool collapsed, bool save = true);
    void _arm_sidebar_autoclose();
    void _autoclose_sidebar();
    // Writes the user's name and role into the card, shortened with "…" to the
    // room the column's mode leaves them (the whole text then in the tool tip).
    void _fit_user_card();
    void update_brand();
    QFrame* _build_topbar();

    QFrame* side = nullptr;
    bool sidebar_collapsed = false;
    QButtonGroup* nav_group = nullptr;
    QMap<QString, QString> _nav_titles;
    QList<QLabel*> _group_labels;
    QList<QLabel*> _brand_widgets;
    QLabel* brand_logo = nullptr;
    QLabel* brand_title = nullptr;
    QLabel* brand_sub = nullptr;
    QToolButton* btn_collapse = nullptr;
    QHBoxLayout* _brand_row = nullptr;
    QFrame* brand_rule = nullptr;
    QVBoxLayout* _user_col = nullptr;
    QHBoxLayout* _foot_row = nullptr;
    QLabel* _foot_avatar = nullptr;
    QLabel* _foot_name = nullptr;
    QLabel* _foot_role = nullptr;
    QToolButton* _foot_menu = nullptr;
    QHBoxLayout* _foot_wrap = nullptr;
    QPushButton* update_chip = nullptr;
    QLabel* date_chip = nullptr;
    QToolButton* smart_btn = nullptr;

    // ---- smart-issue indicator
    void set_smart_issues(const QString& source, const SmartFlags& flags, const SmartActions& actions = {},
                          const SmartDismiss& on_dismiss = {}) override;
    QSet<SmartKey> _smart_keys() const;
    void _refresh_smart_indicator(bool auto_show = false);
    void _show_smart_popup();
    void _place_smart_popup();
    void _toggle_smart_popup();

    // The pop-up waits while the tour runs (it would cover the tour's card):
    // one that should open meanwhile opens once the tour has ended.
    bool _tour_running() const;
    void _smart_after_tour();
    void _hide_smart_for_tour();
    bool _smart_waits_for_tour = false;

    QList<std::pair<QString, SmartReport>> _smart_issues;  // in the order of first report
    QPointer<SmartIssuesPopupBase> _smart_popup;
    QSet<SmartKey> _smart_shown_keys;
    QMap<QString, QString> _smart_titles;

    // ---- update notices
    void _auto_update();
    void _show_updated_notice();
    void _show_update_chip();
    void _maybe_open_update_dialog();
    void install_update();

    std::optional<std::pair<QString, QString>> _updated_notes;

signals:
    void restart_requested();
    void logout_requested();
    void theme_changed();
    void closed_by_user();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BuiltPage* _built(const QString& key);
    void _check_current_button();
    // A single shot that does nothing once the window has closed.
    void _after(int ms, std::function<void()> fn);
    // Closes on the restart path; a refused close clears the flag again and
    // tells the user why. True when the window closed.
    bool _close_for_exit();
    // The warning text when an SMS send or a background job is alive, else empty.
    QString _work_alive_text(bool wait_for_jobs);
    // The exit backup: taken, not taken (switched off, skipped, or failed and
    // told), or going on (stopped too late: it runs by itself, told, and the
    // close waits for it).
    enum class ExitBackup { NotTaken, Taken, GoesOn };
    ExitBackup _exit_backup(bool restart);
    void _stop_background();
    // After a refused close or sign-out: the session goes on, and so do the
    // background services `_stop_background` stopped for it.
    void _resume_background();
    // Stops the inbox poller and waits for it (at most 3 s): it works on this
    // window's context, which may go with the window.
    void _end_inbox_poller();
    bool _inbox_stopped = false;  // the poller was told to stop
    bool _background_stopped = false;  // `_stop_background` ran for a close not yet done
};

}  // namespace app::ui::main_window
