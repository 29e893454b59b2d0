// Program log: line format and rotation at the size limit.
#include "app/core/log.h"
#include "support/temp_env.h"

#include <QFile>
#include <QRegularExpression>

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

TEST_F(LogTest, NothingIsWrittenBeforeSetUp)
{
    applog::get(QStringLiteral("t")).error(QStringLiteral("lost"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(applog::is_set_up());
}

}  // namespace
