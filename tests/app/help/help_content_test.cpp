// The manual: the article record's search text, the EBL column guide as the
// bill import names its fields, the catalogue's order and numbering, and the
// conversion of every article into report blocks.
#include "app/config.h"
#include "app/services/bill_import/bill_import.h"
#include "app/ui/help_content/help_content.h"
#include "app/ui/help_content/manual_report.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace app::ui::help_content;
namespace E = app::reports::engine;

namespace {

QStringList ebl_rows(const QString& table)
{
    static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"));
    QStringList out;
    auto it = row.globalMatch(table);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

QString body_of(const char* key)
{
    for (const Article& a : articles())
        if (a.key == QLatin1String(key))
            return a.body;
    ADD_FAILURE() << "no article " << key;
    return {};
}

// The section under the h3 `heading`, up to the next heading or the end.
QString section_of(const QString& body, const QString& heading)
{
    const QString open = QStringLiteral("<h3>") + heading + QStringLiteral("</h3>");
    const qsizetype start = body.indexOf(open);
    if (start < 0)
        return {};
    static const QRegularExpression next(QStringLiteral("<h[23]>"));
    const qsizetype end = body.indexOf(next, start + open.size());
    return body.mid(start, end < 0 ? -1 : end - start);
}

}  // namespace

// A record built without keywords has a list of its own; the search text is
// title, keywords, body, with case and markup untouched.
TEST(HelpArticle, SearchTextJoinsTitleKeywordsAndBody)
{
    Article a{QStringLiteral("k"), QStringLiteral("T"), QStringLiteral("g"), QStringLiteral("<B>Body</B>")};
    Article b = a;
    b.keywords << QStringLiteral("x");
    EXPECT_TRUE(a.keywords.isEmpty());
    EXPECT_EQ(a.search_text(), QStringLiteral("T  <B>Body</B>"));
    Article c{QStringLiteral("k"), QStringLiteral("T"), QStringLiteral("g"), QStringLiteral("<B>Body</B>"),
              {QStringLiteral("k1"), QStringLiteral("K2")}};
    EXPECT_EQ(c.search_text(), QStringLiteral("T k1 K2 <B>Body</B>"));
}

// The guide's table: the fixed head, 25 rows in guide order, four header names
// at most, colours by level, markup of a description kept, no line break.
TEST(EblGuide, TableRowsFollowTheImportFields)
{
    const QString html = ebl_table_html();
    EXPECT_TRUE(html.startsWith(QStringLiteral(
        "<table border='1' cellspacing='0' cellpadding='6' width='100%'><tr style='background:#E8EEFD'><th>ستون در گزارش</th>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</td></tr></table>")));
    EXPECT_FALSE(html.contains(QLatin1Char('\n')));
    const QStringList rows = ebl_rows(html);
    ASSERT_EQ(rows.size(), 25);
    EXPECT_EQ(rows[0], QStringLiteral("<td><b>تاریخ</b></td><td style='color:#B91C1C;white-space:nowrap'><b>الزامی</b></td>"
                                      "<td style='font-size:9pt'>تاریخ صدور، تاریخ بارنامه، تاریخ</td>"
                                      "<td style='font-size:9pt'>تاریخ صدور بارنامه؛ مبنای همه گزارش‌های روزانه و ماهانه.</td>"));
    const auto row_of = [&](const QString& key) {
        for (int i = 0; i < EBL_COLUMNS().size(); ++i)
            if (EBL_COLUMNS()[i].key == key)
                return rows[i];
        return QString();
    };
    EXPECT_TRUE(row_of(QStringLiteral("fixed_fees"))
                    .contains(QStringLiteral(">جمع بیمه و مالیات، بیمه و مالیات، بیمه ثابت و مالیات، بیمه ثابت</td>")));
    EXPECT_TRUE(row_of(QStringLiteral("plate")).contains(QStringLiteral(">شماره پلاک، پلاک</td>")));
    EXPECT_TRUE(row_of(QStringLiteral("receiver_national_code")).contains(QStringLiteral("<b>بدون این ستون")));
    EXPECT_TRUE(row_of(QStringLiteral("company_share")).contains(QStringLiteral("color:#1D4ED8")));
    EXPECT_TRUE(row_of(QStringLiteral("sheba")).contains(QStringLiteral("color:#64748B")));
    for (const char* outside : {"cargo_kind", "body_type", "delivered_weight", "delivery_ref", "branch"}) {
        const auto* f = app::services::bill_import::field(QString::fromLatin1(outside));
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(html.contains(QStringLiteral("<b>") + f->label + QStringLiteral("</b>"))) << outside;
    }
    EXPECT_EQ(level_color(QStringLiteral("نامعلوم")), QStringLiteral("#64748B"));
}

// The header line: the first header name of the twelve required and important
// columns, in guide order.
TEST(EblGuide, HeaderLineHoldsRequiredAndImportantNames)
{
    EXPECT_EQ(ebl_header_line(),
              QStringLiteral("تاریخ صدور | شماره بارنامه | نام و نام خانوادگی راننده | شماره پلاک | سریال پلاک | "
                             "جمع باقی‌مانده کرایه | جمع پرداختی راننده | کد ملی گیرنده | نام گیرنده | موبایل راننده | "
                             "وزن بار | شهر مقصد"));
}

// Twenty articles with distinct keys in catalogue order, numbered in Persian
// digits; the groups in order of first appearance.
TEST(HelpArticles, CatalogueIsNumberedInReadingOrder)
{
    const QList<Article> list = articles();
    ASSERT_EQ(list.size(), 20);
    QStringList keys;
    for (const Article& a : list)
        keys << a.key;
    EXPECT_EQ(keys, order());
    EXPECT_EQ(keys.first(), QStringLiteral("start"));
    EXPECT_EQ(keys.last(), QStringLiteral("trouble"));
    EXPECT_EQ(list[0].title, QStringLiteral("۱. نرم‌افزار در یک نگاه"));
    EXPECT_TRUE(list[9].title.startsWith(QStringLiteral("۱۰. ")));
    EXPECT_TRUE(list[19].title.startsWith(QStringLiteral("۲۰. ")));
    EXPECT_EQ(groups(), (QStringList{QStringLiteral("شروع کار"), QStringLiteral("ورود اطلاعات"),
                                     QStringLiteral("کار روزانه"), QStringLiteral("اشتراک‌گذاری"),
                                     QStringLiteral("پیامک"), QStringLiteral("نگهداری")}));
    for (const Article& a : list) {
        EXPECT_TRUE(a.body.startsWith(QStringLiteral("<br><h2>"))) << a.key.toStdString();
        EXPECT_FALSE(a.body.contains(QLatin1Char('{') + QStringLiteral("APP_NAME")));
    }
    // Two calls give independent lists.
    QList<Article> again = articles();
    again[0].title = QStringLiteral("x");
    EXPECT_NE(articles()[0].title, QStringLiteral("x"));
}

// Numbering: a key outside the order lands last; a mark before the first ". "
// is replaced, a later ". " kept; a title without ". " is numbered whole.
TEST(HelpArticles, NumberingTable)
{
    QList<Article> list{
        {QStringLiteral("zzz"), QStringLiteral("الف. بیرون. دوم"), QStringLiteral("g"), {}},
        {QStringLiteral("ebl"), QStringLiteral("گزارش"), QStringLiteral("g"), {}},
        {QStringLiteral("start"), QStringLiteral("۳ب. شروع"), QStringLiteral("g"), {}},
    };
    const QList<Article> out = _numbered(list);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].title, QStringLiteral("۱. شروع"));
    EXPECT_EQ(out[1].title, QStringLiteral("۲. گزارش"));
    EXPECT_EQ(out[2].title, QStringLiteral("۳. بیرون. دوم"));
    EXPECT_EQ(_fa(20), QStringLiteral("۲۰"));
}

