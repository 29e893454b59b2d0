// Blocked numbers and stop requests.
#include "app/services/bills/fixture.h"
#include "app/services/sms/policy.h"

#include <QJsonDocument>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace policy = app::services::sms_policy;
using namespace bills_testing;

namespace {

class SmsBlockTest : public CompanyTest {
protected:
    QVariant stored() { return scalar(QStringLiteral("SELECT value FROM settings WHERE key = :k"), {{"k", policy::BLOCK_KEY}}); }
    void store(const QString& text)
    {
        exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
             {{"k", policy::BLOCK_KEY}, {"v", text}});
    }
};

// One number in five writings is blocked once (one entry, one audit entry, one
// "sms" topic) and then found in every writing.
TEST_F(SmsBlockTest, OneNumberInFiveWritings)
{
    const QStringList writings{"09121234567", "۰۹۱۲۱۲۳۴۵۶۷", "+98 912 123 4567", "0098-912-123-4567", "9121234567"};
    EXPECT_TRUE(policy::block(*ctx, writings.first()));
    for (const QString& w : writings.mid(1))
        EXPECT_FALSE(policy::block(*ctx, w)) << w.toStdString();
    EXPECT_EQ(stored().toString(), QStringLiteral("09121234567"));
    EXPECT_EQ(policy::blocked(*ctx), QSet<QString>{QStringLiteral("09121234567")});
    for (const QString& w : writings)
        EXPECT_TRUE(policy::is_blocked(*ctx, w)) << w.toStdString();
    EXPECT_FALSE(policy::is_blocked(*ctx, QStringLiteral("09121234568")));
    EXPECT_EQ(audit_count(QStringLiteral("sms"), QStringLiteral("sms_blocked")), 1);
    const QVariantMap details =
        QJsonDocument::fromJson(scalar(QStringLiteral("SELECT details FROM audit_log WHERE action = 'sms_blocked'"))
                                    .toString()
                                    .toUtf8())
            .toVariant()
            .toMap();
    EXPECT_EQ(details.value("mobile").toString(), QStringLiteral("09121234567"));
    EXPECT_EQ(details.value("reason").toString(), policy::DEFAULT_BLOCK_REASON);
    EXPECT_EQ(topics, QStringList{QStringLiteral("sms")});
}

// What is not a mobile number is never blocked and writes nothing.
TEST_F(SmsBlockTest, NonMobileNumbersWriteNothing)
{
    for (const QVariant& raw : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("02155501234")),
                                QVariant(QStringLiteral("3000")), QVariant(QStringLiteral("abc"))}) {
        EXPECT_FALSE(policy::block(*ctx, raw));
        EXPECT_FALSE(policy::is_blocked(*ctx, raw));
    }
    EXPECT_TRUE(stored().isNull());
    EXPECT_EQ(audit_count(QStringLiteral("sms"), QStringLiteral("sms_blocked")), 0);
    EXPECT_TRUE(topics.isEmpty());
}

// Entries stored in any writing, with spaces, empty entries, commas or junk,
// are read in their normal form; the next block rewrites the list normalised,
// sorted, each once, "|"-separated.
TEST_F(SmsBlockTest, StoredEntriesReadAndRewrittenInNormalForm)
{
    store(QStringLiteral(" 09123333333 || +989122222222 ,۰۹۱۲۱۱۱۱۱۱۱, junk|09123333333|"));
    EXPECT_EQ(policy::blocked(*ctx), (QSet<QString>{"09121111111", "09122222222", "09123333333"}));
    EXPECT_TRUE(policy::is_blocked(*ctx, QStringLiteral("9122222222")));
    EXPECT_FALSE(policy::block(*ctx, QStringLiteral("00989121111111")));
    EXPECT_TRUE(policy::block(*ctx, QStringLiteral("09120000000"), QStringLiteral("پاسخ لغو گیرنده")));
    EXPECT_EQ(stored().toString(), QStringLiteral("09120000000|09121111111|09122222222|09123333333"));
}

