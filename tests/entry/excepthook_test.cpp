// The last-chance hook shows its message through the kit's error box.
#include "app/core/log.h"
#include "app/ui/widgets/dialogs.h"
#include "entry/entry.h"
#include "support/temp_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace applog = app::core::log;

// A failure that escapes an event handler ends in one kit error box with its message.
TEST(Excepthook, ShowsTheKitErrorBox)
{
    testing_support::TempEnv env;
    app::ui::widgets::DialogSeam seam;
    entry::excepthook(std::make_exception_ptr(std::runtime_error("disk full")));
    ASSERT_EQ(seam.boxes().size(), 1);
    const app::ui::widgets::ShownBox& box = seam.boxes().first();
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, QStringLiteral("خطا"));
    EXPECT_EQ(box.text, QStringLiteral("خطای پیش‌بینی‌نشده:\ndisk full\n\nجزئیات در پوشه logs ذخیره شد."));
}

// The program log of a test, closed again whatever the test did.
struct LogFor {
    explicit LogFor(const QString& path) { applog::setup_file(path); }
    ~LogFor() { applog::shutdown(); }
    LogFor(const LogFor&) = delete;
    LogFor& operator=(const LogFor&) = delete;
};

// A message of any size (a library that puts a whole document in it) is told
// by its head and its tail, in the box as in the program log, neither of
// which grows with it.
TEST(Excepthook, HugeMessageIsToldByItsHeadAndTail)
{
    testing_support::TempEnv env;
    const QString path = env.data() + QStringLiteral("/logs/app.log");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const LogFor program_log(path);
    app::ui::widgets::DialogSeam seam;
    entry::excepthook(std::make_exception_ptr(std::runtime_error("HEAD" + std::string(8 << 20, 'x') + "TAIL")));
    ASSERT_EQ(seam.boxes().size(), 1);
    const QString text = seam.boxes().first().text;
    EXPECT_LT(text.size(), 5000);
    EXPECT_TRUE(text.startsWith(QStringLiteral("خطای پیش‌بینی‌نشده:\nHEADxxx"))) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("characters left out ...] xxx")));
    EXPECT_TRUE(text.contains(QStringLiteral("xxxTAIL\n\n")));
    const QByteArray logged = testing_support::read_bytes(path);
    EXPECT_LT(logged.size(), 6000);
    EXPECT_TRUE(logged.contains(" crash: Call chain")) << logged.left(200).toStdString();
    EXPECT_TRUE(logged.contains("xxxTAIL"));
}

// The program log as a stalled disk holds it: a pipe in the log file's place
// that the test reads only when told, so that a large record stays stuck in
// its write, with the log held, until then. The record is let through and the
// log closed at the end, however the test ended.
class StalledLog {
public:
    explicit StalledLog(const QString& path) : path_(path)
    {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
            fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0)
            applog::setup_file(path);
    }
    ~StalledLog()
    {
        release();
        applog::shutdown();
        if (fd_ >= 0)
            ::close(fd_);
        QFile::remove(path_);
    }
    StalledLog(const StalledLog&) = delete;
    StalledLog& operator=(const StalledLog&) = delete;
    bool made() const { return fd_ >= 0; }
    // Starts a record far larger than the pipe holds; true once it is stuck.
    bool hold()
    {
        writer_ = std::thread([this] {
            applog::get(QStringLiteral("test")).error(QString(1 << 20, QLatin1Char('x')));
            written_ = true;
        });
        for (int waited = 0; waited < 2000; waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (written_)
                return false;
        }
        return true;
    }
    // Reads the pipe until the stuck record is through.
    void release()
    {
        if (!writer_.joinable())
            return;
        char buffer[65536];
        while (!written_)
            if (::read(fd_, buffer, sizeof buffer) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        writer_.join();
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
    }
private:
    QString path_;
    int fd_ = -1;
    std::atomic<bool> written_ {false};
    std::thread writer_;
};

// The hook runs on the interface's thread: a program log that another record
// holds (stuck in a write to a stalled disk) holds it a second at most, and
// the user's box still comes, saying nothing of details written.
TEST(Excepthook, HeldProgramLogHoldsItUpASecondAtMost)
{
    testing_support::TempEnv env;
    const QString path = env.data() + QStringLiteral("/app.log");
    ASSERT_TRUE(QDir().mkpath(env.data()));
    StalledLog stalled(path);
    ASSERT_TRUE(stalled.made());
    ASSERT_TRUE(stalled.hold()) << "the record went through";
    // Should the hook wait for the log, the pipe is read after five seconds,
    // so that the test ends and tells how long it waited.
    std::atomic<bool> done {false};
    std::thread rescue([&stalled, &done] {
        for (int waited = 0; waited < 5000 && !done; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done)
            stalled.release();
    });
    app::ui::widgets::DialogSeam seam;
    QElapsedTimer clock;
    clock.start();
    entry::excepthook(std::make_exception_ptr(std::runtime_error("disk full")));
    const qint64 waited = clock.elapsed();
    done = true;
    rescue.join();
    EXPECT_LT(waited, 2500) << "the hook waited for the log";
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text, QStringLiteral("خطای پیش‌بینی‌نشده:\ndisk full"));
}

}  // namespace