// The spliced values: the product's name, the guide's outputs, the support contacts.
TEST(HelpArticles, SplicesFillTheBodies)
{
    const QList<Article> list = articles();
    const auto body = [&](const char* key) {
        for (const Article& a : list)
            if (a.key == QLatin1String(key))
                return a.body;
        return QString();
    };
    EXPECT_TRUE(body("start").contains(QStringLiteral("<h2>") + app::config::APP_NAME_FA + QStringLiteral(" چه کاری می‌کند؟</h2>")));
    EXPECT_TRUE(body("ebl").contains(ebl_table_html()));
    EXPECT_TRUE(body("ebl").contains(QStringLiteral("<b>") + ebl_header_line() + QStringLiteral("</b>")));
    EXPECT_EQ(body("ebl").count(app::config::APP_NAME_FA), 2 + body("ebl").count(QStringLiteral("خروجی ") + app::config::APP_NAME_FA));
    EXPECT_TRUE(body("health").contains(app::config::SUPPORT_PHONE));
    EXPECT_TRUE(body("trouble").contains(app::config::SUPPORT_NAME + QStringLiteral(" — ")));
    EXPECT_TRUE(body("trouble").contains(QStringLiteral("<br>") + app::config::SUPPORT_HOURS));
}

// The SMS article ends with where its settings and each use of SMS sit: the
// panel set in one place with the test send, then the pages in sidebar order.
TEST(HelpArticles, SmsArticleEndsWithOneSettingsPlaceAndEachUse)
{
    const QString body = body_of("sms");
    const QString last = section_of(body, QStringLiteral("پیامک در هر بخش، تنظیمات در یک جا"));
    ASSERT_FALSE(last.isEmpty());
    EXPECT_TRUE(body.endsWith(last));
    const QStringList said{
        QStringLiteral("«پیامک ← تنظیمات پنل»"),     QStringLiteral("«سامانه پیامک فعال باشد»"),
        QStringLiteral("پیش‌نمایش"),                  QStringLiteral("«سرعت ارسال گروهی»"),
        QStringLiteral("پاسخ راننده‌ها"),             QStringLiteral("«ارسال پیامک آزمایشی»"),
        QStringLiteral("متن پیامک آزمایشی هم ثابت"),
    };
    qsizetype at = 0;
    for (const QString& text : said) {
        const qsizetype found = last.indexOf(text, at);
        EXPECT_GE(found, 0) << text.toStdString();
        at = std::max(at, found);
    }
    static const QRegularExpression lead(QStringLiteral("<li><b>([^<]+):</b>"));
    QStringList pages;
    for (auto it = lead.globalMatch(last); it.hasNext();)
        pages << it.next().captured(1);
    const QStringList in_order{QStringLiteral("بدهکاران"), QStringLiteral("پرداخت کرایه"), QStringLiteral("رانندگان"),
                               QStringLiteral("اشتراک‌گذاری"), QStringLiteral("پیامک")};
    EXPECT_EQ(pages, in_order);
    // The bullet of one page, after its bold lead.
    const auto use = [&](const QString& page) {
        return last.section(page + QStringLiteral(":</b>"), 1).section(QStringLiteral("</li>"), 0, 0);
    };
    EXPECT_TRUE(use(QStringLiteral("بدهکاران")).contains(QStringLiteral("یادآوری بدهی")));
    EXPECT_TRUE(use(QStringLiteral("پرداخت کرایه")).contains(QStringLiteral("واریز کرایه")));
    EXPECT_TRUE(use(QStringLiteral("پرداخت کرایه")).contains(QStringLiteral("«درخواست شماره حساب»")));
    EXPECT_TRUE(use(QStringLiteral("رانندگان")).contains(QStringLiteral("متن‌های مجاز")));
    EXPECT_TRUE(use(QStringLiteral("اشتراک‌گذاری")).contains(QStringLiteral("«ارسال لینک با پیامک»")));
    for (const char* part : {"ارسال گروهی", "گروه‌های دلخواه", "متن‌های مجاز", "سوابق ارسال"})
        EXPECT_TRUE(use(QStringLiteral("پیامک")).contains(QString::fromUtf8(part))) << part;
}

