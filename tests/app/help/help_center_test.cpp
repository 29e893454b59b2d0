// The help centre: the grouped list, search and jumps by key, the view's
// table order and font, the actions' answers, and the whole manual as a PDF
// read back with poppler and compared with its committed pages.
#include "app/config.h"
#include "app/core/clock.h"
#include "app/reports/report_pdf.h"
#include "app/ui/help_center.h"
#include "app/ui/help_content/manual_report.h"
#include "app/ui/widgets/dialogs.h"
#include "support/keys.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace app::ui::help_center;
using app::ui::widgets::DialogSeam;

namespace {

QStringList listed_keys(const HelpCenter& h)
{
    QStringList keys;
    for (int i = 0; i < h.list->count(); ++i)
        if (h.list->item(i)->data(Qt::UserRole).isValid())
            keys << h.list->item(i)->data(Qt::UserRole).toString();
    return keys;
}

void type(QLineEdit* box, const QString& text) { testing_support::type_text(box, text); }

// Share of pixels that differ by more than 40 levels in any channel.
double differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 bad = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            bad += std::abs(qRed(p[col]) - qRed(q[col])) > 40 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 40 ||
                   std::abs(qBlue(p[col]) - qBlue(q[col])) > 40;
    }
    return double(bad) / double(x.width() * x.height());
}

// The letters of `s` alone, presentation forms folded.
QString letters(const QString& s)
{
    QString out = s.normalized(QString::NormalizationForm_KC);
    out.remove(QRegularExpression(QStringLiteral("[^\\p{L}]")));
    return out;
}

