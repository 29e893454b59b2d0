// Background job runner against a loopback HTTP server that answers at once,
// slowly, never, or with a failure.
#include "app/core/db/db.h"
#include "app/core/log.h"
#include "app/services/base/base.h"
#include "app/ui/jobs.h"
#include "app/ui/widgets/holders.h"
#include "support/company.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace jobs = app::ui::jobs;
using app::services::base::ServiceError;

namespace {

// A small HTTP/1.0 server on 127.0.0.1: "/fast" answers at once, "/slow" after
// 300 ms, "/never" only when the server stops, "/fail" with status 500.
class HttpStub {
public:
    HttpStub()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~HttpStub() { stop(); }
    int port() const { return port_; }
    void stop()
    {
        if (stopping_.exchange(true))
            return;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        std::lock_guard lock(mutex_);
        for (auto& t : handlers_)
            t.join();
    }

private:
    void accept_loop()
    {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                return;
            std::lock_guard lock(mutex_);
            handlers_.emplace_back([this, client] { serve(client); });
        }
    }
    // Sleeps up to `ms`, cut short when the server stops.
    void pause(int ms)
    {
        for (int waited = 0; waited < ms && !stopping_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void serve(int client)
    {
        char buffer[2048] = {};
        const ssize_t got = ::recv(client, buffer, sizeof buffer - 1, 0);
        const std::string request(buffer, got > 0 ? size_t(got) : 0);
        std::string reply = "HTTP/1.0 200 OK\r\n\r\nok";
        if (request.find("GET /slow") == 0) {
            pause(300);
            reply = "HTTP/1.0 200 OK\r\n\r\nlate";
        } else if (request.find("GET /never") == 0) {
            pause(600000);
        } else if (request.find("GET /fail") == 0) {
            reply = "HTTP/1.0 500 Internal Server Error\r\n\r\nboom";
        }
        if (!stopping_ || request.find("GET /never") == 0)
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic_bool stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> handlers_;
};

// A GET over a plain socket. With `cancelled` it gives up (returns a null
// value) once the user stops; without it, it waits for as long as the server does.
QVariant http_get(int port, const QString& path, const jobs::Cancelled* cancelled = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("connection refused");
    }
    const std::string request = "GET " + path.toStdString() + " HTTP/1.0\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    for (;;) {
        if (cancelled && (*cancelled)()) {
            ::close(fd);
            return {};
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buffer[1024];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, size_t(got));
    }
    ::close(fd);
    const QString text = QString::fromStdString(answer);
    if (!text.startsWith(QStringLiteral("HTTP/1.0 200")))
        throw std::runtime_error(QStringLiteral("%1 for http://127.0.0.1:%2%3")
                                     .arg(text.section(QStringLiteral("\r\n"), 0, 0), QString::number(port), path)
                                     .toStdString());
    return text.section(QStringLiteral("\r\n\r\n"), 1);
}

// The job's progress dialog while it is shown.
QProgressDialog* job_dialog()
{
    return qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
}

// Presses the stop button of the job dialog after `ms`.
void stop_after(int ms, std::function<void(QProgressDialog*)> also = {})
{
    QTimer::singleShot(ms, [also] {
        QProgressDialog* dlg = job_dialog();
        ASSERT_TRUE(dlg);
        dlg->findChild<QPushButton*>()->click();
        if (also)
            also(dlg);
    });
}

// Escape on the job dialog, as the user would press it.
void jobs_press_escape(QWidget* dlg)
{
    QTest::keyClick(dlg, Qt::Key_Escape);
}

class Jobs : public ::testing::Test {
protected:
    void SetUp() override { app::core::log::setup_file(log_path); }
    void TearDown() override
    {
        server.stop();
        EXPECT_TRUE(jobs::wait_all(5000));
        app::core::log::shutdown();
    }
    QString log_text() const { return QString::fromUtf8(testing_support::read_bytes(log_path)); }

