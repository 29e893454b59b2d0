// The SMS panel gateway without a network: presets and configuration, the
// reply verdict, request building and masking, mobile numbers, inbox parsing.
#include "app/core/sms_gateway/sms_gateway.h"

#include "app/core/clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <iterator>
#include <random>

#include <gtest/gtest.h>

namespace gw = app::core::sms_gateway;
using namespace Qt::StringLiterals;

namespace {

// Begins with its own dash and spaces, so the verdict rows for code 8 can append it straight after
// the number. The same text is what _numeric_hint(8) must return by itself.
const QString kCode8 = u" — امکان وب‌سرویس (ارسال از طریق URL) روی حساب شما فعال نیست. با یک تیکت به پشتیبانی پنل، رایگان فعال می‌شود."_qs;

// Gives the instantiations the std::string that a GoogleTest name generator has to return. The
// names in the tables must be unique within their table and hold only letters, digits or
// underscores, otherwise registering the tests fails.
std::string name_of(const char* n)
{
    return n;
}

// ---- verdict

struct VerdictCase {
    const char* name;
    QString raw;
    // HTTP status of the reply. It matters only when neither the marker nor the reply's own
    // content settles the verdict.
    int code;
    // Success text to look for in the raw reply. Left as {} it is empty and the other rules apply;
    // when set it decides alone, in both directions.
    QString marker;
    // Three outcomes: true for accepted, false for refused, and no value when the reply does not
    // tell.
    std::optional<bool> ok;
    QString message;
};

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

// Marker first, then the three known shapes, then a bare number, then the status.
TEST_P(VerdictTest, Judges)
{
    const VerdictCase& c = GetParam();
    const gw::Verdict v = gw::verdict(c.raw, c.code, c.marker);
    EXPECT_EQ(v.ok, c.ok);
    // QString compares a null and an empty string as equal, so a row with {} as its message
    // accepts either.
    EXPECT_EQ(v.message, c.message);
}

const std::optional<bool> kUnknown = std::nullopt;
// Prefix for a refusal given as a bare number. The number follows in normalised form, so a reply
// of 0008 is reported as 8. This constant and kCode8 must stay defined above the table, because
// objects in one source file are initialised in order of definition and the rows concatenate them.
const QString kPanelCode = u"کد پاسخ پنل: "_qs;

// The same value can mean different things by place and type. Status 200 is success inside
// "return" but a refusal at the top level, where 1 is success; inside "return" the text "true" is
// accepted and the boolean true is not. At the top level the number 1.9 counts as 1, while the
// text "1.0" is refused. For bare numbers the boundary lies between 2000, a refusal code, and
// 2001, an accepted message. A bare number also outranks the HTTP status, so 12345 with status 500
// is still accepted.
const VerdictCase kVerdictCases[] = {
    {"MarkerFoundInRefusalShape", uR"({"status":0,"message":"no"} SENT)"_qs, 500, u"SENT"_qs, true, {}},
    {"MarkerMissingInSuccessShape", uR"({"status":1,"message":"ok"})"_qs, 200, u"SENT"_qs, false, {}},
    {"MarkerCaseCounts", u"sent"_qs, 200, u"SENT"_qs, false, {}},
    {"EmptyReply200", u""_qs, 200, {}, kUnknown, {}},
    {"EmptyReply500", u""_qs, 500, {}, false, u"HTTP 500"_qs},
    {"Shape1Accepted", uR"({"return":{"status":200,"message":"تایید شد"}})"_qs, 200, {}, true, u"تایید شد"_qs},
    {"Shape1Refused", uR"({"return":{"status":418,"message":"teapot"}})"_qs, 200, {}, false, u"teapot"_qs},
    {"TopStatus200IsShape2", uR"({"status":200})"_qs, 200, {}, false, {}},
    {"Shape1DecidesBeforeShape2", uR"({"return":{"status":200},"status":0})"_qs, 200, {}, true, {}},
    {"NullStatusFallsToShape3", uR"({"status":null,"RetStatus":1,"StrRetStatus":"Ok"})"_qs, 200, {}, true, u"Ok"_qs},
    {"CapitalKeys", uR"({"RETSTATUS":1,"STRRETSTATUS":"done"})"_qs, 200, {}, true, u"done"_qs},
    {"LaterDuplicateKeyWins", uR"({"status":1,"Status":0})"_qs, 200, {}, false, {}},
    {"StatusZero", uR"({"status":0})"_qs, 200, {}, false, {}},
    {"StatusFalse", uR"({"status":false})"_qs, 200, {}, false, {}},
    {"StatusEmptyText", uR"({"status":""})"_qs, 200, {}, false, {}},
    {"StatusTextOneSpaced", uR"({"status":" 1 "})"_qs, 200, {}, true, {}},
    {"StatusFraction", uR"({"status":1.9})"_qs, 200, {}, true, {}},
    {"StatusTrue", uR"({"status":true})"_qs, 200, {}, true, {}},
    {"StatusOk", uR"({"status":"ok"})"_qs, 200, {}, true, {}},
    {"StatusTRUE", uR"({"status":" TRUE "})"_qs, 200, {}, true, {}},
    {"StatusSuccess", uR"({"status":"Success"})"_qs, 200, {}, true, {}},
    {"StatusPersianOne", uR"({"status":"۱"})"_qs, 200, {}, true, {}},
    {"StatusTextOnePointZero", uR"({"status":"1.0"})"_qs, 200, {}, false, {}},
    {"StatusFailed", uR"({"status":"failed"})"_qs, 200, {}, false, {}},
    {"StatusList", uR"({"status":[1]})"_qs, 200, {}, false, {}},
    {"StatusObject", uR"({"status":{"a":1}})"_qs, 200, {}, false, {}},
    {"Shape1TrueRefused", uR"({"return":{"status":true}})"_qs, 200, {}, false, {}},
    {"Shape1TextTrueAccepted", uR"({"return":{"status":"true"}})"_qs, 200, {}, true, {}},
    {"MessageNull", uR"({"status":1,"message":null})"_qs, 200, {}, true, {}},
    {"MessageZero", uR"({"status":0,"message":0})"_qs, 200, {}, false, u"0"_qs},
    {"BareNumberNewline", u"12345\n"_qs, 200, {}, true, {}},
    {"Bare2001", u"2001"_qs, 200, {}, true, {}},
    {"Bare2000", u"2000"_qs, 200, {}, false, kPanelCode + u"2000"_qs},
    {"Bare1", u"1"_qs, 200, {}, false, kPanelCode + u"1"_qs},
    {"Bare0", u"0"_qs, 200, {}, false, kPanelCode + u"0"_qs},
    {"BareMinus3", u"-3"_qs, 200, {}, false, kPanelCode + u"-3"_qs},
    {"Bare0008", u"0008"_qs, 200, {}, false, kPanelCode + u"8"_qs + kCode8},
    {"BarePersian8", u"۸"_qs, 200, {}, false, kPanelCode + u"8"_qs + kCode8},
    {"BareBeforeStatus", u"12345"_qs, 500, {}, true, {}},
    {"BareHuge", u"123456789012345678901234567890"_qs, 200, {}, true, {}},
    {"TwoMinus", u"--3"_qs, 200, {}, kUnknown, {}},
    {"Plus", u"+3"_qs, 200, {}, kUnknown, {}},
    {"InnerBlank", u"12 34"_qs, 200, {}, kUnknown, {}},
    {"DigitsThenLetter", u"123a"_qs, 200, {}, kUnknown, {}},
    {"QuotedNumber", u"\"12345\""_qs, 200, {}, kUnknown, {}},
    {"JsonArray", u"[1,2]"_qs, 200, {}, kUnknown, {}},
    {"OtherObject", uR"({"result":"queued"})"_qs, 200, {}, kUnknown, {}},
    {"Status199", u"hello"_qs, 199, {}, false, u"HTTP 199"_qs},
    {"Status300", u"hello"_qs, 300, {}, false, u"HTTP 300"_qs},
    {"Status299", u"hello"_qs, 299, {}, kUnknown, {}},
    {"TooDeepIsNotJson", QString(600, u'[') + QString(600, u']'), 200, {}, kUnknown, {}},
};

// The generator takes the name from the row, so a failure reports the row's own name instead of
// its index. Reordering rows therefore does not rename tests.
INSTANTIATE_TEST_SUITE_P(SmsGateway, VerdictTest, ::testing::ValuesIn(kVerdictCases),
                         [](const auto& info) { return name_of(info.param.name); });

// ---- hints

struct HintCase {
    const char* name;
    QString text;
    // Used directly as an index into kHints, so a value outside 0..6 would read past the array.
    int hint;  // 1..6, 0 for none
};

class HintTest : public ::testing::TestWithParam<HintCase> {};

// Position is meaning here: entry n is the text expected for hint n in the cases, and entry 0 is
// the empty result for text that no rule matches. Inserting a text in the middle shifts the
// expectation of the rows after it.
const QString kHints[] = {
    u""_qs,
    u"کلید API یا نام کاربری/کلمه عبور درست نیست."_qs,
    u"اعتبار پنل پیامک شما کافی نیست."_qs,
    u"پنل اجازه ارسال نداد (خط ارسال یا IP مجاز نیست)."_qs,
    u"آدرس وب‌سرویس درست نیست؛ آن را از مستندات پنل دوباره بررسی کنید."_qs,
    u"اتصال به پنل برقرار نشد (اینترنت یا فیلتر شبکه)."_qs,
    u"گواهی امنیتی سایت پنل تایید نشد."_qs,
};

// The first matching rule decides; 401 only as a number of its own.
TEST_P(HintTest, FirstRuleWins)
{
    EXPECT_EQ(gw::_hint_for(GetParam().text), kHints[GetParam().hint]);
}

// Two rows fix the rule order where two rules could match: "timed out; invalid api key" gives 1,
// not the connection hint 5, and "SSL connection reset" gives 5, not the certificate hint 6. The
// rows around 401 show that a neighbouring digit or letter, Latin or Persian, stops it from
// counting, so 4010 and x401 give no hint.
const HintCase kHintCases[] = {
    {"Empty", u""_qs, 0},
    {"Http401", u"HTTP 401 Unauthorized"_qs, 1},
    {"UnauthorizedCaps", u"UNAUTHORIZED"_qs, 1},
    {"Inside4010", u"code 4010"_qs, 0},
    {"GluedToLetter", u"x401"_qs, 0},
    {"GluedToPersian", u"کد401"_qs, 0},
    {"TimeoutAndInvalidKey", u"timed out; invalid api key"_qs, 1},
    {"SslConnection", u"SSL connection reset"_qs, 5},
    {"CertificateCaps", u"CERTIFICATE VERIFY FAILED"_qs, 6},
    {"Credit", u"credit is low"_qs, 2},
    {"Forbidden", u"HTTP 403 Forbidden"_qs, 3},
    {"NotFound", u"HTTP 404 Not Found"_qs, 4},
    {"Getaddrinfo", u"NameResolutionError: getaddrinfo failed"_qs, 5},
    {"Nothing", u"all fine"_qs, 0},
};

INSTANTIATE_TEST_SUITE_P(SmsGateway, HintTest, ::testing::ValuesIn(kHintCases),
                         [](const auto& info) { return name_of(info.param.name); });

TEST(SmsGatewayHints, NumericHint)
{
    EXPECT_EQ(gw::_numeric_hint(8), kCode8);
    // Neighbours of 8 that must stay without a hint: the sign counts, and 80 is not matched by its
    // first digit.
    for (const qint64 n : {0LL, -8LL, 9LL, 80LL})
        EXPECT_EQ(gw::_numeric_hint(n), QString()) << n;
}

// ---- mobile numbers

struct MobileCase {
    const char* name;
    // A QVariant, so that rows can pass text, an integer or no value, the forms a decoded JSON
    // field may take.
    QVariant raw;
    // No value means the input is not a mobile number, which is different from an empty string.
    std::optional<QString> expected;
};

class MobileTest : public ::testing::TestWithParam<MobileCase> {};

// Only 12 or more digits lose a leading 98; ten digits starting with 9 gain a 0.
TEST_P(MobileTest, Normalizes)
{
    EXPECT_EQ(gw::normalize_mobile(GetParam().raw), GetParam().expected);
}

// "+98 912 123 4567" has the 12 digits 989121234567; dropping 98 leaves 9121234567, and the added
// 0 gives 09121234567. With one digit fewer, 98912123456 keeps its 98 and is rejected. 9891234567
// has ten digits, so its 98 belongs to the number itself and it becomes 09891234567. With fifteen
// digits the rest after 98 is too long, hence no result.
const MobileCase kMobileCases[] = {
    {"PersianDigits", u"۰۹۱۲۱۲۳۴۵۶۷"_qs, u"09121234567"_qs},
    {"PlusCountryCodeBlanks", u"+98 912 123 4567"_qs, u"09121234567"_qs},
    {"DoubleZeroCountryCode", u"0098 912 123 4567"_qs, u"09121234567"_qs},
    {"TenDigits", u"9121234567"_qs, u"09121234567"_qs},
    {"Dashes", u"0912-123-4567"_qs, u"09121234567"_qs},
    {"ElevenDigitsFrom98", u"98912123456"_qs, std::nullopt},
    {"TenDigitsFrom98AreALocalNumber", u"9891234567"_qs, u"09891234567"_qs},
    {"Landline", u"02112345678"_qs, std::nullopt},
    {"FifteenFrom98", u"989121234567123"_qs, std::nullopt},
    {"Empty", u""_qs, std::nullopt},
    {"Null", QVariant(), std::nullopt},
    {"Integer", QVariant(9121234567LL), u"09121234567"_qs},
};

INSTANTIATE_TEST_SUITE_P(SmsGateway, MobileTest, ::testing::ValuesIn(kMobileCases),
                         [](const auto& info) { return name_of(info.param.name); });

// ---- configuration

std::function<QString(const QString&, const QString&)> reader(const QMap<QString, QString>& saved,
                                                               QStringList* asked = nullptr)
{
    // The map is captured by value because callers pass temporaries that are gone before the
    // function is used. The list is captured as a pointer, so it must outlive the calls.
    return [saved, asked](const QString& key, const QString& fallback) {
        // Recorded before the lookup, so keys that are not saved show up in the list as well.
        if (asked)
            asked->append(key);
        // The fallback is returned only for an absent key. A key saved as blanks comes back as
        // blanks, and from_settings has to deal with it.
        return saved.value(key, fallback);
    };
}

// These are the exact labels that missing() returns. The comparison is between whole lists, so
// both wording and order matter.
const QString kUrlMissing = u"آدرس وب‌سرویس پنل"_qs;
const QString kApiKey = u"کلید API"_qs;
const QString kUser = u"نام کاربری"_qs;
const QString kPassword = u"کلمه عبور"_qs;
const QString kSender = u"شماره خط ارسال"_qs;
const QString kNoTo = u"جای شماره گیرنده در آدرس، یعنی {to}"_qs;
const QString kNoText = u"جای متن پیامک در آدرس، یعنی {text}"_qs;

struct MissingCase {
    const char* name;
    QMap<QString, QString> saved;
    QStringList missing;
};

class MissingTest : public ::testing::TestWithParam<MissingCase> {};

// What keeps a configuration from sending; the GET check looks at the address only.
TEST_P(MissingTest, Lists)
{
    // An empty list means that the configuration is complete enough to send.
    EXPECT_EQ(gw::SmsConfig::from_settings(reader(GetParam().saved)).missing(), GetParam().missing);
}

// Preset names are case-sensitive: "Kavenegar" selects nothing, so the address stays missing.
// Moving melipayamak to GET adds the two placeholder entries, since its preset address does not
// carry them. A custom address may use {apikey} and {username} without values and still be
// complete, but {sender} is required as soon as it is used, even if only in the headers.
const MissingCase kMissingCases[] = {
    {"NothingSaved", {}, {kUrlMissing}},
    {"UnknownPresetName", {{u"sms_provider"_qs, u"Kavenegar"_qs}}, {kUrlMissing}},
    {"Kavenegar", {{u"sms_provider"_qs, u"kavenegar"_qs}}, {kApiKey, kSender}},
    {"Melipayamak", {{u"sms_provider"_qs, u"melipayamak"_qs}}, {kUser, kPassword, kSender}},
    {"MelipayamakOnGet",
     {{u"sms_provider"_qs, u"melipayamak"_qs}, {u"sms_method"_qs, u"GET"_qs}},
     {kUser, kPassword, kSender, kNoTo, kNoText}},
    {"Smsir", {{u"sms_provider"_qs, u"smsir"_qs}}, {kApiKey, kSender}},
    {"CustomGetWithoutPlaceholders", {{u"sms_url"_qs, u"https://p.example/send"_qs}}, {kNoTo, kNoText}},
    {"CustomPostWithoutPlaceholders",
     {{u"sms_url"_qs, u"https://p.example/send"_qs}, {u"sms_method"_qs, u"POST"_qs}},
     {}},
    {"CustomNeedsNoKey", {{u"sms_url"_qs, u"https://p.example/{apikey}?u={username}&to={to}&t={text}"_qs}}, {}},
    {"SenderOnlyInHeaders",
     {{u"sms_url"_qs, u"https://p.example/?to={to}&t={text}"_qs}, {u"sms_headers"_qs, u"X-Line: {sender}"_qs}},
     {kSender}},
};

INSTANTIATE_TEST_SUITE_P(SmsGateway, MissingTest, ::testing::ValuesIn(kMissingCases),
                         [](const auto& info) { return name_of(info.param.name); });

// The fourteen keys are read once each in a fixed order; saved values win.
TEST(SmsGatewayConfig, FromSettings)
{
    QStringList asked;
    const gw::SmsConfig empty = gw::SmsConfig::from_settings(reader({}, &asked));
    // The full list is compared, so a key that is added, dropped, read twice or moved in
    // from_settings fails here and needs a matching change.
    EXPECT_EQ(asked, (QStringList{u"sms_provider"_qs, u"sms_inbox_url"_qs, u"sms_inbox_method"_qs, u"sms_inbox_body"_qs,
                                  u"sms_inbox_headers"_qs, u"sms_url"_qs, u"sms_method"_qs, u"sms_username"_qs,
                                  u"sms_password"_qs, u"sms_api_key"_qs, u"sms_sender"_qs, u"sms_body"_qs,
                                  u"sms_headers"_qs, u"sms_success"_qs}));
    // With nothing saved, the fallbacks must agree with the member defaults of SmsConfig. Changing
    // a default in one of the two places breaks this.
    EXPECT_EQ(empty, gw::SmsConfig{});

    const gw::SmsConfig blank = gw::SmsConfig::from_settings(reader({{u"sms_provider"_qs, u"  "_qs}}));
    // The provider is trimmed, so a blank name is the same as none and the method falls back to
    // GET.
    EXPECT_EQ(blank.provider, u""_qs);
    EXPECT_EQ(blank.method, u"GET"_qs);

    const gw::SmsConfig kave = gw::SmsConfig::from_settings(reader({{u"sms_provider"_qs, u"kavenegar"_qs}}));
    // Only the provider was saved, so these addresses come from the preset; {apikey} is still a
    // placeholder because it is filled when a request is built.
    EXPECT_TRUE(kave.url.contains(u"{apikey}/sms/send.json"_qs));
    EXPECT_TRUE(kave.inbox_url.contains(u"receive.json"_qs));
    EXPECT_EQ(kave.inbox_method, u"GET"_qs);

    const gw::SmsConfig raygan = gw::SmsConfig::from_settings(reader(
        {{u"sms_provider"_qs, u"raygansms"_qs}, {u"sms_method"_qs, u" post_json "_qs}, {u"sms_password"_qs, u" pw "_qs},
         {u"sms_inbox_body"_qs, u"   "_qs}}));
    // The saved method is trimmed and upper-cased, " post_json " becoming POST_JSON, and the
    // password loses its outer blanks too.
    EXPECT_EQ(raygan.method, u"POST_JSON"_qs);
    EXPECT_EQ(raygan.password, u"pw"_qs);
    EXPECT_EQ(raygan.inbox_method, u"POST_JSON"_qs);
    // The saved inbox body holds only blanks, so the preset's body is used in its place. The
    // {start} placeholder proves where it came from.
    EXPECT_TRUE(raygan.inbox_body.contains(u"{start}"_qs));

    // The sending child rebuilds the record from a map of its fields.
    QVariantMap fields = raygan.to_map();
    // from_map must skip names it does not know; the comparison after it also shows that the
    // fields survive the round trip unchanged.
    fields.insert(u"not_a_field"_qs, u"x"_qs);
    EXPECT_EQ(gw::SmsConfig::from_map(fields), raygan);
    // Fields absent from the map keep their defaults, here GET for the method.
    EXPECT_EQ(gw::SmsConfig::from_map({{u"url"_qs, u"u"_qs}}).method, u"GET"_qs);
}

TEST(SmsGatewayConfig, PresetsAndHosts)
{
    QStringList keys;
    for (const gw::Preset& p : gw::PROVIDERS()) {
        keys << p.key;
        // An empty address is allowed for a preset that leaves it to the user; one that is given
        // must use https, since credentials travel in these requests.
        EXPECT_TRUE(p.url.isEmpty() || p.url.startsWith(u"https://"_qs)) << qPrintable(p.key);
        EXPECT_TRUE(p.inbox_url.isEmpty() || p.inbox_url.startsWith(u"https://"_qs)) << qPrintable(p.key);
    }
    EXPECT_EQ(keys, (QStringList{u"custom"_qs, u"kavenegar"_qs, u"melipayamak"_qs, u"raygansms"_qs, u"smsir"_qs}));
    EXPECT_EQ(gw::PROVIDER_HOSTS().size(), 10);
    // The text is trimmed and the host compared without regard to case.
    EXPECT_EQ(gw::guess_provider(u" https://WWW.KAVENEGAR.COM/v1/x "_qs), u"kavenegar"_qs);
    // Without a scheme the text has no host part, so nothing is guessed. The next checks show that
    // a subdomain does not match its parent and that an unparsable address gives an empty name.
    EXPECT_EQ(gw::guess_provider(u"kavenegar.com/v1"_qs), u""_qs);
    EXPECT_EQ(gw::guess_provider(u"https://sub.kavenegar.com/"_qs), u""_qs);
    EXPECT_EQ(gw::guess_provider(u""_qs), u""_qs);
    EXPECT_EQ(gw::guess_provider(u"https://[bad/x"_qs), u""_qs);
    // Only the host counts; user name, password, port and path are left out of the comparison.
    EXPECT_EQ(gw::guess_provider(u"https://user:pw@api.sms.ir:443/v1"_qs), u"smsir"_qs);
    int tarz = 0;
    for (const auto& [host, key] : gw::PROVIDER_HOSTS())
        if (host.contains(u"trez"_qs)) {
            ++tarz;
            EXPECT_EQ(gw::guess_provider(u"https://"_qs + host + u"/x"_qs), u"raygansms"_qs);
        }
    // Without this count the loop would also pass if the table held no such host.
    EXPECT_EQ(tarz, 3);
}

// ---- building requests

gw::SmsConfig custom(const QString& url, const QString& method = u"GET"_qs)
{
    // Headers, body and credentials keep their defaults, so a test sets just the fields it is
    // about.
    gw::SmsConfig c;
    c.url = url;
    c.method = method;
    return c;
}

TEST(SmsGatewayBuild, Fill)
{
    const gw::Values values{{u"to"_qs, u"0912"_qs}, {u"text"_qs, u"سلام دنیا/+"_qs}, {u"none"_qs, QString()}};
    EXPECT_EQ(gw::_fill(u"plain"_qs, values, true), u"plain"_qs);
    // An unknown placeholder stays as written, while a known one is replaced at each occurrence.
    EXPECT_EQ(gw::_fill(u"{other}{to}{to}"_qs, values, true), u"{other}09120912"_qs);
    // Encoding works on the UTF-8 bytes, two for each of these Persian letters. A blank becomes
    // %20 rather than a plus sign, and a real plus sign becomes %2B, so the two cannot be
    // confused.
    EXPECT_EQ(gw::_fill(u"t={text}"_qs, values, true), u"t=%D8%B3%D9%84%D8%A7%D9%85%20%D8%AF%D9%86%DB%8C%D8%A7%2F%2B"_qs);
    EXPECT_EQ(gw::_fill(u"t={text}"_qs, values, false), u"t=سلام دنیا/+"_qs);
    // A known name with a null value is replaced by nothing, unlike the unknown {other} above,
    // which stays.
    EXPECT_EQ(gw::_fill(u"[{none}]"_qs, values, false), u"[]"_qs);
}

TEST(SmsGatewayBuild, AuthValues)
{
    // Pins the current time, so the three time values can be compared exactly.
    const app::core::clock::FixedClock fixed(QDateTime::fromSecsSinceEpoch(1700000000));
    const gw::Values v = gw::_auth_values(gw::SmsConfig{});
    // Asserted rather than expected, because the indexed reads below would run past a shorter
    // list.
    ASSERT_EQ(v.size(), 4);
    // "Og==" is the Base64 form of a single colon, which is what joining an empty user name and an
    // empty password gives.
    EXPECT_EQ(v[0], (QPair<QString, QString>{u"basic"_qs, u"Basic Og=="_qs}));
    // The window starts 259200 seconds, or three days, before the fixed time: 1700000000 - 259200
    // = 1699740800.
    EXPECT_EQ(v[1], (QPair<QString, QString>{u"start"_qs, u"1699740800"_qs}));
    EXPECT_EQ(v[2], (QPair<QString, QString>{u"end"_qs, u"1700000000"_qs}));
    EXPECT_EQ(v[3], (QPair<QString, QString>{u"now"_qs, u"1700000000"_qs}));
}

QString header(const gw::Request& r, const QString& name)
{
    for (const auto& [n, v] : r.headers)
        if (n == name)
            return v;
    // A null string marks a missing header, so comparing it with a non-empty expected value fails
    // as it should.
    return QString();
}

TEST(SmsGatewayBuild, Requests)
{
    // The empty method given here must be treated as GET.
    gw::SmsConfig get = custom(u"https://p.example/s?to={to}&t={text}"_qs, u""_qs);
    get.body = u"ignored={text}"_qs;
    // Covers the header rules together: a line without a colon is skipped, names and values are
    // trimmed, and a repeated name replaces the earlier value but keeps its position. That leaves
    // two headers from four lines.
    get.headers = u"no colon here\nX-Info:  a:b:c \nAuth: {basic}\nX-Info: second"_qs;
    const gw::Request g = gw::build_request(get, u"09121234567"_qs, u"a b"_qs);
    EXPECT_EQ(g.method, u"GET"_qs);
    EXPECT_EQ(g.url, u"https://p.example/s?to=09121234567&t=a%20b"_qs);
    // The configured body is dropped for GET instead of being filled.
    EXPECT_EQ(g.body, u""_qs);
    ASSERT_EQ(g.headers.size(), 2);
    EXPECT_EQ(g.headers[0], (QPair<QString, QString>{u"X-Info"_qs, u"second"_qs}));
    // {basic} is not among the values filled when sending, so it stays as typed.
    EXPECT_EQ(g.headers[1], (QPair<QString, QString>{u"Auth"_qs, u"{basic}"_qs}));

    gw::SmsConfig json = custom(u"https://p.example/j"_qs, u"post_json"_qs);
    const gw::Request empty_json = gw::build_request(json, u"09121234567"_qs, u"x"_qs);
    EXPECT_EQ(empty_json.method, u"POST_JSON"_qs);
    // A JSON request with no configured body still sends a valid empty object.
    EXPECT_EQ(empty_json.body, u"{}"_qs);
    EXPECT_EQ(header(empty_json, u"Content-Type"_qs), u"application/json"_qs);

    // The placeholders stand inside JSON quotes, so values must be escaped for JSON and not
    // percent-encoded.
    json.body = uR"({"to":"{to}","text":"{text}"})"_qs;
    json.headers = u"Content-Type: application/json; charset=utf-8"_qs;
    // A quote, a backslash and a line break would each break the JSON if inserted raw. Parsing the
    // body and reading back the same message proves that the escaping is right and done only once.
    const QString message = u"a \"quote\", a back\\slash\nand a new line"_qs;
    const gw::Request j = gw::build_request(json, u"09121234567"_qs, message);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(j.body.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(j.body);
    EXPECT_EQ(doc.object().value(u"text"_qs).toString(), message);
    // A configured Content-Type replaces the default; a count of two would mean that both were
    // sent.
    EXPECT_EQ(j.headers.size(), 1);
    EXPECT_EQ(header(j, u"Content-Type"_qs), u"application/json; charset=utf-8"_qs);

    gw::SmsConfig form = custom(u"https://p.example/f"_qs, u"POST"_qs);
    form.body = u"to={to}&text={text}"_qs;
    const gw::Request f = gw::build_request(form, u"09121234567"_qs, u"a b"_qs);
    // In a form body values are percent-encoded, as they are in an address.
    EXPECT_EQ(f.body, u"to=09121234567&text=a%20b"_qs);
    EXPECT_EQ(header(f, u"Content-Type"_qs), u"application/x-www-form-urlencoded"_qs);

    // Another method carries no body and no content type.
    form.method = u"PUT"_qs;
    const gw::Request put = gw::build_request(form, u"09121234567"_qs, u"a b"_qs);
    EXPECT_EQ(put.method, u"PUT"_qs);
    EXPECT_EQ(put.body, u""_qs);
    EXPECT_TRUE(put.headers.isEmpty());
}

// ---- masking

struct MaskCase {
    const char* name;
    QString password;
    QString api_key;
    QString text;
    QString expected;
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

// Secrets of three characters or more are hidden as typed, percent-encoded,
// JSON-escaped and inside the Basic value; the user name never is.
TEST_P(MaskTest, HidesSecrets)
{
    gw::SmsConfig c;
    c.username = u"user"_qs;
    c.password = GetParam().password;
    c.api_key = GetParam().api_key;
    // The user name is set in every case, both to show that it stays readable and because the
    // Basic value is built from it.
    EXPECT_EQ(gw::_mask(GetParam().text, c), GetParam().expected);
}

// The mask has four bullets whatever the length of the secret, so it does not reveal that length.
// "a b/c" has to be found in its encoded form a%20b%2Fc as well as plain. "  key1  " is hidden as
// key1, the form without its outer blanks. In BasicEcho the hidden text is the Base64 form of
// user:s3cret, in which the password itself does not appear.
const MaskCase kMaskCases[] = {
    {"TwoCharactersStay", u"pw"_qs, {}, u"p=pw"_qs, u"p=pw"_qs},
    {"AsTyped", u"s3cret"_qs, {}, u"user s3cret"_qs, u"user ••••"_qs},
    {"PercentEncoded", u"a b/c"_qs, {}, u"p=a%20b%2Fc&x=a b/c"_qs, u"p=••••&x=••••"_qs},
    {"JsonEscaped", u"q\"u\\o"_qs, {}, u"{\"p\":\"q\\\"u\\\\o\"}"_qs, u"{\"p\":\"••••\"}"_qs},
    {"TrimmedBlanks", u"  key1  "_qs, {}, u"k=key1"_qs, u"k=••••"_qs},
    {"ApiKey", {}, u"KEY-123"_qs, u"/v1/KEY-123/send"_qs, u"/v1/••••/send"_qs},
    {"BasicEcho", u"s3cret"_qs, {}, u"Authorization: Basic dXNlcjpzM2NyZXQ="_qs, u"Authorization: Basic ••••"_qs},
};

INSTANTIATE_TEST_SUITE_P(SmsGateway, MaskTest, ::testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return name_of(info.param.name); });

// ---- inbox

// Messages at any depth, first vocabulary name winning, in document order.
TEST(SmsGatewayInbox, ParsesAnyShape)
{
    const QString reply = uR"({"status":1,"message":"ok","data":[
        {"Sender_Number":"+98 912 555 1234","MSG_BODY":" hello ","ID":0,"Received_At":"1613388346"},
        {"number":"30001234","mobile":"09125551234","text":"line number first"},
        {"Sender Number":"09125551234","text":"a space in the name"},
        {"from":"09125551234","text":12,"inner":{"from":"09351112233","message":"inner one","messageid":"","msgid":"m2"}},
        {"from":"09125551234","text":"   "},
        {"from":"09125551234","body":"outer","x":{"from":"09351112233","message":"nested in a message"}}
    ]})"_qs;
    const QList<gw::Inbound> got = gw::parse_inbox(reply);
    // Three of the candidates survive. The second entry is lost because "number" wins over
    // "mobile" and 30001234 is no mobile number; the third because "Sender Number" with a blank is
    // not a known name; the fifth because its text is blank.
    ASSERT_EQ(got.size(), 3);
    // Names match regardless of case, values are trimmed, and an id of 0 is kept as "0" rather
    // than taken as absent. The time is local, so this line needs the Tehran time zone.
    EXPECT_EQ(got[0], (gw::Inbound{u"09125551234"_qs, u"hello"_qs, u"0"_qs, u"1399/11/27 14:55"_qs}));
    // The outer object has a number as its text and so is no message, which lets the search go on
    // into it. There the empty messageid is passed over in favour of msgid.
    EXPECT_EQ(got[1], (gw::Inbound{u"09351112233"_qs, u"inner one"_qs, u"m2"_qs, {}}));
    // Once an object is a message its inner objects are not searched, so the one nested under "x"
    // does not appear.
    EXPECT_EQ(got[2], (gw::Inbound{u"09125551234"_qs, u"outer"_qs, {}, {}}));
    // A reply that is cut off gives an empty list, not a partial one.
    EXPECT_TRUE(gw::parse_inbox(u"{\"from\":\"0912"_qs).isEmpty());

    // Senders in every form a panel writes them read alike.
    const QString senders = uR"([{"from":"۰۹۱۲۵۵۵۱۲۳۴","text":"a"},)"_qs
                            + uR"({"from":"٠٩١٢٥٥٥١٢٣٤","text":"b"},)"_qs  // text-as-typed
                            + uR"({"from":"شماره ۰۹۱۲۵۵۵۱۲۳۴","text":"c"},{"from":9125551234,"text":"d"},{"from":-989125551234,"text":"e"},
        {"from":"98 912 555 123","text":"eleven digits from 98"},{"from":"0098 912 555 1234","text":"f"}])"_qs;
    QStringList texts;
    for (const gw::Inbound& m : gw::parse_inbox(senders)) {
        EXPECT_EQ(m.mobile, u"09125551234"_qs) << qPrintable(m.text);
        texts << m.text;
    }
    // The loop checks only messages that were returned; this list shows that none went missing and
    // that the sender with eleven digits from 98 was dropped.
    EXPECT_EQ(texts, (QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs, u"f"_qs}));

    // Bytes that are not UTF-8 inside a text become U+FFFD; the message stays.
    const QList<gw::Inbound> mended = gw::parse_inbox(QByteArray("[{\"from\":\"09125551234\",\"text\":\"a\xff\"}]"));
    ASSERT_EQ(mended.size(), 1);
    EXPECT_EQ(mended[0].text, u"a\uFFFD"_qs);
    EXPECT_TRUE(gw::parse_inbox(QString(600, u'[') + QString(600, u']')).isEmpty());
}

