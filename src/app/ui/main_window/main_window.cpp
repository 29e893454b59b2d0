// The window itself: construction, shortcuts, timed starts, the clock, the
// page switch and the help and tour entry points.
#include "app/ui/main_window/main_window.h"

#include "app/config.h"
#include "app/core/jalali.h"
#include "app/ui/icons/icons.h"
#include "app/ui/main_window/internal.h"
#include "app/ui/main_window/services.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/layouts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace app::ui::main_window {

namespace widgets = app::ui::widgets;

// Assembles the window, switches between pages and schedules the work that starts by itself. The
// constructor builds sidebar and top bar, then leaves the first page and the other starts to
// timers that run once the event loop does. open_page is the centre: buttons, shortcuts and the
// health check all lead to it, and it builds a page on first use, keeps it in pages and afterwards
// only refreshes it. current_key names the page on show and changes only when a switch has
// succeeded. Optional features are reached through services() and are tested before each call.
MainWindow::MainWindow(std::shared_ptr<Context> context)
    : ContextHolder(context.get()), session_ctx(std::move(context))
{
    _smart_titles = {{"bills", "بارنامه‌ها"},        {"drivers", "رانندگان و ناوگان"}, {"debts", "بدهکاران"},
                     {"daily", "صندوق روزانه"},     {"payment", "پرداخت کرایه"},    {"reports", "گزارش بدهکاران"}};
    setWindowTitle(config::APP_NAME_FA);
    setWindowIcon(icons::app_icon());
    setLayoutDirection(Qt::RightToLeft);
    // The window is never larger than the screen's free area, its minimum
    // included (a large display scale on a small screen): below the usual
    // size the page area scrolls.
    const QSize room = widgets::screen_room(this);
    // With 1366 x 728 free, the window opens at 1366 x 728 with a minimum of 1180 x 720; with 1100
    // x 600 free, both sizes become 1100 x 600.
    resize(QSize(1440, 900).boundedTo(room));
    setMinimumSize(QSize(1180, 720).boundedTo(room));

    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("Content"));
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The window's direction is right to left, so this first widget of the row stands at the right
    // edge, and the one named right fills the space to its left.
    row->addWidget(_build_sidebar());

    auto* right = new QWidget;
    right->setObjectName(QStringLiteral("Content"));
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_topbar());

    stack = new widgets::PageStack;
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("Content"));
    auto* holder_lay = new QVBoxLayout(holder);
    holder_lay->setContentsMargins(PAGE_MARGIN, 18, PAGE_MARGIN, 18);
    holder_lay->addWidget(stack);
    // A page taller or wider than the room the window leaves it scrolls,
    // rather than making the window larger than the screen.
    QScrollArea* page_area = widgets::scrolled(holder);
    page_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(page_area, 1);
    row->addWidget(right, 1);
    setCentralWidget(central);

    // Needs the brand labels that _build_sidebar created, and replaces the title set at the top
    // with the company's name.
    update_brand();
    widgets::keep_on_screen(this);

    _clock = new QTimer(this);
    connect(_clock, &QTimer::timeout, this, [this] { _tick(); });
    // Twice a minute, so the displayed minute lags by about half a minute at most.
    _clock->start(30000);

    // Numbers follow NAV() and not the visible buttons, so a shortcut means the same page for
    // every user. If the third row is not permitted, Ctrl+3 shows the no-access message and Ctrl+4
    // still opens the fourth.
    for (int i = 0; i < 9 && i < NAV().size(); ++i) {
        const QString key = NAV().at(i).key;
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)), this);
        connect(shortcut, &QShortcut::activated, this, [this, key] { open_page(key); });
    }
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] { refresh_current(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, [this] { open_help({}); });

    // Exists only from here on, after the sidebar; set_sidebar_collapsed tests the pointer for
    // that reason.
    _autoclose_timer = new QTimer(this);
    _autoclose_timer->setSingleShot(true);
    connect(_autoclose_timer, &QTimer::timeout, this, [this] { _autoclose_sidebar(); });

    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+B")), this), &QShortcut::activated, this,
            [this] { set_sidebar_collapsed(!sidebar_collapsed); });

    // start_page is read when the timer fires, so a value set right after construction still
    // counts. A start page without a button gives way to the first permitted one.
    _after(0, [this] { open_page(nav_buttons.contains(start_page) ? start_page : first_page_key()); });
    // The remaining starts are spread over the first nine seconds by their delays, not by the
    // order of these lines, so the window is usable before they run.
    _after(700, [this] { _maybe_tour(); });
    _after(2500, [this] { _check_health(); });
    _after(6000, [this] { _vendor_ping(); });
    _after(9000, [this] { _auto_update(); });
    _after(1200, [this] { _show_update_chip(); });
    _after(1500, [this] { _show_updated_notice(); });
    _after(3000, [this] { _maybe_open_update_dialog(); });

    // The sign-out is put off to the event loop, so it does not run inside the service call that
    // sent the notice. The returned handle is needed to remove the listener in the destructor.
    _inactive_listener = ctx->add_listener([this](const QString& topic) {
        if (topic == app::services::base::ACCOUNT_INACTIVE_TOPIC)
            _after(0, [this] { sign_out_inactive(); });
    });

    const QStringList missing = missing_services();
    if (!missing.isEmpty())
        logger().info(QStringLiteral("not built yet, their starts are skipped: ") + missing.join(QStringLiteral(", ")));
}

