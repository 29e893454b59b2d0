// The real sending child (the built program started as `--sms-worker`): its
// exit statuses, a closed output, what /proc shows of it, and a batch through
// a loopback panel while a child is killed in the middle of a send.
#include "app/core/child_process.h"
#include "app/services/sms/runner.h"
#include "support/script_panel.h"
#include "support/sms_panel.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>

namespace sp = app::services::sms_process;
namespace cp = app::core::child_process;
using testing_support::program_path;

namespace {

struct ChildRun {
    int status = -1;
    QStringList lines;
    QString err;
};

ChildRun run_child(const QByteArray& input)
{
    cp::SpawnSpec spec;
    spec.program = program_path().toStdString();
    spec.args = {"--sms-worker"};
    cp::Child child = cp::Child::spawn(spec);
    child.write_stdin(input.toStdString());
    child.close_stdin();
    const auto deadline = cp::Clock::now() + std::chrono::seconds(30);
    const cp::Collected got = cp::collect(child, deadline, 1 << 20, 4096);
    ChildRun run;
    const std::optional<int> status = child.wait_until(deadline);
    run.status = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    run.lines = QString::fromStdString(got.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromStdString(got.err);
    return run;
}

struct ChildCase {
    const char* name;
    QByteArray input;
    int status;
    int lines;
    const char* err_prefix;
};

class SmsChildStatus : public testing::TestWithParam<ChildCase> {};

// The program's own child mode: unreadable input 2, wrong shapes 1, a batch 0.
TEST_P(SmsChildStatus, ExitStatus)
{
    const ChildCase& c = GetParam();
    const ChildRun run = run_child(c.input);
    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    EXPECT_EQ(run.lines.size(), c.lines);
    EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(c.err_prefix))) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmsChildStatus,
    testing::Values(ChildCase{"Empty", "", 2, 0, "sms worker: bad input: "},
                    ChildCase{"NotJson", "{oops", 2, 0, "sms worker: bad input: "},
                    ChildCase{"NotObject", "[1]", 1, 0, "sms worker: "},
                    ChildCase{"NoJobs", "{\"jobs\": []}", 0, 0, ""},
                    ChildCase{"RejectedMobile", R"({"jobs": [{"key": 1, "mobile": "12", "text": "x"}]})", 0, 2, ""}),
    [](const testing::TestParamInfo<ChildCase>& info) { return std::string(info.param.name); });

// The gateway's refusal of a number reaches the parent in Persian, intact.
TEST(SmsChild, RejectedNumberIsAFailedDone)
{
    const ChildRun run = run_child(R"({"jobs": [{"key": "a", "mobile": "12", "text": "سلام"}]})");
    ASSERT_EQ(run.lines.size(), 2);
    const QJsonObject done = QJsonDocument::fromJson(run.lines[1].toUtf8()).object();
    EXPECT_EQ(done.value(QLatin1String("key")).toString(), QStringLiteral("a"));
    EXPECT_FALSE(done.value(QLatin1String("ok")).toBool());
    EXPECT_FALSE(done.value(QLatin1String("error")).toString().isEmpty());
    EXPECT_TRUE(done.value(QLatin1String("error")).toString().contains(QChar(0x0645)));
}

