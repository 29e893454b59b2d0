// The SMS sending child's work on pipes, with a stand-in for the gateway's
// send: what each input gives, the gap, the parent check and a closed output.
#include "app/core/child_process.h"
#include "app/services/sms/worker.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace sw = app::services::sms_worker;
namespace cp = app::core::child_process;

namespace {

struct Sent {
    QJsonObject config;
    QString mobile;
    QString text;
    std::chrono::steady_clock::time_point at;
};

struct Ran {
    int status = -1;
    QStringList lines;
    QString err;
};

class SmsWorkerTest : public testing::Test {
protected:
    void SetUp() override { previous_ = std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { std::signal(SIGPIPE, previous_); }

    sw::Send send()
    {
        return [this](const QJsonObject& config, const QString& mobile, const QString& text) {
            sent.append({config, mobile, text, std::chrono::steady_clock::now()});
            if (text == QLatin1String("boom"))
                throw std::runtime_error("boom");
            sw::Outcome o;
            o.ok = !mobile.isEmpty();
            o.ref = o.ok ? QStringLiteral("r-") + mobile : QString();
            o.error = o.ok ? QString() : QStringLiteral("شماره موبایل معتبر نیست.");
            if (text == QLatin1String("late")) {
                o = {false, QStringLiteral("Timeout: x"), {}, {}};
                o.uncertain = true;
                o.unanswered = true;
            }
            o.unread = text == QLatin1String("unread");
            return o;
        };
    }

    // Runs the child's work on `input` with pipes for its streams.
    Ran run(const QByteArray& input, const sw::Prepare& prepare = {})
    {
        int in[2], out[2], err[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        EXPECT_EQ(::write(in[1], input.constData(), size_t(input.size())), input.size());
        ::close(in[1]);
        Ran ran;
        ran.status = sw::_run(in[0], out[1], err[1], send(), prepare);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        ran.lines = QString::fromUtf8(drain(out[0])).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ran.err = QString::fromUtf8(drain(err[0]));
        return ran;
    }
    static QByteArray drain(int fd)
    {
        QByteArray all;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            all.append(buffer, n);
        ::close(fd);
        return all;
    }

    QList<Sent> sent;

private:
    void (*previous_)(int) = SIG_DFL;
};

struct InputCase {
    const char* name;
    QByteArray input;
    int status;
    QStringList lines;
    QString err_prefix;
};

class SmsWorkerInput : public SmsWorkerTest, public testing::WithParamInterface<InputCase> {};

const QString STARTED_7 = QStringLiteral("{\"key\": 7, \"event\": \"started\"}");
const QString DONE_7 = QStringLiteral("{\"key\": 7, \"event\": \"done\", \"ok\": true, \"error\": \"\", \"hint\": \"\", \"ref\": \"r-09120000000\"}");

// The input table of the protocol: unreadable input is status 2, usable JSON of
// the wrong shape status 1, and what is not given takes its default.
TEST_P(SmsWorkerInput, StatusAndLines)
{
    const InputCase& c = GetParam();
    const Ran ran = run(c.input);
    EXPECT_EQ(ran.status, c.status) << ran.err.toStdString();
    EXPECT_EQ(ran.lines, c.lines);
    EXPECT_TRUE(ran.err.startsWith(c.err_prefix)) << ran.err.toStdString();
}

const QByteArray JOB_7 = R"({"key": 7, "mobile": "09120000000", "text": "x"})";

INSTANTIATE_TEST_SUITE_P(
    Table, SmsWorkerInput,
    testing::Values(
        InputCase{"Empty", "", 2, {}, QStringLiteral("sms worker: bad input: ")},
        InputCase{"NotUtf8", "{\"jobs\": [], \"x\": \"\xff\"}", 2, {}, QStringLiteral("sms worker: bad input: ")},
        InputCase{"NotJson", "{\"jobs\": ", 2, {}, QStringLiteral("sms worker: bad input: ")},
        InputCase{"TwoDocuments", "{} {}", 2, {}, QStringLiteral("sms worker: bad input: ")},
        InputCase{"Array", "[]", 1, {}, QStringLiteral("sms worker: ")},
        InputCase{"Number", "5", 1, {}, QStringLiteral("sms worker: ")},
        InputCase{"ConfigNotObject", "{\"config\": \"x\", \"jobs\": [" + JOB_7 + "]}", 1, {}, QStringLiteral("sms worker: ")},
        InputCase{"JobsNotList", "{\"jobs\": {\"a\": 1}}", 1, {}, QStringLiteral("sms worker: ")},
        InputCase{"GapNotNumber", "{\"gap\": \"soon\", \"jobs\": [" + JOB_7 + "]}", 1, {}, QStringLiteral("sms worker: ")},
        InputCase{"ParentNotNumber", "{\"parent_pid\": true, \"jobs\": [" + JOB_7 + "]}", 1, {}, QStringLiteral("sms worker: ")},
        InputCase{"NoJobs", "{}", 0, {}, QString()},
        InputCase{"EmptyJobs", "{\"jobs\": [], \"config\": []}", 0, {}, QString()},
        InputCase{"OneJob", "{\"jobs\": [" + JOB_7 + "], \"gap\": \"0\", \"parent_pid\": \"0\"}", 0, {STARTED_7, DONE_7}, QString()},
        InputCase{"NegativeGap", "{\"jobs\": [" + JOB_7 + ", " + JOB_7 + "], \"gap\": -5}", 0, {STARTED_7, DONE_7, STARTED_7, DONE_7}, QString()},
        InputCase{"ThirdJobNotObject", "{\"jobs\": [" + JOB_7 + ", " + JOB_7 + ", 3, " + JOB_7 + "]}", 1,
                  {STARTED_7, DONE_7, STARTED_7, DONE_7}, QStringLiteral("sms worker: ")},
        InputCase{"KeysEchoed",
                  R"({"jobs": [{"text": "a"}, {"key": 0, "mobile": "09120000000"}, {"key": "", "mobile": "09120000000"}, {"key": "راننده", "mobile": "09120000000"}]})",
                  0,
                  {QStringLiteral("{\"key\": null, \"event\": \"started\"}"),
                   QStringLiteral("{\"key\": null, \"event\": \"done\", \"ok\": false, \"error\": \"شماره موبایل معتبر نیست.\", \"hint\": \"\", \"ref\": \"\"}"),
                   QStringLiteral("{\"key\": 0, \"event\": \"started\"}"),
                   QStringLiteral("{\"key\": 0, \"event\": \"done\", \"ok\": true, \"error\": \"\", \"hint\": \"\", \"ref\": \"r-09120000000\"}"),
                   QStringLiteral("{\"key\": \"\", \"event\": \"started\"}"),
                   QStringLiteral("{\"key\": \"\", \"event\": \"done\", \"ok\": true, \"error\": \"\", \"hint\": \"\", \"ref\": \"r-09120000000\"}"),
                   QStringLiteral("{\"key\": \"راننده\", \"event\": \"started\"}"),
                   QStringLiteral("{\"key\": \"راننده\", \"event\": \"done\", \"ok\": true, \"error\": \"\", \"hint\": \"\", \"ref\": \"r-09120000000\"}")},
                  QString()}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// The configuration reaches the send as given (unknown keys included, the
// gateway keeps what it knows); an escaped Persian text arrives decoded.
TEST_F(SmsWorkerTest, ConfigAndTextReachTheSend)
{
    const Ran ran = run(R"({"config": {"url": "https://panel.example/send", "password": "p@ss", "extra": 1},
                           "jobs": [{"key": 1, "mobile": "09121111111", "text": "\u0633\u0644\u0627\u0645"}]})");
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].config.value(QLatin1String("password")).toString(), QStringLiteral("p@ss"));
    EXPECT_EQ(sent[0].text, QStringLiteral("سلام"));
    EXPECT_EQ(sent[0].mobile, QStringLiteral("09121111111"));
}

// A send that throws gives its job an error "done" and the batch goes on.
TEST_F(SmsWorkerTest, ThrowingSendBecomesAFailedDone)
{
    const Ran ran = run(R"({"jobs": [{"key": 1, "mobile": "09121111111", "text": "boom"},
                                     {"key": 2, "mobile": "09121111111", "text": "fine"}]})");
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 4);
    EXPECT_EQ(ran.lines[1], QStringLiteral("{\"key\": 1, \"event\": \"done\", \"ok\": false, \"error\": \"std::runtime_error: boom\", \"hint\": \"\", \"ref\": \"\"}"));
    EXPECT_EQ(sent.size(), 2);
}

