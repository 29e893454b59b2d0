// The ready-made panels and the stored configuration: the presets, the
// settings read into an SmsConfig, and what keeps it from sending.
#include "app/core/sms_gateway/internal.h"

#include <QUrl>

#include <array>

namespace app::core::sms_gateway {

using detail::GET;
using detail::POST_JSON;

namespace {

Preset make_preset(const QString& key, const QString& title)
{
    Preset p;
    p.key = key;
    p.title = title;
    return p;
}

// The braced placeholders stay as plain text here, and from_settings copies them unfilled. The
// words in `needs` must be ones that missing() looks for; another word would be ignored there.
QList<Preset> build_presets()
{
    QList<Preset> out;
    Preset custom = make_preset(QStringLiteral("custom"), QStringLiteral("سایر پنل‌ها (آدرس دستی)"));
    custom.method = GET;
    custom.needs = {QStringLiteral("url")};
    custom.hint = QStringLiteral("آدرس وب‌سرویس پنل خود را از مستندات آن کپی کنید و به‌جای مقادیر، این کلیدها را بگذارید:\n"
                                 "{username} {password} {apikey} {sender} {to} {text}\n"
                                 "نمونه: https://panel.example.com/api/send?username={username}&password={password}"
                                 "&from={sender}&to={to}&text={text}");
    out << custom;

    Preset kavenegar = make_preset(QStringLiteral("kavenegar"), QStringLiteral("کاوه‌نگار (Kavenegar)"));
    kavenegar.method = GET;
    kavenegar.url = QStringLiteral("https://api.kavenegar.com/v1/{apikey}/sms/send.json?receptor={to}&sender={sender}&message={text}");
    kavenegar.needs = {QStringLiteral("apikey")};
    kavenegar.hint = QStringLiteral("فقط «کلید API» و «شماره خط» را وارد کنید.");
    kavenegar.inbox_url = QStringLiteral("https://api.kavenegar.com/v1/{apikey}/sms/receive.json?linenumber={sender}&isread=0");
    kavenegar.inbox_method = GET;
    out << kavenegar;

    Preset meli = make_preset(QStringLiteral("melipayamak"), QStringLiteral("ملی پیامک / فراپیامک"));
    meli.method = QStringLiteral("POST");
    meli.url = QStringLiteral("https://rest.payamak-panel.com/api/SendSMS/SendSMS");
    // The address of this preset holds no placeholders: login, recipient and text all travel in
    // the body.
    meli.body = QStringLiteral("username={username}&password={password}&to={to}&from={sender}&text={text}&isflash=false");
    meli.needs = {QStringLiteral("username"), QStringLiteral("password")};
    meli.hint = QStringLiteral("نام کاربری و کلمه عبور پنل و شماره خط ارسال را وارد کنید.");
    meli.inbox_url = QStringLiteral("https://rest.payamak-panel.com/api/ReceiveSMS/GetMessages");
    meli.inbox_method = QStringLiteral("POST");
    meli.inbox_body = QStringLiteral("username={username}&password={password}&location=1&from={sender}&index=0&count=100");
    out << meli;

    Preset raygan = make_preset(QStringLiteral("raygansms"),
                                QStringLiteral("رایگان اس‌ام‌اس (RayganSMS) و پنل‌های هم‌خانواده (ترز)"));
    raygan.method = GET;
    raygan.url = QStringLiteral("https://raygansms.com/SendMessageWithUrl.ashx?Username={username}&Password={password}"
                                "&PhoneNumber={sender}&MessageBody={text}&RecNumber={to}&Smsclass=1");
    raygan.needs = {QStringLiteral("username"), QStringLiteral("password")};
    raygan.hint = QStringLiteral("نام کاربری و کلمه عبور پنل و شماره خط ارسال را وارد کنید؛ آدرس وب‌سرویس خودش پر می‌شود.\n"
                                 "اگر پاسخ «۸» گرفتید، یعنی امکان وب‌سرویس روی حساب شما فعال نیست؛ با یک تیکت به پشتیبانی پنل، رایگان فعال می‌شود.");
    raygan.inbox_url = QStringLiteral("https://raygansms.com/api/smsAPI/ReceiveMessages");
    raygan.inbox_method = POST_JSON;
    // {start} and {end} stand without quotes, so what replaces them must be a JSON value by
    // itself, such as a number.
    raygan.inbox_body = QStringLiteral(R"({"PhoneNumber":"{sender}","StartDate":{start},"EndDate":{end},"Page":"1"})");
    raygan.inbox_headers = QStringLiteral("Authorization: {basic}\nAccept: application/json");
    out << raygan;

    Preset smsir = make_preset(QStringLiteral("smsir"), QStringLiteral("اس‌ام‌اس‌آی‌آر (sms.ir)"));
    smsir.method = POST_JSON;
    smsir.url = QStringLiteral("https://api.sms.ir/v1/send/bulk");
    // The placeholders sit inside JSON strings, so a quote or line break in the message has to be
    // escaped when it is filled in, or the body is no longer JSON.
    smsir.body = QStringLiteral(R"({"lineNumber": "{sender}", "messageText": "{text}", "mobiles": ["{to}"]})");
    smsir.headers = QStringLiteral("x-api-key: {apikey}\nAccept: application/json");
    smsir.needs = {QStringLiteral("apikey")};
    smsir.hint = QStringLiteral("کلید API و شماره خط را وارد کنید.");
    smsir.inbox_url = QStringLiteral("https://api.sms.ir/v1/receive/latest?count=100");
    smsir.inbox_method = GET;
    // Copies the send headers, so it has to come after they are set.
    smsir.inbox_headers = smsir.headers;
    out << smsir;
    return out;
}

// Runs in step with field_names(): entry i here is the member whose name is entry i there, for
// example 5 for api_key in both. A new field needs the same place in both lists and a larger array
// size; a swap would silently exchange two values in from_map and to_map.
std::array<QString SmsConfig::*, 14> field_members()
{
    return {&SmsConfig::provider, &SmsConfig::url,       &SmsConfig::method,       &SmsConfig::username,
            &SmsConfig::password, &SmsConfig::api_key,   &SmsConfig::sender,       &SmsConfig::body,
            &SmsConfig::headers,  &SmsConfig::success,   &SmsConfig::inbox_url,    &SmsConfig::inbox_method,
            &SmsConfig::inbox_body, &SmsConfig::inbox_headers};
}

}  // namespace

// Built at the first call and kept until the program ends, so pointers from provider_preset stay
// valid.
const QList<Preset>& PROVIDERS()
{
    static const QList<Preset> presets = build_presets();
    return presets;
}

// The key must match exactly, case included. Null means an unknown key, for which from_settings
// and missing() turn to the "custom" preset.
const Preset* provider_preset(const QString& key)
{
    for (const Preset& p : PROVIDERS())
        if (p.key == key)
            return &p;
    return nullptr;
}

const QList<QPair<QString, QString>>& PROVIDER_HOSTS()
{
    static const QList<QPair<QString, QString>> hosts{
        {QStringLiteral("raygansms.com"), QStringLiteral("raygansms")},
        {QStringLiteral("smspanel.trez.ir"), QStringLiteral("raygansms")},
        {QStringLiteral("panel.trez.ir"), QStringLiteral("raygansms")},
        {QStringLiteral("trez.ir"), QStringLiteral("raygansms")},
        {QStringLiteral("api.kavenegar.com"), QStringLiteral("kavenegar")},
        {QStringLiteral("kavenegar.com"), QStringLiteral("kavenegar")},
        {QStringLiteral("rest.payamak-panel.com"), QStringLiteral("melipayamak")},
        {QStringLiteral("payamak-panel.com"), QStringLiteral("melipayamak")},
        {QStringLiteral("api.sms.ir"), QStringLiteral("smsir")},
        {QStringLiteral("sms.ir"), QStringLiteral("smsir")},
    };
    return hosts;
}

QString guess_provider(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (!parsed.isValid())
        return {};
    QString host = parsed.host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    if (host.isEmpty())
        return {};
    for (const auto& [name, key] : PROVIDER_HOSTS())
        if (name == host)
            return key;
    return {};
}

// A saved value wins over the preset's, and one made only of blanks counts as not saved. With
// "kavenegar" chosen and no sms_url saved, the url is the preset's, {apikey} still in it.
// Username, password, key and sender have no fallback and may stay empty, which missing() reports
// where they are needed.
SmsConfig SmsConfig::from_settings(const std::function<QString(const QString&, const QString&)>& get)
{
    SmsConfig c;
    const auto read = [&get](const char* key) { return get(QString::fromLatin1(key), QString()).trimmed(); };
    QString provider = get(QStringLiteral("sms_provider"), QStringLiteral("custom"));
    if (provider.isEmpty())
        provider = QStringLiteral("custom");
    c.provider = provider.trimmed();
    // An unknown provider keeps its own name in the configuration but takes its defaults from
    // "custom". That second lookup finds an entry as long as build_presets lists "custom"; without
    // it the pointer used below would be null.
    const Preset* preset = provider_preset(c.provider);
    if (!preset)
        preset = provider_preset(QStringLiteral("custom"));
    const auto pick = [](const QString& saved, const QString& fallback) { return saved.isEmpty() ? fallback : saved; };
    // A preset that names no method counts as GET.
    const auto method_of = [](const QString& m) { return m.isEmpty() ? GET : m; };
    c.inbox_url = pick(read("sms_inbox_url"), preset->inbox_url);
    // Only the saved text is put in upper case, so a stored "post" becomes "POST"; the preset's
    // method is used as written.
    c.inbox_method = pick(read("sms_inbox_method").toUpper(), method_of(preset->inbox_method));
    c.inbox_body = pick(read("sms_inbox_body"), preset->inbox_body);
    c.inbox_headers = pick(read("sms_inbox_headers"), preset->inbox_headers);
    c.url = pick(read("sms_url"), preset->url);
    c.method = pick(read("sms_method").toUpper(), method_of(preset->method));
    c.username = read("sms_username");
    c.password = read("sms_password");
    c.api_key = read("sms_api_key");
    c.sender = read("sms_sender");
    c.body = pick(read("sms_body"), preset->body);
    c.headers = pick(read("sms_headers"), preset->headers);
    c.success = pick(read("sms_success"), preset->success);
    return c;
}

// These names are also the keys of the maps that to_map writes and from_map reads, so renaming one
// makes from_map pass over that field in a map written earlier.
const QStringList& SmsConfig::field_names()
{
    static const QStringList names{
        QStringLiteral("provider"), QStringLiteral("url"),       QStringLiteral("method"),
        QStringLiteral("username"), QStringLiteral("password"),  QStringLiteral("api_key"),
        QStringLiteral("sender"),   QStringLiteral("body"),      QStringLiteral("headers"),
        QStringLiteral("success"),  QStringLiteral("inbox_url"), QStringLiteral("inbox_method"),
        QStringLiteral("inbox_body"), QStringLiteral("inbox_headers")};
    return names;
}

// Takes values as they are, without the trimming, upper-casing or preset defaults of
// from_settings. A field absent from the map keeps its initial value, and unknown keys are
// ignored.
SmsConfig SmsConfig::from_map(const QVariantMap& fields)
{
    SmsConfig c;
    const auto members = field_members();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const QString& name = field_names()[qsizetype(i)];
        if (fields.contains(name))
            c.*members[i] = fields.value(name).toString();
    }
    return c;
}

