// What the send log and the day's cap make of messages whose outcome is not
// known, sent through the real child (the built program as `--sms-worker`) to
// the scripted loopback panel (tests/support/sms_panel.py, over plain HTTP):
// an unknown outcome counts toward the cap, the message in flight has its row
// even when the program is killed, and after a stop the user may go on
// without the recipient whose message was under way.
#include "app/core/clock.h"
#include "app/core/db/db.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/runner.h"
#include "app/services/sms/sms.h"
#include "app/ui/pages/sms_pages/send.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/process_group.h"
#include "support/sms_panel.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <memory>

using app::services::base::Context;
using app::ui::widgets::DialogSeam;
using testing_support::program_path;
using testing_support::TestCompany;
namespace pages = app::ui::pages::sms_pages;
namespace policy = app::services::sms_policy;

namespace {

const QDateTime OUTCOME_NOW(QDate(2024, 8, 1), QTime(10, 0));
const char* KILLED_COMPANY_ENV = "VELCURIN_SMS_KILLED_COMPANY";

// A number the panel's script picks by its last two digits ("31" accepted,
// "12" never answered, "13" read and dropped); `n` keeps numbers apart.
QString outcome_number(int n, const char* script)
{
    return QStringLiteral("0912%1").arg(n, 5, 10, QLatin1Char('0')) + QLatin1String(script);
}

QVariantMap outcome_row(const QString& mobile, const QString& name = {})
{
    return {{"valid", true}, {"mobile", mobile}, {"name", name}, {"text", "بار شما رسید"}, {"kind", "driver"}};
}

QStringList outcome_mobiles(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& r : rows)
        out << r.toMap().value(QStringLiteral("mobile")).toString();
    return out;
}

void setup_panel(app::core::db::Database& db, const QString& url)
{
    db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    db.set_setting(QStringLiteral("sms_url"), url);
    db.set_setting(QStringLiteral("sms_rate_per_min"), QStringLiteral("0"));
}

class SmsOutcomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(panel.running());
        app::core::clock::set_fixed(OUTCOME_NOW);
        const qint64 uid = company.add_user(QStringLiteral("sara"), QStringLiteral("admin"));
        ctx = std::make_unique<Context>(company.db,
                                        TestCompany::session(QStringLiteral("admin"), uid, QStringLiteral("sara")));
        setup_panel(company.db, panel.url(QStringLiteral("/send?to={to}&text={text}")));
        options.worker_cmd = {program_path(), QStringLiteral("--sms-worker")};
    }
    void TearDown() override { app::core::clock::reset(); }

    qint64 logged(const QString& where)
    {
        return company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE ") + where).toLongLong();
    }
    qint64 logged_unknown(const QString& mobile)
    {
        return company.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE mobile = :m AND status = 'failed' AND "
                                   "substr(error, 1, length(:k)) = :k"),
                    {{QStringLiteral("m"), mobile}, {QStringLiteral("k"), app::services::sms::UNKNOWN_MARK}})
            .toLongLong();
    }

    testing_support::SmsPanel panel{testing_support::PanelCert::Plain};
    TestCompany company;
    std::unique_ptr<Context> ctx;
    pages::RunOptions options;
    QWidget parent;
    DialogSeam seam;
};

// 490 parts sent, then a batch of ten of which five end unknown, then a batch
// of five: the five unknown may be at the panel, so the day's 500 parts are
// used up and the last batch is refused, nothing of it sent.
TEST_F(SmsOutcomeTest, UnknownOutcomesCountTowardTheDaysCap)
{
    app::services::sms::_log(*ctx, {{"kind", "bulk"},      {"mobile", outcome_number(1, "31")},
                                    {"text", "بار شما رسید"}, {"parts", 490},
                                    {"status", "sent"},     {"provider", "custom"}});
    ASSERT_EQ(policy::used_today(*ctx), 490);
    QList<QVariantMap> ten;
    for (int i = 0; i < 5; ++i) {
        ten << outcome_row(outcome_number(100 + i, "31"));
        ten << outcome_row(outcome_number(200 + i, "13"));
    }
    const auto first = pages::_run_send(&parent, *ctx, ten, QStringLiteral("bulk"), options);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->value("sent").toInt(), 5);
    ASSERT_EQ(first->value("uncertain_rows").toList().size(), 5);
    EXPECT_EQ(policy::used_today(*ctx), 500);

    QList<QVariantMap> five;
    for (int i = 0; i < 5; ++i)
        five << outcome_row(outcome_number(300 + i, "31"));
    const auto second = pages::_run_send(&parent, *ctx, five, QStringLiteral("bulk"), options);
    EXPECT_FALSE(second.has_value());
    for (const QVariantMap& row : five)
        EXPECT_EQ(panel.count(row.value("mobile").toString()), 0);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.contains(QStringLiteral(" قطعه است و امروز 500 قطعه"))) << seam.boxes()[0].text.toStdString();
}