// The marks of an outcome ride on its "done" line, each only when set, so the
// line of a plain outcome stays as it was.
TEST_F(SmsWorkerTest, DoneLineCarriesTheOutcomeMarks)
{
    const Ran ran = run(R"({"jobs": [{"key": 1, "mobile": "09121111111", "text": "late"},
                                     {"key": 2, "mobile": "09121111111", "text": "unread"}]})");
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 4);
    EXPECT_EQ(ran.lines[1], QStringLiteral("{\"key\": 1, \"event\": \"done\", \"ok\": false, \"error\": \"Timeout: x\", "
                                           "\"hint\": \"\", \"ref\": \"\", \"uncertain\": true, \"unanswered\": true}"));
    EXPECT_EQ(ran.lines[3], QStringLiteral("{\"key\": 2, \"event\": \"done\", \"ok\": true, \"error\": \"\", \"hint\": \"\", "
                                           "\"ref\": \"r-09121111111\", \"unread\": true}"));
}

// Sends left unanswered in a row ("late") end the child at the third, with
// nothing begun after it; any other outcome, a throw included, starts the
// count again, and `misses` carries the count of the children before.
TEST_F(SmsWorkerTest, ThirdMissInARowEndsTheChild)
{
    struct Case {
        const char* name;
        QString misses;
        QStringList texts;
        int sends;
    };
    const QList<Case> cases{
        {"three in a row", {}, {"late", "late", "late", "a", "b"}, 3},
        {"an answer between", {}, {"late", "late", "a", "late", "late", "b"}, 6},
        {"a throw between", {}, {"late", "late", "boom", "late", "late", "b"}, 6},
        {"two before this child", QStringLiteral("2"), {"late", "a"}, 1},
    };
    for (const Case& c : cases) {
        sent.clear();
        QStringList jobs;
        for (qsizetype i = 0; i < c.texts.size(); ++i)
            jobs << QStringLiteral(R"({"key": %1, "mobile": "0912", "text": "%2"})").arg(i + 1).arg(c.texts[i]);
        const QString misses = c.misses.isEmpty() ? QString() : QStringLiteral(R"("misses": %1, )").arg(c.misses);
        const Ran ran = run(QStringLiteral(R"({%1"jobs": [%2]})").arg(misses, jobs.join(QStringLiteral(", "))).toUtf8());
        EXPECT_EQ(ran.status, 0) << c.name << ran.err.toStdString();
        EXPECT_EQ(sent.size(), c.sends) << c.name;
        EXPECT_EQ(ran.lines.size(), 2 * c.sends) << c.name;
    }
}

