// The manual's catalogue: keys, titles, groups and search words of the twenty
// articles, their bodies read from the resources with the installation's
// values filled in, and the whole manual as one page.
#include "app/config.h"
#include "app/ui/help_content/help_content.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

// Builds the manual's article list from a fixed table in the code and HTML bodies in the program's
// resources. articles() walks catalogue(), has body_of() load and fill in each body, and hands the
// list to _numbered(), which sorts it by order() and writes the numbers into the titles. groups()
// and manual_html() both start from a new articles() call, so the bodies are read again each time.
// The resource set-up stands outside the namespace because Q_INIT_RESOURCE cannot be used inside
// one, and it must run before the first body is opened.
static void init_manual_resources() { Q_INIT_RESOURCE(manual); }

namespace app::ui::help_content {

namespace {

// One catalogue row, without the body. The key is both the article's key and the name of its file,
// so "ebl" is read from :/manual/ebl.html. It is converted with fromLatin1, so it must stay plain
// ASCII.
struct Entry {
    const char* key;
    QString title;
    QString group;
    QStringList keywords;
};

// groups() tells groups apart by comparing these texts, so articles of one group must share one
// constant.
const QString G_START = QStringLiteral("شروع کار");
const QString G_INPUT = QStringLiteral("ورود اطلاعات");
const QString G_DAILY = QStringLiteral("کار روزانه");
const QString G_SHARE = QStringLiteral("اشتراک‌گذاری");
const QString G_SMS = QStringLiteral("پیامک");
const QString G_KEEP = QStringLiteral("نگهداری");

// Reads the literals as UTF-8, which the Persian search words need, and keeps their order.
QStringList words(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* w : list)
        out << QString::fromUtf8(w);
    return out;
}

// The order of the rows is the reading order: order() takes its keys from here, and the title
// numbers follow from it, so moving a row renumbers the articles after it. Keys must be unique,
// since they are looked up by first match. The list is built on the first call and copies the
// group constants above, so that call must come after they are initialised.
const QList<Entry>& catalogue()
{
    static const QList<Entry> entries = {
        {"start", QStringLiteral("نرم‌افزار در یک نگاه"), G_START,
         words({"شروع", "آموزش", "چرخه", "روزانه", "بررسی هوشمند", "ربات", "هشدار"})},
        {"firstrun", QStringLiteral("اولین راه‌اندازی (قدم اول تا آخر)"), G_START,
         words({"راه اندازی", "نصب", "اولین", "شروع"})},
        {"ebl", QStringLiteral("گزارش موردنیاز از سامانه صدور بارنامه (EBL)"), G_INPUT,
         words({"EBL", "بارنامه", "اکسل", "گزارش ساز", "ستون", "سامانه", "ایمپورت", "بارگذاری"})},
        {"import", QStringLiteral("بارگذاری بارنامه‌ها از اکسل"), G_INPUT,
         words({"اکسل", "بارگذاری", "ایمپورت", "xlsx", "xls", "تکراری", "پلاک", "کد ایران", "راننده اشتباه",
                "بارنامه قدیمی", "افتتاحیه"})},
        {"opening_debts", QStringLiteral("وارد کردن بدهی‌های قدیمی رانندگان"), G_INPUT,
         words({"بدهی قبلی", "افتتاحیه", "اکسل", "بدهکار", "قدیمی", "شماره بارنامه"})},
        {"daily", QStringLiteral("صندوق روزانه و مغایرت‌گیری"), G_DAILY,
         words({"صندوق", "مغایرت", "روزانه", "کمیسیون", "تخفیف", "بدهی", "دریافت", "تسویه", "محاسبات صندوق"})},
        {"after_receipt", QStringLiteral("پرداخت کرایه (پس از رسید)"), G_DAILY,
         words({"پس از رسید", "تناژ", "تحویل", "کسری", "کرایه", "بدهکار", "تیک", "کمیسیون"})},
        {"debts", QStringLiteral("بدهکاران و پیگیری طلب"), G_DAILY, words({"بدهکار", "طلب", "دریافت", "تسویه", "تهاتر"})},
        {"handover", QStringLiteral("ناوگان، پلاک و تحویل به راننده جدید"), G_DAILY,
         words({"پلاک", "ناوگان", "تحویل", "راننده جدید", "کد ایران", "خودرو", "نام راننده"})},
        {"bank_fields", QStringLiteral("شماره کارت و شبای راننده"), G_DAILY,
         words({"کارت", "شبا", "بانک", "واریز", "حساب", "شماره کارت", "اعتبارسنجی"})},
        {"cloud", QStringLiteral("اشتراک‌گذاری گزارش‌ها روی هاست"), G_SHARE,
         words({"اشتراک", "هاست", "مشتری", "مدیران", "لینک", "کد ملی", "گزارش آنلاین"})},
        {"host", QStringLiteral("اتصال به هاست — گام به گام"), G_SHARE,
         words({"هاست", "ftp", "اتصال", "مسیر", "گواهی", "ssl", "آپلود", "زیردامنه", "530", "۵۳۰",
                "login authentication failed", "رمز هاست", "متصل", "وضعیت", "ناموفق", "رمز خوانده نشد"})},
        {"portal_login", QStringLiteral("صفحه مشترک و حساب کاربری مشتری"), G_SHARE,
         words({"صفحه مشترک", "نام کاربری", "رمز", "ورود", "مشتری", "پورتال"})},
        {"sendhost", QStringLiteral("ارسال گزارش‌ها به هاست — بدون جا افتادن"), G_SHARE,
         words({"هاست", "ارسال", "گزارش مشتری", "بازدید", "آمار", "جا افتادن"})},
        {"sms", QStringLiteral("پیامک: متن‌های مجاز و ارسال گروهی"), G_SMS,
         words({"پیامک", "sms", "پنل", "ارسال", "یادآوری", "گروه", "الگو", "بارگیر", "کفی", "بونکر", "کمپرسی",
                "تانکر", "ظرفیت", "تناژ", "ناوگان", "دسته بندی", "لغو", "مسدود", "متن ثابت", "متن آزاد",
                "ساعت شب", "سقف روزانه"})},
        {"backup", QStringLiteral("پشتیبان‌گیری و امنیت اطلاعات"), G_KEEP,
         words({"پشتیبان", "بکاپ", "بازیابی", "امنیت", "فلش", "رمز پشتیبان"})},
        {"users", QStringLiteral("کاربران و سطح دسترسی"), G_KEEP, words({"کاربر", "دسترسی", "مدیر", "رمز"})},
        {"reports", QStringLiteral("گزارش‌ها"), G_KEEP, words({"گزارش", "چاپ", "pdf", "اکسل"})},
        {"health", QStringLiteral("سلامت برنامه و بازیابی رمز مدیر"), G_KEEP,
         words({"سلامت", "عیب یابی", "گزارش پشتیبانی", "فراموشی رمز", "بازیابی رمز", "رمز مدیر"})},
        {"trouble", QStringLiteral("مشکلات رایج"), G_KEEP, words({"خطا", "مشکل", "عیب یابی", "پشتیبانی"})},
    };
    return entries;
}

// The body of `key` from the resources, with the installation's values filled in.
QString body_of(const QString& key)
{
    // A static initialiser runs once, so the resources are registered at the first body read and
    // not again. Qt needs this explicit call when the resources are linked in from a static
    // library.
    static const bool ready = [] {
        init_manual_resources();
        return true;
    }();
    (void)ready;
    QFile file(QStringLiteral(":/manual/") + key + QStringLiteral(".html"));
    // A catalogue key without its file ends the whole articles() call with an exception; a
    // shortened list is never returned.
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("manual article missing from the resources: " + key.toStdString());
    // One line: the whole-manual page keeps its own lines.
    QString body = QString::fromUtf8(file.readAll()).trimmed().remove(QLatin1Char('\n'));
    // The values go in as plain text and are not escaped for HTML. A body without the placeholder
    // is left as it was.
    body.replace(QStringLiteral("{APP_NAME_FA}"), app::config::APP_NAME_FA);
    body.replace(QStringLiteral("{SUPPORT_NAME}"), app::config::SUPPORT_NAME);
    body.replace(QStringLiteral("{SUPPORT_PHONE}"), app::config::SUPPORT_PHONE);
    body.replace(QStringLiteral("{SUPPORT_HOURS}"), app::config::SUPPORT_HOURS);
    // The test comes first because the argument of replace() would be built even for a body
    // without the placeholder, and building the table looks up every guide column in the import's
    // fields.
    if (body.contains(QStringLiteral("{EBL_TABLE}")))
        body.replace(QStringLiteral("{EBL_TABLE}"), ebl_table_html());
    if (body.contains(QStringLiteral("{EBL_HEADER_LINE}")))
        body.replace(QStringLiteral("{EBL_HEADER_LINE}"), ebl_header_line());
    return body;
}

}  // namespace

