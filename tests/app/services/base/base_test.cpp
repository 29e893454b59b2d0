// Topic notifications across threads, and the field validators.
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/services/base/base.h"
#include "support/temp_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <limits>
#include <vector>

using namespace app::services::base;

namespace {

// Runs the work on a new QThread and returns when it has ended. As the caller blocks meanwhile,
// the work may capture locals by reference, and their values can be read right afterwards without
// a lock.
void on_worker(const std::function<void()>& work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    // The wait has to come before the pointer goes out of scope, because destroying a QThread that
    // is still running aborts the process.
    thread->wait();
}

TEST(NotifierTest, WorkerTopicsWaitOnceEachForTheMainThread)
{
    // Off the main thread a topic is queued once, in first-queued order, until a flush.
    Notifier notifier;
    QStringList heard;
    notifier.add_listener([&](const QString& topic) { heard << topic; });
    on_worker([&] {
        notifier.notify(QStringLiteral("bills"));
        notifier.notify(QStringLiteral("bills"));
        notifier.notify(QStringLiteral("bills"));
        notifier.notify(QStringLiteral("debts"));
    });
    // Notifying from the worker called no listener. The test runs no event loop, so nothing here
    // can deliver the topics before flush is called by hand.
    EXPECT_TRUE(heard.isEmpty());
    // Four calls leave two entries: the repeats of "bills" fold into the first one, which keeps
    // its place ahead of "debts".
    EXPECT_EQ(notifier.pending_topics(), (QStringList{QStringLiteral("bills"), QStringLiteral("debts")}));

    // A flush from a worker must do nothing. If it delivered, listeners would run on the wrong
    // thread; if it merely cleared the list, the topics would be lost.
    on_worker([&] { notifier.flush(); });
    EXPECT_EQ(notifier.pending_topics(), (QStringList{QStringLiteral("bills"), QStringLiteral("debts")}));
    EXPECT_TRUE(heard.isEmpty());

    notifier.flush();
    EXPECT_EQ(heard, (QStringList{QStringLiteral("bills"), QStringLiteral("debts")}));
    EXPECT_TRUE(notifier.pending_topics().isEmpty());
}

TEST(NotifierTest, MainThreadNotifyLeavesPendingTopicsAlone)
{
    // The main-thread path neither reads nor changes the pending list.
    Notifier notifier;
    // The worker has finished before the main thread notifies, so "sms" is surely pending by then.
    // A main-thread call that flushed as a side effect would leave the list empty, and one that
    // queued would add "bills".
    on_worker([&] { notifier.notify(QStringLiteral("sms")); });
    notifier.notify(QStringLiteral("bills"));
    EXPECT_EQ(notifier.pending_topics(), QStringList{QStringLiteral("sms")});
}

TEST(NotifierTest, AThrowingListenerIsLoggedAndOthersStillRun)
{
    // A failing listener must not stop the rest nor reach the caller, and leaves a log line.
    testing_support::TempEnv env;
    const QString log_path = env.root() + QStringLiteral("/app.log");
    app::core::log::setup_file(log_path);
    Notifier notifier;
    QStringList heard;
    // The throwing listener is registered first, so the second one hearing "drivers" shows that
    // delivery went on past the exception.
    notifier.add_listener([](const QString&) { throw std::runtime_error("page gone"); });
    const int second = notifier.add_listener([&](const QString& topic) { heard << topic; });
    EXPECT_NO_THROW(notifier.notify(QStringLiteral("drivers")));
    // With the second listener removed by its id, "daily" reaches just the throwing one. That is
    // why heard holds "drivers" alone at the end.
    notifier.remove_listener(second);
    EXPECT_NO_THROW(notifier.notify(QStringLiteral("daily")));
    app::core::log::shutdown();
    EXPECT_EQ(heard, QStringList{QStringLiteral("drivers")});
    const QString log = QString::fromUtf8(testing_support::read_bytes(log_path));
    // The logged line must carry both the topic and the text of the exception, which is enough to
    // tell which delivery failed and why.
    EXPECT_TRUE(log.contains(QStringLiteral("listener of topic drivers failed: page gone"))) << log.toStdString();
}

TEST(NotifierTest, AListenerAddedDuringDeliveryWaitsForTheNextTopic)
{
    // Delivery works on a copy of the listener list.
    Notifier notifier;
    int late_calls = 0;
    notifier.add_listener([&](const QString&) {
        // This grows the listener list while it is being delivered to. Walking the live list
        // instead of a copy could call the new entry at once or leave an iterator dangling.
        notifier.add_listener([&](const QString&) { ++late_calls; });
    });
    notifier.notify(QStringLiteral("bills"));
    EXPECT_EQ(late_calls, 0);
    notifier.notify(QStringLiteral("bills"));
    // The second notify runs the first late listener and also adds another one, which must wait in
    // its turn. The count is therefore 1 and not 2.
    EXPECT_EQ(late_calls, 1);
}

class ValidatorTest : public ::testing::Test {
protected:
    // This day is 1403/01/01 in the Persian calendar, which is where the example date in the
    // expected messages comes from. Changing it means changing those texts too.
    app::core::clock::FixedClock clock{QDateTime(QDate(2024, 3, 20), QTime(10, 0))};
    // Gives the text of the ServiceError thrown by the call. A call that succeeds yields a marker,
    // so the comparison fails with a readable value; other exception types pass through and fail
    // the test.
    static QString message_of(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const ServiceError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }
};

TEST_F(ValidatorTest, DatesAreNormalisedOrRefusedWithTodayAsTheExample)
{
    // A bad date names the field and shows today's date as the right form.
    EXPECT_EQ(require_date(QStringLiteral("۱۴۰۳/۱/۵")), QStringLiteral("1403/01/05"));
    EXPECT_EQ(message_of([] { require_date(QStringLiteral("1403/13/01"), QStringLiteral("تاریخ سند")); }),
              QStringLiteral("تاریخ سند معتبر نیست. نمونه صحیح: 1403/01/01"));
    // No label is passed here, so the message falls back to the general word for date. A null
    // value is refused in the same way as a malformed one.
    EXPECT_EQ(message_of([] { require_date(QVariant()); }),
              QStringLiteral("تاریخ معتبر نیست. نمونه صحیح: 1403/01/01"));
    EXPECT_TRUE(optional_date(QVariant(), QStringLiteral("سررسید")).isNull());
    EXPECT_TRUE(optional_date(QStringLiteral(""), QStringLiteral("سررسید")).isNull());
    // Blanks are not the same as empty for an optional date: two spaces are refused, while null
    // and "" above give null.
    EXPECT_EQ(message_of([] { optional_date(QStringLiteral("  "), QStringLiteral("سررسید")); }),
              QStringLiteral("سررسید معتبر نیست. نمونه صحیح: 1403/01/01"));
}

TEST_F(ValidatorTest, RequiredTextIsTrimmedAndNeverBlank)
{
    // Null, empty and blanks are refused with the field's label; a number becomes its text.
    const QString refused = QStringLiteral("وارد کردن «نام» الزامی است.");
    EXPECT_EQ(message_of([] { require_text(QVariant(), QStringLiteral("نام")); }), refused);
    EXPECT_EQ(message_of([] { require_text(QStringLiteral(""), QStringLiteral("نام")); }), refused);
    // The no-break space and the tab count as blanks too, so text made up of them is refused like
    // an empty one.
    EXPECT_EQ(message_of([] { require_text(QStringLiteral(" \u00a0\t"), QStringLiteral("نام")); }), refused);
    // The zero-width non-joiner is part of Persian spelling and not a blank, so it stays at the
    // end while the ordinary spaces around it go.
    EXPECT_EQ(require_text(QStringLiteral("  علی\u200c "), QStringLiteral("نام")), QStringLiteral("علی\u200c"));
    EXPECT_EQ(require_text(42, QStringLiteral("نام")), QStringLiteral("42"));
}

}  // namespace

