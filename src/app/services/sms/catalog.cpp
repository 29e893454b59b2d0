/*
 * Serves a fixed list of message texts and answers lookups over it by key, category and audience.
 * build_catalog() creates the list on the first call of CATALOG(), and by_key() indexes that same
 * list for get(). The choosing functions go through listed(), which drops the keys of INTERNAL(),
 * whereas get() reads the index directly and therefore still finds them. The shared tables are
 * function-local statics, so the language initialises each once, on first use, even when threads
 * race for it. Lookups hand out copies.
 */
#include "app/services/sms/catalog.h"

#include <QHash>

namespace app::services::sms_catalog {

namespace {

// The argument order differs from the field order of Template: the braces below fill the fields by
// position, so body goes fourth although it comes last here. A field added to Template must be
// placed in both orders. The key, category and audience are read as Latin-1 and so have to stay
// plain ASCII literals.
Template make(const char* key, const QString& title, const char* category, const char* audience, const QString& note,
              const QStringList& slot_names, const QString& body)
{
    return {QString::fromLatin1(key), title, QString::fromLatin1(category), body, QString::fromLatin1(audience), note,
            slot_names};
}

// The order of the entries matters: listed() keeps it and default_for() takes the first match.
// Moving payment_done below payment_simple, for instance, would change the default text of
// "payment". The category given to each entry must be a key of CATEGORIES(), and each placeholder
// in a body must be spelled as in SLOTS(), or preview() leaves it in braces.
QList<Template> build_catalog()
{
    const QString driver = QStringLiteral("driver");
    const QString customer = QStringLiteral("customer");
    const QString plate = QStringLiteral("plate");
    const QString debt = QStringLiteral("debt");
    const QString amount = QStringLiteral("amount");
    const QString bill = QStringLiteral("bill");
    const QString destination = QStringLiteral("destination");
    const QString date = QStringLiteral("date");
    const QString company = QStringLiteral("company");
    const QString phone = QStringLiteral("phone");
    const QString link = QStringLiteral("link");
    const QString user = QStringLiteral("user");
    const QString pass = QStringLiteral("pass");
    const QString offset = QStringLiteral("offset");
    const QString items = QStringLiteral("items");
    const QString remaining_line = QStringLiteral("remaining_line");
    return {
        make("debt_simple", QStringLiteral("یادآوری بدهی — ساده"), "debt", "driver", {}, {driver, debt, company},
             QStringLiteral("{driver} عزیز، بدهی شما به {company} {debt} ریال است. لطفا تسویه بفرمایید.")),
        make("debt_with_plate", QStringLiteral("یادآوری بدهی — با پلاک و تلفن"), "debt", "driver", {},
             {driver, plate, debt, company, phone},
             QStringLiteral("{driver} عزیز، پلاک {plate}، بدهی شما به {company} {debt} ریال است. تماس: {phone}")),
        make("debt_due", QStringLiteral("یادآوری بدهی — سررسید امروز"), "debt", "driver", {},
             {driver, debt, company, phone},
             QStringLiteral("{driver} عزیز، سررسید بدهی {debt} ریالی شما امروز است. اگر واریز کرده‌اید، "
                            "بی‌توجه بفرمایید. {company}")),
        make("payment_done", QStringLiteral("اطلاع واریز کرایه"), "payment", "driver", {},
             {driver, bill, amount, date, company},
             QStringLiteral("{driver} عزیز، کرایه {bill} مبلغ {amount} ریال در {date} واریز شد. {company}")),
        make("payment_done_with_offset", QStringLiteral("اطلاع واریز کرایه — با ریز کسر بدهی"), "payment", "driver", {},
             {driver, bill, amount, date, offset, items, remaining_line, company},
             QStringLiteral("{driver} عزیز، کرایه {bill} واریز شد: {amount} ریال در {date}.\nکسر بدهی {offset}: "
                            "{items}\n{remaining_line} {company}")),
        make("payment_simple", QStringLiteral("اطلاع واریز — بدون شماره بارنامه"), "payment", "driver", {},
             {driver, amount, date, company},
             QStringLiteral("{driver} عزیز، مبلغ {amount} ریال در {date} به حساب شما واریز شد. {company}")),
        make("ask_bank", QStringLiteral("درخواست شماره شبا"), "payment", "driver",
             QStringLiteral("پاسخ راننده خودکار خوانده و ثبت می‌شود."), {driver, plate, company},
             QStringLiteral("{driver} عزیز، پلاک {plate} شبا (IR و ۲۴ رقم) را با نام صاحب حساب به همین شماره "
                            "بفرستید. {company}")),
        make("portal_link", QStringLiteral("ارسال لینک گزارش به مشتری"), "portal", "customer", {},
             {customer, link, company},
             QStringLiteral("{customer} عزیز، گزارش شما به‌روز شد. ورود با نام کاربری و رمز:\n{link}\n{company}")),
        make("portal_account", QStringLiteral("ارسال نام کاربری و رمز صفحه مشترک"), "account", "customer",
             QStringLiteral("رمز را جدا از لینک بفرستید؛ این الگو فقط نام کاربری و رمز را می‌فرستد."),
             {customer, user, pass, company},
             QStringLiteral("{customer} عزیز، حساب گزارش شما ساخته شد.\nکاربری: {user}\nرمز: {pass}\n{company}")),
        make("portal_only_link", QStringLiteral("ارسال فقط لینک صفحه مشترک"), "account", "customer", {},
             {customer, link, company},
             QStringLiteral("{customer} عزیز، آدرس صفحه گزارش شما:\n{link}\nکاربری و رمز، پیام بعدی. {company}")),
        make("load_available", QStringLiteral("اعلام بار موجود"), "load", "driver", {}, {destination, company, phone},
             QStringLiteral("راننده محترم، بار مسیر {destination} موجود است. تماس: {phone} — {company}")),
        make("office_closed", QStringLiteral("اطلاع تعطیلی دفتر"), "notice", "driver", {}, {date, company},
             QStringLiteral("همکاران گرامی، دفتر {company} در {date} تعطیل است. لطفا برنامه‌ریزی بفرمایید.")),
        make("visit_office", QStringLiteral("دعوت به مراجعه"), "notice", "driver", {}, {driver, company, phone},
             QStringLiteral("{driver} عزیز، لطفا برای تسویه به دفتر {company} مراجعه بفرمایید. تماس: {phone}")),
        make("test_line", QStringLiteral("ارسال آزمایشی خط"), "notice", "driver",
             QStringLiteral("فقط برای آزمودن اتصال پنل؛ در فهرست انتخاب کاربر نمی‌آید."), {company},
             QStringLiteral("پیامک آزمایشی ولکورین — خط {company} درست کار می‌کند.")),
    };
}

// Index from key to text, built from CATALOG() on first use and kept for the life of the program.
// Keys must be unique: insert() replaces an earlier entry, so a repeated key would leave the first
// text in the list but out of reach of get().
const QHash<QString, Template>& by_key()
{
    static const QHash<QString, Template> map = [] {
        QHash<QString, Template> m;
        for (const Template& t : CATALOG())
            m.insert(t.key, t);
        return m;
    }();
    return map;
}

// Brings a loosely typed argument to the form in which keys are compared. Null becomes an empty
// string, which get() fails to find and for_category() takes as "no filter".
QString text_of(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString().trimmed();
}

}  // namespace

// The names must match the placeholders in the bodies letter for letter, since preview() builds
// its search text from them.
const QList<std::pair<QString, QString>>& SLOTS()
{
    static const QList<std::pair<QString, QString>> vocabulary{
        {QStringLiteral("driver"), QStringLiteral("نام راننده")},
        {QStringLiteral("customer"), QStringLiteral("نام مشتری")},
        {QStringLiteral("plate"), QStringLiteral("پلاک")},
        {QStringLiteral("debt"), QStringLiteral("مبلغ بدهی")},
        {QStringLiteral("amount"), QStringLiteral("مبلغ")},
        {QStringLiteral("bill"), QStringLiteral("شماره بارنامه")},
        {QStringLiteral("destination"), QStringLiteral("مقصد")},
        {QStringLiteral("date"), QStringLiteral("تاریخ")},
        {QStringLiteral("company"), QStringLiteral("نام شرکت")},
        {QStringLiteral("phone"), QStringLiteral("تلفن شرکت")},
        {QStringLiteral("link"), QStringLiteral("لینک گزارش")},
        {QStringLiteral("user"), QStringLiteral("نام کاربری")},
        {QStringLiteral("pass"), QStringLiteral("رمز عبور")},
        {QStringLiteral("offset"), QStringLiteral("مبلغ کسر بدهی")},
        {QStringLiteral("items"), QStringLiteral("ریز کسر بدهی")},
        {QStringLiteral("remaining_line"), QStringLiteral("مانده بدهی پس از پرداخت")},
    };
    return vocabulary;
}

const QStringList& AUTO_SLOTS()
{
    static const QStringList automatic{QStringLiteral("company"), QStringLiteral("phone"), QStringLiteral("date")};
    return automatic;
}

// The keys are the ones passed to make(). "portal" and "account" are separate, so filtering by
// "portal" gives portal_link alone, while portal_account and portal_only_link come under
// "account".
const QList<std::pair<QString, QString>>& CATEGORIES()
{
    static const QList<std::pair<QString, QString>> categories{
        {QStringLiteral("debt"), QStringLiteral("یادآوری بدهی")},
        {QStringLiteral("payment"), QStringLiteral("واریز و حساب بانکی")},
        {QStringLiteral("portal"), QStringLiteral("گزارش مشتری")},
        {QStringLiteral("account"), QStringLiteral("حساب کاربری مشتری")},
        {QStringLiteral("load"), QStringLiteral("اعلام بار")},
        {QStringLiteral("notice"), QStringLiteral("اطلاع‌رسانی")},
    };
    return categories;
}

const QList<Template>& CATALOG()
{
    static const QList<Template> catalog = build_catalog();
    return catalog;
}

// listed() is where these keys are filtered out, so whatever is built on it leaves them out too. A
// key added here stays reachable through get().
const QStringList& INTERNAL()
{
    static const QStringList keys{QStringLiteral("test_line")};
    return keys;
}

QString Template::preview() const
{
    // Works on a copy, so the stored body keeps its placeholders. "{driver}" becomes the label of
    // driver in square brackets. The braces are part of the search, so the bare word "driver" in a
    // text would stay, and no label contains braces, so a replacement cannot create a new
    // placeholder for a later pass.
    QString text = body;
    for (const auto& [slot, label] : SLOTS())
        text.replace(QLatin1Char('{') + slot + QLatin1Char('}'), QLatin1Char('[') + label + QLatin1Char(']'));
    return text;
}

std::optional<Template> get(const QVariant& key)
{
    // The key is trimmed but its case counts: " debt_due " finds the text, "DEBT_DUE" does not.
    const auto it = by_key().constFind(text_of(key));
    if (it == by_key().cend())
        return std::nullopt;
    return *it;
}

QList<Template> listed()
{
    QList<Template> out;
    for (const Template& t : CATALOG()) {
        if (!INTERNAL().contains(t.key))
            out.append(t);
    }
    return out;
}

// Starts from listed(), so "notice" gives office_closed and visit_office but not test_line.
QList<Template> for_category(const QVariant& category)
{
    const QString wanted = text_of(category);
    if (wanted.isEmpty())
        return listed();
    QList<Template> out;
    for (const Template& t : listed()) {
        if (t.category == wanted)
            out.append(t);
    }
    return out;
}

// Compares the audience as given, without trimming. An empty audience matches no text and gives an
// empty list, unlike an empty category in for_category(), which gives the whole list. "customer"
// gives the three portal texts.
QList<Template> for_audience(const QString& audience)
{
    QList<Template> out;
    for (const Template& t : listed()) {
        if (t.audience == audience)
            out.append(t);
    }
    return out;
}

// Follows for_category(), so an empty or null category is not refused: it yields the first text of
// the whole list, debt_simple. An unknown category gives nullopt. The emptiness test must come
// before first(), which needs a non-empty list.
std::optional<Template> default_for(const QVariant& category)
{
    const QList<Template> texts = for_category(category);
    if (texts.isEmpty())
        return std::nullopt;
    return texts.first();
}

QString category_title(const QString& category)
{
    for (const auto& [key, title] : CATEGORIES()) {
        if (key == category)
            return title;
    }
    // An unknown key comes back unchanged, so a caller has something to show. The key is not
    // trimmed here, so "debt " would also come back as it is.
    return category;
}

}  // namespace app::services::sms_catalog