// Past `send_for` no job is begun: a "held" line names the next one and the
// child ends.
TEST_F(SmsWorkerTest, SendForHoldsTheRest)
{
    const Ran ran = run(R"({"gap": 0.3, "send_for": 0.15, "jobs": [{"key": 1, "mobile": "0912", "text": "a"},
                           {"key": 2, "mobile": "0912", "text": "b"}, {"key": 3, "mobile": "0912", "text": "c"}]})");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(sent.size(), 1);
    ASSERT_EQ(ran.lines.size(), 3);
    EXPECT_EQ(ran.lines[2], QStringLiteral("{\"key\": 2, \"event\": \"held\"}"));
}

// With `parts_left`, no job is begun whose parts would pass it: sends count
// against it when they went (or may have gone) out, refusals do not; a "held"
// line with the reason "cap" names the first job held back and the child ends.
TEST_F(SmsWorkerTest, PartsLeftHoldsTheRest)
{
    const QString long_text(161, QLatin1Char('x'));  // two parts
    struct Case {
        const char* name;
        QString jobs;
        int parts_left;
        int sends;
        QString held;
    };
    const QList<Case> cases{
        {"room for two of three", R"({"key": 1, "mobile": "0912", "text": "a"}, {"key": 2, "mobile": "0912", "text": "b"},
           {"key": 3, "mobile": "0912", "text": "c"})",
         2, 2, QStringLiteral("{\"key\": 3, \"event\": \"held\", \"reason\": \"cap\"}")},
        {"a refusal spends nothing", R"({"key": 1, "mobile": "", "text": "a"}, {"key": 2, "mobile": "0912", "text": "b"})",
         1, 2, QString()},
        {"an unknown outcome spends its parts", R"({"key": 1, "mobile": "0912", "text": "late"},
           {"key": 2, "mobile": "0912", "text": "b"})",
         1, 1, QStringLiteral("{\"key\": 2, \"event\": \"held\", \"reason\": \"cap\"}")},
        {"a longer text needs room for all its parts", QStringLiteral(R"({"key": 1, "mobile": "0912", "text": "a"},
           {"key": 2, "mobile": "0912", "text": "%1"})").arg(long_text),
         2, 1, QStringLiteral("{\"key\": 2, \"event\": \"held\", \"reason\": \"cap\"}")},
        {"no room at all", R"({"key": 1, "mobile": "0912", "text": "a"})", 0, 0,
         QStringLiteral("{\"key\": 1, \"event\": \"held\", \"reason\": \"cap\"}")},
    };
    for (const Case& c : cases) {
        sent.clear();
        const Ran ran = run(QStringLiteral(R"({"parts_left": %1, "jobs": [%2]})").arg(c.parts_left).arg(c.jobs).toUtf8());
        EXPECT_EQ(ran.status, 0) << c.name;
        EXPECT_EQ(sent.size(), c.sends) << c.name;
        EXPECT_EQ(ran.lines.size(), 2 * c.sends + (c.held.isEmpty() ? 0 : 1)) << c.name;
        if (!c.held.isEmpty() && !ran.lines.isEmpty()) {
            EXPECT_EQ(ran.lines.last().toStdString(), c.held.toStdString()) << c.name;
        }
    }
}

