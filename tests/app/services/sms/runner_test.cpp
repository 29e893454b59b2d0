// The process batch runner against a scripted stand-in for the sending child
// (tests/support/sms_fake_worker.py): timeouts, crashes, stop, noise and the
// batch result.
#include "app/core/child_process.h"
#include "app/services/sms/runner.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace sp = app::services::sms_process;

namespace {

QString fake_worker() { return testing_support::test_data_dir() + QStringLiteral("/../support/sms_fake_worker.py"); }
// A child that reads its whole input before its first line and answers nothing.
QString plain_worker() { return testing_support::test_data_dir() + QStringLiteral("/../support/sms_plain_worker.py"); }

struct Event {
    QString name;
    QVariant key;
    QVariantMap result;
};

class SmsProcessTest : public testing::Test {
protected:
    // Jobs keyed 1, 2, ... whose texts script the fake child.
    static QList<QVariantMap> jobs(const QStringList& texts)
    {
        QList<QVariantMap> out;
        for (qsizetype i = 0; i < texts.size(); ++i)
            out.append({{QStringLiteral("key"), int(i + 1)},
                        {QStringLiteral("mobile"), QStringLiteral("0912000000%1").arg(i)},
                        {QStringLiteral("text"), texts[i]}});
        return out;
    }
    sp::BatchResult run(const QList<QVariantMap>& list, double cap = sp::SEND_HARD_CAP, QVariantMap config = {})
    {
        config.insert(QStringLiteral("log"), log_path());
        options.cap = cap;
        options.worker_cmd = {QStringLiteral("/usr/bin/python3"), worker};
        options.on_spawn = [this](pid_t) { ++spawns; };
        options.on_event = [this](const QString& name, const QVariantMap& job, const QVariantMap& result) {
            events.append({name, job.value(QStringLiteral("key")), result});
            if (watch)
                watch(name, job.value(QStringLiteral("key")));
        };
        return sp::run_process_batch(config, list, options);
    }
    QString log_path() const { return dir.filePath(QStringLiteral("sends.log")); }
    // How many times the fake child began each key's send.
    int copies(int key) const
    {
        QFile f(log_path());
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            n += line.startsWith(QByteArray::number(key) + ' ');
        return n;
    }
    QStringList names() const
    {
        QStringList out;
        for (const Event& e : events)
            out << e.name + QLatin1Char(':') + e.key.toString();
        return out;
    }
    static QVariantList keys(std::initializer_list<int> list)
    {
        QVariantList out;
        for (int k : list)
            out << k;
        return out;
    }

