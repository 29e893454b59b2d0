// The send dialog's destination box with 30,000 drivers: «بندرعباس» typed at a
// typist's pace (a letter every 120 ms) into the box of a load notice, until
// every recipient's text holds it. Figures:
//   stall_ms      the longest hold of the UI thread from the first letter until
//                 the texts landed (target: under 50 ms); stall_cpu_ms the
//                 same in the thread's own processor time (a loaded machine
//                 adds its waits for a core to the wall clock)
//   ref_stall_ms  the plain loop: the same letters at the same pace into a bare
//                 line edit, then the same 30,000 rows handed once to a bare
//                 table of the dialog's columns, the least any update can cost
//   ratio         stall_ms / ref_stall_ms
//   before_ms     what one letter held the window before: the preview built
//                 and shown while the window waits (`settle_preview`)
#include "app/services/base/base.h"
#include "app/services/sms/inbox.h"
#include "app/services/sms/policy.h"
#include "app/ui/pages/sms_pages/send_dialog.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/veiled.h"
#include "bench_support.h"
#include "big_company.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace pages = app::ui::pages::sms_pages;
namespace W = app::ui::widgets;
using app::services::base::Context;

namespace {

constexpr int DRIVERS = 30000;
constexpr int PACE_MS = 120;

const QString TYPED = QStringLiteral("بندرعباس");

QList<QVariantMap> drivers()
{
    QList<QVariantMap> out;
    out.reserve(DRIVERS);
    for (int i = 0; i < DRIVERS; ++i)
        out.append({{QStringLiteral("kind"), QStringLiteral("driver")},
                    {QStringLiteral("id"), i + 1},
                    {QStringLiteral("name"), QStringLiteral("راننده شماره %1").arg(i + 1)},
                    // One in a hundred without a usable number.
                    {QStringLiteral("mobile"), i % 100 == 7 ? QVariant() : QVariant(QStringLiteral("0912%1").arg(1000000 + i))},
                    {QStringLiteral("plate"), QStringLiteral("%1ع%2-%3").arg(10 + i % 89).arg(100 + i % 899).arg(10 + i % 89)},
                    {QStringLiteral("debt"), qint64(1000000 + 1000 * (i % 700))},
                    {QStringLiteral("valid"), i % 100 != 7}});
    return out;
}

// The longest stall of the UI thread from its construction on, as the wall
// clock sees it and as the thread's own processor time does (what is left of
// a wall-clock gap beyond the processor time is waiting for a core).
class HoldMeter {
public:
    HoldMeter()
    {
        _ticker.setInterval(1);
        QObject::connect(&_ticker, &QTimer::timeout, [this] {
            const double cpu = big_company::thread_cpu_ms();
            _wall = std::max(_wall, double(_gap.nsecsElapsed()) / 1e6);
            _cpu = std::max(_cpu, cpu - _cpu_at);
            _gap.restart();
            _cpu_at = cpu;
        });
        _gap.start();
        _cpu_at = big_company::thread_cpu_ms();
        _ticker.start();
    }
    double wall_ms() const { return std::max(_wall, double(_gap.nsecsElapsed()) / 1e6); }
    double cpu_ms() const { return std::max(_cpu, big_company::thread_cpu_ms() - _cpu_at); }

private:
    QElapsedTimer _gap;
    QTimer _ticker;
    double _cpu_at = 0;
    double _wall = 0;
    double _cpu = 0;
};

// Runs the event loop for `ms`.
void run_for(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Types `text` into `edit` a letter every PACE_MS, the event loop running between letters.
void type_at_pace(QWidget* edit, const QString& text, double& longest_key_ms)
{
    for (const QChar ch : text) {
        QElapsedTimer key;
        key.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
        longest_key_ms = std::max(longest_key_ms, double(key.nsecsElapsed()) / 1e6);
        run_for(PACE_MS);
    }
}

void wait_landed(pages::SendSmsDialog& dialog)
{
    while (dialog.preview_pending())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    run_for(50);
}

void BM_DestinationKeystrokes(benchmark::State& state)
{
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("company.db")));
    db.initialize();
    db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    db.set_setting(QStringLiteral("sms_url"), QStringLiteral("https://panel.example.ir/send?to={to}&text={text}"));
    db.set_setting(app::services::sms_policy::BLOCK_KEY, QStringLiteral("09121000010|09121000020"));
    Context ctx(db, app::services::base::system_session());
    // A reply held for review: its number is named apart.
    app::services::sms::add_inbound_manually(ctx, QStringLiteral("09121000030"), QStringLiteral("لغو بار"));

