// The SMS panel gateway against the scripted loopback panel over HTTPS: every
// panel behaviour gives its result row and hint; redirects stay on the host;
// certificates are always checked; secrets never show; unsafe requests are
// never sent.
#include "app/core/sms_gateway/sms_gateway.h"

#include "support/sms_panel.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace gw = app::core::sms_gateway;
using testing_support::PanelCert;
using testing_support::SmsPanel;
using namespace Qt::StringLiterals;

namespace {

const QString kHintAuth = u"کلید API یا نام کاربری/کلمه عبور درست نیست."_qs;
const QString kHintCredit = u"اعتبار پنل پیامک شما کافی نیست."_qs;
const QString kHintAddress = u"آدرس وب‌سرویس درست نیست؛ آن را از مستندات پنل دوباره بررسی کنید."_qs;
const QString kHintConnection = u"اتصال به پنل برقرار نشد (اینترنت یا فیلتر شبکه)."_qs;
const QString kHintCertificate = u"گواهی امنیتی سایت پنل تایید نشد."_qs;
// A request that went out and got no answer: no "no connection was made".
const QString kHintUnknownOutcome =
    u"درخواست به پنل رفت ولی پاسخش نرسید؛ شاید پیامک فرستاده شده باشد. پیش از ارسال دوباره، «سوابق ارسال» را ببینید تا پیامک تکراری نرود."_qs;
const QString kErrorTimeout = u"پنل پیامک در مهلت تعیین‌شده پاسخ نداد."_qs;
const QString kErrorDropped = u"اتصال به پنل پیش از رسیدن پاسخ قطع شد."_qs;
const QString kHintUnknown = u"پنل با کد موفق پاسخ داد ولی شکل پاسخش برای برنامه شناخته نشد. گوشی گیرنده را بررسی کنید؛ "
                             u"اگر پیامک نرسید، پاسخ خام پنل را برای پشتیبانی بفرستید."_qs;
const QString kPanelPassword = u"pw-secret"_qs;

QString panel_number(const char* last_two)
{
    return u"091200000"_qs + QString::fromLatin1(last_two);
}

class SmsPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { panel_ = std::make_unique<SmsPanel>(); }
    static void TearDownTestSuite() { panel_.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(panel_->running()) << "the loopback panel did not start";
        gw::_set_ca_file(panel_->ca_file());
    }

    static gw::SmsConfig config()
    {
        gw::SmsConfig c;
        c.url = panel_->url(u"/send?to={to}&text={text}&password={password}"_qs);
        c.password = kPanelPassword;
        return c;
    }

    static std::unique_ptr<SmsPanel> panel_;
};

std::unique_ptr<SmsPanel> SmsPanelTest::panel_;

struct PanelRow {
    const char* to;
    bool ok;
    QString error;  // the whole error text, or its beginning when it ends with "…"
    QString hint;
    QString ref;
    bool unknown;
    int requests;
};

const PanelRow kPanelRows[] = {
    {"01", true, {}, {}, u"8792343"_qs, false, 1},
    {"02", false, u"credit not enough"_qs, kHintCredit, {}, false, 1},
    {"03", true, {}, {}, {}, false, 1},
    {"04", true, {}, {}, u"12345678"_qs, false, 1},
    // A refusal code is no message's reference.
    {"05", false, u"کد پاسخ پنل: 8 — …"_qs, {}, {}, false, 1},
    {"06", false, u"HTTP 401 Unauthorized"_qs, kHintAuth, {}, false, 1},
    {"07", false, u"HTTP 404 Not Found"_qs, kHintAddress, {}, false, 1},
    {"08", false, u"HTTP 503 Service Unavailable"_qs, {}, {}, false, 1},
    {"09", true, {}, kHintUnknown, {}, true, 1},
    {"10", true, {}, kHintUnknown, {}, true, 1},
    {"13", false, kErrorDropped, kHintUnknownOutcome, {}, false, 1},
    {"14", true, {}, {}, u"8792343"_qs, false, 1},
    {"15", false, u"HTTP 302 Found"_qs, {}, {}, false, 1},
    {"16", false, u"HTTP 302 Found"_qs, {}, {}, false, 1},
    {"17", false, u"HTTP 307 Temporary Redirect"_qs, {}, {}, false, 4},
    {"18", true, {}, {}, u"8792343"_qs, false, 4},
    {"19", true, {}, kHintUnknown, {}, true, 1},
    {"20", false, u"Error: line blocked"_qs, {}, {}, false, 1},
};