bool in_order(const QString& part, const QString& whole)
{
    qsizetype at = 0;
    for (const QChar c : part) {
        at = whole.indexOf(c, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

// Whether a line of `text` holds the letters of `wanted` in order, at most a quarter dropped.
bool line_found(const QString& text, const QString& wanted)
{
    const QString w = letters(wanted);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString l = letters(line);
        if (!l.isEmpty() && l.size() * 4 >= w.size() * 3 && l.size() <= w.size() && in_order(l, w))
            return true;
    }
    return false;
}

}  // namespace

// Without a topic: every group header once and every article, the first current.
TEST(HelpCenter, OpensAtTheFirstArticleWithEveryGroup)
{
    HelpCenter h;
    EXPECT_EQ(h.windowTitle(), QStringLiteral("راهنمای کامل ") + app::config::APP_NAME_FA);
    EXPECT_EQ(listed_keys(h).size(), 20);
    EXPECT_EQ(h.list->count(), 26);
    EXPECT_EQ(h.list->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(h.list->item(0)->text(), QStringLiteral("شروع کار"));
    EXPECT_EQ(h.shown_key(), QStringLiteral("start"));
    EXPECT_TRUE(h.view->toPlainText().contains(app::config::APP_NAME_FA + QStringLiteral(" چه کاری")));
}

// A topic opens its article; a key no article has leaves the first one, with no box.
TEST(HelpCenter, TopicsAndUnknownKeys)
{
    DialogSeam seam;
    HelpCenter ebl(nullptr, nullptr, QStringLiteral("ebl"));
    EXPECT_EQ(ebl.shown_key(), QStringLiteral("ebl"));
    EXPECT_EQ(ebl.list->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("ebl"));
    HelpCenter unknown(nullptr, nullptr, QStringLiteral("nothing_here"));
    EXPECT_EQ(unknown.shown_key(), QStringLiteral("start"));
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// Search edges: no match shows the not-found text, clearing lists all again;
// blanks around a query are trimmed; case counts; markup is searched; the first
// match is shown even when the article on show is still listed; an article
// hidden by the query cannot be reached by key.
TEST(HelpCenter, SearchEdges)
{
    HelpCenter h(nullptr, nullptr, QStringLiteral("sms"));
    type(h.search, QStringLiteral("ززززز"));
    EXPECT_TRUE(listed_keys(h).isEmpty());
    EXPECT_EQ(h.list->count(), 0);
    EXPECT_TRUE(h.view->toPlainText().contains(QStringLiteral("موردی پیدا نشد")));
    EXPECT_TRUE(h.shown_key().isEmpty());
    h.search->clear();
    EXPECT_EQ(listed_keys(h).size(), 20);
    EXPECT_EQ(h.shown_key(), QStringLiteral("start"));

    type(h.search, QStringLiteral("  اکسل "));
    const QStringList trimmed = listed_keys(h);
    h.search->clear();
    type(h.search, QStringLiteral("اکسل"));
    EXPECT_EQ(listed_keys(h), trimmed);
    EXPECT_EQ(h.shown_key(), trimmed.first());

    h.search->clear();
    type(h.search, QStringLiteral("   "));
    EXPECT_EQ(listed_keys(h).size(), 20);

    h.search->clear();
    type(h.search, QStringLiteral("EBL"));
    EXPECT_TRUE(listed_keys(h).contains(QStringLiteral("ebl")));
    h.search->clear();
    type(h.search, QStringLiteral("eblx"));
    EXPECT_TRUE(listed_keys(h).isEmpty());

    h.search->clear();
    type(h.search, QStringLiteral("cellpadding"));
    EXPECT_TRUE(listed_keys(h).contains(QStringLiteral("trouble")));
    EXPECT_FALSE(listed_keys(h).contains(QStringLiteral("users")));

    // Hidden by the query: goto does nothing.
    const QString shown = h.shown_key();
    h.goto_key(QStringLiteral("users"));
    EXPECT_EQ(h.shown_key(), shown);
}

// A click on a group header changes nothing; a click on an article row shows it.
TEST(HelpCenter, HeaderRowsCannotBeChosen)
{
    HelpCenter h;
    h.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h));
    const int header = 3;  // "ورود اطلاعات"
    ASSERT_FALSE(h.list->item(header)->data(Qt::UserRole).isValid());
    QTest::mouseClick(h.list->viewport(), Qt::LeftButton, {}, h.list->visualItemRect(h.list->item(header)).center());
    EXPECT_EQ(h.shown_key(), QStringLiteral("start"));
    QTest::mouseClick(h.list->viewport(), Qt::LeftButton, {}, h.list->visualItemRect(h.list->item(header + 1)).center());
    EXPECT_EQ(h.shown_key(), QStringLiteral("ebl"));
    QTest::keyClick(h.list, Qt::Key_Down);
    EXPECT_EQ(h.shown_key(), QStringLiteral("import"));
}

// A rich-text table keeps its columns left to right; the view writes the cells
// of each row in visual order so that the first column stands at the right.
TEST(HelpCenter, TableFirstColumnStandsAtTheRight)
{
    HelpCenter h;
    h.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h));
    h.view->setHtml(view_html(QStringLiteral("<table border='1'><tr><th>الف</th><th>ب</th><th>پ</th></tr>"
                                             "<tr><td>یکم</td><td>دوم</td><td>سوم</td></tr></table>")));
    const auto x_of = [&](const QString& word) {
        const QTextCursor found = h.view->document()->find(word);
        EXPECT_FALSE(found.isNull()) << word.toStdString();
        return h.view->cursorRect(found).center().x();
    };
    EXPECT_GT(x_of(QStringLiteral("یکم")), x_of(QStringLiteral("دوم")));
    EXPECT_GT(x_of(QStringLiteral("دوم")), x_of(QStringLiteral("سوم")));
    EXPECT_GT(x_of(QStringLiteral("الف")), x_of(QStringLiteral("پ")));
    EXPECT_EQ(_cells_in_visual_order(QStringLiteral("<tr a='1'><td>1</td><th x>2</th></tr>x<tr></tr>")),
              QStringLiteral("<tr a='1'><th x>2</th><td>1</td></tr>x<tr></tr>"));
    EXPECT_TRUE(view_html(QString()).contains(QStringLiteral("Vazirmatn UI FD")));
}