// The map includes password and api_key as plain text, which matters to any caller that logs or
// stores it.
QVariantMap SmsConfig::to_map() const
{
    QVariantMap out;
    const auto members = field_members();
    for (std::size_t i = 0; i < members.size(); ++i)
        out.insert(field_names()[qsizetype(i)], this->*members[i]);
    return out;
}

// Collects every gap instead of stopping at the first, as Persian phrases; an empty list means
// that none was found. The address is required whatever the provider, even where `needs` does not
// name it.
QStringList SmsConfig::missing() const
{
    QStringList out;
    if (url.isEmpty())
        out << QStringLiteral("آدرس وب‌سرویس پنل");
    const Preset* preset = provider_preset(provider);
    if (!preset)
        preset = provider_preset(QStringLiteral("custom"));
    const QStringList& needs = preset->needs;
    if (needs.contains(QLatin1String("apikey")) && api_key.isEmpty())
        out << QStringLiteral("کلید API");
    if (needs.contains(QLatin1String("username")) && username.isEmpty())
        out << QStringLiteral("نام کاربری");
    if (needs.contains(QLatin1String("password")) && password.isEmpty())
        out << QStringLiteral("کلمه عبور");
    // The line number is needed only when a sending template uses it, as the kavenegar url does.
    // The inbox templates are not looked at, so {sender} there does not block sending.
    if ((url + body + headers).contains(QLatin1String("{sender}")) && sender.isEmpty())
        out << QStringLiteral("شماره خط ارسال");
    // A GET request has only its address to carry recipient and text, so both placeholders must be
    // in it; for other methods they may be in the body, which is not checked. An empty url is
    // already listed above and is not reported again. The method is upper-cased because from_map
    // keeps the case it was given.
    if (!url.isEmpty() && method.toUpper() == GET) {
        if (!url.contains(QLatin1String("{to}")))
            out << QStringLiteral("جای شماره گیرنده در آدرس، یعنی {to}");
        if (!url.contains(QLatin1String("{text}")))
            out << QStringLiteral("جای متن پیامک در آدرس، یعنی {text}");
    }
    return out;
}

}  // namespace app::core::sms_gateway