// Blocking needs "sms.edit"; a refusal writes nothing.
TEST_F(SmsBlockTest, BlockNeedsSmsEdit)
{
    auto viewer = with_permissions({QStringLiteral("sms.view")});
    EXPECT_EQ(refusal([&] { policy::block(*viewer, QStringLiteral("09121234567")); }), DENIED);
    EXPECT_TRUE(stored().isNull());
}

// Inside a caller's transaction the block goes with it: a rollback undoes it.
TEST_F(SmsBlockTest, JoinsTheCallersTransaction)
{
    EXPECT_THROW(db.write([&](Connection& c) {
        EXPECT_TRUE(policy::block(*ctx, QStringLiteral("09121234567"), policy::DEFAULT_BLOCK_REASON, &c));
        throw std::runtime_error("later step failed");
    }),
                 std::runtime_error);
    EXPECT_TRUE(stored().isNull());
    EXPECT_EQ(audit_count(QStringLiteral("sms"), QStringLiteral("sms_blocked")), 0);
}

// Two threads blocking 500 numbers each at the same time (the inbox poll and a
// read the user started) leave all 1,000, sorted, each once.
TEST_F(SmsBlockTest, TwoThreadsBlockingTogetherBothLand)
{
    auto block_range = [this](int first) {
        for (int i = first; i < 1000; i += 2)
            policy::block(*ctx, QStringLiteral("0912%1").arg(i, 7, 10, QLatin1Char('0')));
    };
    std::thread a(block_range, 0);
    std::thread b(block_range, 1);
    a.join();
    b.join();
    const QStringList entries = stored().toString().split(QLatin1Char('|'));
    ASSERT_EQ(entries.size(), 1000);
    QStringList sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(entries, sorted);
    EXPECT_EQ(QSet<QString>(entries.cbegin(), entries.cend()).size(), 1000);
    EXPECT_EQ(policy::blocked(*ctx).size(), 1000);
    EXPECT_EQ(audit_count(QStringLiteral("sms"), QStringLiteral("sms_blocked")), 1000);
}

struct StopCase {
    const char* text;
    bool stop;
};

// Stop words count as whole words of the cleaned reply (digits of every
// script, any letter case, punctuation around them); "نفرست" and "ارسال نکن"
// also with "ید" and "ین"; a stop word inside a longer word stops nothing.
TEST(SmsStopRequest, Table)
{
    const QList<StopCase> cases{
        {"لغو", true},
        {"  لغو  ", true},
        {"لغو۱۱", true},
        {"لغو11", true},
        {"لغو ۱۱", true},
        {"لغو، ممنون", true},
        {"STOP", true},
        {"Stop!", true},
        {"please stop.", true},
        {"OFF", true},
        {"unsubscribe me", true},
        {"قطع", true},
        {"قطع کنید", true},
        {"حذف کنید", true},
        {"مزاحم نشوید", true},
        {"نفرست", true},
        {"لطفا دیگر نفرستید", true},
        {"نفرستین", true},
        {"ارسال نکن", true},
        {"ارسال نکنید", true},
        {"ارسال\nنکنین", true},
        {"ارسال  نکن", true},
        {"ارسال نكن", true},  // text-as-typed
        {"", false},
        {"!!! ... ???", false},
        {"office hours?", false},
        {"stopped", false},
        {"قطعه دوم بار", false},
        {"حذفیات", false},
        {"لغوی", false},
        {"نفرستادم", false},
        {"ارسال شد", false},
        {"ارسال، نکن", false},
        {"IR060170000000000000000000", false},
        // A stem at a word start with a Persian ending.
        {"حذفم کنید", true},
        {"لغوش کنید", true},
        {"مزاحمت نکنید", true},
        {"دیگه نفرستن", true},
        {"قطعش کنید", true},
        {"لطفا شماره‌ام را حذفش کنید", true},
        {"قطعی برق", false},
        // The spoken persons «مون تون شون», and «ی» after a verb only.
        {"حذفمون کنید", true},
        {"لغوشون کنید", true},
        {"قطعتون کنیم", true},
        {"دیگه نفرستی", true},
        {"ارسال نکنی", true},
        {"حذفی", false},
        {"دفتر office", false},
        {"قطعه یدکی", false},
        {"نفرستادید هنوز؟", false},
    };
    for (const StopCase& c : cases)
        EXPECT_EQ(policy::is_stop_request(QString::fromUtf8(c.text)), c.stop) << c.text;
    EXPECT_FALSE(policy::is_stop_request(QVariant()));
}