// The program killed (SIGKILL, with its sending child: the whole group) while
// the panel holds a message: that message has its send-log row, «نامشخص»,
// and it counts toward the day's cap.
TEST_F(SmsOutcomeTest, KilledProgramLeavesARowForTheMessageInFlight)
{
    const QString held = outcome_number(1, "12");
    const QString before = outcome_number(2, "31");
    QProcess sender;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.startsWith(QLatin1String("GTEST_")))
            env.remove(key);
    env.insert(QString::fromLatin1(KILLED_COMPANY_ENV), company.path);
    sender.setProcessEnvironment(env);
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    testing_support::own_group(sender);
    sender.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=SmsOutcomeSender.SendsUntilKilled")});
    ASSERT_TRUE(sender.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (panel.count(held) == 0 && waited.elapsed() < 60000 && sender.state() == QProcess::Running)
        QThread::msleep(20);
    // The message is at the panel; the program goes down a moment later.
    QThread::msleep(400);
    const bool reached = panel.count(held) == 1;
    testing_support::kill_group(sender);
    ASSERT_TRUE(reached);
    EXPECT_EQ(sender.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(logged(QStringLiteral("mobile = '%1' AND status = 'sent'").arg(before)), 1);
    EXPECT_EQ(logged(QStringLiteral("mobile = '%1'").arg(held)), 1);
    EXPECT_EQ(logged_unknown(held), 1);
    EXPECT_EQ(policy::used_today(*ctx), 2);
}

// The program of KilledProgramLeavesARowForTheMessageInFlight: sends to the
// company and panel it is given until it is killed.
TEST(SmsOutcomeSender, SendsUntilKilled)
{
    const QString path = qEnvironmentVariable(KILLED_COMPANY_ENV);
    if (path.isEmpty())
        GTEST_SKIP() << "the sending program of KilledProgramLeavesARowForTheMessageInFlight";
    app::core::clock::set_fixed(OUTCOME_NOW);
    app::core::db::Database db(path);
    db.initialize();
    const qint64 uid = db.scalar(QStringLiteral("SELECT id FROM users WHERE username = 'sara'")).toLongLong();
    Context ctx(db, TestCompany::session(QStringLiteral("admin"), uid, QStringLiteral("sara")));
    pages::RunOptions options;
    options.worker_cmd = {program_path(), QStringLiteral("--sms-worker")};
    QWidget parent;
    pages::_run_send(&parent, ctx,
                     {outcome_row(outcome_number(2, "31")), outcome_row(outcome_number(1, "12")),
                      outcome_row(outcome_number(3, "31"))},
                     QStringLiteral("bulk"), options);
    ADD_FAILURE() << "the send ended before it was killed";
}

// Presses "توقف" of the progress window from the keyboard.
void outcome_press_stop(QWidget* window)
{
    auto* button = window->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

// A stop while the panel holds a message: the question to go on offers to go
// on without that recipient, and so the rest goes and that message is not
// sent again; its row stays «نامشخص» and it is summed as unknown.
TEST_F(SmsOutcomeTest, GoingOnWithoutTheRecipientInFlight)
{
    // Options of the body's own, so that the hook and what it counts end with it.
    pages::RunOptions run = options;
    run.cap = 0.5;
    const QString held = outcome_number(4, "12");
    int ticks_since_held = -1;
    run.on_tick = [&](QWidget* window) {
        if (ticks_since_held < 0 && panel.count(held) == 1)
            ticks_since_held = 0;
        // A pass later, so that the send's start has been taken in.
        if (ticks_since_held >= 0 && ++ticks_since_held == 2)
            outcome_press_stop(window);
    };
    seam.answer_next(QMessageBox::Yes);  // go on without the one in flight
    const QList<QVariantMap> rows{outcome_row(held, QStringLiteral("در راه")),
                                  outcome_row(outcome_number(5, "31"), QStringLiteral("دوم")),
                                  outcome_row(outcome_number(6, "31"), QStringLiteral("سوم"))};
    const auto res = pages::send_rows(&parent, *ctx, rows, QStringLiteral("bulk"), run);
    ASSERT_TRUE(res.has_value());
    ASSERT_GE(ticks_since_held, 2);
    ASSERT_GE(seam.boxes().size(), 1);
    const auto& question = seam.boxes()[0];
    EXPECT_TRUE(question.text.contains(QStringLiteral("در راه"))) << question.text.toStdString();
    EXPECT_EQ(question.button_texts.value(QMessageBox::Yes).first, QStringLiteral("ادامه بدون این گیرنده"));
    EXPECT_EQ(panel.count(held), 1);
    EXPECT_EQ(panel.count(outcome_number(5, "31")), 1);
    EXPECT_EQ(panel.count(outcome_number(6, "31")), 1);
    EXPECT_EQ(res->value("sent").toInt(), 2);
    EXPECT_EQ(outcome_mobiles(res->value("uncertain_rows").toList()), QStringList{held});
    EXPECT_EQ(logged(QStringLiteral("mobile = '%1'").arg(held)), 1);
    EXPECT_EQ(logged_unknown(held), 1);
    EXPECT_TRUE(res->value("remaining").toList().isEmpty());
}

}  // namespace