MainWindow::~MainWindow()
{
    // A window that goes without its closing steps (a failed start, a test)
    // still ends the poller that works on its context.
    if (!_inbox_stopped)
        _end_inbox_poller();
    // The listener's lambda holds this, so it must be removed before the window is gone.
    ctx->remove_listener(_inactive_listener);
    if (_mini_debt_window)
        delete _mini_debt_window.data();
}

// Runs fn once after ms milliseconds, unless the window has been closed or destroyed by then.
// Destruction drops the timer through its context object; the _closed test covers a window that is
// closed but still exists.
void MainWindow::_after(int ms, std::function<void()> fn)
{
    QTimer::singleShot(ms, this, [this, fn = std::move(fn)] {
        if (!_closed)
            fn();
    });
}

// The first page in sidebar order that the user may open. If there is none it names "health" all
// the same, and open_page then answers with the no-access message.
QString MainWindow::first_page_key() const
{
    for (const NavRow& row : NAV()) {
        if (nav_buttons.contains(row.key))
            return row.key;
    }
    return QStringLiteral("health");
}

// ---- pages

BuiltPage* MainWindow::_built(const QString& key)
{
    // The pointer leads into the list itself, so it must not be kept across an append to pages,
    // which can move the entries.
    for (BuiltPage& built : pages) {
        if (built.key == key)
            return &built;
    }
    return nullptr;
}

QWidget* MainWindow::page(const QString& key) const
{
    for (const BuiltPage& built : pages) {
        if (built.key == key)
            return built.widget;
    }
    return nullptr;
}

// Puts the mark back on the page really shown after a refused switch; the exclusive group clears
// the button that was pressed. Does nothing before the first page is open.
void MainWindow::_check_current_button()
{
    if (current_key) {
        if (QPushButton* b = nav_buttons.value(*current_key))
            b->setChecked(true);
    }
}

// Shows the page for key, building it the first time. A missing permission, an unsaved page that
// refuses to be left, or a failed build each end early with the old page and its button still
// current. Opening the page already shown skips the question about leaving and simply refreshes
// it.
void MainWindow::open_page(const QString& key)
{
    QPushButton* button = nav_buttons.value(key);
    if (!button) {
        widgets::info(this, QStringLiteral("شما به این بخش دسترسی ندارید."));
        _check_current_button();
        return;
    }
    if (current_key && *current_key != key) {
        BuiltPage* shown = _built(*current_key);
        // Only the page being left is asked, and a page without can_leave never objects.
        if (shown && shown->can_leave && !shown->can_leave()) {
            _check_current_button();
            return;
        }
    }
    // A click has already done this; a shortcut or a call from code has not.
    button->setChecked(true);
    if (!_built(key)) {
        setCursor(Qt::WaitCursor);
        BuiltPage made;
        QString failure;
        try {
            // made stays without a widget if make throws, and the key is filled in here rather
            // than by the page's maker.
            const PageClass pc = page_class(key);
            made = pc.make(*ctx, this);
            made.key = key;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            // A service error carries its own message, which is shown in place of the what() text.
            if (const auto* service = dynamic_cast<const app::services::base::ServiceError*>(&e))
                failure = service->message();
            logger().exception(QStringLiteral("page build failed"), describe(e));
        }
        unsetCursor();
        // Reached after an exception and also when the maker returns no widget without throwing.
        // Nothing has been added to pages yet, so the next attempt builds the page again.
        if (!failure.isNull() || !made.widget) {
            widgets::error(this, QStringLiteral("بارگذاری صفحه ناموفق بود:\n") + failure);
            _check_current_button();
            return;
        }
        pages.append(made);
        // The maker receives the window and may have put its widget in the stack already; this
        // avoids adding it twice.
        if (stack->indexOf(made.widget) < 0)
            stack->addWidget(made.widget);
    }
    // Looked up again because the append above may have moved the entries.
    BuiltPage* shown = _built(key);
    current_key = key;
    const PageClass pc = page_class(key);
    title->setText(pc.title);
    subtitle->setText(pc.subtitle);
    stack->setCurrentWidget(shown->widget);
    // Runs on every opening, the first included, so a page kept from earlier does not show old
    // data.
    refresh_current();
    _arm_sidebar_autoclose();
}

// Reloads the visible page; quietly does nothing if no page is open or the page has no refresh. A
// failure is logged and shown, and the page stays open.
void MainWindow::refresh_current()
{
    if (!current_key)
        return;
    BuiltPage* shown = _built(*current_key);
    if (!shown || !shown->refresh)
        return;
    try {
        shown->refresh();
    } catch (const std::exception& e) {
        logger().exception(QStringLiteral("refresh failed"), describe(e));
        widgets::error(this, QStringLiteral("خطا در به‌روزرسانی صفحه:\n") + QString::fromUtf8(e.what()));
    }
}

