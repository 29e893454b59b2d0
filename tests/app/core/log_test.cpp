// Program log: line format and rotation at the size limit.
#include "app/core/log.h"
#include "support/temp_env.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace testing_support;
namespace applog = app::core::log;

namespace {

class LogTest : public ::testing::Test {
protected:
    void TearDown() override { applog::shutdown(); }
    TempEnv env;
    QString path = env.root() + QStringLiteral("/app.log");
};

TEST_F(LogTest, LineFormatAndLevelThreshold)
{
    applog::setup_file(path);
    applog::get(QStringLiteral("app.services.bills")).debug(QStringLiteral("dropped"));
    applog::get(QStringLiteral("app.services.bills")).info(QStringLiteral("سلام world"));
    applog::get(QStringLiteral("crash")).exception(QStringLiteral("boom"), QStringLiteral("  at f\n  at g\n"));
    const QString text = QString::fromUtf8(read_bytes(path));
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << text.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} INFO app\.services\.bills: سلام world$)"))
                    .match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" ERROR crash: boom")));
    EXPECT_EQ(lines[2], QStringLiteral("  at f"));
    EXPECT_FALSE(text.contains(QStringLiteral("dropped")));
}

TEST_F(LogTest, RotatesBeforeARecordWouldReachTheLimit)
{
    // A file of 1,999,990 bytes and a record that would pass 2,000,000: the record opens a new file.
    write_text(path, QByteArray(1999990, 'x'));
    applog::setup_file(path);
    applog::get(QStringLiteral("t")).info(QStringLiteral("first record"));
    EXPECT_EQ(QFile(path + QStringLiteral(".1")).size(), 1999990);
    EXPECT_TRUE(QString::fromUtf8(read_bytes(path)).endsWith(QStringLiteral("t: first record\n")));
}

TEST_F(LogTest, KeepsAtMostFiveOldFiles)
{
    applog::setup_file(path, 200, 5);
    for (int i = 0; i < 40; ++i)
        applog::get(QStringLiteral("t")).info(QStringLiteral("record %1 ").arg(i) + QString(100, QLatin1Char('y')));
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(QFile::exists(path + QLatin1Char('.') + QString::number(i))) << i;
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".6")));
    // The newest old file holds the record just before the current one.
    EXPECT_TRUE(QString::fromUtf8(read_bytes(path)).contains(QStringLiteral("record 39 ")));
    EXPECT_TRUE(QString::fromUtf8(read_bytes(path + QStringLiteral(".1"))).contains(QStringLiteral("record 38 ")));
}

// A record stuck in a write (here to a pipe nobody reads, as to a stalled
// disk) holds the log; a record given a bounded wait gives up on it and says
// so, and once the stuck write goes through the log takes records again, each
// one whole.
TEST_F(LogTest, BoundedWaitGivesUpOnAHeldLog)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    applog::setup_file(path);
    const applog::Logger log(QStringLiteral("t"));
    std::atomic<bool> written {false};
    std::thread stuck([&written] {
        applog::get(QStringLiteral("big")).error(QString(1 << 20, QLatin1Char('x')));
        written = true;
    });
    // The big record fills the pipe and stays in its write, holding the log.
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    const auto waiting = [reader] {
        int bytes = 0;
        return ::ioctl(reader, FIONREAD, &bytes) == 0 ? bytes : -1;
    };
    for (int waited = 0; waited < 10000 && waiting() < capacity; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(waiting(), capacity);
    EXPECT_FALSE(log.write_within(applog::Level::Error, QStringLiteral("given up"), std::chrono::milliseconds(100)));
    QByteArray seen;
    char buffer[65536];
    while (!written) {
        if (const ssize_t got = ::read(reader, buffer, sizeof buffer); got > 0)
            seen.append(buffer, got);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stuck.join();
    EXPECT_TRUE(log.write_within(applog::Level::Error, QStringLiteral("after"), std::chrono::seconds(5)));
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, got);
    applog::shutdown();
    ::close(reader);
    EXPECT_TRUE(seen.contains(" ERROR big: " + QByteArray(1 << 20, 'x') + '\n'));
    EXPECT_TRUE(seen.endsWith(" ERROR t: after\n")) << seen.right(200).toStdString();
    EXPECT_FALSE(seen.contains("given up"));
}

TEST_F(LogTest, NothingIsWrittenBeforeSetUp)
{
    applog::get(QStringLiteral("t")).error(QStringLiteral("lost"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(applog::is_set_up());
}

}  // namespace