// The sharing article's customers section names the button that sends each
// ticked customer the page's link, after the publishing step.
TEST(HelpArticles, CustomersSectionNamesTheLinkButton)
{
    const QString customers = section_of(body_of("cloud"), QStringLiteral("الف) اشتراک با مشتریان"));
    ASSERT_FALSE(customers.isEmpty());
    const qsizetype publish = customers.indexOf(QStringLiteral("«ارسال به هاست»"));
    const qsizetype link = customers.indexOf(QStringLiteral("«ارسال لینک با پیامک»"));
    EXPECT_GE(publish, 0);
    EXPECT_GT(link, publish);
    EXPECT_TRUE(customers.mid(link).section(QStringLiteral("</li>"), 0, 0).contains(QStringLiteral("دستی")));
}

// The whole-manual page: title, contents of every title, a page break after each body.
TEST(HelpArticles, ManualHtmlHoldsContentsAndEveryBody)
{
    const QString page = manual_html();
    EXPECT_TRUE(page.startsWith(QStringLiteral("<html dir=\"rtl\"><head><meta charset=\"utf-8\"><title>دستورالعمل ") +
                                app::config::APP_NAME_FA + QStringLiteral("</title>\n")));
    EXPECT_EQ(page.count(QLatin1Char('\n')), 6);
    EXPECT_EQ(page.count(QStringLiteral("<div style='page-break-after:always'>")), 20);
    for (const Article& a : articles())
        EXPECT_TRUE(page.contains(QStringLiteral("<li>") + a.title + QStringLiteral("</li>")));
}

