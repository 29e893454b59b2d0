// Every section of the main window, as a clerk meets it on a copy of the big
// company file, under the program's own look (its theme, fonts and style sheet,
// applied as the program applies them): the real window shown at 1400×900,
// each section clicked in the sidebar's order and watched for 3 s after the
// click (longer while its content is still veiled). A 10 ms timer on the UI
// thread measures its own lateness all the while. Per section:
//   open_ms     the click until the page first painted (the page shown
//               already, the window's first: until the click was handled);
//   content_ms  the click until no busy veil was left on the window (the last
//               veil that went down within the watch);
//   stall_ms    the timer's worst lateness over the watch once the page is
//               open, and `at_ms` when that stall ended;
//   added_MB    the resident memory it added.
// At the end, the peak memory of the whole process, and the verdict against
// the targets: open < 150 ms, content < 700 ms, stall < 50 ms, peak < 300 MB.
//
// The copy is given the audit log of an office that keeps one (31,000 entries
// over the last 120 days up to today), so the audit page lists a full month.
// Offscreen unless QT_QPA_PLATFORM is set (then e.g. xcb under Xvfb); the
// offscreen screen is 1920×1080 so the window keeps its size.
#include "app/core/jalali.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/busy.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/veiled.h"
#include "bench_support.h"
#include "big_company.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace big_company;
namespace mw = app::ui::main_window;
namespace widgets = app::ui::widgets;
using bench_support::status_kb;