// The article is a white page: its words keep a dark ink even when the theme's
// text colour is pale, as a dark theme makes it.
TEST(HelpCenter, ArticleInkStaysDarkUnderAPaleThemeText)
{
    HelpCenter h;
    QPalette pale = h.view->palette();
    pale.setColor(QPalette::Text, Qt::white);
    h.view->setPalette(pale);
    h.view->setHtml(view_html(QStringLiteral("<h2>مسیر ورود</h2><p>متن مقاله</p><ul><li>یک مورد</li></ul>")));
    for (const QString& word : {QStringLiteral("مسیر"), QStringLiteral("مقاله"), QStringLiteral("مورد")}) {
        const QTextCursor found = h.view->document()->find(word);
        ASSERT_FALSE(found.isNull()) << word.toStdString();
        EXPECT_EQ(found.charFormat().foreground().color(), QColor(0x17, 0x20, 0x33)) << word.toStdString();
    }
}

// The tour button over a window that is no main window: the help closes, no tour.
TEST(HelpCenter, TourButtonWithoutMainWindowOnlyCloses)
{
    QWidget owner;
    QPointer<HelpCenter> h = open_help(&owner);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->isVisible());
    QPointer<HelpCenter> second = open_help(&owner);
    EXPECT_NE(h.data(), second.data());
    EXPECT_TRUE(h->isVisible());
    h->start_tour();
    EXPECT_FALSE(h->isVisible());
    EXPECT_EQ(h->result(), QDialog::Accepted);
    EXPECT_EQ(owner.findChildren<QWidget*>(QStringLiteral("TourCard")).size(), 0);
}

// Saving: the proposed name, cancel writes nothing, a folder that does not
// exist gives the failure box with a reason, success the info box.
TEST(HelpCenter, SavePdfAnswers)
{
    QTemporaryDir dir;
    DialogSeam seam;
    HelpCenter h;
    h.save_pdf();
    ASSERT_EQ(seam.file_dialogs().size(), 1);
    EXPECT_EQ(seam.file_dialogs()[0].dir, proposed_pdf_path());
    EXPECT_TRUE(proposed_pdf_path().endsWith(QStringLiteral("/دستورالعمل_Velcurin_") + app::config::APP_VERSION +
                                             QStringLiteral(".pdf")));
    EXPECT_TRUE(seam.boxes().isEmpty());

    seam.file_name_next(dir.filePath(QStringLiteral("nowhere/manual.pdf")));
    h.save_pdf();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("ذخیره دستورالعمل ناموفق بود:\n")));
    EXPECT_TRUE(seam.boxes()[0].text.contains(QStringLiteral("وجود ندارد")));
    EXPECT_EQ(seam.boxes()[0].icon, QMessageBox::Warning);

    const QString path = dir.filePath(QStringLiteral("manual"));
    seam.file_name_next(path);
    h.save_pdf();
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes()[1].text, QStringLiteral("دستورالعمل ذخیره شد:\n") + path);
    EXPECT_TRUE(QFile::exists(path));  // no suffix added
}