// One row per panel behaviour: ok, error, hint, reference and how many
// requests reached the panel (redirects count, at most three are followed).
TEST_F(SmsPanelTest, EachBehaviourGivesItsRow)
{
    for (const PanelRow& row : kPanelRows) {
        SCOPED_TRACE(row.to);
        const gw::SendResult r = gw::send(config(), panel_number(row.to), u"سلام"_qs, 5);
        EXPECT_EQ(r.ok, row.ok) << qPrintable(r.error);
        if (row.error.endsWith(u'…'))
            EXPECT_TRUE(r.error.startsWith(row.error.chopped(1))) << qPrintable(r.error);
        else
            EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(r.hint, row.hint);
        EXPECT_EQ(r.ref, row.ref);
        EXPECT_EQ(r.details.value(u"unknown"_qs).toBool(), row.unknown);
        EXPECT_EQ(panel_->count(panel_number(row.to)), row.requests);
        EXPECT_TRUE(r.request.startsWith(u"GET "_qs + panel_->url(u"/send?to="_qs) + panel_number(row.to)));
        EXPECT_FALSE(r.request.contains(kPanelPassword));
        EXPECT_TRUE(r.request.contains(u"password=••••"_qs));
    }
}

// The reply bodies as read: cut to 4000 bytes (a letter cut at the limit is
// U+FFFD), error bodies kept, bytes that are not UTF-8 replaced.
TEST_F(SmsPanelTest, ReplyBodies)
{
    const gw::SendResult cut = gw::send(config(), panel_number("10"), u"x"_qs, 5);
    EXPECT_EQ(cut.response.size(), 4000);
    EXPECT_EQ(cut.response.back(), QChar(0xFFFD));
    EXPECT_EQ(gw::send(config(), panel_number("06"), u"x"_qs, 5).response, u"invalid api key"_qs);
    const gw::SendResult bad = gw::send(config(), panel_number("09"), u"x"_qs, 5);
    EXPECT_TRUE(bad.response.contains(QChar(0xFFFD)));
    EXPECT_TRUE(bad.response.contains(u"queued"_qs));
    const gw::SendResult judged = gw::send(config(), panel_number("01"), u"x"_qs, 5);
    EXPECT_EQ(judged.details.value(u"code"_qs).toInt(), 200);
    EXPECT_EQ(judged.details.value(u"panel"_qs).toString(), u"تایید شد"_qs);
}

// A redirect to another host name is refused before anything goes there.
TEST_F(SmsPanelTest, CrossHostRedirectNeverReachesTheOtherHost)
{
    gw::send(config(), panel_number("15"), u"x"_qs, 5);
    gw::send(config(), panel_number("16"), u"x"_qs, 5);
    for (const QJsonObject& request : panel_->requests()) {
        EXPECT_FALSE(request.value(u"host"_qs).toString().startsWith(u"localhost"_qs));
        EXPECT_TRUE(request.value(u"path"_qs).toString().startsWith(u"/"_qs));
    }
}

// The panel repeating the password back does not show it in error or response.
TEST_F(SmsPanelTest, EchoedSecretsAreMasked)
{
    const gw::SendResult r = gw::send(config(), panel_number("21"), u"x"_qs, 5);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.response.contains(kPanelPassword)) << qPrintable(r.response);
    EXPECT_FALSE(r.error.contains(kPanelPassword)) << qPrintable(r.error);
    EXPECT_TRUE(r.response.contains(u"••••"_qs));
}

// The summary hides a secret of any length and in every encoding it is sent in.
TEST_F(SmsPanelTest, SummaryHidesShortAndQuotedSecrets)
{
    gw::SmsConfig one = config();
    one.password = u"x"_qs;
    one.url = panel_->url(u"/send?to={to}&user=xx&password={password}&text={text}"_qs);
    const gw::SendResult r1 = gw::send(one, panel_number("01"), u"x"_qs, 5);
    EXPECT_TRUE(r1.ok);
    EXPECT_TRUE(r1.request.contains(u"&password=••••&"_qs)) << qPrintable(r1.request);

    gw::SmsConfig json = config();
    json.method = u"POST_JSON"_qs;
    json.url = panel_->url(u"/send"_qs);
    json.password = u"p\"w\\"_qs;
    json.api_key = u"k"_qs;
    json.body = uR"({"to":"{to}","password":"{password}","key":"{apikey}","text":"{text}"})"_qs;
    const gw::SendResult r2 = gw::send(json, panel_number("01"), u"x"_qs, 5);
    EXPECT_TRUE(r2.ok) << qPrintable(r2.error);
    EXPECT_TRUE(r2.request.endsWith(uR"("password":"••••","key":"••••","text":"x"})"_qs)) << qPrintable(r2.request);
    // The panel itself got the real values, in valid JSON.
    const QJsonObject sent = QJsonDocument::fromJson(panel_->requests().back().value(u"body"_qs).toString().toUtf8()).object();
    EXPECT_EQ(sent.value(u"password"_qs).toString(), json.password);
}