// A document that asks ends at its first line end; each job then waits for
// the runner's answer of its own key: "go" sends, "skip" passes it over, no
// answer (the input ended) begins nothing more.
TEST_F(SmsWorkerTest, AskingDocumentWaitsForEachAnswer)
{
    const QByteArray document = R"({"ask": true, "jobs": [{"key": 1, "mobile": "0912", "text": "a"},
        {"key": 2, "mobile": "0913", "text": "b"}, {"key": 3, "mobile": "0914", "text": "c"}]})";
    struct Case {
        const char* name;
        QByteArray answers;
        QStringList mobiles;
        QStringList events;
    };
    const QList<Case> cases{
        {"go, skip, go",
         R"({"key": 1, "answer": "go"})" "\n" R"({"key": 2, "answer": "skip"})" "\n" R"({"key": 3, "answer": "go"})" "\n",
         {"0912", "0914"},
         {"ready:1", "started:1", "done:1", "ready:2", "ready:3", "started:3", "done:3"}},
        {"another key and noise are passed over", R"({"key": 2, "answer": "go"})" "\nnoise\n" R"({"key": 1, "answer": "go"})" "\n",
         {"0912"},
         {"ready:1", "started:1", "done:1", "ready:2"}},
        {"no answer", "", {}, {"ready:1"}},
    };
    for (const Case& c : cases) {
        sent.clear();
        const Ran ran = run(document.simplified() + '\n' + c.answers);
        EXPECT_EQ(ran.status, 0) << c.name << ran.err.toStdString();
        QStringList mobiles;
        for (const Sent& one : sent)
            mobiles << one.mobile;
        EXPECT_EQ(mobiles, c.mobiles) << c.name;
        QStringList events;
        for (const QString& line : ran.lines) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            events << o.value(QLatin1String("event")).toString() + QLatin1Char(':')
                          + QString::number(o.value(QLatin1String("key")).toInt());
        }
        EXPECT_EQ(events, c.events) << c.name;
    }
}

