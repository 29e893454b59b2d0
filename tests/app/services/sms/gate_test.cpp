// The sending gate: quiet hours, the daily cap, blocked recipients set apart.
#include "app/core/clock.h"
#include "app/services/bills/fixture.h"
#include "app/services/sms/policy.h"

#include <QDateTime>

#include <memory>

namespace policy = app::services::sms_policy;
using namespace bills_testing;

namespace {

const QString QUIET_TEXT = QStringLiteral(
    "ارسال پیامک بین ساعت 22 شب تا 8 صبح انجام نمی‌شود.\nاین محدودیت برای جلوگیری از شکایت گیرندگان است.\n\n"
    "برای آزمایش تنظیمات پنل، دکمه «ارسال آزمایشی» در «پیامک ← تنظیمات» در هر ساعتی کار می‌کند.");

QString cap_text(int used)
{
    return QStringLiteral("سقف ارسال روزانه 500 قطعه است و امروز ") + QString::number(used) +
           QStringLiteral(" قطعه فرستاده‌اید.\nبقیه را فردا بفرستید.");
}

// 1 August 2024 is 1403/05/11 in Tehran.
QDateTime at(int hour, int minute) { return QDateTime(QDate(2024, 8, 1), QTime(hour, minute)); }

class SmsGateTest : public CompanyTest {
protected:
    void log_row(const QString& date, int parts, const QString& status = QStringLiteral("sent"),
                 const QString& error = {})
    {
        insert(QStringLiteral("sms_log"), {{"date", date}, {"mobile", "09120000000"}, {"text", "x"},
                                           {"parts", parts}, {"status", status},
                                           {"error", error.isEmpty() ? QVariant() : QVariant(error)}});
    }
};

struct HourCase {
    int hour;
    int minute;
    bool test;
    bool allowed;
};

// Refused from 22:00 until 07:59 inclusive; the test option lifts the hours only.
TEST_F(SmsGateTest, QuietHours)
{
    const QList<HourCase> cases{
        {7, 59, false, false}, {8, 0, false, true},  {21, 59, false, true}, {22, 0, false, false},
        {0, 0, false, false},  {7, 59, true, true},  {8, 0, true, true},    {21, 59, true, true},
        {22, 0, true, true},   {23, 30, true, true},
    };
    for (const HourCase& c : cases) {
        app::core::clock::FixedClock clock(at(c.hour, c.minute));
        const QString message = refusal([&] { policy::check_can_send(*ctx, 1, c.test); });
        EXPECT_EQ(message, c.allowed ? QString() : QUIET_TEXT)
            << c.hour << ":" << c.minute << (c.test ? " test" : "");
    }
}

// Today's sent parts count; failed rows and other days do not. 490 + 10 reaches
// the cap and passes, 490 + 11 is refused naming 490, also for a test send.
TEST_F(SmsGateTest, DailyCap)
{
    app::core::clock::FixedClock clock(at(10, 0));
    log_row(QStringLiteral("1403/05/11"), 400);
    log_row(QStringLiteral("1403/05/11"), 90);
    log_row(QStringLiteral("1403/05/11"), 100, QStringLiteral("failed"));
    log_row(QStringLiteral("1403/05/10"), 100);
    EXPECT_EQ(policy::used_today(*ctx), 490);
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 10); }), QString());
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 11); }), cap_text(490));
    app::core::clock::set_fixed(at(23, 0));
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 10, true); }), QString());
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 11, true); }), cap_text(490));
    // At night the hours are judged first.
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 11); }), QUIET_TEXT);
    app::core::clock::set_fixed(at(10, 0));
    log_row(QStringLiteral("1403/05/11"), 10);
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 0); }), QString());
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 1); }), cap_text(500));
}