    pages::SendSmsDialog dialog(nullptr, ctx, drivers(), {}, QStringLiteral("bulk"), QStringLiteral("ارسال گروهی پیامک"));
    dialog.show();
    dialog.choose_text(QStringLiteral("load_available"));
    wait_landed(dialog);
    if (!dialog.ask_destination->isVisible()) {
        state.SkipWithError("the load notice does not ask for the destination");
        return;
    }

    double stall = 0, stall_cpu = 0, reference = 0, reference_cpu = 0, before = 0, longest_key = 0, ref_key = 0;
    int runs = 0;
    for (auto _ : state) {
        dialog.ask_destination->clear();
        wait_landed(dialog);
        dialog.ask_destination->setFocus();
        run_for(50);
        QElapsedTimer clock;
        clock.start();
        {
            HoldMeter probe;
            type_at_pace(dialog.ask_destination, TYPED, longest_key);
            wait_landed(dialog);
            stall = std::max(stall, probe.wall_ms());
            stall_cpu = std::max(stall_cpu, probe.cpu_ms());
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!dialog.rows.first().value(QStringLiteral("text")).toString().contains(TYPED)) {
            state.SkipWithError("the texts do not hold the typed destination");
            return;
        }

        // The plain loop: a bare box, and the same rows shown once by a bare table.
        {
            QLineEdit bare_edit;
            W::DataTable bare_table(dialog.table->columns);
            bare_edit.show();
            bare_table.show();
            bare_edit.setFocus();
            const W::Rows rows = app::core::db::from_maps(dialog.rows);
            run_for(50);
            HoldMeter probe;
            type_at_pace(&bare_edit, TYPED, ref_key);
            bare_table.set_rows(rows);
            run_for(50);
            reference = std::max(reference, probe.wall_ms());
            reference_cpu = std::max(reference_cpu, probe.cpu_ms());
        }

        // What each letter held before: the preview built and shown on the UI thread.
        dialog.ask_destination->blockSignals(true);
        dialog.ask_destination->setText(TYPED.left(runs % TYPED.size() + 1));
        dialog.ask_destination->blockSignals(false);
        before = std::max(before, bench_support::seconds([&] { dialog.settle_preview(); }) * 1000);
        ++runs;
    }
    W::wait_veiled(10000);
    state.counters["stall_ms"] = stall;
    state.counters["stall_cpu_ms"] = stall_cpu;
    state.counters["ref_stall_ms"] = reference;
    state.counters["ref_stall_cpu_ms"] = reference_cpu;
    state.counters["ratio"] = stall / reference;
    state.counters["cpu_ratio"] = stall_cpu / reference_cpu;
    bench_verdict::verdict(state, stall, 50, "ms stall");
    state.counters["before_ms"] = before;
    state.counters["longest_key_ms"] = longest_key;
    state.counters["recipients"] = double(dialog.rows.size());
    std::printf("destination box, %d drivers, «%s» at %d ms a letter: the UI thread held at most %.1f ms "
                "(%.1f ms of its own processor time; target < 50 ms), a letter itself %.1f ms; the plain loop (bare "
                "box, bare table fill of the same rows) %.1f ms (%.1f ms), ratio %.2f (%.2f); before, a letter held "
                "%.1f ms\n",
                DRIVERS, TYPED.toUtf8().constData(), PACE_MS, stall, stall_cpu, longest_key, reference, reference_cpu,
                stall / reference, stall_cpu / reference_cpu, before);
}
BENCHMARK(BM_DestinationKeystrokes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft);
}