struct WhenCase {
    const char* name;
    QVariant raw;
    QString expected;
};

class WhenTest : public ::testing::TestWithParam<WhenCase> {};

// Unix seconds (or milliseconds) become a Jalali date and time; other text stays.
TEST_P(WhenTest, Reads)
{
    // The expected times are local to Tehran. The assertion stops with a clear message instead of
    // showing every converted time as wrong.
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Asia/Tehran")) << "run with TZ=Asia/Tehran";
    EXPECT_EQ(gw::_when(GetParam().raw), GetParam().expected);
}

// Only values above 1000000000000 are read as milliseconds. That value itself counts as seconds
// and would fall after the year 9999, so it is returned as text, as is 999999999999. The eight
// digits 14021120 look like a compact date and are only trimmed. An absent value gives an empty
// string.
const WhenCase kWhenCases[] = {
    {"Seconds", QVariant(1613388346LL), u"1399/11/27 14:55"_qs},
    {"Milliseconds", u"1613388346000"_qs, u"1399/11/27 14:55"_qs},
    {"PersianDigits", u"۱۶۱۳۳۸۸۳۴۶"_qs, u"1399/11/27 14:55"_qs},
    {"ExactlyTenToTheTwelveIsSeconds", u"1000000000000"_qs, u"1000000000000"_qs},
    {"EightDigitsStay", u" 14021120 "_qs, u"14021120"_qs},
    {"DateTextStays", u"2024-02-15 10:30"_qs, u"2024-02-15 10:30"_qs},
    {"PastYear9999", u"999999999999"_qs, u"999999999999"_qs},
    {"Empty", u""_qs, u""_qs},
    {"Null", QVariant(), u""_qs},
};