    testing_support::TempEnv env;
    QString log_path = env.root() + QStringLiteral("/app.log");
    HttpStub server;
    QWidget parent;
};

// A quick call comes back with its result: ok, neither stopped nor detached, no job left.
TEST_F(Jobs, FinishedJobReturnsItsResult)
{
    const int port = server.port();
    const jobs::Outcome outcome = jobs::run(&parent, [port](const jobs::Progress&, const jobs::Cancelled&) {
        return http_get(port, QStringLiteral("/fast"));
    });
    EXPECT_EQ(outcome.result, QVariant(QStringLiteral("ok")));
    EXPECT_TRUE(outcome.ok());
    EXPECT_FALSE(outcome.stopped);
    EXPECT_FALSE(outcome.detached);
    EXPECT_TRUE(jobs::wait_all(2000));
    EXPECT_FALSE(jobs::busy());
    EXPECT_EQ(job_dialog(), nullptr);
}

// A work that returns nothing is ok with a null result.
TEST_F(Jobs, NullResultIsOk)
{
    const jobs::Outcome outcome = jobs::run(nullptr, [](const jobs::Progress&, const jobs::Cancelled&) { return QVariant(); });
    EXPECT_TRUE(outcome.result.isNull());
    EXPECT_TRUE(outcome.ok());
}

// A ServiceError comes back as its sentence, unlogged.
TEST_F(Jobs, ServiceErrorIsItsSentence)
{
    const jobs::Outcome outcome = jobs::run(&parent, [](const jobs::Progress&, const jobs::Cancelled&) -> QVariant {
        throw ServiceError(QStringLiteral("سامانه پیامک فعال نیست."));
    });
    EXPECT_EQ(outcome.error, QStringLiteral("سامانه پیامک فعال نیست."));
    EXPECT_TRUE(outcome.result.isNull());
    EXPECT_FALSE(outcome.ok());
    EXPECT_TRUE(log_text().isEmpty());
}

// A failing server: the error is the failure's kind and message, logged with
// "background job failed", and a key in the address never reaches the log.
TEST_F(Jobs, FailureIsKindAndMessageAndLogged)
{
    const int port = server.port();
    const jobs::Outcome outcome = jobs::run(&parent, [port](const jobs::Progress&, const jobs::Cancelled&) {
        return http_get(port, QStringLiteral("/fail?apikey=K3Y0123456"));
    });
    EXPECT_EQ(outcome.error,
              QStringLiteral("std::runtime_error: HTTP/1.0 500 Internal Server Error for http://127.0.0.1:%1/fail?apikey=***")
                  .arg(port));
    const QString log = log_text();
    EXPECT_TRUE(log.contains(QStringLiteral(" ERROR app.ui.jobs: background job failed\n"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("K3Y0123456")));
}

// A failure of the company's file (here a write into a company open only to
// look) comes back as the Persian sentence for it; SQLite's words and the
// file's path go to the log only.
TEST_F(Jobs, DatabaseFailureIsThePersianSentence)
{
    testing_support::TestCompany company;
    app::core::db::Database viewer = app::core::db::Database::open_read_only(company.db.path());
    const jobs::Outcome outcome = jobs::run(&parent, [viewer](const jobs::Progress&, const jobs::Cancelled&) mutable {
        viewer.set_setting(QStringLiteral("host_php"), QStringLiteral("no"));
        return QVariant();
    });
    viewer.dispose();
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("این شرکت فقط خواندنی باز است"))) << outcome.error.toStdString();
    EXPECT_FALSE(outcome.error.contains(company.db.path())) << outcome.error.toStdString();
    const QString log = log_text();
    EXPECT_TRUE(log.contains(QStringLiteral("write refused: ") + company.db.path())) << log.toStdString();
}

// Stopped while the server answers slowly: the work sees the stop and returns
// within the grace period; the dialog stays shown and modal meanwhile.
TEST_F(Jobs, StopThenReturnWithinGrace)
{
    const int port = server.port();
    bool shown_while_stopping = false;
    stop_after(100, [&](QProgressDialog* dlg) {
        shown_while_stopping = dlg->isVisible() && QApplication::activeModalWidget() == dlg
                               && dlg->labelText() == QStringLiteral("در حال توقف ... (چند لحظه)");
    });
    const jobs::Outcome outcome = jobs::run(&parent, [port](const jobs::Progress&, const jobs::Cancelled& cancelled) {
        const QVariant answer = http_get(port, QStringLiteral("/slow"), &cancelled);
        return answer.isNull() ? QVariant(QStringLiteral("stopped early")) : answer;
    });
    EXPECT_TRUE(shown_while_stopping);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.detached);
    EXPECT_EQ(outcome.result, QVariant(QStringLiteral("stopped early")));
}