namespace {

// A case holds either an expected amount with an empty message, or nullopt with the exact refusal
// text.
struct AmountCase {
    const char* name;
    QVariant value;
    std::optional<qint64> amount;  // nullopt: refused
    QString message;
};

class NonNegative : public ::testing::TestWithParam<AmountCase> {};

// One body serves both outcomes. A normal return is a failure if the case expects a refusal, and a
// ServiceError is a failure if the case expects an amount.
TEST_P(NonNegative, ReadsAmountsAndRefusesNegativesAndNonAmounts)
{
    // Below zero is refused; text that is not an amount is refused, not read as 0.
    const AmountCase& c = GetParam();
    try {
        const qint64 amount = non_negative(c.value, QStringLiteral("کرایه"));
        ASSERT_TRUE(c.amount.has_value()) << "accepted as " << amount;
        EXPECT_EQ(amount, *c.amount);
    } catch (const ServiceError& e) {
        ASSERT_FALSE(c.amount.has_value()) << e.what();
        EXPECT_EQ(e.message(), c.message);
    }
}

const QString NEGATIVE = QStringLiteral("«کرایه» نمی‌تواند منفی باشد.");
const QString NOT_AMOUNT = QStringLiteral("«کرایه» باید یک مبلغ معتبر باشد.");
// Empty and null read as 0, whereas letters are refused. The comma and the Persian separator are
// accepted between digits but a space is not, and 0.4 drops to 0. The lambda turns the name into
// part of the test name, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Base, NonNegative,
    ::testing::Values(AmountCase{"grouped", QStringLiteral("12,500,000"), 12500000, {}},
                      AmountCase{"persian", QStringLiteral("۱۲٬۵۰۰"), 12500, {}},
                      AmountCase{"zero_text", QStringLiteral("0"), 0, {}},
                      AmountCase{"empty", QStringLiteral(""), 0, {}},
                      AmountCase{"null", QVariant(), 0, {}},
                      AmountCase{"small_fraction", QStringLiteral("0.4"), 0, {}},
                      AmountCase{"number", 2500, 2500, {}},
                      AmountCase{"negative_text", QStringLiteral("-1,250"), std::nullopt, NEGATIVE},
                      AmountCase{"negative_number", -1, std::nullopt, NEGATIVE},
                      AmountCase{"letters", QStringLiteral("abc"), std::nullopt, NOT_AMOUNT},
                      AmountCase{"digits_and_letter", QStringLiteral("12a"), std::nullopt, NOT_AMOUNT},
                      AmountCase{"spaced_digits", QStringLiteral("1 000"), std::nullopt, NOT_AMOUNT}),
    [](const auto& info) { return std::string(info.param.name); });

