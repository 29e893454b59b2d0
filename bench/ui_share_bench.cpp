// The sharing page's tabs on the large company file (VELCURIN_BIG_COMPANY):
// - the managers tab's refresh, beside building every manager report (the
//   way that lists the titles by building the reports; target: under 50 ms);
// - a full publish from the connection tab (the runner's progress dialog
//   around the publishing road) to a loopback FTPS host, beside `publish_now`
//   alone: the runner adds under 50 ms, and the dialog's progress moves at
//   most 150 ms apart.
// The generated file is copied first: a publish writes its host settings and
// accounts.
#include "app/core/webhost/webhost.h"
#include "app/services/base/base.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/share.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/host_tab.h"
#include "app/ui/pages/cloud_pages/manager_tab.h"
#include "app/ui/widgets/dialogs.h"
#include "bench_support.h"
#include "loopback_ftp_host.h"
#include "widget_bench_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

using namespace bench_support;
namespace base = app::services::base;
namespace portal = app::services::portal;
namespace portal_site = app::services::portal_site;
namespace share = app::services::share;
namespace wh = app::core::webhost;
using app::ui::pages::cloud_pages::HostTab;
using app::ui::pages::cloud_pages::ManagerTab;

namespace {

// A copy of the large company in a data folder of its own.
struct Company {
    Company()
    {
        qputenv("VELCURIN_DATA", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        QDir().mkpath(dir.filePath(QStringLiteral("data")));
        path = dir.filePath(QStringLiteral("big.db"));
        QFile::copy(big_file(), path);
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QTemporaryDir dir;
    QString path;
};

void BM_ManagerTabRefresh(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Company copy;
    app::core::db::Database db(copy.path);
    base::Context ctx(db, base::system_session());
    ManagerTab tab(ctx);
    double ours = 0;
    double reference = 0;
    int runs = 0;
    for (auto _ : state) {
        const double t = seconds([&] { tab.refresh(); });
        reference += seconds([&] { benchmark::DoNotOptimize(portal::manager_reports(ctx)); });
        ours += t;
        ++runs;
        state.SetIterationTime(t);
    }
    report(state, ours, reference, runs);
    within_ms(state, 50, "ours_ms");
    db.dispose();
}

// Watches the runner's progress dialog on the UI thread: the longest time
// between two changes of what it shows.
class ProgressWatch {
public:
    ProgressWatch()
    {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            const QString shown = QString::number(dialog->value()) + dialog->labelText();
            if (shown == _last)
                return;
            if (_clock.isValid())
                _longest = std::max(_longest, double(_clock.nsecsElapsed()) / 1e6);
            _clock.restart();
            _last = shown;
        });
        _timer.start();
    }
    double longest_ms() const { return _longest; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    QString _last;
    double _longest = 0;
};

void BM_PublishFromTab(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    bench_panel::LoopbackFtpHost host;
    if (!host.running()) {
        state.SkipWithError("the loopback host did not start");
        return;
    }
    Company copy;
    app::core::db::Database db(copy.path);
    base::Context ctx(db, base::system_session());
    portal::save_host(ctx, {{QStringLiteral("server"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("user"), QStringLiteral("bench")},
                            {QStringLiteral("password"), QStringLiteral("bench pass")},
                            {QStringLiteral("port"), host.port},
                            {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1").arg(host.web_port)},
                            {QStringLiteral("slug"), QStringLiteral("bench")},
                            {QStringLiteral("enabled"), true}});
    portal_site::save_account(ctx, QStringLiteral("modir"), QStringLiteral("manager-pass-1"),
                              portal_site::KIND_MANAGER);
    portal_site::save_account(ctx, QStringLiteral("customer"), QStringLiteral("customer-pass-1"),
                              portal_site::KIND_CUSTOMER,
                              db.scalar(QStringLiteral("SELECT receiver_national_code FROM bills WHERE "
                                                       "receiver_national_code <> '' LIMIT 1"))
                                  .toString());
    HostTab tab(ctx);
    tab.refresh();
    tab.show();
    double ours = 0;
    double reference = 0;
    double longest_gap = 0;
    int runs = 0;
    for (auto _ : state) {
        reference += seconds([&] { share::publish_now(ctx, {}, true); });
        app::ui::widgets::DialogSeam seam;
        seam.answer_next(QMessageBox::Yes);
        ProgressWatch watch;
        const double t = seconds([&] { tab.btn_rebuild->click(); });
        longest_gap = std::max(longest_gap, watch.longest_ms());
        if (seam.boxes().size() != 2 || seam.boxes().last().icon != QMessageBox::Information) {
            state.SkipWithError("the publish from the tab failed");
            break;
        }
        ours += t;
        ++runs;
        state.SetIterationTime(t);
    }
    if (runs == 0)
        return;
    report(state, ours, reference, runs);
    state.counters["added_ms"] = (ours - reference) * 1000 / runs;
    state.counters["progress_gap_ms"] = longest_gap;
    verdict(state, counter(state, "added_ms"), 50, "ms added");
    db.dispose();
}

}  // namespace

BENCHMARK(BM_ManagerTabRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PublishFromTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft); }