// Asks every built page, not just the visible one, as a hidden page may still hold unfinished
// work. It stops at the first refusal, so later pages are not asked.
bool MainWindow::_pages_can_leave()
{
    for (const BuiltPage& built : pages) {
        if (built.can_leave && !built.can_leave())
            return false;
    }
    return true;
}

void MainWindow::open_mini_debt_window()
{
    // Created on first use and reused afterwards, so a second press brings the same window
    // forward. The second test covers a factory that returned nothing.
    if (!_mini_debt_window) {
        if (!services().mini_debt_window) {
            logger().info(QStringLiteral("plate-debt window not built yet"));
            widgets::info(this, NOT_BUILT_TEXT);
            return;
        }
        _mini_debt_window = services().mini_debt_window(this);
    }
    if (!_mini_debt_window)
        return;
    _mini_debt_window->show();
    _mini_debt_window->raise();
    _mini_debt_window->activateWindow();
}

// ---- timed starts

void MainWindow::_tick()
{
    // The clock is cut out of the timestamp: five characters from position 11, so a string shaped
    // like 1403/05/12 14:30:05 gives 14:30.
    const QString now = app::core::jalali::now_str();
    date_chip->setText(app::core::jalali::long_date(app::core::jalali::today()) + QStringLiteral("  |  ") +
                       now.mid(11, 5));
    _show_update_chip();
    // Asked on every tick, so how often a check really takes place is up to the service. A failure
    // is logged and the clock goes on.
    guarded(QStringLiteral("auto update tick skipped"), [this] {
        if (services().autoupdate_check_in_background)
            services().autoupdate_check_in_background(*ctx);
    });
}

void MainWindow::_vendor_ping()
{
    if (!services().vendor_ping_send_in_background) {
        logger().info(QStringLiteral("status packet not built yet; skipped"));
        return;
    }
    guarded(QStringLiteral("vendor ping skipped"), [this] { services().vendor_ping_send_in_background(*ctx); });
}

void MainWindow::_check_health()
{
    if (!services().health_startup_problems) {
        logger().info(QStringLiteral("health checks not built yet; skipped"));
        return;
    }
    QList<QVariantMap> problems;
    // guarded() swallows exceptions, so this flag carries the outcome out: set before the call and
    // cleared after it, it stays true only if the call threw.
    bool failed = false;
    guarded(QStringLiteral("health check failed"), [&] {
        failed = true;
        problems = services().health_startup_problems(*ctx);
        failed = false;
    });
    if (failed || problems.isEmpty())
        return;
    QStringList lines;
    // At most four problems are listed and the rest are counted: seven give four lines and a
    // closing line for 3 more.
    for (int i = 0; i < problems.size() && i < 4; ++i)
        lines << QStringLiteral("• ") + problems.at(i).value(QStringLiteral("title")).toString() + QStringLiteral(": ") +
                     problems.at(i).value(QStringLiteral("detail")).toString();
    const QString tail = problems.size() > 4
                             ? QStringLiteral("\n… و ") + QString::number(problems.size() - 4) + QStringLiteral(" مورد دیگر")
                             : QString();
    const QString text = QString::number(problems.size()) + QStringLiteral(" ایراد جدی پیدا شد:\n\n") +
                         lines.join(QLatin1Char('\n')) + tail +
                         QStringLiteral("\n\nصفحه «سلامت برنامه» را باز کنم تا راه‌حل‌شان را ببینید؟");
    if (widgets::confirm(this, text, QStringLiteral("بررسی سلامت")))
        open_page(QStringLiteral("health"));
}

// The timed start of the tour: without the service it only writes to the log, while start_tour,
// which the user asks for, shows a message.
void MainWindow::_maybe_tour()
{
    if (!services().tour_maybe_start) {
        logger().info(QStringLiteral("guided tour not built yet; skipped"));
        return;
    }
    // Stored before _hide_smart_for_tour, which asks whether a tour is running.
    _tour = services().tour_maybe_start(this);
    _hide_smart_for_tour();
}

QWidget* MainWindow::start_tour()
{
    if (!services().tour_start) {
        widgets::info(this, NOT_BUILT_TEXT);
        return nullptr;
    }
    _tour = services().tour_start(this);
    _hide_smart_for_tour();
    return _tour;
}

void MainWindow::_hide_smart_for_tour()
{
    // An open pop-up stays above everything: it goes while the tour runs and
    // comes back after it.
    if (!_tour_running() || !_smart_popup || !_smart_popup->isVisible())
        return;
    _smart_popup->close();
    _smart_shown_keys.clear();
    _smart_after_tour();
}

// Opens the help at topic, or as a whole when it is empty, and returns its widget, or nullptr when
// there is no help service.
QWidget* MainWindow::open_help(const QString& topic)
{
    if (!services().open_help) {
        widgets::info(this, NOT_BUILT_TEXT);
        return nullptr;
    }
    _help = services().open_help(this, *ctx, topic);
    return _help;
}

}  // namespace app::ui::main_window