// The manual PDF: A4, its title, the contents naming every article, then each
// article beginning a page of its own; two pages against committed goldens.
TEST(HelpPdf, ManualIsA4WithEveryArticleOnItsOwnPage)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils not installed";
    app::core::clock::FixedClock clock(QDateTime(QDate(2024, 6, 20), QTime(10, 30)));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("manual.pdf"));
    const int pages = write_manual_pdf(pdf);
    ASSERT_GT(pages, 20);
    EXPECT_EQ(report_pdf::pages(pdf), pages);
    EXPECT_TRUE(report_pdf::info(pdf, QStringLiteral("Page size")).contains(QStringLiteral("(A4)")));
    EXPECT_EQ(report_pdf::info(pdf, QStringLiteral("Title")), QStringLiteral("دستورالعمل ") + app::config::APP_NAME_FA);

    // A line counts as the title when its letters are the title's letters in
    // order with at most a quarter missing (every word whole: below).
    const QStringList page_texts = report_pdf::text(pdf).split(QChar(0x0C));
    const QList<app::ui::help_content::Article> list = app::ui::help_content::articles();
    for (const auto& a : list)
        EXPECT_TRUE(line_found(page_texts.mid(0, 3).join(QLatin1Char('\n')), a.title.mid(a.title.indexOf(QLatin1Char(' ')))))
            << a.title.toStdString();

    // Each article's opening heading begins a page of its own, in order.
    static const QRegularExpression h2(QStringLiteral("<h2>(.*?)</h2>"));
    int last_page = 0;
    for (const auto& a : list) {
        QString heading = h2.match(a.body).captured(1);
        heading.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        int at = -1;
        for (int p = last_page + 1; p < page_texts.size() && at < 0; ++p)
            if (line_found(page_texts[p], heading))
                at = p;
        ASSERT_GT(at, last_page) << a.key.toStdString();
        last_page = at;
    }

    const QString folder = testing_support::test_data_dir() + QStringLiteral("/help");
    const bool write = !qEnvironmentVariableIsEmpty("VELCURIN_WRITE_GOLDENS");
    const QString prefix = dir.filePath(QStringLiteral("page"));
    for (const int page : {1, 4}) {
        report_pdf::run_tool(QStringLiteral("pdftoppm"),
                             {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), QStringLiteral("-f"),
                              QString::number(page), QStringLiteral("-l"), QString::number(page),
                              QStringLiteral("-singlefile"), pdf, prefix});
        const QString made = prefix + QStringLiteral(".png");
        const QString golden = QStringLiteral("%1/manual-%2.png").arg(folder).arg(page);
        ASSERT_TRUE(QFile::exists(made));
        if (write) {
            QDir().mkpath(folder);
            QFile::remove(golden);
            ASSERT_TRUE(QFile::copy(made, golden));
        } else {
            ASSERT_TRUE(QFile::exists(golden)) << "no golden page " << golden.toStdString();
            EXPECT_LE(differing(QImage(made), QImage(golden)), 0.005) << golden.toStdString();
        }
        QFile::remove(made);
    }
}

// The manual PDF reads back every word of the manual as it was typed: the
// letters in their initial, medial and contextual forms, the half-spaces, the
// lam-alef and the product's name that heads every page.
TEST(HelpPdf, ManualReadsBackEveryWord)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils not installed";
    app::core::clock::FixedClock clock(QDateTime(QDate(2024, 6, 20), QTime(10, 30)));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("manual.pdf"));
    ASSERT_GT(write_manual_pdf(pdf), 20);
    const auto report = app::ui::help_content::manual_report();
    const QString text = report_pdf::text(pdf);
    const QStringList lost =
        report_pdf::missing_words(report_pdf::words_of(report_pdf::report_texts(*report)), text);
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " words lost: " << lost.mid(0, 40).join(QStringLiteral(" | ")).toStdString();
    const QString page = report_pdf::layer_text(text);
    for (const char* word : {"ولکورین", "مغایرت", "تنظیمات", "پوشه", "مثلا", "قدیمی"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(word))) << word;
}

// Every article starts with its first words at the top of the view: no empty
// band from a line break before its heading.
TEST(HelpCenter, ArticlesStartWithoutAnEmptyBand)
{
    for (const auto& article : app::ui::help_content::articles()) {
        QTextDocument document;
        document.setHtml(view_html(article.body));
        EXPECT_FALSE(document.firstBlock().text().trimmed().isEmpty()) << article.key.toStdString();
    }
    HelpCenter h(nullptr, nullptr, QStringLiteral("backup"));
    EXPECT_FALSE(h.view->document()->firstBlock().text().trimmed().isEmpty());
}