// Stopped while the server never answers and the work never looks: after the
// grace period (500 ms counts as 1000) the job is detached; it stays busy until
// the work returns, and wait_all sees it end while waiting.
TEST_F(Jobs, HangingJobDetachedAfterGrace)
{
    const int port = server.port();
    bool still_shown_after_close = false;
    stop_after(50, [&](QProgressDialog* dlg) {
        dlg->close();
        still_shown_after_close = dlg->isVisible();
    });
    QElapsedTimer clock;
    clock.start();
    jobs::RunOptions options;
    options.grace_ms = 500;
    const jobs::Outcome outcome = jobs::run(
        &parent,
        [port](const jobs::Progress& progress, const jobs::Cancelled&) {
            const QVariant answer = http_get(port, QStringLiteral("/never"));
            progress(1, 1, QStringLiteral("too late"));
            return answer;
        },
        options);
    const qint64 waited = clock.elapsed();
    EXPECT_TRUE(still_shown_after_close);
    EXPECT_GE(waited, 1000);
    EXPECT_LT(waited, 3000);
    EXPECT_TRUE(outcome.detached);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(outcome.result.isNull());
    EXPECT_TRUE(outcome.error.isEmpty());
    EXPECT_FALSE(outcome.ok());
    EXPECT_TRUE(jobs::busy());
    EXPECT_EQ(jobs::busy_count(), 1);
    EXPECT_FALSE(jobs::wait_all(100));
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
    });
    clock.restart();
    EXPECT_TRUE(jobs::wait_all(3000));
    EXPECT_LT(clock.elapsed(), 2000);
    release.join();
    EXPECT_FALSE(jobs::busy());
    QCoreApplication::processEvents();
}

// A detached work owns its data: the caller's window may go while it runs on,
// and its late progress and result touch nothing that was freed.
TEST_F(Jobs, DetachedWorkOutlivesItsCaller)
{
    const int port = server.port();
    auto owner = std::make_unique<QWidget>();
    stop_after(50);
    jobs::RunOptions options;
    options.grace_ms = 0;
    const QString label = QStringLiteral("ارسال پیامک");
    const jobs::Outcome outcome = jobs::run(
        owner.get(),
        [port, label](const jobs::Progress& progress, const jobs::Cancelled&) {
            const QVariant answer = http_get(port, QStringLiteral("/never"));
            for (int i = 0; i < 50; ++i)
                progress(i, 50, label);
            return answer;
        },
        options);
    ASSERT_TRUE(outcome.detached);
    owner.reset();
    server.stop();
    EXPECT_TRUE(jobs::wait_all(3000));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A committing job stopped before its commit: the wait outlasts the grace
// period, the work learns of the stop when it asks to commit and ends without
// its step; nothing runs on behind the caller.
TEST_F(Jobs, CommittingJobStoppedBeforeItsCommitIsWaitedFor)
{
    auto clicked = std::make_shared<std::atomic_bool>(false);
    bool stopping_shown = false;
    stop_after(100, [&, clicked](QProgressDialog* dlg) {
        clicked->store(true);
        stopping_shown = dlg->labelText() == QStringLiteral("در حال توقف ... (چند لحظه)");
    });
    auto committed = std::make_shared<std::atomic_bool>(false);
    jobs::RunOptions options;
    options.grace_ms = 1000;
    QElapsedTimer clock;
    clock.start();
    const jobs::Outcome outcome = jobs::run_to_end(
        &parent,
        [clicked, committed](const jobs::Progress&, const jobs::Commit& commit) {
            while (!clicked->load())
                QThread::msleep(5);
            QThread::msleep(1600);
            if (!commit())
                return QVariant(QStringLiteral("held back"));
            committed->store(true);
            return QVariant(QStringLiteral("done"));
        },
        options);
    EXPECT_GE(clock.elapsed(), 1600);
    EXPECT_TRUE(stopping_shown);
    EXPECT_FALSE(outcome.detached);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.result, QVariant(QStringLiteral("held back")));
    EXPECT_FALSE(committed->load());
    EXPECT_FALSE(jobs::busy());
}

