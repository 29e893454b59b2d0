// The in-process batch sender against the loopback panel: preparation counts,
// the rate spacing from send starts, a stop mid-batch, failures kept apart.
#include "app/core/clock.h"
#include "app/core/secretbox.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/bills/fixture.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/sms.h"
#include "support/sms_panel.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <memory>

namespace sms = app::services::sms;
namespace gw = app::core::sms_gateway;
using namespace bills_testing;
using testing_support::SmsPanel;

namespace {

// A number the panel answers by its last two digits; `lead` tells apart
// numbers of the same answer.
QString batch_number(const char* last_two, int lead = 0)
{
    // Pads `lead` to five digits so the number keeps eleven in all: `batch_number("01", 7)` gives
    // 0912 + 00007 + 01 = 09120000701. A lead above 99999 would make it longer.
    return QStringLiteral("0912%1").arg(lead, 5, 10, QLatin1Char('0')) + QString::fromLatin1(last_two);
}

// Rows share kind `driver`, id 5 and one template, which the log queries below rely on: the id is
// looked up there as `driver_id = 5`. Tests that need another template or text overwrite the key
// in the returned map.
QVariantMap target(const QString& mobile, const QString& name = {}, bool valid = true)
{
    return {{"valid", valid}, {"mobile", mobile}, {"name", name}, {"text", QStringLiteral("سلام")},
            {"kind", "driver"}, {"id", 5}, {"template", "visit_office"}};
}

class SmsBatchTest : public CompanyTest {
protected:
    // One panel serves the whole suite, so its request counts carry over from test to test. A test
    // that checks a count needs a number no other test uses, or must compare with the count taken
    // beforehand.
    static void SetUpTestSuite() { panel_ = std::make_unique<SmsPanel>(); }
    static void TearDownTestSuite() { panel_.reset(); }
    void SetUp() override
    {
        // The base fixture goes first because the settings below are written through its `db`.
        CompanyTest::SetUp();
        ASSERT_TRUE(panel_->running());
        gw::_set_ca_file(panel_->ca_file());
        // 2024-08-01 is 1403/05/11 in the Jalali calendar, the date on the seeded `sms_log` rows;
        // with another fixed day those rows would no longer count toward today's cap.
        app::core::clock::set_fixed(QDateTime(QDate(2024, 8, 1), QTime(10, 0)));
        db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
        db.set_setting(QStringLiteral("sms_url"), panel_->url(QStringLiteral("/send?to={to}&text={text}")));
        // Rate 0 means no gap, so tests that don't set their own rate run without waiting.
        db.set_setting(QStringLiteral("sms_rate_per_min"), QStringLiteral("0"));
    }
    void TearDown() override
    {
        // The fixed clock and the CA file are set outside the fixture object, so they are undone
        // here or they would leak into later tests of the same process.
        app::core::clock::reset();
        gw::_set_ca_file({});
        CompanyTest::TearDown();
    }
    static std::unique_ptr<SmsPanel> panel_;
};

std::unique_ptr<SmsPanel> SmsBatchTest::panel_;

TEST_F(SmsBatchTest, RateSettingGivesTheGap)
{
    // The gap is 60 divided by the whole-number rate: 120 gives 0.5 s, and 30.7 is cut to 30 and
    // gives 2.0 s. Empty or unreadable text falls back to one second, while an explicit 0 turns
    // spacing off.
    const QList<std::pair<QString, double>> cases{
        {"0", 0.0}, {"", 1.0}, {"abc", 1.0}, {"120", 0.5}, {"30.7", 2.0}, {"60", 1.0}};
    for (const auto& [stored, gap] : cases) {
        db.set_setting(QStringLiteral("sms_rate_per_min"), stored);
        EXPECT_DOUBLE_EQ(sms::prepare_targets(*ctx, {}).gap, gap) << stored.toStdString();
    }
}

// The preparation hands on the parts the day's cap still allows, for the
// sender to stop at.
TEST_F(SmsBatchTest, PreparationHandsOnTheDaysRoom)
{
    insert(QStringLiteral("sms_log"), {{"date", "1403/05/11"}, {"mobile", "09120000000"}, {"text", "x"},
                                       {"parts", 490}, {"status", "sent"}});
    // 490 parts used and 10 left put the cap at 500. The target being prepared is not deducted:
    // `parts_left` is the room before the batch starts.
    EXPECT_EQ(sms::prepare_targets(*ctx, {target(batch_number("01"))}).parts_left, 10);
}

TEST_F(SmsBatchTest, SendsCountsAndLogsEveryAttempt)
{
    db.set_setting(app::services::sms_policy::BLOCK_KEY, batch_number("03"));
    // In order: accepted, refused by the panel, blocked, no number, marked invalid, refused again.
    // The two refused rows share a name and a panel answer, so that their error lines come out
    // identical.
    const QList<QVariantMap> rows{
        target(batch_number("01"), QStringLiteral("اول")), target(batch_number("06"), QStringLiteral("دوم")),
        target(batch_number("03")),                         target(QString()),
        target(batch_number("01"), {}, false),              target(batch_number("06", 1), QStringLiteral("دوم")),
    };
    QList<int> positions;
    const QVariantMap summary =
        sms::send_batch(*ctx, rows, QStringLiteral("bulk"), [&](int i, int n, const QVariantMap&) {
            // Positions count from 1 over the rows really attempted, so `n` is 3 here and not 6.
            positions << i;
            EXPECT_EQ(n, 3);
        });
    EXPECT_EQ(summary.value("sent").toInt(), 1);
    EXPECT_EQ(summary.value("failed").toInt(), 2);
    EXPECT_EQ(summary.value("skipped").toInt(), 3);
    // Blocked rows are also part of `skipped`: 1 sent + 2 failed + 3 skipped make the total of 6.
    EXPECT_EQ(summary.value("blocked").toInt(), 1);
    EXPECT_EQ(summary.value("total").toInt(), 6);
    EXPECT_FALSE(summary.value("stopped").toBool());
    EXPECT_EQ(summary.value("errors").toStringList().size(), 1);  // the same line once
    EXPECT_EQ(summary.value("failed_rows").toList().size(), 2);
    EXPECT_TRUE(summary.value("remaining").toList().isEmpty());
    EXPECT_EQ(positions, (QList<int>{1, 2, 3}));
    // Failed attempts are logged beside the sent one; skipped rows leave no log row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE driver_id = 5 AND template = 'visit_office'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE status = 'failed'")), 2);
    // The audit log gets one entry for the batch, not one per message.
    EXPECT_EQ(audit_count(QStringLiteral("sms"), QStringLiteral("sms")), 1);
}

// One message per number: two rows of one phone, written two ways (one owner
// of two trucks), reach the panel once; the repeat counts as skipped.
TEST_F(SmsBatchTest, OneNumberInTwoWritingsGetsOneMessage)
{
    // Lead 7 is used by no other test, so the panel's suite-wide count for this number can be
    // checked as exactly 1.
    const QString number = batch_number("01", 7);
    const QVariantMap summary = sms::send_batch(
        *ctx, {target(number, QStringLiteral("کامیون اول")), target(QStringLiteral("+98 912 000 0701"), QStringLiteral("کامیون دوم")),
               target(batch_number("01", 8))});
    EXPECT_EQ(summary.value("sent").toInt(), 2);
    EXPECT_EQ(summary.value("skipped").toInt(), 1);
    EXPECT_EQ(panel_->count(number), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_log WHERE mobile = '%1'").arg(number)), 1);
    // The number is already in the log by now, yet one target remains: repeats are judged within
    // the given list, not against earlier sends. The Persian digits spell the same number.
    const sms::Prepared prepared =
        sms::prepare_targets(*ctx, {target(number), target(QStringLiteral("۰۹۱۲۰۰۰۰۷۰۱")), target(number)});
    EXPECT_EQ(prepared.targets.size(), 1);
    EXPECT_EQ(prepared.repeated, 2);
}

// Spaced from the starts of sends: three sends at 0.3 s take about 0.6 s.
TEST_F(SmsBatchTest, SpacesSendsFromTheirStarts)
{
    // 60 / 200 = 0.3 s. Three sends have two gaps between them, hence the 600 ms floor; the upper
    // bound is loose to allow for a slow machine.
    db.set_setting(QStringLiteral("sms_rate_per_min"), QStringLiteral("200"));
    QElapsedTimer timer;
    timer.start();
    const QVariantMap summary = sms::send_batch(
        *ctx, {target(batch_number("01")), target(batch_number("01", 1)), target(batch_number("01", 2))});
    EXPECT_EQ(summary.value("sent").toInt(), 3);
    EXPECT_GE(timer.elapsed(), 600);
    EXPECT_LT(timer.elapsed(), 3000);
}

// A stop during the third send (a panel that never answers) gives it up: two
// rows logged, the third heads `remaining`, the audit entry still written.
TEST_F(SmsBatchTest, StopDuringASendReturnsTheRest)
{
    QElapsedTimer timer;
    const QList<QVariantMap> rows{target(batch_number("01")), target(batch_number("06")), target(batch_number("12")),
                                  target(batch_number("01", 1))};
    int done = 0;
    timer.start();
    const QVariantMap summary = sms::send_batch(
        *ctx, rows, QStringLiteral("bulk"), [&](int, int, const QVariantMap&) {
            // Restarting at the second report makes the 500 ms of the stop condition run from
            // there, when the third send is under way. The `done >= 2` test keeps a slow start
            // from stopping the batch early.
            if (++done == 2)
                timer.restart();
        },
        [&] { return done >= 2 && timer.elapsed() > 500; });
    EXPECT_TRUE(summary.value("stopped").toBool());
    // Checked as a sum because the first number is accepted and the second refused.
    EXPECT_EQ(summary.value("sent").toInt() + summary.value("failed").toInt(), 2);
    const QVariantList remaining = summary.value("remaining").toList();
    ASSERT_EQ(remaining.size(), 2);
    EXPECT_EQ(remaining.first().toMap().value("mobile").toString(), batch_number("12"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_log")), 2);
    EXPECT_EQ(audit_count(QStringLiteral("sms"), QStringLiteral("sms")), 1);
    // Measured from the restart, so it shows that the hanging send is cut short soon after the
    // stop.
    EXPECT_LT(timer.elapsed(), 2500);
}

// A portal account batch: the panel gets the password in the text, the send log
// and the audit log only its mask.
TEST_F(SmsBatchTest, PortalPasswordMaskedInTheRecords)
{
    const QString pass = QStringLiteral("Qp-4471x");
    QVariantMap row = target(batch_number("01"), QStringLiteral("شرکت نمونه"));
    row.insert("text", QStringLiteral("نام کاربری: c-1 رمز: ") + pass);
    row.insert("template", "portal_account");
    row.insert("pass", pass);
    // Other tests send to this number too, so only the increase is checked.
    const int before = panel_->count(batch_number("01"));
    EXPECT_EQ(sms::send_batch(*ctx, {row}).value("sent").toInt(), 1);
    EXPECT_EQ(panel_->count(batch_number("01")), before + 1);
    // The password has only letters, digits and a hyphen, which URL encoding leaves as they are,
    // so it can be searched for directly in the request path.
    EXPECT_TRUE(panel_->requests().last().value("path").toString().contains(pass));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT text FROM sms_log")).toString(),
              QStringLiteral("نام کاربری: c-1 رمز: ") + sms::PASS_MASK);
    // Joins the details of all audit entries, so the password would be found in whichever one held
    // it.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT group_concat(COALESCE(details, ''), ' ') FROM audit_log")).toString().contains(pass));
}

TEST_F(SmsBatchTest, WholeBatchWeighedAgainstTheCap)
{
    // 498 + 3 one-part messages = 501, one over the cap of 500.
    insert(QStringLiteral("sms_log"), {{"date", "1403/05/11"}, {"mobile", "09120000000"}, {"text", "x"}, {"parts", 498}});
    const QString message =
        refusal([&] { sms::send_batch(*ctx, {target(batch_number("01")), target(batch_number("01", 1)), target(batch_number("01", 2))}); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("سقف ارسال روزانه"))) << message.toStdString();
    // Only the seeded row is there: the batch is refused whole, though its first two messages
    // would have fitted.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sms_log")), 1);
    // View permission alone is refused even for an empty list, so the refusal does not depend on
    // there being anything to send.
    EXPECT_EQ(refusal([&] { sms::send_batch(*with_permissions({QStringLiteral("sms.view")}), {}); }), DENIED);
}

}  // namespace