// The ids bound as one parameter read back as the same JSON array of
// integers, none lost or rounded: the empty list, one id, the largest ids.
TEST(IdsJson, ReadsBackAsTheSameIntegers)
{
    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold; passing
    // through one would turn it into 9007199254740992.
    const std::vector<std::vector<qint64>> cases{
        {}, {7}, {1, -2, 30}, {Q_INT64_C(9007199254740993), std::numeric_limits<qint64>::max()}};
    for (const std::vector<qint64>& ids : cases) {
        const QString text = ids_json(ids);
        const QJsonDocument read = QJsonDocument::fromJson(text.toUtf8());
        ASSERT_TRUE(read.isArray()) << text.toStdString();
        ASSERT_EQ(qsizetype(ids.size()), read.array().size()) << text.toStdString();
        // JSON numbers are read as doubles here: the text itself is compared per id.
        const QStringList parts = text.mid(1, text.size() - 2).split(u',', Qt::SkipEmptyParts);
        // For "[]" the text between the brackets is empty, and skipping empty parts gives zero
        // entries. Without that option split would return one empty string and the empty case
        // would fail.
        ASSERT_EQ(qsizetype(ids.size()), parts.size());
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(parts[qsizetype(i)].toLongLong(), ids[i]) << text.toStdString();
    }
    const QList<qint64> listed{3, 4};
    // Fixes the exact text, without spaces, and shows that a QList is accepted as well as a
    // std::vector.
    EXPECT_EQ(ids_json(listed), QStringLiteral("[3,4]"));
}

}  // namespace