// A stop asked after the commit is answered on the dialog: the step cannot be
// stopped; the dialog stays and the wait lasts until the work is done.
TEST_F(Jobs, CommittingJobPastItsCommitCannotBeStopped)
{
    auto committed = std::make_shared<std::atomic_bool>(false);
    auto clicked = std::make_shared<std::atomic_bool>(false);
    QString label_after_stop;
    bool still_shown = false;
    QObject body;  // timers set below end with the test, never firing into its finished locals
    std::function<void()> stop_when_committed = [&] {
        if (!committed->load()) {
            QTimer::singleShot(10, &body, stop_when_committed);
            return;
        }
        clicked->store(true);
        QProgressDialog* dlg = job_dialog();
        ASSERT_TRUE(dlg);
        dlg->findChild<QPushButton*>()->click();
        jobs_press_escape(dlg);
        label_after_stop = dlg->labelText();
        QTimer::singleShot(1200, &body, [&, dlg] { still_shown = job_dialog() == dlg && dlg->isVisible(); });
    };
    QTimer::singleShot(0, &body, stop_when_committed);
    jobs::RunOptions options;
    options.grace_ms = 1000;
    const jobs::Outcome outcome = jobs::run_to_end(
        &parent,
        [clicked, committed](const jobs::Progress&, const jobs::Commit& commit) {
            if (!commit())
                return QVariant(QStringLiteral("held back"));
            committed->store(true);
            while (!clicked->load())
                QThread::msleep(5);
            QThread::msleep(1600);
            return QVariant(QStringLiteral("done"));
        },
        options);
    EXPECT_EQ(label_after_stop, QStringLiteral("این مرحله قابل توقف نیست؛ تا پایان آن صبر کنید."));
    EXPECT_TRUE(still_shown);
    EXPECT_TRUE(outcome.ok());
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.result, QVariant(QStringLiteral("done")));
    EXPECT_FALSE(jobs::busy());
}

// A job nobody stopped reads as not stopped, even though closing the dialog asks to stop.
TEST_F(Jobs, NotStoppedUnlessTheUserStopped)
{
    const int port = server.port();
    const jobs::Outcome outcome = jobs::run(&parent, [port](const jobs::Progress&, const jobs::Cancelled&) {
        return http_get(port, QStringLiteral("/slow"));
    });
    EXPECT_EQ(outcome.result, QVariant(QStringLiteral("late")));
    EXPECT_FALSE(outcome.stopped);
}

// The busy indicator turns into a bar at the first total; a value past the
// total is held at it; an empty detail leaves the label.
TEST_F(Jobs, ProgressDrivesTheDialog)
{
    struct Snapshot {
        int maximum, value;
        QString label;
    };
    std::vector<Snapshot> seen;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (QProgressDialog* dlg = job_dialog()) {
            auto* bar = dlg->findChild<QProgressBar*>();
            seen.push_back({bar->maximum(), bar->value(), dlg->labelText()});
        }
    });
    sampler.start(5);
    std::atomic_int step{0};
    const jobs::Outcome outcome = jobs::run(&parent, [&step](const jobs::Progress& progress, const jobs::Cancelled&) {
        const auto hold = [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
        hold();
        progress(3, 0, QStringLiteral("اتصال"));
        hold();
        progress(4, 12, QString());
        hold();
        progress(15, 12, QStringLiteral("دریافت"));
        hold();
        return QVariant(1);
    });
    sampler.stop();
    ASSERT_TRUE(outcome.ok());
    auto saw = [&](int maximum, int value, const QString& label) {
        return std::any_of(seen.begin(), seen.end(), [&](const Snapshot& s) {
            return s.maximum == maximum && s.value == value && s.label == label;
        });
    };
    EXPECT_TRUE(saw(0, 0, QStringLiteral("در حال انجام ...")));
    EXPECT_TRUE(saw(0, 0, QStringLiteral("اتصال")));
    EXPECT_TRUE(saw(12, 4, QStringLiteral("اتصال")));
    EXPECT_TRUE(saw(12, 12, QStringLiteral("دریافت")));
}