namespace {

constexpr int TICK_MS = 10;
constexpr int WATCH_MS = 3000;
constexpr int GIVE_UP_MS = 60000;
constexpr double OPEN_TARGET = 150, CONTENT_TARGET = 700, STALL_TARGET = 50, PEAK_TARGET = 300;

constexpr int AUDIT_ENTRIES = 31000;
constexpr int AUDIT_DAYS = 120;

// A bill's edit as the bills page audits it: every field of the form as [old, new].
QString bill_edit(int n, const QString& date, const QString& name, const QString& city, const QString& other,
                  qint64 amount)
{
    QStringList fields;
    const auto pair = [&fields](const char* key, const QString& before, const QString& after) {
        fields << QStringLiteral(R"("%1": ["%2", "%3"])").arg(QLatin1String(key), before, after);
    };
    const auto money = [&fields](const char* key, qint64 before, qint64 after) {
        fields << QStringLiteral(R"("%1": [%2, %3])").arg(QLatin1String(key)).arg(before).arg(after);
    };
    pair("bill_no", QString::number(500000 + n), QString::number(500000 + n));
    pair("date", date, date);
    pair("source", QStringLiteral("manual"), QStringLiteral("manual"));
    pair("driver_name", name, name);
    pair("plate", QStringLiteral("12 ع 345 ایران 67"), QStringLiteral("12 ع 345 ایران 67"));
    pair("origin", city, city);
    pair("destination", other, city);
    pair("cargo", QStringLiteral("سیمان فله"), QStringLiteral("سیمان پاکتی"));
    pair("cargo_kind", QStringLiteral("فله"), QStringLiteral("پاکت"));
    pair("body_type", QStringLiteral("کفی"), QStringLiteral("بغل‌دار"));
    pair("sender", QStringLiteral("کارخانه سیمان"), QStringLiteral("کارخانه سیمان"));
    money("weight", 20000 + n % 9000, 21000 + n % 9000);
    money("freight_amount", amount, amount + 500000);
    money("commission_amount", amount / 20, (amount + 500000) / 20);
    money("company_share", amount / 40, (amount + 500000) / 40);
    money("terminal_share", amount / 80, (amount + 500000) / 80);
    money("insurance_amount", 150000, 150000);
    money("fixed_fees", 50000, 50000);
    pair("receiver_name", QStringLiteral("شرکت بازرگانی ") + name, QStringLiteral("شرکت بازرگانی ") + name);
    pair("receiver_national_code", QStringLiteral("14101234567"), QStringLiteral("14101234567"));
    pair("address", other + QStringLiteral("، جاده صنعتی، کیلومتر ۱۲"), city + QStringLiteral("، میدان بار"));
    pair("card_no", QStringLiteral("6037991234567890"), QStringLiteral("6037991234567890"));
    pair("sheba", QStringLiteral("IR120170000000123456789012"), QStringLiteral("IR120170000000123456789012"));
    pair("is_debtor", QStringLiteral("0"), QStringLiteral("1"));
    pair("is_after_receipt", QStringLiteral("0"), QStringLiteral("0"));
    pair("notes", QStringLiteral("بار فوری"), QStringLiteral("بار فوری، تحویل تا ساعت ۱۸، تماس با گیرنده پیش از رسیدن"));
    return QLatin1Char('{') + fields.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The audit log of the last AUDIT_DAYS days up to now, as the services write
// it: created rows with their fields, updates as [old, new] pairs, deletions,
// sign-ins.
void add_audit_log(const QString& path)
{
    bench_support::AuditLogWriter log(path);
    static const char* users[] = {"admin", "hesabdar", "operator1"};
    static const QStringList cities = QStringLiteral("تهران|اصفهان|مشهد|تبریز|شیراز|بندرعباس|کرمان|یزد").split(u'|');
    static const QStringList names = QStringLiteral("علی محمدی|رضا حسینی|حسن کریمی|مهدی رحیمی|جواد نوری").split(u'|');
    const QString today = app::core::jalali::today();
    const int per_day = AUDIT_ENTRIES / AUDIT_DAYS;
    int written = 0;
    for (int day = AUDIT_DAYS - 1; day >= 0; --day) {
        const QByteArray date = app::core::jalali::add_days(today, -day).toUtf8();
        for (int i = 0; i < per_day; ++i, ++written) {
            const int second = 8 * 3600 + i * (11 * 3600) / per_day;
            const QByteArray ts = bench_support::AuditLogWriter::stamp(date, second);
            const QString city = cities[written % cities.size()], other = cities[(written / 7) % cities.size()];
            const QString name = names[written % names.size()];
            const qint64 amount = (written % 977 + 10) * 150000;
            const char* action = "create";
            const char* entity = "bill";
            QString details;
            switch (written % 10) {
            case 0: case 1: case 2: case 3:
                details = QStringLiteral(R"({"bill_no": "%1", "date": "%2", "driver_name": "%3", "plate": "12 ع 345 ایران 67",)"
                                         R"( "origin": "%4", "destination": "%5", "cargo": "سیمان فله", "weight": %6,)"
                                         R"( "freight": %7, "commission": %8, "receiver": "شرکت بازرگانی %3",)"
                                         R"( "address": "%5، جاده صنعتی، کیلومتر %9", "notes": "بار فوری، تحویل تا ساعت ۱۸"})")
                              .arg(500000 + written).arg(QString::fromUtf8(date), name, city, other)
                              .arg(20000 + written % 9000).arg(amount).arg(amount / 20).arg(written % 40 + 1);
                break;
            case 4:
                action = "update";
                entity = "debt";
                details = QStringLiteral(R"({"debit": [%1, %2], "description": ["بابت کمیسیون بارنامه %3", "بابت کمیسیون و بیمه بارنامه %3"],)"
                                         R"( "destination": ["%4", "%5"]})")
                              .arg(amount).arg(amount + 250000).arg(500000 + written).arg(city, other);
                break;
            case 5:
                // A bill's edit stores every field of the form as [old, new].
                action = "update";
                details = bill_edit(written, QString::fromUtf8(date), name, city, other, amount);
                break;
            case 6:
                action = "create";
                entity = "debt_payment";
                details = QStringLiteral(R"({"debt_id": %1, "amount": %2, "method": "card", "date": "%3", "notes": "واریز به کارت شرکت"})")
                              .arg(100000 + written).arg(amount / 3).arg(QString::fromUtf8(date));
                break;
            case 7:
                action = "update";
                entity = "driver";
                details = QStringLiteral(R"({"mobile": ["0912%1", "0935%1"], "address": ["%2", "%3، خیابان اصلی"]})")
                              .arg(1000000 + written % 8999999).arg(city, other);
                break;
            case 8:
                action = "delete";
                details = QStringLiteral(R"({"bill_no": "%1", "reason": "ثبت تکراری"})").arg(500000 + written);
                break;
            default:
                action = "login";
                entity = "user";
                details = QStringLiteral("{}");
            }
            log.add(ts, written % 3 + 1, users[written % 3], action, entity, 100000 + written, details.toUtf8());
        }
    }
}

struct Opening {
    double open_ms = -1;
    double content_ms = 0;
    double stall_ms = 0;
    double stall_at_ms = 0;
    long added_kb = 0;
};

bool veil_up(const QWidget* window)
{
    const auto veils = window->findChildren<widgets::Busy*>();
    return std::any_of(veils.cbegin(), veils.cend(), [](const widgets::Busy* veil) { return veil->isVisible(); });
}

// Notes the first paint of the current page of `stack` (or of a widget in it).
class FirstPaint : public QObject {
public:
    FirstPaint(const widgets::PageStack* stack, const QElapsedTimer& clock) : _stack(stack), _clock(clock)
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    double at_ms = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && at_ms < 0 && watched->isWidgetType()) {
            const QWidget* page = _stack->currentWidget();
            const auto* widget = static_cast<QWidget*>(watched);
            if (page && (widget == page || page->isAncestorOf(widget)))
                at_ms = double(_clock.nsecsElapsed()) / 1e6;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const widgets::PageStack* _stack;
    const QElapsedTimer& _clock;
};

// The sidebar's button clicked as a mouse would, through the event loop, then
// the window watched with the 10 ms timer until WATCH_MS after the click and
// no veil is left (at most GIVE_UP_MS).
Opening click_section(mw::MainWindow& window, QPushButton* button)
{
    Opening o;
    for (QWidget* up = button->parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(button);
            break;
        }
    QApplication::processEvents();
    const long before = status_kb("VmRSS:");
    QElapsedTimer clock;
    FirstPaint paint(window.stack, clock);
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(TICK_MS);
    double last_tick = 0;
    bool was_veiled = false;
    const QWidget* shown_before = window.stack->currentWidget();
    double handled_ms = -1;
    static const bool stall_log = qEnvironmentVariableIntValue("VELCURIN_STALL_LOG") > 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        // The click's own hold until the page shows is its opening time; the
        // stalls are counted from then on.
        const double opened = window.stack->currentWidget() == shown_before ? handled_ms : paint.at_ms;
        const double late = opened >= 0 && last_tick >= opened ? now - last_tick - TICK_MS : 0;
        // VELCURIN_STALL_LOG=1 names every long turn with its span on the
        // monotonic clock, to pick its samples out of `perf record -k CLOCK_MONOTONIC`.
        if (stall_log && late > STALL_TARGET * 0.6) {
            const double at = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            std::fprintf(stderr, "stall %.1f ms at %.0f ms, from %.6f to %.6f s (monotonic)\n", late, now,
                         at - late / 1e3, at);
        }
        if (late > o.stall_ms) {
            o.stall_ms = late;
            o.stall_at_ms = now;
        }
        last_tick = now;
        const bool veiled = veil_up(&window);
        if (was_veiled && !veiled)
            o.content_ms = now;
        was_veiled = veiled;
        if ((now >= WATCH_MS && !veiled && (paint.at_ms >= 0 || handled_ms >= 0)) || now >= GIVE_UP_MS)
            loop.quit();
    });
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    clock.start();
    ticker.start();
    QApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                    Qt::LeftButton, Qt::NoModifier));
    QApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                    Qt::NoButton, Qt::NoModifier));
    // Runs right after the click was handled (posted events keep their order).
    QMetaObject::invokeMethod(
        &loop, [&] { handled_ms = double(clock.nsecsElapsed()) / 1e6; }, Qt::QueuedConnection);
    loop.exec();
    // The page shown already (the first one, opened by the window itself)
    // is open once the click is handled; another once it first painted.
    o.open_ms = window.stack->currentWidget() == shown_before ? handled_ms : paint.at_ms;
    // A page that never veiled shows its content with its first paint.
    o.content_ms = std::max(o.content_ms, o.open_ms);
    o.added_kb = status_kb("VmRSS:") - before;
    return o;
}