    QTemporaryDir dir;
    QString worker = fake_worker();
    sp::Options options;
    std::function<void(const QString&, const QVariant&)> watch;
    QList<Event> events;
    int spawns = 0;
};

// An empty list starts no child and gives an empty result.
TEST_F(SmsProcessTest, EmptyJobsStartNothing)
{
    const sp::BatchResult r = run({});
    EXPECT_EQ(spawns, 0);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(r.sent, 0);
    EXPECT_EQ(r.failed, 0);
    EXPECT_TRUE(r.results.isEmpty() && r.failed_keys.isEmpty() && r.errors.isEmpty() && r.remaining_keys.isEmpty());
    EXPECT_FALSE(r.stopped || r.panel_down);
}

// Every job reported by the child: sent and failed outcomes as the child gave
// them, failed keys in job order, nothing uncertain.
TEST_F(SmsProcessTest, ChildOutcomesAreKept)
{
    const sp::BatchResult r = run(jobs({QStringLiteral("ok"), QStringLiteral("fail"), QStringLiteral("bare"),
                                        QStringLiteral("ok")}));
    EXPECT_EQ(spawns, 1);
    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.failed_keys, keys({2, 3}));
    EXPECT_EQ(r.result(1).value(QStringLiteral("ref")).toString(), QStringLiteral("r-1"));
    EXPECT_EQ(r.result(2).value(QStringLiteral("error")).toString(), QStringLiteral("refused"));
    EXPECT_EQ(r.result(2).value(QStringLiteral("hint")).toString(), QStringLiteral("check the line"));
    // A "done" without ok, hint or ref: not sent, empty texts.
    const QVariantMap bare = r.result(3);
    EXPECT_FALSE(bare.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(bare.value(QStringLiteral("hint")).toString(), QString());
    EXPECT_EQ(bare.value(QStringLiteral("ref")).toString(), QString());
    for (const auto& [key, result] : r.results)
        EXPECT_FALSE(result.value(QStringLiteral("uncertain")).toBool()) << key.toString().toStdString();
    EXPECT_EQ(names(), QStringList({"started:1", "done:1", "started:2", "done:2", "started:3", "done:3", "started:4",
                                    "done:4"}));
    EXPECT_TRUE(r.errors.isEmpty());
}

// A child that takes the end of its input as the end of the document, and
// only then writes its lines: the runner closes the input after the
// document, so the child answers every job, in one child, with nothing
// marked uncertain.
TEST_F(SmsProcessTest, ChildReadingToTheEndOfItsInputAnswersEveryJob)
{
    worker = plain_worker();
    const sp::BatchResult r = run(jobs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(r.sent, 3) << r.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(spawns, 1);
    EXPECT_FALSE(r.panel_down);
    EXPECT_TRUE(r.errors.isEmpty());
    for (int key : {1, 2, 3}) {
        EXPECT_EQ(r.result(key).value(QStringLiteral("ref")).toString(), QStringLiteral("r-%1").arg(key));
        EXPECT_FALSE(r.result(key).value(QStringLiteral("uncertain")).toBool()) << key;
    }
    EXPECT_EQ(names(), QStringList({"started:1", "done:1", "started:2", "done:2", "started:3", "done:3"}));
}

// Noise, lines of another key and unknown events change nothing; Persian text
// crosses the pipe as ASCII escapes and comes back intact.
TEST_F(SmsProcessTest, NoiseIsSkippedAndPersianSurvives)
{
    const QString persian = QStringLiteral("بار شما در راه است — ۱۲۳");
    const sp::BatchResult r = run(jobs({QStringLiteral("garbage"), QStringLiteral("other-key"),
                                        QStringLiteral("weird"), persian}));
    EXPECT_EQ(spawns, 1);
    EXPECT_EQ(r.sent, 4);
    EXPECT_EQ(r.result(4).value(QStringLiteral("ref")).toString(), persian);
    EXPECT_EQ(r.results.size(), 4);
}

// A child that ends at once: three children in all, then every job fails with
// the crash message; no "started", so none may have reached the panel (a child
// writes "started" before its request).
TEST_F(SmsProcessTest, ChildEndingAtOnceGivesUpAfterThree)
{
    const sp::BatchResult r = run(jobs({QStringLiteral("ok"), QStringLiteral("ok")}), sp::SEND_HARD_CAP,
                                  {{QStringLiteral("mode"), QStringLiteral("die")}});
    EXPECT_EQ(spawns, 1 + sp::MAX_CRASH_RESPAWNS);
    EXPECT_EQ(r.errors, QStringList{sp::CRASH_MESSAGE()});
    EXPECT_EQ(r.failed_keys, keys({1, 2}));
    EXPECT_EQ(names(), QStringList({"done:1", "done:2"}));
    for (const Event& e : events) {
        EXPECT_EQ(e.result.value(QStringLiteral("error")).toString(), sp::CRASH_MESSAGE());
        EXPECT_FALSE(e.result.value(QStringLiteral("uncertain")).toBool());
    }
}

// At least once: a child that dies after "started" leaves the job to the next
// child, which sends it again; one result per key all the same.
TEST_F(SmsProcessTest, CrashAfterStartedIsResentOnce)
{
    const sp::BatchResult r = run(jobs({QStringLiteral("ok"), QStringLiteral("crash-once"), QStringLiteral("ok")}));
    EXPECT_EQ(spawns, 2);
    EXPECT_EQ(copies(1), 1);
    EXPECT_EQ(copies(2), 2);
    EXPECT_EQ(copies(3), 1);
    EXPECT_EQ(r.sent, 3);
    EXPECT_EQ(r.results.size(), 3);
    EXPECT_TRUE(r.errors.isEmpty());
    EXPECT_EQ(names(), QStringList({"started:1", "done:1", "started:2", "started:2", "done:2", "started:3", "done:3"}));
}

// A job that always kills its child is started at most 1 + MAX_CRASH_RESPAWNS times.
TEST_F(SmsProcessTest, CopiesOfACrashingJobAreBounded)
{
    const sp::BatchResult r = run(jobs({QStringLiteral("crash"), QStringLiteral("ok")}));
    EXPECT_EQ(copies(1), 1 + sp::MAX_CRASH_RESPAWNS);
    EXPECT_EQ(copies(2), 0);
    EXPECT_EQ(r.failed_keys, keys({1, 2}));
    EXPECT_TRUE(r.result(1).value(QStringLiteral("uncertain")).toBool());
    EXPECT_EQ(r.errors, QStringList{sp::CRASH_MESSAGE()});
}

// Three unanswered sends in a row: the panel is down, the last two jobs fail
// without a child, the timeout message comes before the panel-down message.
TEST_F(SmsProcessTest, ThreeTimeoutsInARowMeanPanelDown)
{
    const sp::BatchResult r = run(jobs({QStringLiteral("hang"), QStringLiteral("hang"), QStringLiteral("hang"),
                                        QStringLiteral("ok"), QStringLiteral("ok")}),
                                  0.3);
    EXPECT_EQ(spawns, 3);
    EXPECT_TRUE(r.panel_down);
    EXPECT_EQ(r.failed_keys, keys({1, 2, 3, 4, 5}));
    EXPECT_EQ(r.errors, QStringList({sp::TIMEOUT_MESSAGE(), sp::PANEL_DOWN_MESSAGE()}));
    EXPECT_TRUE(r.remaining_keys.isEmpty());
    EXPECT_EQ(names(), QStringList({"started:1", "done:1", "started:2", "done:2", "started:3", "done:3", "done:4",
                                    "done:5"}));
    // The three hung sends may have reached the panel; the two never begun did not.
    for (const auto& [key, result] : r.results) {
        EXPECT_EQ(result.value(QStringLiteral("error")).toString(), sp::TIMEOUT_MESSAGE());
        EXPECT_EQ(result.value(QStringLiteral("uncertain")).toBool(), key.toInt() <= 3) << key.toInt();
    }
    EXPECT_EQ(copies(4), 0);
}

// Numbers withdrawn while the batch runs: a job asked about is skipped
// unsent, and one the panel-down end would fail is withdrawn instead; neither
// is sent or failed, and the streak of misses goes on across the skip.
TEST_F(SmsProcessTest, WithdrawnJobsAreNeitherSentNorFailed)
{
    options.withdrawn = std::make_shared<sp::Withdrawn>();
    QList<QVariantMap> list = jobs({QStringLiteral("hang"), QStringLiteral("ok"), QStringLiteral("hang"),
                                    QStringLiteral("hang"), QStringLiteral("ok")});
    for (int i : {1, 4})
        options.withdrawn->add(list[i].value(QStringLiteral("mobile")).toString());
    const sp::BatchResult r = run(list, 0.3);
    EXPECT_TRUE(r.panel_down);
    EXPECT_EQ(r.sent, 0);
    EXPECT_EQ(r.failed_keys, keys({1, 3, 4}));
    EXPECT_EQ(r.withdrawn_keys, keys({2, 5}));
    EXPECT_TRUE(r.result(2).isEmpty() && r.result(5).isEmpty());
    EXPECT_EQ(copies(2) + copies(5), 0);
    EXPECT_EQ(names(), QStringList({"started:1", "done:1", "withdrawn:2", "started:3", "done:3", "started:4", "done:4",
                                    "withdrawn:5"}));
}

// A "done" between timeouts resets the count: no panel down.
TEST_F(SmsProcessTest, SuccessBetweenTimeoutsResetsTheCount)
{
    const sp::BatchResult r = run(jobs({QStringLiteral("hang"), QStringLiteral("ok"), QStringLiteral("hang"),
                                        QStringLiteral("hang"), QStringLiteral("ok")}),
                                  0.3);
    EXPECT_FALSE(r.panel_down);
    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(r.failed_keys, keys({1, 3, 4}));
    EXPECT_EQ(r.errors, QStringList{sp::TIMEOUT_MESSAGE()});
    EXPECT_EQ(spawns, 4);
}

// The gateway's own time-outs count toward the streak like the runner's cap:
// three in a row judge the panel down and the rest fail. The three may have
// reached the panel; none of the rest did, with or without numbers that can be
// withdrawn: the child stops after its third miss in a row.
TEST_F(SmsProcessTest, GatewayTimeoutsInARowMeanPanelDown)
{
    for (const bool withdrawable : {false, true}) {
        SCOPED_TRACE(withdrawable ? "numbers can be withdrawn" : "no numbers can be withdrawn");
        options.withdrawn = withdrawable ? std::make_shared<sp::Withdrawn>() : nullptr;
        const sp::BatchResult r = run(jobs({QStringLiteral("unanswered"), QStringLiteral("unanswered"),
                                            QStringLiteral("unanswered"), QStringLiteral("ok"), QStringLiteral("ok")}));
        EXPECT_TRUE(r.panel_down);
        EXPECT_EQ(r.failed_keys, keys({1, 2, 3, 4, 5}));
        EXPECT_EQ(r.errors, QStringList({sp::TIMEOUT_MESSAGE(), sp::PANEL_DOWN_MESSAGE()}));
        EXPECT_EQ(r.result(4).value(QStringLiteral("error")).toString(), sp::TIMEOUT_MESSAGE());
        EXPECT_EQ(r.result(5).value(QStringLiteral("error")).toString(), sp::TIMEOUT_MESSAGE());
        for (const auto& [key, result] : r.results)
            EXPECT_EQ(result.value(QStringLiteral("uncertain")).toBool(), key.toInt() <= 3) << key.toInt();
        EXPECT_EQ(copies(4) + copies(5), 0);
    }
    EXPECT_EQ(spawns, 2);
}

// The streak goes on across a fresh child: one miss by the runner's cap,
// then two by the gateway in the next child make three, and that child begins
// nothing after them, whatever the numbers.
TEST_F(SmsProcessTest, MissesBeforeAFreshChildCountInIt)
{
    for (const bool withdrawable : {false, true}) {
        SCOPED_TRACE(withdrawable ? "numbers can be withdrawn" : "no numbers can be withdrawn");
        options.withdrawn = withdrawable ? std::make_shared<sp::Withdrawn>() : nullptr;
        spawns = 0;
        QFile::remove(log_path());
        const sp::BatchResult r = run(jobs({QStringLiteral("hang"), QStringLiteral("unanswered"),
                                            QStringLiteral("unanswered"), QStringLiteral("ok"), QStringLiteral("ok")}),
                                      0.3);
        EXPECT_EQ(spawns, 2);
        EXPECT_TRUE(r.panel_down);
        EXPECT_EQ(r.failed_keys, keys({1, 2, 3, 4, 5}));
        for (const auto& [key, result] : r.results)
            EXPECT_EQ(result.value(QStringLiteral("uncertain")).toBool(), key.toInt() <= 3) << key.toInt();
        EXPECT_EQ(copies(4) + copies(5), 0);
    }
}

// A child's "done" marked uncertain or unread keeps its mark in the result; a
// plain refusal has neither.
TEST_F(SmsProcessTest, ChildMarksReachTheResult)
{
    const sp::BatchResult r =
        run(jobs({QStringLiteral("uncertain"), QStringLiteral("unread"), QStringLiteral("fail")}));
    EXPECT_FALSE(r.result(1).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(r.result(1).value(QStringLiteral("uncertain")).toBool());
    EXPECT_TRUE(r.result(2).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(r.result(2).value(QStringLiteral("unread")).toBool());
    EXPECT_FALSE(r.result(3).value(QStringLiteral("uncertain")).toBool());
    EXPECT_FALSE(r.result(3).value(QStringLiteral("unread")).toBool());
    EXPECT_FALSE(r.panel_down);
}

// A second "started" re-arms the cap: two halves each under it pass.
TEST_F(SmsProcessTest, RepeatedStartedRearmsTheCap)
{
    const sp::BatchResult r = run(jobs({QStringLiteral("restart")}), 0.4);
    EXPECT_EQ(r.sent, 1);
    EXPECT_TRUE(r.errors.isEmpty());
}

// Noise after "started" does not keep a hung send alive past its cap (the
// deadline is looked at after every line, not only after a silent poll).
TEST_F(SmsProcessTest, NoiseDoesNotOutlastTheCap)
{
    QElapsedTimer clock;
    clock.start();
    const sp::BatchResult r = run(jobs({QStringLiteral("flood")}), 0.3);
    EXPECT_EQ(r.failed_keys, keys({1}));
    EXPECT_EQ(r.result(1).value(QStringLiteral("error")).toString(), sp::TIMEOUT_MESSAGE());
    EXPECT_LT(clock.elapsed(), 3000);
}

// After the last "done" the batch returns at once, whatever the child does next.
TEST_F(SmsProcessTest, LingeringChildIsKilledAfterTheLastDone)
{
    QElapsedTimer clock;
    clock.start();
    const sp::BatchResult r = run(jobs({QStringLiteral("linger")}));
    EXPECT_EQ(r.sent, 1);
    EXPECT_LT(clock.elapsed(), 5000);
}

// The day's room in parts goes to each child less what the batch used: a
// refusal uses none, a send of unknown outcome (the cap killed it) uses its
// part, so the fresh child gets room for one and holds the last job back.
TEST_F(SmsProcessTest, EachChildGetsWhatIsLeftOfTheDaysCap)
{
    options.parts_left = 2;
    const sp::BatchResult r =
        run(jobs({QStringLiteral("fail"), QStringLiteral("hang"), QStringLiteral("ok"), QStringLiteral("ok")}), 0.3);
    EXPECT_EQ(spawns, 2);
    EXPECT_EQ(r.sent, 1);
    EXPECT_TRUE(r.held);
    EXPECT_TRUE(r.cap_reached);
    EXPECT_FALSE(r.stopped || r.panel_down);
    EXPECT_EQ(r.remaining_keys, keys({4}));
    EXPECT_EQ(copies(4), 0);
}

// No room left for the next job once a child is gone: no further child starts.
TEST_F(SmsProcessTest, NoChildStartsPastTheDaysCap)
{
    options.parts_left = 1;
    const sp::BatchResult r = run(jobs({QStringLiteral("hang"), QStringLiteral("ok")}), 0.3);
    EXPECT_EQ(spawns, 1);
    EXPECT_TRUE(r.held && r.cap_reached);
    EXPECT_EQ(r.remaining_keys, keys({2}));
}

// A stop already set: one child, killed at the first silent poll; nothing settled.
TEST_F(SmsProcessTest, StopSetBeforeTheCall)
{
    std::atomic_bool stop{true};
    options.stop = &stop;
    const sp::BatchResult r = run(jobs({QStringLiteral("silent"), QStringLiteral("ok")}));
    EXPECT_EQ(spawns, 1);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.remaining_keys, keys({1, 2}));
    EXPECT_TRUE(r.results.isEmpty());
}

// A stop while a job is in flight: it gets no result and no "done", and its
// key leads the remaining keys.
TEST_F(SmsProcessTest, StopWhileInFlight)
{
    std::atomic_bool stop{false};
    options.stop = &stop;
    const QList<QVariantMap> list = jobs({QStringLiteral("ok"), QStringLiteral("hang"), QStringLiteral("ok")});
    watch = [&](const QString& name, const QVariant& key) {
        if (name == QLatin1String("started") && key.toInt() == 2)
            stop = true;
    };
    const sp::BatchResult r = run(list);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.remaining_keys, keys({2, 3}));
    EXPECT_EQ(r.results.size(), 1);
    EXPECT_EQ(names(), QStringList({"started:1", "done:1", "started:2"}));
}

// An on_event that always fails does not disturb the batch.
TEST_F(SmsProcessTest, FailingOnEventIsIgnored)
{
    options.worker_cmd = {QStringLiteral("/usr/bin/python3"), fake_worker()};
    int calls = 0;
    options.on_event = [&](const QString&, const QVariantMap&, const QVariantMap&) {
        ++calls;
        throw std::runtime_error("listener broke");
    };
    const sp::BatchResult r = sp::run_process_batch({}, jobs({QStringLiteral("ok"), QStringLiteral("ok")}), options);
    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(calls, 4);
}

// A child that ends without reading its input: the batch's write meets a
// closed pipe (the payload is larger than the pipe holds), which fails the
// write instead of ending this process, and the children count as crashed.
TEST_F(SmsProcessTest, ChildThatReadsNothing)
{
    options.worker_cmd = {QStringLiteral("/bin/true")};
    options.on_spawn = [this](pid_t) { ++spawns; };
    QList<QVariantMap> list = jobs({QStringLiteral("ok")});
    list[0][QStringLiteral("text")] = QString(300000, QChar(0x0628));
    const sp::BatchResult r = sp::run_process_batch({}, list, options);
    EXPECT_EQ(spawns, 1 + sp::MAX_CRASH_RESPAWNS);
    EXPECT_EQ(r.errors, QStringList{sp::CRASH_MESSAGE()});
    EXPECT_EQ(r.failed, 1);
}

// Bad calls fail before any child starts, and the running count comes back down.
TEST_F(SmsProcessTest, BadCallsFailBeforeAnyChild)
{
    options.worker_cmd = {QStringLiteral("/usr/bin/python3"), fake_worker()};
    options.on_spawn = [this](pid_t) { ++spawns; };
    QList<QVariantMap> missing = jobs({QStringLiteral("ok"), QStringLiteral("ok")});
    missing[1].remove(QStringLiteral("mobile"));
    EXPECT_THROW(sp::run_process_batch({}, missing, options), std::invalid_argument);
    // One result per key: a repeated key is refused, not merged.
    QList<QVariantMap> repeated = jobs({QStringLiteral("ok"), QStringLiteral("ok")});
    repeated[1][QStringLiteral("key")] = 1;
    EXPECT_THROW(sp::run_process_batch({}, repeated, options), std::invalid_argument);
    EXPECT_EQ(spawns, 0);
    options.worker_cmd = {QStringLiteral("/nonexistent/velcurin"), QStringLiteral("--sms-worker")};
    EXPECT_THROW(sp::run_process_batch({}, jobs({QStringLiteral("ok")}), options),
                 app::core::child_process::SpawnError);
    EXPECT_EQ(sp::active_count(), 0);
}

// The running count covers the whole batch.
TEST_F(SmsProcessTest, ActiveCountDuringABatch)
{
    int seen = -1;
    options.on_event = nullptr;
    options.worker_cmd = {QStringLiteral("/usr/bin/python3"), fake_worker()};
    options.on_event = [&](const QString&, const QVariantMap&, const QVariantMap&) { seen = sp::active_count(); };
    sp::run_process_batch({}, jobs({QStringLiteral("ok")}), options);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(sp::active_count(), 0);
}

// Text keys come back as the same text.
TEST_F(SmsProcessTest, TextKeys)
{
    QList<QVariantMap> list = jobs({QStringLiteral("ok"), QStringLiteral("fail")});
    list[0][QStringLiteral("key")] = QStringLiteral("7");
    list[1][QStringLiteral("key")] = QStringLiteral("راننده");
    const sp::BatchResult r = run(list);
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.failed_keys, QVariantList{QStringLiteral("راننده")});
    EXPECT_TRUE(r.result(7).isEmpty());
    EXPECT_FALSE(r.result(QStringLiteral("7")).isEmpty());
}

}  // namespace