// The spaces between the parts keep the end of one from joining the start of the next into a word
// that neither holds.
QString Article::search_text() const
{
    return title + QLatin1Char(' ') + keywords.join(QLatin1Char(' ')) + QLatin1Char(' ') + body;
}

const QStringList& order()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const Entry& e : catalogue())
            out << QString::fromLatin1(e.key);
        return out;
    }();
    return keys;
}

// Each decimal digit is the index into the Persian digits: 12 becomes "12", then the characters at
// 1 and 2, giving ۱۲. Anything that is not a digit, such as a minus sign, passes unchanged.
QString _fa(int n)
{
    static const QString digits = QStringLiteral("۰۱۲۳۴۵۶۷۸۹");
    QString out;
    for (const QChar c : QString::number(n))
        out += c.isDigit() ? digits.at(c.digitValue()) : c;
    return out;
}

// Works on its own copy of the list. The number is the place in this list, not in the catalogue:
// given only "daily" and "start", it returns start as ۱ and daily as ۲.
QList<Article> _numbered(QList<Article> list)
{
    const QStringList& keys = order();
    const auto rank = [&keys](const Article& a) {
        // A key outside the catalogue gets the rank just past the last one, 20 for twenty
        // articles, so it sorts behind every known key.
        const qsizetype at = keys.indexOf(a.key);
        return at < 0 ? keys.size() : at;
    };
    // The sort must be stable: unknown keys all share one rank, and only stability keeps them in
    // the order they came in.
    std::stable_sort(list.begin(), list.end(), [&](const Article& a, const Article& b) { return rank(a) < rank(b); });
    const QString mark = QStringLiteral(". ");
    for (qsizetype i = 0; i < list.size(); ++i) {
        QString text = list[i].title;
        // Cuts a number that is already there, so numbering a list twice does not give "۱. ۱. ".
        // Everything up to the first ". " goes, so a catalogue title must not hold that mark
        // itself.
        const qsizetype cut = text.indexOf(mark);
        if (cut >= 0)
            text = text.mid(cut + mark.size());
        list[i].title = _fa(int(i + 1)) + mark + text;
    }
    return list;
}