INSTANTIATE_TEST_SUITE_P(SmsGateway, WhenTest, ::testing::ValuesIn(kWhenCases),
                         [](const auto& info) { return name_of(info.param.name); });

// Mutated panel replies never crash the readers, and what they return keeps
// its promises: an unrecognised verdict carries no message, every inbound
// message has a mobile number and a text.
TEST(SmsGatewayFuzz, RandomRepliesKeepTheInvariants)
{
    const QByteArray seeds[] = {
        R"({"return":{"status":200,"message":"ok"},"entries":[{"messageid":1}]})",
        R"({"status":" 1 ","message":0,"RetStatus":1})",
        " 0008\n",
        R"({"data":[{"Sender_Number":"+98 912 555 1234","MSG_BODY":"hi","ID":7,"Received_At":1613388346}]})",
        R"([{"from":"09351112233","message":"x","messageid":"m","date":"1613388346000"}])",
    };
    // The fixed seed gives the same edits on each run, so a failure can be repeated. Plain
    // remainders are used because the standard distributions may give other numbers with another
    // library.
    std::mt19937 random(20240601);
    // JSON punctuation, number characters and an escape start, followed by bytes that are picked
    // one at a time and so tend to leave broken UTF-8.
    const char pieces[] = "{}[]\",:0123456789 -+.eE\\u\xd8\xa8\xff";
    for (int i = 0; i < 4000; ++i) {
        // A fresh copy, so edits do not pile up from one round to the next.
        QByteArray data = seeds[i % std::size(seeds)];
        const int edits = 1 + int(random() % 8);
        // The emptiness check is needed because removals can use up the data, and the remainder by
        // its size would then divide by zero.
        for (int e = 0; e < edits && !data.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % quint32(data.size()));
            // One is taken off the size to leave out the terminating zero of the literal.
            const char piece = pieces[random() % (sizeof(pieces) - 1)];
            switch (random() % 3) {
            case 0:
                data[at] = piece;
                break;
            case 1:
                data.insert(at, piece);
                break;
            default:
                // Removes one to four bytes; QByteArray cuts the count short at the end of the
                // data.
                data.remove(at, 1 + qsizetype(random() % 4));
            }
        }
        const QString raw = QString::fromUtf8(data);
        // Status codes run from 200 to 399, so both sides of the boundary at 300 are reached.
        const gw::Verdict v = gw::verdict(raw, 200 + int(random() % 200), {});
        EXPECT_TRUE(v.ok.has_value() || v.message.isEmpty()) << data.constData();
        // Gets the raw bytes, while verdict above gets the decoded text, so the reader's own
        // handling of broken UTF-8 is exercised too.
        for (const gw::Inbound& m : gw::parse_inbox(data)) {
            // A normalised number is a 0 followed by ten digits, 11 characters in total.
            EXPECT_EQ(m.mobile.size(), 11) << data.constData();
            EXPECT_FALSE(m.text.trimmed().isEmpty()) << data.constData();
        }
    }
}

}  // namespace