// A message whose outcome is not known (the send log's «نامشخص»: a failed
// row whose error follows the mark) may be at the panel and counts; a plain
// failure, one that only mentions the word, and yesterday's do not.
TEST_F(SmsGateTest, UnknownOutcomesCountTowardTheCap)
{
    app::core::clock::FixedClock clock(at(10, 0));
    log_row(QStringLiteral("1403/05/11"), 490);
    log_row(QStringLiteral("1403/05/11"), 5, QStringLiteral("failed"),
            QStringLiteral("نامشخص — پنل پیامک در مهلت تعیین‌شده پاسخ نداد."));
    log_row(QStringLiteral("1403/05/11"), 7, QStringLiteral("failed"), QStringLiteral("credit not enough"));
    log_row(QStringLiteral("1403/05/11"), 7, QStringLiteral("failed"), QStringLiteral("خطا: نامشخص — "));
    log_row(QStringLiteral("1403/05/10"), 7, QStringLiteral("failed"), QStringLiteral("نامشخص — x"));
    EXPECT_EQ(policy::used_today(*ctx), 495);
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 5); }), QString());
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 6); }), cap_text(495));
}

// A file from before the failed sends had an index of their own gains it at
// its opening, and today's sum then reads no row of the log: every send pays
// for it, on a log of hundreds of thousands of rows.
TEST_F(SmsGateTest, TodaysSumReadsTheIndexesAloneInAnOlderFile)
{
    app::core::clock::FixedClock clock(at(10, 0));
    log_row(QStringLiteral("1403/05/11"), 490);
    log_row(QStringLiteral("1403/05/11"), 5, QStringLiteral("failed"), QStringLiteral("نامشخص — x"));
    log_row(QStringLiteral("1403/05/11"), 7, QStringLiteral("failed"), QStringLiteral("credit not enough"));
    exec(QStringLiteral("DROP INDEX IF EXISTS ix_sms_log_failed_day"));
    db.initialize();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                   "AND name = 'ix_sms_log_failed_day'")),
              1);
    // The statement as it ran, its values written in; new connections trace it.
    const auto statements = std::make_shared<QStringList>();
    Database::set_trace([statements](const QString& sql) { *statements << sql; });
    db.dispose();
    const qint64 used = policy::used_today(*ctx);
    Database::set_trace({});
    db.dispose();
    EXPECT_EQ(used, 495);
    ASSERT_FALSE(statements->isEmpty());
    QStringList plan;
    for (const auto& row : db.fetchall(QStringLiteral("EXPLAIN QUERY PLAN ") + statements->last()))
        plan << row.value(QStringLiteral("detail")).toString();
    const QString text = plan.join(QLatin1Char('\n'));
    EXPECT_EQ(plan.filter(QStringLiteral("SEARCH sms_log USING COVERING INDEX")).size(), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ix_sms_log_failed_day"))) << text.toStdString();
}

// A new day starts from nothing.
TEST_F(SmsGateTest, EmptyLogUsesNothing)
{
    app::core::clock::FixedClock clock(at(9, 0));
    EXPECT_EQ(policy::used_today(*ctx), 0);
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 500); }), QString());
    EXPECT_EQ(refusal([&] { policy::check_can_send(*ctx, 501); }), cap_text(0));
}

// Rows keep their order in both lists; every writing of a blocked number is
// set apart; rows without a number or with no mobile number stay sendable.
TEST_F(SmsGateTest, FilterRecipients)
{
    policy::block(*ctx, QStringLiteral("09121234567"));
    const QList<QVariantMap> rows{
        {{"name", "a"}, {"mobile", "09120000001"}},
        {{"name", "b"}, {"mobile", "+98 912 123 4567"}},
        {{"name", "c"}},
        {{"name", "d"}, {"mobile", "۰۹۱۲۱۲۳۴۵۶۷"}},
        {{"name", "e"}, {"mobile", "021-5550"}},
        {{"name", "f"}, {"mobile", ""}},
    };
    const auto [sendable, blocked] = policy::filter_recipients(*ctx, rows);
    auto names = [](const QList<QVariantMap>& list) {
        QStringList out;
        for (const QVariantMap& r : list)
            out << r.value("name").toString();
        return out;
    };
    EXPECT_EQ(names(sendable), (QStringList{"a", "c", "e", "f"}));
    EXPECT_EQ(names(blocked), (QStringList{"b", "d"}));
    EXPECT_EQ(blocked.first(), rows.at(1));
}

}  // namespace