// Credentials never travel over plain http; nothing is sent at all.
TEST_F(SmsPanelTest, PlainHttpWithCredentialsSendsNothing)
{
    gw::SmsConfig c = config();
    c.url = u"http://127.0.0.1:%1/send?to={to}&text={text}&password={password}"_qs.arg(panel_->port());
    const int before = int(panel_->requests().size());
    const gw::SendResult r = gw::send(c, panel_number("01"), u"x"_qs, 5);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"آدرس پنل باید با https شروع شود تا اطلاعات ورود رمزنگاری‌شده برود."_qs);
    c.inbox_url = u"HTTP://127.0.0.1:%1/inbox/list"_qs.arg(panel_->port());
    c.inbox_headers = u"Authorization: {basic}"_qs;
    EXPECT_EQ(gw::receive(c, 5).second.error, r.error);
    EXPECT_EQ(panel_->requests().size(), before);
}

// A value that would break a header line apart is never sent.
TEST_F(SmsPanelTest, HeaderWithLineBreakSendsNothing)
{
    gw::SmsConfig c = config();
    c.password = u"pw\r\nX-Injected: 1"_qs;
    c.headers = u"X-Pass: {password}"_qs;
    const int before = int(panel_->requests().size());
    const gw::SendResult r = gw::send(c, panel_number("01"), u"x"_qs, 5);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"هدر «X-Pass» شکست خط دارد و فرستاده نشد."_qs);
    EXPECT_EQ(panel_->requests().size(), before);
}

// A wrong number comes first and the configuration is not looked at.
TEST_F(SmsPanelTest, RefusalsBeforeSending)
{
    gw::SmsConfig incomplete;
    const gw::SendResult wrong = gw::send(incomplete, u"123"_qs, u"x"_qs);
    EXPECT_EQ(wrong.error, u"شماره موبایل نامعتبر: 123"_qs);
    EXPECT_EQ(wrong.hint, u"شماره باید ۱۱ رقم و با ۰۹ شروع شود."_qs);
    EXPECT_TRUE(wrong.request.isEmpty());
    const gw::SendResult missing = gw::send(incomplete, panel_number("01"), u"x"_qs);
    EXPECT_EQ(missing.error, u"تنظیمات پیامک کامل نیست: آدرس وب‌سرویس پنل"_qs);
    EXPECT_EQ(missing.hint, u"از «پیامک ← تنظیمات» اطلاعات پنل را کامل کنید."_qs);
    gw::SmsConfig schemeless;
    schemeless.url = u"p.example/s?to={to}&t={text}"_qs;
    const gw::SendResult no_scheme = gw::send(schemeless, panel_number("01"), u"x"_qs);
    EXPECT_FALSE(no_scheme.ok);
    EXPECT_EQ(no_scheme.error_kind, u"InvalidURL"_qs);
    EXPECT_EQ(no_scheme.error, u"آدرس وب‌سرویس پنل درست نیست."_qs);
    EXPECT_EQ(no_scheme.request, u"GET p.example/s?to=09120000001&t=x"_qs);
}

// A panel that trickles, hangs, or is stopped by the caller ends the call.
TEST_F(SmsPanelTest, SlowHungAndAbortedTransfers)
{
    QElapsedTimer clock;
    clock.start();
    const gw::SendResult slow = gw::send(config(), panel_number("11"), u"x"_qs, 2);
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(slow.error, kErrorTimeout);
    EXPECT_EQ(slow.hint, kHintUnknownOutcome);
    EXPECT_LT(clock.elapsed(), 8000);

    clock.restart();
    const gw::SendResult hung = gw::send(config(), panel_number("12"), u"x"_qs, 1);
    EXPECT_EQ(hung.error, kErrorTimeout);
    EXPECT_LT(clock.elapsed(), 5000);

    clock.restart();
    const gw::SendResult stopped =
        gw::send(config(), panel_number("12"), u"x"_qs, 20, [&clock] { return clock.elapsed() > 300; });
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error_kind, QString::fromLatin1(gw::ABORTED_KIND)) << qPrintable(stopped.error);
    EXPECT_LT(clock.elapsed(), 2500);
}

