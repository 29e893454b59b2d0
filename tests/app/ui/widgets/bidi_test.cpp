// Numbers, phones, codes, paths and Latin text inside the right-to-left
// interface: shown as isolated left-to-right runs wherever the program shows
// them, copied and exported unchanged; and text from the data never read as
// markup.

#include "app/ui/table_report.h"
#include "app/ui/export.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/multi_select.h"
#include "app/ui/widgets/totals_bar.h"
#include "app/ui/theme/theme.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTranslator>
#include <QFileDialog>
#include <QLabel>
#include <QTextDocument>
#include <QTreeView>

#include <gtest/gtest.h>

namespace W = app::ui::widgets;

namespace {

const QChar LRI(0x2066);
const QChar PDI(0x2069);

QString iso(const QString& s) { return LRI + s + PDI; }

struct IsolateCase {
    const char* name;
    QString text;
    QString shown;
};

class Isolate : public testing::TestWithParam<IsolateCase> {};

TEST_P(Isolate, RunsAreIsolated)
{
    EXPECT_EQ(W::isolate_ltr(GetParam().text), GetParam().shown);
    EXPECT_EQ(W::strip_isolates(W::isolate_ltr(GetParam().text)), GetParam().text);
    EXPECT_EQ(W::isolate_ltr(GetParam().shown), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Bidi, Isolate,
    testing::Values(
        IsolateCase{"negative_amount", "-1,234", iso("-1,234")},
        IsolateCase{"phone", "+98 26 3444 5566", iso("+98 26 3444 5566")},
        IsolateCase{"latin_signs", "abc-+()", iso("abc-+()")},
        IsolateCase{"path", "/home/ali/Documents/x.xlsx", iso("/home/ali/Documents/x.xlsx")},
        IsolateCase{"empty", "", ""},
        IsolateCase{"persian_only", "شعبه کرج", "شعبه کرج"},
        IsolateCase{"phone_in_sentence", "تماس: +98 21 1234.", "تماس: " + iso("+98 21 1234") + "."},
        IsolateCase{"amount_in_sentence", "مانده -1,500 ریال", "مانده " + iso("-1,500") + " ریال"},
        IsolateCase{"bracketed_number", "کد (021) تهران", "کد " + iso("(021)") + " تهران"},
        IsolateCase{"closing_bracket_stays_out", "(شماره 12)", "(شماره " + iso("12") + ")"},
        IsolateCase{"path_in_sentence", "ذخیره شد: /tmp/a b.xlsx", "ذخیره شد: " + iso("/tmp/a b.xlsx")},
        IsolateCase{"code_dash_name", "101 - برق (قبوض)", iso("101") + " - برق (قبوض)"},
        IsolateCase{"code_dash_name_with_number", "301 - ۹ درصد", iso("301") + " - " + iso("۹") + " درصد"},
        IsolateCase{"code_dash_name_latin_number", "301 - 9 درصد", iso("301") + " - " + iso("9") + " درصد"},
        IsolateCase{"code_en_dash_name_with_number", "301 – ۱۲ ماهه", iso("301") + " – " + iso("۱۲") + " ماهه"},
        IsolateCase{"persian_code_dash_name", "۳۰۱ - ۹ درصد", iso("۳۰۱") + " - " + iso("۹") + " درصد"},
        IsolateCase{"date_range", "از 1403/05/01 - 1403/05/31", "از " + iso("1403/05/01") + " - " + iso("1403/05/31")},
        IsolateCase{"unspaced_dash_stays_in_run", "مانده 100-50 ریال", "مانده " + iso("100-50") + " ریال"},
        IsolateCase{"negative_after_spaced_dash", "کد 12 - -5 ریال", "کد " + iso("12") + " - " + iso("-5") + " ریال"},
        // Brackets of the sentence around and after a run stay with the sentence.
        IsolateCase{"opening_bracket_after_run", "نسخه 18 (برنامه: 18)",
                    "نسخه " + iso("18") + " (برنامه: " + iso("18") + ")"},
        IsolateCase{"opening_bracket_before_run", "(12 مورد)", "(" + iso("12") + " مورد)"},
        IsolateCase{"square_bracket_after_run", "مبلغ 500 [تخمینی]", "مبلغ " + iso("500") + " [تخمینی]"},
        // A step's number keeps both its brackets with the sentence.
        IsolateCase{"step_number", "[۱] آپلود: فایل", "[" + iso("۱") + "] آپلود: فایل"},
        IsolateCase{"bracketed_list", "کدها [1, 2] ماند", "کدها [" + iso("1, 2") + "] ماند"},
        IsolateCase{"latin_name_then_bracket", "فایل a.txt (قدیمی)", "فایل " + iso("a.txt") + " (قدیمی)"},
        IsolateCase{"bracketed_range", "(1403/05/01 تا 1403/05/31)",
                    "(" + iso("1403/05/01") + " تا " + iso("1403/05/31") + ")"},
        IsolateCase{"bracketed_amount", "مانده (-1,500) ریال", "مانده (" + iso("-1,500") + ") ریال"},
        // A bar parts one label and its number from the next, as a blank does.
        IsolateCase{"bar_between_pairs", "تعداد: 3 | بدهکار: 2", "تعداد: " + iso("3") + " | بدهکار: " + iso("2")},
        IsolateCase{"dot_between_parts", "موفق: 1403/05/01  ·  خطا: ندارد",
                    "موفق: " + iso("1403/05/01") + "  ·  خطا: ندارد"},
        // A server's reply on a line of its own keeps its closing stop; the
        // signs before a list entry stay with the sentence.
        IsolateCase{"reply_line", "رمز پذیرفته نشد.\n530 Login incorrect.",
                    "رمز پذیرفته نشد.\n" + iso("530 Login incorrect.")},
        IsolateCase{"listed_latin_line", "این فایل‌ها ماندند:\n  • a.txt.",
                    "این فایل‌ها ماندند:\n  • " + iso("a.txt.")}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder the host client isolated in its sentence is kept as it is, and the
// rest of the text is isolated around it as any other: a reply, a number, a
// step. The isolate it came with ends the run before it.
TEST(Bidi, RunsIsolatedBeforeAreKept)
{
    const QString folder = iso("/public_html/گزارش");
    const QList<std::pair<QString, QString>> cases{
        {"در «" + folder + "» نوشته شد.", "در «" + folder + "» نوشته شد."},
        {"[۱] آپلود در «" + folder + "» نوشته شد.\n530 Login incorrect.",
         "[" + iso("۱") + "] آپلود در «" + folder + "» نوشته شد.\n" + iso("530 Login incorrect.")},
        {"کد 550 " + folder + " ماند", "کد " + iso("550") + " " + folder + " ماند"},
        {folder, folder},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(W::isolate_ltr(text), shown);
        EXPECT_EQ(W::isolate_ltr(shown), shown);
    }
}

// The places that show values: each shows the isolated run; copy and export
// take the value unchanged.
TEST(Bidi, EveryPlaceShowsIsolatedRuns)
{
    W::Columns cols{W::Column{.key = "amount", .title = "مبلغ", .kind = "money"},
                    W::Column{.key = "phone", .title = "تلفن"},
                    W::Column{.key = "code", .title = "کد"},
                    W::Column{.key = "name", .title = "نام"}};
    const QVariantMap row{{"amount", -1234}, {"phone", "+98 26 3444 5566"}, {"code", "abc-+()"}, {"name", "کرج"}};
    W::DataTable table(cols);
    table.set_rows({row});
    struct Place {
        const char* where;
        QString shown;
        QString expected;
    };
    W::KpiCard card(QStringLiteral("مانده"), QStringLiteral("wallet"), QStringLiteral("#2563EB"));
    card.set(qint64(-1234), QStringLiteral("ریال"));
    QLabel* plain = W::label(QStringLiteral("/home/ali"));
    W::TotalsBar bar;
    bar.set_items({{QStringLiteral("جمع"), qint64(-1234), {}}});
    QTextDocument totals_doc;
    totals_doc.setHtml(bar._labels.first()->text());
    W::DialogSeam seam;
    W::info(nullptr, QStringLiteral("+98 21 5555"));
    const QList<Place> places{
        {"table_amount", table.model()->index(0, 0).data().toString(), iso("-1,234")},
        {"table_phone", table.model()->index(0, 1).data().toString(), iso("+98 26 3444 5566")},
        {"table_code", table.model()->index(0, 2).data().toString(), iso("abc-+()")},
        {"table_persian", table.model()->index(0, 3).data().toString(), "کرج"},
        {"kpi_card", card.value->text(), iso("-1,234")},
        {"label", plain->text(), iso("/home/ali")},
        {"totals_bar", totals_doc.toPlainText(), "جمع: " + iso("-1,234")},
        {"message_box", seam.boxes().first().shown_text, iso("+98 21 5555")},
    };
    for (const Place& p : places)
        EXPECT_EQ(p.shown, p.expected) << p.where;
    delete plain;

    // Copy and export read the values, not the shown text.
    EXPECT_EQ(W::copy_text(row.value("amount"), true), "-1234");
    const auto report = app::reports::engine::table_report(nullptr, "t", cols, app::core::db::from_maps({row}));
    ASSERT_EQ(report->sheets.size(), 1);
    const auto& sheet = report->sheets[0];
    EXPECT_EQ(sheet.rows[0][sheet.headers.indexOf(cols[1].title)].toString(), "+98 26 3444 5566");
    EXPECT_EQ(sheet.rows[0][sheet.headers.indexOf(cols[2].title)].toString(), "abc-+()");
}

// Text from the data is plain wherever it is shown: labels, cell tooltips and
// the multi-select tooltip show markup as the characters typed.
TEST(Bidi, DataIsNeverMarkup)
{
    const QString bold = QStringLiteral("<b>نام</b> <img src=x> با متنی بلندتر از بیست و هشت حرف");
    QLabel* l = W::label(bold);
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    delete l;

    W::DataTable table({W::Column{.key = "name", .title = "نام"}, W::Column{.key = "c", .title = "کد", .copyable = true}});
    table.set_rows({{{"name", bold}, {"c", "<i>x</i>"}}});
    for (int c = 0; c < 2; ++c) {
        const QString tip = table.model()->index(0, c).data(Qt::ToolTipRole).toString();
        ASSERT_TRUE(Qt::mightBeRichText(tip)) << c;  // the escaped form Qt shows as written
        QTextDocument doc;
        doc.setHtml(tip);
        EXPECT_TRUE(W::strip_isolates(doc.toPlainText()).contains(c == 0 ? QStringLiteral("<b>نام</b>") : QStringLiteral("<i>x</i>"))) << c;
    }

    W::MultiSelect tags;
    tags.set_options({QStringLiteral("<b>x</b>")});
    tags.setValue(QStringLiteral("<b>x</b>"));
    QTextDocument doc;
    doc.setHtml(tags.toolTip());
    EXPECT_TRUE(W::strip_isolates(doc.toPlainText()).contains(QStringLiteral("<b>x</b>")));
}

// A check box carries its own caption: the grid adds no empty caption row.
TEST(Forms, CheckBoxGetsNoEmptyCaption)
{
    QWidget host;
    auto* grid = new W::FieldGrid(2);
    host.setLayout(grid);
    auto* box = grid->add(QString(), new QCheckBox(QStringLiteral("فعال")), 2);
    const auto captions = box->parentWidget()->findChildren<QLabel*>(QStringLiteral("FieldLabel"));
    EXPECT_TRUE(captions.isEmpty());
    grid->add(QStringLiteral("نام"), new QLineEdit);
    EXPECT_EQ(host.findChildren<QLabel*>(QStringLiteral("FieldLabel")).size(), 1);
}

// Qt's own texts come in Persian once the translation is loaded; the file
// dialog is Qt's own, right to left, without the Gregorian date column.
TEST(QtTexts, PersianTranslationAndFileDialog)
{
    ASSERT_TRUE(W::load_qt_translation(*QCoreApplication::instance()));
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    const QString look_in = QCoreApplication::translate("QFileDialog", "Look in:");
    for (auto* t : QCoreApplication::instance()->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(t);
    EXPECT_NE(cancel, "Cancel");
    EXPECT_NE(look_in, "Look in:");

    std::unique_ptr<QFileDialog> dialog(W::make_file_dialog(nullptr, "save", "ذخیره", QDir::tempPath(), "Excel (*.xlsx)"));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    const auto trees = dialog->findChildren<QTreeView*>();
    ASSERT_FALSE(trees.isEmpty());
    EXPECT_TRUE(trees.first()->isColumnHidden(3));
}

}  // namespace

// A message box draws a run with Latin letters (a password, a backup file name)
// in the Latin face, so its digits stay Latin: as rich text of our own, every
// character escaped; a box of Persian words and amounts alone stays plain text.
TEST(Bidi, MessageBoxRunsWithLatinLettersUseTheLatinFace)
{
    const QString html = W::latin_runs_html(W::isolate_ltr(QStringLiteral("کلمه عبور: show5806\nمانده <b>1,500</b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-family:'") + app::ui::theme::latin_family() + QStringLiteral("'\">") + LRI
                              + QStringLiteral("show5806") + PDI + QStringLiteral("</span>")))
        << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;")));
    QTextDocument document;
    document.setHtml(html);
    EXPECT_EQ(W::strip_isolates(document.toPlainText()), QStringLiteral("کلمه عبور: show5806\nمانده <b>1,500</b>"));

    W::DialogSeam seam;
    W::info(nullptr, QStringLiteral("شرکت نمایشی ساخته شد.\n\nنام کاربری: demo\nکلمه عبور: show5806"));
    W::info(nullptr, QStringLiteral("مانده 1,500 ریال"));
    ASSERT_EQ(seam.boxes().size(), 2);
    EXPECT_TRUE(seam.boxes()[0].latin_runs);
    EXPECT_TRUE(seam.boxes()[0].shown_text.contains(LRI + QStringLiteral("show5806") + PDI));
    EXPECT_FALSE(seam.boxes()[1].latin_runs);
}