// A parent that closed its end of the output: status 1 at the first write.
TEST(SmsChild, ClosedOutputIsStatusOne)
{
    cp::SpawnSpec spec;
    spec.program = program_path().toStdString();
    spec.args = {"--sms-worker"};
    cp::Child child = cp::Child::spawn(spec);
    child.close_stdout();
    child.write_stdin(R"({"jobs": [{"key": 1, "mobile": "12", "text": "x"}, {"key": 2, "mobile": "12", "text": "y"}]})");
    child.close_stdin();
    const std::optional<int> status = child.wait_until(cp::Clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
}

QByteArray proc_file(pid_t pid, const char* name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The panel credentials go to the child on its input only: never on its
// command line, never in its environment.
TEST(SmsChild, NoSecretInCommandLineOrEnvironment)
{
    const QByteArray password = "Pw-7f3a-not-for-proc";
    const QByteArray key = "Key-91c2-not-for-proc";
    QByteArray cmdline, environ_text;
    sp::Options options;
    options.worker_cmd = {program_path(), QStringLiteral("--sms-worker")};
    options.on_spawn = [&](pid_t pid) {
        // The spawn returns while the kernel may still be setting up the new
        // program's arguments; the child waits for its input meanwhile.
        QElapsedTimer waited;
        waited.start();
        while ((cmdline = proc_file(pid, "cmdline")).isEmpty() && waited.elapsed() < 5000)
            QThread::msleep(2);
        environ_text = proc_file(pid, "environ");
    };
    const sp::BatchResult r = sp::run_process_batch(
        {{QStringLiteral("url"), QStringLiteral("https://127.0.0.1:9/send?to={to}&text={text}&p={password}")},
         {QStringLiteral("password"), QString::fromLatin1(password)},
         {QStringLiteral("api_key"), QString::fromLatin1(key)}},
        {{{QStringLiteral("key"), 1}, {QStringLiteral("mobile"), QStringLiteral("12")}, {QStringLiteral("text"), QStringLiteral("x")}}},
        options);
    EXPECT_EQ(r.results.size(), 1);
    EXPECT_EQ(cmdline, program_path().toUtf8() + QByteArray("\0--sms-worker\0", 14));
    ASSERT_FALSE(environ_text.isEmpty());
    for (const QByteArray& secret : {password, key}) {
        EXPECT_FALSE(cmdline.contains(secret));
        EXPECT_FALSE(environ_text.contains(secret));
    }
}

// A panel that takes every request and drops the connection without a reply
// is judged down after three sends, whatever the panel password: masked in the
// library's words, the password "Connection" made "ConnectionError: …" read
// "••••Error: …".
TEST(SmsChild, DroppingPanelIsDownWhateverThePassword)
{
    testing_support::SmsPanel panel(testing_support::PanelCert::Plain);
    ASSERT_TRUE(panel.running());
    for (const QString& password : {QStringLiteral("Connection"), QStringLiteral("pw-7f3a")}) {
        SCOPED_TRACE(password.toStdString());
        QList<QVariantMap> jobs;
        QStringList numbers;
        for (int i = 1; i <= 5; ++i) {
            // Ending in 13: read, then dropped.
            numbers << QStringLiteral("09120%1%2").arg(password.size(), 2, 10, QLatin1Char('0')).arg(i) + QStringLiteral("013");
            jobs.append({{QStringLiteral("key"), i}, {QStringLiteral("mobile"), numbers.last()},
                         {QStringLiteral("text"), QStringLiteral("بار رسید")}});
        }
        sp::Options options;
        options.worker_cmd = {program_path(), QStringLiteral("--sms-worker")};
        // A pause between sends, as a real batch has.
        options.gap = 0.3;
        const sp::BatchResult r = sp::run_process_batch(
            {{QStringLiteral("url"), panel.url(QStringLiteral("/send?to={to}&text={text}"))},
             {QStringLiteral("password"), password}},
            jobs, options);
        EXPECT_TRUE(r.panel_down) << r.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(r.errors.contains(sp::PANEL_DOWN_MESSAGE()));
        EXPECT_EQ(r.sent, 0);
        int requests = 0;
        for (const QString& number : numbers)
            requests += panel.count(number);
        // Three sends, and none after the third miss.
        EXPECT_EQ(requests, 3);
    }
}

// A panel that takes each request and never answers, six recipients, no gap:
// the third miss in a row ends the batch as panel down, and no request leaves
// after it, however the child's and the runner's threads are timed. The
// sending child is this test program with a one-second limit on each call, so
// that the many runs a race needs to show stay short.
TEST(SmsChild, SilentPanelGetsThreeRequestsAndNoMore)
{
    testing_support::SmsPanel panel(testing_support::PanelCert::Plain);
    ASSERT_TRUE(panel.running());
    constexpr int RUNS = 12;
    constexpr int RECIPIENTS = 6;
    const auto number = [](int run, int i) {
        // Ending in 12: read, then never answered.
        return QStringLiteral("0912%1%2").arg(run, 3, 10, QLatin1Char('0')).arg(i, 2, 10, QLatin1Char('0'))
               + QStringLiteral("12");
    };
    for (int run = 1; run <= RUNS; ++run) {
        SCOPED_TRACE(run);
        QList<QVariantMap> jobs;
        for (int i = 1; i <= RECIPIENTS; ++i)
            jobs.append({{QStringLiteral("key"), i}, {QStringLiteral("mobile"), number(run, i)},
                         {QStringLiteral("text"), QStringLiteral("بار رسید")}});
        sp::Options options;
        options.worker_cmd = {QCoreApplication::applicationFilePath(), QStringLiteral("--sms-worker"),
                              QStringLiteral("--sms-call-timeout=1")};
        const sp::BatchResult r =
            sp::run_process_batch({{QStringLiteral("url"), panel.url(QStringLiteral("/send?to={to}&text={text}"))}},
                                  jobs, options);
        EXPECT_TRUE(r.panel_down) << r.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r.sent, 0);
        EXPECT_EQ(r.failed, RECIPIENTS);
        // The three unanswered may have reached the panel; the rest were never begun.
        for (const auto& [key, result] : r.results)
            EXPECT_EQ(result.value(QStringLiteral("uncertain")).toBool(), key.toInt() <= 3) << key.toInt();
    }
    // Counted once every run is over, so that a request still on its way at
    // the end of its run is counted too.
    for (int run = 1; run <= RUNS; ++run)
        for (int i = 1; i <= RECIPIENTS; ++i)
            EXPECT_EQ(panel.count(number(run, i)), i <= 3 ? 1 : 0) << "run " << run << ", recipient " << i;
}

// A plain-HTTP panel on loopback that holds the first request for a number
// ending in 03 for a minute and accepts everything else; it logs each
// request's recipient.
const char* PANEL = R"PY(
import json, sys, threading, time, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
LOG = sys.argv[1]
lock = threading.Lock()
class Panel(BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        to = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("to", [""])[0]
        with lock:
            with open(LOG, "a") as f:
                f.write(to + "\n")
            with open(LOG) as f:
                seen = sum(1 for l in f if l.strip() == to)
        if to.endswith("03") and seen == 1:
            time.sleep(60)
            return
        body = json.dumps({"return": {"status": 200, "message": "ok"}, "entries": [{"messageid": 100 + seen}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
class Server(ThreadingHTTPServer):
    daemon_threads = True
    def handle_error(self, *a): pass
server = Server(("127.0.0.1", 0), Panel)
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
)PY";

class LoopbackPanel : public testing_support::ScriptPanel {
public:
    LoopbackPanel() : ScriptPanel(PANEL) {}
};

// A child killed while the panel holds job 3: the next child sends job 3 again
// (at least once, at most twice here) and every job has exactly one result.
TEST(SmsChild, KilledMidSendResendsOnceWithOneResultPerKey)
{
    LoopbackPanel panel;
    ASSERT_GT(panel.port(), 0);
    QList<QVariantMap> jobs;
    for (int i = 1; i <= 5; ++i)
        jobs.append({{QStringLiteral("key"), i},
                     {QStringLiteral("mobile"), QStringLiteral("091200000%1").arg(i, 2, 10, QLatin1Char('0'))},
                     {QStringLiteral("text"), QStringLiteral("بار %1 رسید").arg(i)}});
    std::atomic<pid_t> child{-1};
    int killed = 0;
    QList<QVariant> done_keys;
    sp::Options options;
    options.worker_cmd = {program_path(), QStringLiteral("--sms-worker")};
    options.on_spawn = [&](pid_t pid) { child = pid; };
    options.on_event = [&](const QString& event, const QVariantMap& job, const QVariantMap&) {
        if (event == QLatin1String("done"))
            done_keys.append(job.value(QStringLiteral("key")));
        if (event != QLatin1String("started") || job.value(QStringLiteral("key")).toInt() != 3 || killed)
            return;
        // Kill only once the panel holds the request.
        QElapsedTimer waited;
        waited.start();
        while (panel.count(QStringLiteral("09120000003")) == 0 && waited.elapsed() < 10000)
            QThread::msleep(10);
        ++killed;
        ::kill(child, SIGKILL);
    };
    const sp::BatchResult r = sp::run_process_batch(
        {{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1/send?to={to}&text={text}").arg(panel.port())}}, jobs,
        options);
    EXPECT_EQ(killed, 1);
    EXPECT_EQ(r.sent, 5) << r.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.results.size(), 5);
    EXPECT_EQ(done_keys, QList<QVariant>({1, 2, 3, 4, 5}));
    EXPECT_EQ(panel.count(QStringLiteral("09120000003")), 2);
    for (int i : {1, 2, 4, 5})
        EXPECT_EQ(panel.count(QStringLiteral("091200000%1").arg(i, 2, 10, QLatin1Char('0'))), 1);
    EXPECT_TRUE(r.errors.isEmpty());
}

}  // namespace

namespace {

// A number withdrawn after the first send (written another way than in its
// job) is never asked of the panel: its job is withdrawn, neither sent nor
// failed, and the batch goes on with the next.
TEST(SmsChild, NumberWithdrawnMidBatchIsNotSent)
{
    LoopbackPanel panel;
    ASSERT_GT(panel.port(), 0);
    QList<QVariantMap> jobs;
    for (int i : {1, 2, 4})
        jobs.append({{QStringLiteral("key"), i},
                     {QStringLiteral("mobile"), QStringLiteral("091200000%1").arg(i, 2, 10, QLatin1Char('0'))},
                     {QStringLiteral("text"), QStringLiteral("بار %1 رسید").arg(i)}});
    QStringList events;
    sp::Options options;
    options.worker_cmd = {program_path(), QStringLiteral("--sms-worker")};
    options.withdrawn = std::make_shared<sp::Withdrawn>();
    options.on_event = [&](const QString& event, const QVariantMap& job, const QVariantMap&) {
        events << event + QLatin1Char(':') + job.value(QStringLiteral("key")).toString();
        if (event == QLatin1String("done") && job.value(QStringLiteral("key")).toInt() == 1)
            options.withdrawn->add(QStringLiteral("+98 912 000 0002"));
    };
    const sp::BatchResult r = sp::run_process_batch(
        {{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1/send?to={to}&text={text}").arg(panel.port())}}, jobs,
        options);
    EXPECT_EQ(panel.count(QStringLiteral("09120000002")), 0);
    EXPECT_EQ(panel.count(QStringLiteral("09120000001")), 1);
    EXPECT_EQ(panel.count(QStringLiteral("09120000004")), 1);
    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.withdrawn_keys, QVariantList{2});
    EXPECT_TRUE(r.result(2).isEmpty());
    EXPECT_TRUE(r.remaining_keys.isEmpty());
    EXPECT_EQ(events, QStringList({"started:1", "done:1", "withdrawn:2", "started:4", "done:4"}));
}

}  // namespace