// Nothing is cached, so a caller that uses the list several times does better to keep it.
QList<Article> articles()
{
    QList<Article> list;
    for (const Entry& e : catalogue()) {
        const QString key = QString::fromLatin1(e.key);
        // The fields are filled by position, and Article has the body before the keywords, unlike
        // Entry, which ends with the keywords.
        list.append(Article{key, e.title, e.group, body_of(key), e.keywords});
    }
    return _numbered(std::move(list));
}

// Keeps a group only when it is not in the result yet, so twenty articles give six names in
// reading order.
QStringList groups()
{
    QStringList out;
    for (const Article& a : articles())
        if (!out.contains(a.group))
            out << a.group;
    return out;
}

// Takes one list for both the contents and the bodies, so their titles and order agree.
// manual_report() builds the same sequence of title, version, contents and articles as report
// blocks, so a change of layout here has to be made there too.
QString manual_html()
{
    const QList<Article> list = articles();
    QString items;
    QString blocks;
    for (const Article& a : list) {
        items += QStringLiteral("<li>") + a.title + QStringLiteral("</li>");
        // The break after each block makes the next article start on a new page.
        blocks += QStringLiteral("<div style='page-break-after:always'>") + a.body + QStringLiteral("</div>");
    }
    const QString name = app::config::APP_NAME_FA;
    return QStringLiteral("<html dir=\"rtl\"><head><meta charset=\"utf-8\"><title>دستورالعمل ") + name +
           QStringLiteral("</title>\n"
                          "<style>body{font-family:Tahoma,sans-serif;font-size:11pt;line-height:1.9;color:#172033}\n"
                          "h1{color:#1D4ED8} h2{color:#1D4ED8;font-size:14pt;border-bottom:2px solid #E3E8EF;padding-bottom:4px}\n"
                          "h3{color:#0B1733;font-size:12pt} table{border-collapse:collapse;width:100%}\n"
                          "th,td{border:1px solid #CBD5E1;padding:6px;text-align:right} th{background:#E8EEFD}</style></head>\n"
                          "<body><h1>دستورالعمل کار با ") +
           name + QStringLiteral("</h1>\n<p>نسخه ") + app::config::APP_VERSION +
           QStringLiteral("</p><h3>فهرست</h3><ol>") + items + QStringLiteral("</ol><hr>") + blocks +
           QStringLiteral("</body></html>");
}

}  // namespace app::ui::help_content