// The clerk reads a failed exchange in Persian; the library's kind of failure
// and its own words travel beside it, for judging and for the program log,
// the password masked in the words however common a word it is.
TEST_F(SmsPanelTest, FailedExchangesKeepTheLibrarysWordsApart)
{
    gw::SmsConfig c = config();
    const gw::SendResult dropped = gw::send(c, panel_number("13"), u"x"_qs, 5);
    EXPECT_EQ(dropped.error_kind, u"ConnectionError"_qs);
    EXPECT_TRUE(dropped.detail.startsWith(u"ConnectionError: "_qs)) << qPrintable(dropped.detail);
    const gw::SendResult hung = gw::send(c, panel_number("12"), u"x"_qs, 1);
    EXPECT_EQ(hung.error_kind, u"Timeout"_qs);
    EXPECT_TRUE(hung.detail.startsWith(u"Timeout: "_qs)) << qPrintable(hung.detail);
    for (const gw::SendResult& r : {dropped, hung})
        EXPECT_FALSE(r.error.contains(QRegularExpression(u"[A-Za-z]"_qs))) << qPrintable(r.error);
    const gw::SendResult accepted = gw::send(c, panel_number("01"), u"x"_qs, 5);
    EXPECT_TRUE(accepted.error_kind.isEmpty());
    EXPECT_TRUE(accepted.detail.isEmpty());
    c.password = u"Connection"_qs;
    const gw::SendResult masked = gw::send(c, panel_number("13"), u"x"_qs, 5);
    EXPECT_EQ(masked.error_kind, u"ConnectionError"_qs);
    EXPECT_FALSE(masked.detail.contains(u"Connection"_qs)) << qPrintable(masked.detail);
}

// Once the request has gone out, a time-out (the panel never answers, or
// answers after the limit) or a dropped connection leaves the outcome unknown;
// a refused connection or an HTTP error reply is a plain failure, and the
// error reply keeps its status.
TEST_F(SmsPanelTest, OutcomeAfterTheRequestWentIsUncertain)
{
    struct Row {
        const char* to;
        bool ok;
        bool uncertain;
        int code;
    };
    const Row rows[] = {{"12", false, true, 0}, {"13", false, true, 0}, {"22", false, true, 0},
                        {"06", false, false, 401}, {"01", true, false, 200}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to);
        const gw::SendResult r = gw::send(config(), panel_number(row.to), u"x"_qs, 2);
        EXPECT_EQ(r.ok, row.ok) << qPrintable(r.error);
        EXPECT_EQ(r.uncertain, row.uncertain) << qPrintable(r.error);
        EXPECT_EQ(r.details.value(u"code"_qs).toInt(), row.code);
    }
    gw::SmsConfig closed = config();
    closed.url = u"https://127.0.0.1:1/send?to={to}&text={text}&password={password}"_qs;
    const gw::SendResult refused = gw::send(closed, panel_number("01"), u"x"_qs, 2);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.uncertain) << qPrintable(refused.error);
    // Nothing went: here no connection was made.
    EXPECT_EQ(refused.hint, kHintConnection);
}

// A panel that keeps sending a byte now and then holds neither a send nor an
// inbox read past the call's total deadline.
TEST_F(SmsPanelTest, DrippingPanelMeetsTheTotalDeadline)
{
    QElapsedTimer clock;
    clock.start();
    const gw::SendResult sent = gw::send(config(), panel_number("23"), u"x"_qs, 1);
    EXPECT_FALSE(sent.ok);
    EXPECT_EQ(sent.error_kind, u"Timeout"_qs) << qPrintable(sent.detail);
    EXPECT_TRUE(sent.uncertain);
    EXPECT_LT(clock.elapsed(), 1000 * gw::DEADLINE_FACTOR + 3000);

    gw::SmsConfig c = config();
    c.inbox_url = panel_->url(u"/inbox/drip"_qs);
    clock.restart();
    const auto [messages, read] = gw::receive(c, 1);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error_kind, u"Timeout"_qs) << qPrintable(read.detail);
    // An inbox read sends no message: no hint of one that may have gone.
    EXPECT_NE(read.hint, kHintUnknownOutcome);
    EXPECT_LT(clock.elapsed(), 1000 * gw::DEADLINE_FACTOR + 3000);
}

