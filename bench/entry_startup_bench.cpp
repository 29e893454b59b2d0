// Process start to the login window on screen, warm, measured from outside:
// this program starts itself as a probe that runs the real process entry
// (offscreen) and ends the moment the login dialog is first shown. The
// reference is the same probe showing a bare Qt dialog. Target: under 1 s.

#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "entry/entry.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "verdict.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* probe_target = nullptr;  // the class whose first show ends the probe

// Ends the probe process as soon as a dialog of the awaited class is shown.
class ShowWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->inherits(probe_target)) {
            std::fflush(nullptr);
            std::_Exit(0);
        }
        return false;
    }
};

void install_watcher()
{
    if (probe_target)
        qApp->installEventFilter(new ShowWatcher);
}
Q_COREAPP_STARTUP_FUNCTION(install_watcher)

QString& self_path()
{
    static QString path;
    return path;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

double run_probe(const QString& mode)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELCURIN_DATA"), folder().path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("HOME"), folder().path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder().path() + QStringLiteral("/home/.local/share"));
    env.insert(QStringLiteral("VELCURIN_NO_DIALOG"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(self_path(), {mode});
    if (!process.waitForFinished(20000) || process.exitCode() != 0) {
        std::fprintf(stderr, "probe %s failed: %s\n", qPrintable(mode), process.readAllStandardError().constData());
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

// The login's probe and the bare dialog's in turn, so that both see the same
// load; the target is the login's time.
void BM_StartToLoginShown(benchmark::State& state)
{
    run_probe(QStringLiteral("--probe-login"));  // warm
    run_probe(QStringLiteral("--probe-bare"));
    double login = 0, bare = 0;
    for (auto _ : state) {
        const double s = run_probe(QStringLiteral("--probe-login"));
        state.SetIterationTime(s);
        login += s;
        bare += run_probe(QStringLiteral("--probe-bare"));
    }
    const double runs = double(state.iterations());
    state.counters["ms"] = login * 1000 / runs;
    state.counters["ref_ms"] = bare * 1000 / runs;
    state.counters["ratio"] = login / bare;
    bench_verdict::within_ms(state, 1000);
    std::printf("start to login dialog shown (mean): %.1f ms, bare Qt dialog %.1f ms, ratio %.2f (target < 1000 ms)\n",
                login * 1000 / runs, bare * 1000 / runs, login / bare);
}
BENCHMARK(BM_StartToLoginShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--probe-login") == 0) {
        probe_target = "app::ui::login::LoginDialog";
        char* args[] = {argv[0], nullptr};
        return entry::main_entry(1, args);
    }
    if (argc > 1 && std::strcmp(argv[1], "--probe-bare") == 0) {
        probe_target = "QDialog";
        int one = 1;
        QApplication application(one, argv);
        QDialog dialog;
        dialog.resize(960, 600);
        dialog.show();
        return 1;  // not reached: the show ends the probe
    }
    {
        int one = 1;
        QCoreApplication core(one, argv);
        self_path() = QCoreApplication::applicationFilePath();
    }
    qputenv("VELCURIN_DATA", (folder().path() + QStringLiteral("/data")).toUtf8());
    app::services::admin::create_company(app::core::db::new_company_path(), {{QStringLiteral("name"), QStringLiteral("البرز")}},
                                         QStringLiteral("boss"), QStringLiteral("مدیر"), QStringLiteral("Secret-77"))
        .dispose();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