// The dialog carries the caller's title, texts and range, right to left.
TEST_F(Jobs, DialogTakesTheOptions)
{
    QString title, cancel;
    bool rtl = false;
    int maximum = -1;
    QObject body;  // timers set below end with the test, never firing into its finished locals
    QTimer::singleShot(50, &body, [&] {
        QProgressDialog* dlg = job_dialog();
        ASSERT_TRUE(dlg);
        title = dlg->windowTitle();
        cancel = dlg->findChild<QPushButton*>()->text();
        rtl = dlg->layoutDirection() == Qt::RightToLeft;
        maximum = dlg->findChild<QProgressBar*>()->maximum();
    });
    jobs::RunOptions options;
    options.title = QStringLiteral("بروزرسانی");
    options.cancel_text = QStringLiteral("انصراف");
    options.total = 5;
    jobs::run(&parent,
              [](const jobs::Progress&, const jobs::Cancelled&) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(150));
                  return QVariant();
              },
              options);
    EXPECT_EQ(title, QStringLiteral("بروزرسانی"));
    EXPECT_EQ(cancel, QStringLiteral("انصراف"));
    EXPECT_TRUE(rtl);
    EXPECT_EQ(maximum, 5);
}

// With no live job wait_all answers true at once.
TEST(JobsIdle, WaitAllWithNothingLive)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(jobs::wait_all());
    EXPECT_LT(clock.elapsed(), 50);
    EXPECT_FALSE(jobs::busy());
}

}  // namespace

namespace {

class Page : public QWidget, public app::ui::widgets::ContextHolder {
public:
    explicit Page(app::services::base::Context* c) : ContextHolder(c) {}
};

// Topics that services announce on the worker thread reach the listeners on the
// main thread when the wait ends.
TEST(JobsContext, TopicsFlushedWhenTheWaitEnds)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx(company.db);
    QStringList heard;
    Qt::HANDLE listener_thread = nullptr;
    ctx.add_listener([&](const QString& topic) {
        heard << topic;
        listener_thread = QThread::currentThreadId();
    });
    Page page(&ctx);
    app::services::base::Context* shared = &ctx;
    const jobs::Outcome outcome = jobs::run(&page, [shared](const jobs::Progress&, const jobs::Cancelled&) {
        shared->notify(QStringLiteral("sms"));
        shared->notify(QStringLiteral("drivers"));
        shared->notify(QStringLiteral("sms"));
        return QVariant(true);
    });
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(heard, (QStringList{QStringLiteral("sms"), QStringLiteral("drivers")}));
    EXPECT_EQ(listener_thread, QThread::currentThreadId());
    EXPECT_TRUE(ctx.pending_topics().isEmpty());
}

// A parent without a Context: nothing to flush, the outcome as usual.
TEST(JobsContext, ParentWithoutContext)
{
    QWidget plain;
    EXPECT_TRUE(jobs::run(&plain, [](const jobs::Progress&, const jobs::Cancelled&) { return QVariant(2); }).ok());
}

}  // namespace

namespace {

// A burst of reports reaches the main thread as one signal carrying the last
// step with a total and the last non-empty detail, so the dialog ends as if
// every report had been applied in turn.
TEST(JobsProgress, BurstsMergeIntoOneReport)
{
    jobs::_Runner runner([](const jobs::Progress&, const jobs::Cancelled&) { return QVariant(); });
    int signals_sent = 0;
    QObject::connect(&runner, &jobs::_Runner::progress, [&] { ++signals_sent; });
    runner._emit(1, 0, QStringLiteral("اتصال"));
    runner._emit(2, 12, QString());
    runner._emit(5, 12, QStringLiteral("دریافت"));
    runner._emit(6, 0, QString());
    EXPECT_EQ(signals_sent, 1);
    const jobs::_Runner::Report merged = runner._take_report();
    EXPECT_EQ(merged.i, 5);
    EXPECT_EQ(merged.total, 12);
    EXPECT_EQ(merged.detail, QStringLiteral("دریافت"));
    runner._emit(7, 12, QString());
    EXPECT_EQ(signals_sent, 2);
    const jobs::_Runner::Report next = runner._take_report();
    EXPECT_EQ(next.i, 7);
    EXPECT_TRUE(next.detail.isEmpty());
}

}  // namespace