// The inbox: messages found, the not-JSON row, the HTTP error row, the missing address.
TEST_F(SmsPanelTest, Inbox)
{
    gw::SmsConfig c = config();
    c.username = u"user"_qs;
    c.inbox_method = u"post_json"_qs;
    c.inbox_url = panel_->url(u"/inbox/list?p={password}&b={basic}"_qs);
    c.inbox_headers = u"Authorization: {basic}\nAccept: application/json"_qs;
    c.inbox_body = uR"({"from":"{sender}","start":{start},"end":{end}})"_qs;
    const auto [messages, result] = gw::receive(c, 5);
    ASSERT_TRUE(result.ok) << qPrintable(result.error);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], (gw::Inbound{u"09125551234"_qs, u"کارت 6037991234567890"_qs, u"77"_qs, u"1399/11/27 14:55"_qs}));
    EXPECT_EQ(messages[1], (gw::Inbound{u"09351112233"_qs, u"سلام"_qs, u"m-2"_qs, u"2024-02-15 10:30"_qs}));
    EXPECT_TRUE(result.request.startsWith(u"POST_JSON "_qs + panel_->url(u"/inbox/list?p=••••&b=••••"_qs)))
        << qPrintable(result.request);
    const QJsonObject sent = panel_->requests().back();
    EXPECT_EQ(sent.value(u"headers"_qs).toObject().value(u"Authorization"_qs).toString(),
              u"Basic "_qs + QString::fromLatin1(QByteArray("user:pw-secret").toBase64()));
    EXPECT_EQ(sent.value(u"headers"_qs).toObject().value(u"Content-Type"_qs).toString(), u"application/json"_qs);
    EXPECT_FALSE(QJsonDocument::fromJson(sent.value(u"body"_qs).toString().toUtf8()).isNull());

    c.inbox_url = panel_->url(u"/inbox/notjson"_qs);
    const auto not_json = gw::receive(c, 5).second;
    EXPECT_FALSE(not_json.ok);
    EXPECT_EQ(not_json.error, u"پاسخ پنل JSON نبود."_qs);
    EXPECT_EQ(not_json.response, u"<html>login</html>"_qs);
    EXPECT_EQ(not_json.hint, u"آدرس صندوق ورودی را از مستندات پنل خودتان بررسی کنید."_qs);

    c.inbox_url = panel_->url(u"/inbox/missing"_qs);
    const auto missing = gw::receive(c, 5).second;
    EXPECT_EQ(missing.error, u"HTTP 404 Not Found"_qs);
    EXPECT_EQ(missing.response, u"no such inbox"_qs);
    EXPECT_EQ(missing.hint, kHintAddress);

    c.inbox_url = panel_->url(u"/inbox/empty"_qs);
    const auto [none, empty] = gw::receive(c, 5);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(none.isEmpty());

    c.inbox_url.clear();
    const auto unset = gw::receive(c, 5).second;
    EXPECT_EQ(unset.error, u"آدرس دریافت پیامک تنظیم نشده است."_qs);
    EXPECT_TRUE(unset.request.isEmpty());
}

struct CertRow {
    const char* name;
    PanelCert cert;
};

class SmsPanelCertTest : public ::testing::TestWithParam<CertRow> {};

// The certificate and the host name are always checked.
TEST_P(SmsPanelCertTest, RefusedWithTheCertificateHint)
{
    SmsPanel panel(GetParam().cert);
    ASSERT_TRUE(panel.running());
    gw::SmsConfig c;
    c.url = panel.url(u"/send?to={to}&text={text}"_qs);
    const gw::SendResult r = gw::send(c, panel_number("01"), u"x"_qs, 5);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error_kind, u"SSLError"_qs) << qPrintable(r.detail);
    EXPECT_EQ(r.hint, kHintCertificate);
    EXPECT_EQ(panel.count(panel_number("01")), 0);
}

const CertRow kPanelCertRows[] = {
    {"WrongHost", PanelCert::WrongHost},
    {"Expired", PanelCert::Expired},
    {"SelfSigned", PanelCert::SelfSigned},
};

INSTANTIATE_TEST_SUITE_P(SmsGateway, SmsPanelCertTest, ::testing::ValuesIn(kPanelCertRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