// A gateway that cannot be made ready: status 2, no line, nothing sent.
TEST_F(SmsWorkerTest, ImportFailure)
{
    const Ran ran = run(R"({"jobs": [{"key": 1, "mobile": "09121111111", "text": "x"}]})",
                        [] { return std::optional<std::string>("curl_global_init failed"); });
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(ran.lines.isEmpty());
    EXPECT_EQ(ran.err, QStringLiteral("sms worker: import failed: curl_global_init failed\n"));
    EXPECT_TRUE(sent.isEmpty());
}

// No pause before the first job; each later send starts at least the gap
// after the one before.
TEST_F(SmsWorkerTest, GapBetweenSends)
{
    const Ran ran = run(QByteArray(R"({"gap": 0.3, "parent_pid": )") + QByteArray::number(::getpid())
                        + R"(, "jobs": [{"key": 1, "mobile": "0912", "text": "a"}, {"key": 2, "mobile": "0912", "text": "b"},
                                        {"key": 3, "mobile": "0912", "text": "c"}]})");
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(sent.size(), 3);
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(sent[i].at - sent[i - 1].at, std::chrono::milliseconds(300));
}

// A parent that has already ended: no line at all, status 0.
TEST_F(SmsWorkerTest, ParentAlreadyGone)
{
    cp::SpawnSpec spec;
    spec.program = "/bin/true";
    cp::Child gone = cp::Child::spawn(spec);
    ASSERT_TRUE(gone.wait_until(cp::Clock::now() + std::chrono::seconds(5)));
    const Ran ran = run(QByteArray(R"({"parent_pid": )") + QByteArray::number(gone.pid())
                        + R"(, "jobs": [{"key": 1, "mobile": "0912", "text": "a"}]})");
    EXPECT_EQ(ran.status, 0);
    EXPECT_TRUE(ran.lines.isEmpty());
    EXPECT_TRUE(sent.isEmpty());
}

// The parent ends in the middle of a long gap: the child stops within half a
// second, sends nothing more and ends with status 0.
TEST_F(SmsWorkerTest, ParentGoneMidGap)
{
    cp::SpawnSpec spec;
    spec.program = "/bin/sleep";
    spec.args = {"60"};
    cp::Child parent = cp::Child::spawn(spec);
    const QByteArray input = QByteArray(R"({"gap": 60, "parent_pid": )") + QByteArray::number(parent.pid())
                             + R"(, "jobs": [{"key": 1, "mobile": "0912", "text": "a"}, {"key": 2, "mobile": "0912", "text": "b"}]})";
    std::chrono::steady_clock::time_point killed;
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        killed = std::chrono::steady_clock::now();
        ::kill(parent.pid(), SIGKILL);
    });
    const Ran ran = run(input);
    const auto ended = std::chrono::steady_clock::now();
    killer.join();
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.lines.size(), 2);
    EXPECT_EQ(sent.size(), 1);
    EXPECT_LT(ended - killed, std::chrono::milliseconds(500));
}

// The parent check itself: none asked, this process, an ended process.
TEST_F(SmsWorkerTest, ParentAlive)
{
    EXPECT_TRUE(sw::_parent_alive(0));
    EXPECT_TRUE(sw::_parent_alive(::getpid()));
    EXPECT_FALSE(sw::_parent_alive(999999999));
    EXPECT_TRUE(sw::_sleep_chunked(-1, 999999999));
    EXPECT_FALSE(sw::_sleep_chunked(5, 999999999));
}

// A closed output ends the child with status 1 at its first write, before any send.
TEST_F(SmsWorkerTest, ClosedOutputEndsWithStatusOne)
{
    int in[2], out[2], err[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const QByteArray input = R"({"jobs": [{"key": 1, "mobile": "0912", "text": "a"}, {"key": 2, "mobile": "0912", "text": "b"}]})";
    ASSERT_EQ(::write(in[1], input.constData(), size_t(input.size())), input.size());
    ::close(in[1]);
    ::close(out[0]);
    const int status = sw::_run(in[0], out[1], err[1], send(), {});
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(drain(err[0]).startsWith("sms worker: "));
}

}  // namespace