// Both lists of the review: a request to stop blocks whatever greetings,
// thanks and please surround it; replies that only look like one stay sendable
// (no stop request at all, so nothing holds them either).
TEST(SmsStopRequest, PoliteRequestsBlockLookalikesStaySendable)
{
    using policy::StopRequest;
    const QStringList block{
        QStringLiteral("سلام، لطفا دیگه برای من پیامک نفرستید، ممنون"),
        QStringLiteral("سلام وقت بخیر. لطفا دیگه پیامک نفرستید"),
        QStringLiteral("Stop sending me messages"),
        QStringLiteral("خواهش میکنم دیگه به این شماره اس ام اس ندید لغو"),  // text-as-typed
        QStringLiteral("خواهش می‌کنم دیگه پیامک ندید، لغو"),
        QStringLiteral("حذفمون کنید"),
        QStringLiteral("دیگه نفرستی"),
        QStringLiteral("با سلام و احترام، لطفاً شماره من را از لیست پیامک‌ها حذف کنید. با تشکر"),
        QStringLiteral("سلام خسته نباشید، میشه دیگه پیامک تبلیغاتی نفرستید؟ مرسی"),  // text-as-typed
        QStringLiteral("Hello, please stop. Thank you"),
        QStringLiteral("درود، لغو11"),
    };
    for (const QString& text : block) {
        EXPECT_TRUE(policy::is_stop_request(text)) << text.toStdString();
        EXPECT_EQ(policy::stop_request(text), StopRequest::Clear) << text.toStdString();
    }
    const QStringList sendable{
        QStringLiteral("دفتر office"),
        QStringLiteral("قطعه یدکی"),
        QStringLiteral("حذفیات"),
        QStringLiteral("نفرستادید هنوز؟"),
        QStringLiteral("لغوی"),
        QStringLiteral("قطعی برق داریم"),
        QStringLiteral("سلام وقت بخیر، بار تبریز هست؟"),
    };
    for (const QString& text : sendable) {
        EXPECT_FALSE(policy::is_stop_request(text)) << text.toStdString();
        EXPECT_EQ(policy::stop_request(text), StopRequest::None) << text.toStdString();
    }
}

// A reply that is only a request to stop is clear; a stop word in a reply
// with a subject of its own, before a negation or beside a bank number, is
// for a person to judge.
TEST(SmsStopRequest, ClearOrForReview)
{
    using policy::StopRequest;
    const QList<QPair<const char*, StopRequest>> cases{
        {"لغو", StopRequest::Clear},
        {"حذفم کنید", StopRequest::Clear},
        {"لطفا دیگه پیامک نفرستید", StopRequest::Clear},
        {"لطفا شماره منو از لیست حذف کنید", StopRequest::Clear},
        {"Stop please", StopRequest::Clear},
        {"کارت قبلی‌ام قطع شده. کارت جدید: 6037 9912 3456 7890", StopRequest::Unsure},
        {"لغو 6037991234567890", StopRequest::Unsure},
        {"بار امروز لغو شد، فردا بارگیری داریم؟", StopRequest::Unsure},
        {"قطع نکنید", StopRequest::Unsure},
        {"لطفا حذفم نکنید", StopRequest::Unsure},
        {"لغو بار", StopRequest::Unsure},
        {"کارتم قطع شده", StopRequest::Unsure},
        {"چرا پیامک‌ها قطع شد؟", StopRequest::Unsure},
        {"سلام آقای رضایی، لغو کنید", StopRequest::Clear},
        {"لغو کنید، شماره جدیدم ۰۹۱۲۳۴۵۶۷۸۹", StopRequest::Unsure},
        {"لغو. کریمی", StopRequest::Clear},
        {"قطعه دوم بار", StopRequest::None},
        {"سلام", StopRequest::None},
        {"", StopRequest::None},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(policy::stop_request(QString::fromUtf8(text)), want) << text;
}

}  // namespace