// Every article converts into report blocks with no tag outside the set; the
// EBL article's table arrives with its head and 25 rows, the coloured level
// cells and a Latin span as a left-to-right run.
TEST(HelpReport, EveryArticleConvertsWithKnownTags)
{
    for (const Article& a : articles()) {
        QStringList unknown;
        const auto report = html_report(a.title, a.body, &unknown);
        EXPECT_TRUE(unknown.isEmpty()) << a.key.toStdString() << ": " << unknown.join(',').toStdString();
        EXPECT_GE(report->items.size(), 2u) << a.key.toStdString();
        EXPECT_TRUE(std::holds_alternative<E::Section>(report->items.front())) << a.key.toStdString();
    }
    // A table of short cells stays a table; the EBL guide's sentences print as
    // one list item a row, the label first in bold, the level in its colour.
    const auto debts = html_report(QStringLiteral("t"), articles()[4].body);
    const E::Table* table = nullptr;
    for (const auto& item : debts->items)
        if (const auto* t = std::get_if<E::Table>(&item))
            table = t;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->headers, (QStringList{QStringLiteral("ستون"), QStringLiteral("ضرورت"), QStringLiteral("نمونه")}));
    ASSERT_EQ(table->body.size(), 6);
    EXPECT_EQ(table->body[0][1].color, QStringLiteral("#B91C1C"));
    const auto ebl = html_report(QStringLiteral("t"), articles()[2].body);
    QList<const E::Bullet*> rows;
    for (const auto& item : ebl->items)
        if (const auto* b = std::get_if<E::Bullet>(&item); b && b->runs.size() == 7)
            rows << b;
    ASSERT_EQ(rows.size(), 25);
    EXPECT_EQ(rows[0]->runs[0].text, QStringLiteral("تاریخ"));
    EXPECT_TRUE(rows[0]->runs[0].bold);
    EXPECT_EQ(rows[0]->runs[2].color, QStringLiteral("#B91C1C"));
    // A Latin span stays one left-to-right run inside its paragraph.
    const auto report = html_report(QStringLiteral("t"),
                                    QStringLiteral("<p>پوشه <span dir=\"ltr\">/media/data/Velcurin</span> و <b>مهم</b> <u>زیر</u><br>خط</p>"));
    ASSERT_EQ(report->items.size(), 1u);
    const auto* para = std::get_if<E::Para>(&report->items[0]);
    ASSERT_NE(para, nullptr);
    ASSERT_GE(para->runs.size(), 5);
    EXPECT_EQ(para->runs[1].text, QStringLiteral("/media/data/Velcurin"));
    EXPECT_TRUE(para->runs[1].ltr);
    EXPECT_TRUE(para->runs[3].bold);
    EXPECT_TRUE(para->runs[5].underline);
    EXPECT_TRUE(para->text.contains(QChar(QChar::LineSeparator)));
}