// What broke a target, or an empty text.
QString misses(const Opening& o)
{
    QStringList out;
    if (o.open_ms < 0 || o.open_ms > OPEN_TARGET)
        out << QStringLiteral("open");
    if (o.content_ms > CONTENT_TARGET)
        out << QStringLiteral("content");
    if (o.stall_ms > STALL_TARGET)
        out << QStringLiteral("stall");
    return out.join(u',');
}

// Keeps the window's timed starts from reaching out: no backups, updates,
// network, tour or SMS processes.
mw::Services quiet_services()
{
    mw::Services quiet;
    quiet.make_backup = [](app::core::db::Database&, const QString&) { return QString(); };
    quiet.prune_backups = [](app::core::db::Database&, int, const QString&) {};
    quiet.sms_active_count = [] { return 0; };
    quiet.autoupdate_check_in_background = [](Context&) {};
    quiet.vendor_ping_send_in_background = [](Context&) {};
    quiet.inbox_start_background = [](Context&, std::function<void()>) {};
    quiet.inbox_stop_background = [] {};
    quiet.inbox_busy = [] { return false; };
    quiet.tour_maybe_start = [](mw::MainWindow*) -> QWidget* { return nullptr; };
    return quiet;
}

void BM_every_section(benchmark::State& state)
{
    if (!have_file(state))
        return;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("company.db"));
    if (!QFile::copy(big_company_path(), copy)) {
        state.SkipWithError("cannot copy the big company file");
        return;
    }
    add_audit_log(copy);
    mw::ServicesOverride override_(quiet_services());

    for (auto _ : state) {
        auto ctx = std::make_shared<Context>(app::core::db::Database(copy), app::services::base::system_session());
        auto window = std::make_unique<mw::MainWindow>(ctx);
        window->resize(1400, 900);
        window->show();
        // The clerk looks at the first page before the first click: the
        // window's own timed starts (the health check) pass meanwhile.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 3000 || (widgets::veiled_count() > 0 && settle.elapsed() < GIVE_UP_MS))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        const long start_kb = status_kb("VmRSS:");

        // VELCURIN_SECTIONS=bills,debts opens just those (for a profile).
        const QStringList only = qEnvironmentVariable("VELCURIN_SECTIONS").split(u',', Qt::SkipEmptyParts);
        double worst_open = 0, worst_content = 0, worst_stall = 0;
        QStringList failed;
        std::printf("window %dx%d\n", window->width(), window->height());
        std::printf("%-16s %9s %11s %9s %8s %9s  %s\n", "section", "open_ms", "content_ms", "stall_ms", "at_ms",
                    "added_MB", "verdict");
        for (const auto& row : mw::NAV()) {
            if (!only.isEmpty() && !only.contains(row.key))
                continue;
            QPushButton* button = window->nav_buttons.value(row.key);
            if (!button)
                continue;
            const Opening o = click_section(*window, button);
            const QString missed = misses(o);
            std::printf("%-16s %9.1f %11.1f %9.1f %8.0f %9.1f  %s\n", row.key.toUtf8().constData(), o.open_ms,
                        o.content_ms, o.stall_ms, o.stall_at_ms, double(o.added_kb) / 1024,
                        missed.isEmpty() ? "ok" : qPrintable(QStringLiteral("OVER: ") + missed));
            std::fflush(stdout);
            if (!missed.isEmpty())
                failed << row.key + QLatin1Char('(') + missed + QLatin1Char(')');
            worst_open = std::max(worst_open, o.open_ms);
            worst_content = std::max(worst_content, o.content_ms);
            worst_stall = std::max(worst_stall, o.stall_ms);
        }
        const double peak_mb = double(status_kb("VmHWM:")) / 1024;
        if (peak_mb >= PEAK_TARGET)
            failed << QStringLiteral("peak");
        std::printf("window at start %.0f MB; after every section %.0f MB; peak %.0f MB (target < %.0f)\n",
                    double(start_kb) / 1024, double(status_kb("VmRSS:")) / 1024, peak_mb, PEAK_TARGET);
        std::printf("sections: %s (limits: open < %.0f ms, content < %.0f ms, stall < %.0f ms over %d s, peak < %.0f MB)\n",
                    failed.isEmpty() ? "every section within its targets"
                                     : qPrintable(QStringLiteral("OVER TARGET: ") + failed.join(QStringLiteral(", "))),
                    OPEN_TARGET, CONTENT_TARGET, STALL_TARGET, WATCH_MS / 1000, PEAK_TARGET);
        std::fflush(stdout);
        state.counters["worst_open_ms"] = worst_open;
        state.counters["worst_content_ms"] = worst_content;
        state.counters["worst_stall_ms"] = worst_stall;
        state.counters["peak_mb"] = peak_mb;
        // One target over the whole walk: no section (nor the peak) over a limit.
        bench_verdict::verdict(state, double(failed.size()), 0, "sections over a limit");
        // Taken down without the exit question and backup of a real close.
        widgets::close_for_good(window.get());
        widgets::wait_veiled(60000);
        window.reset();
    }
}

// The offscreen screen as large as a desktop's, so the window is shown at its
// own size (the platform's default screen is 800×600).
void offscreen_screen(const QString& folder)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const QString config = folder + QStringLiteral("/screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96,)"
               R"( "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + config).toUtf8());
}

}  // namespace

BENCHMARK(BM_every_section)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QTemporaryDir screen_dir;
    offscreen_screen(screen_dir.path());
    return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft, [](QApplication& application) {
        app::ui::theme::apply(application, QStringLiteral("light"));
    });
}
