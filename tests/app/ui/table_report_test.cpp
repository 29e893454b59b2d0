// The list report of a page's table, and a list page printing and saving it.
#include "app/ui/preview.h"
#include "app/ui/table_report.h"

#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/branches.h"
#include "app/ui/crud.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/widgets/dialogs.h"
#include "app/reports/report_pdf.h"
#include "support/company.h"
#include "support/pages.h"

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace app::reports::engine;
using app::ui::widgets::Column;
using app::ui::widgets::Columns;
using app::ui::widgets::DialogSeam;

namespace {

Columns columns_of(int n, const QString& kind = QStringLiteral("text"))
{
    Columns cols;
    for (int i = 0; i < n; ++i)
        cols.append(Column{QStringLiteral("k%1").arg(i), QStringLiteral("ستون %1").arg(i), kind});
    return cols;
}

}  // namespace

// Orientation follows the printed columns: 7 portrait, 8 landscape, rownum not counted.
TEST(ListReport, OrientationByPrintedColumns)
{
    EXPECT_FALSE(table_report(nullptr, QStringLiteral("t"), columns_of(7), {})->landscape);
    EXPECT_TRUE(table_report(nullptr, QStringLiteral("t"), columns_of(8), {})->landscape);
    Columns with_rownum = columns_of(7);
    with_rownum.prepend(Column{QStringLiteral("n"), QStringLiteral("#"), QStringLiteral("rownum")});
    EXPECT_FALSE(table_report(nullptr, QStringLiteral("t"), with_rownum, {})->landscape);
}

// Only a "rownum" column: one "ردیف" column numbered from 1; no totals, one item.
TEST(ListReport, OnlyRowNumbers)
{
    const auto r = table_report(nullptr, QStringLiteral("t"), {Column{QStringLiteral("n"), QStringLiteral("#"), QStringLiteral("rownum")}},
                                {{}, {}, {}});
    ASSERT_EQ(r->items.size(), 1u);
    const auto& t = std::get<Table>(r->items[0]);
    EXPECT_EQ(t.headers, QStringList({"ردیف"}));
    ASSERT_EQ(t.body.size(), 3);
    EXPECT_EQ(t.body[2][0].text, QStringLiteral("3"));
    EXPECT_EQ(r->sheets[0].rows, QList<QVariantList>({{1}, {2}, {3}}));
}

// Amounts go in as whole numbers rounded half to even (12.9 and 12.5), a missing one
// as 0, the column's own text function unused; other kinds as the list shows them,
// centred for dates, numbers, marks and percentages.
TEST(ListReport, CellsAndSheet)
{
    Columns cols{Column{QStringLiteral("name"), QStringLiteral("نام")},
                 Column{QStringLiteral("amount"), QStringLiteral("مبلغ"), QStringLiteral("money")},
                 Column{QStringLiteral("date"), QStringLiteral("تاریخ"), QStringLiteral("date")},
                 Column{QStringLiteral("ok"), QStringLiteral("فعال"), QStringLiteral("bool")}};
    cols[1].fmt = [](const app::ui::widgets::RowMap&) { return QVariant(QStringLiteral("never")); };
    const QString title(40, QChar(0x0628));
    const auto r = table_report(nullptr, title, cols,
                                app::core::db::from_maps({{{"name", "الف"}, {"amount", 12.9}, {"date", "1403/01/02"}, {"ok", true}},
                                                          {{"name", "ب"}, {"amount", 12.5}},
                                                          {{"name", "ج"}, {"amount", QString("-1500")}}}),
                                {{QStringLiteral("جمع"), qint64(1512), QStringLiteral("#FF0000")}}, QStringLiteral("فیلتر"));
    EXPECT_EQ(r->title, title);
    EXPECT_EQ(r->subtitle, QStringLiteral("فیلتر"));
    const auto& t = std::get<Table>(r->items[0]);
    EXPECT_EQ(t.font_size, 9);
    EXPECT_EQ(t.body[0][2].text, QStringLiteral("13"));
    EXPECT_EQ(t.body[1][2].text, QStringLiteral("12"));
    EXPECT_EQ(t.body[2][2].text, QStringLiteral("-1,500"));
    EXPECT_EQ(t.body[2][2].color, BAD);
    EXPECT_EQ(t.body[0][3].text, QStringLiteral("1403/01/02"));
    EXPECT_EQ(t.body[0][3].align, QStringLiteral("c"));
    EXPECT_EQ(t.body[0][4].text, QStringLiteral("✓"));
    EXPECT_EQ(t.body[1][4].text, QStringLiteral("—"));
    EXPECT_EQ(t.body[0][1].align, QStringLiteral("r"));
    ASSERT_EQ(r->items.size(), 3u);
    EXPECT_EQ(kind(r->items[1]), QStringLiteral("spacer"));
    const auto& kv = std::get<Kv>(r->items[2]);
    EXPECT_EQ(kv.cols, 3);
    EXPECT_EQ(kv.pairs[0].v, QStringLiteral("1,512"));
    EXPECT_EQ(kv.pairs[0].color, INK);
    ASSERT_EQ(r->sheets.size(), 1);
    EXPECT_EQ(r->sheets[0].name, title.left(31));
    EXPECT_EQ(r->sheets[0].headers, QStringList({"ردیف", "نام", "مبلغ", "تاریخ", "فعال"}));
    EXPECT_EQ(r->sheets[0].money_cols, QSet<int>({2}));
    EXPECT_EQ(r->sheets[0].rows[0][2].toLongLong(), 13);
    EXPECT_EQ(r->sheets[0].rows[1][2].toLongLong(), 12);
    EXPECT_EQ(r->sheets[0].rows.size(), 3);
}

// A count column prints and exports what the list shows: a missing or empty
// count is an empty cell (never "0"), a count is a number of the workbook.
TEST(ListReport, IntCellsAsTheListShowsThem)
{
    const Columns cols{Column{QStringLiteral("n"), QStringLiteral("تعداد"), QStringLiteral("int")}};
    const app::ui::widgets::RowsModel model(cols);
    const QList<app::ui::widgets::RowMap> rows = app::core::db::from_maps(
        {{{"n", 7}}, {}, {{"n", QVariant(QMetaType(QMetaType::QString))}}, {{"n", QString()}}, {{"n", QString("")}}, {{"n", 0}}});
    const auto r = table_report(nullptr, QStringLiteral("t"), cols, rows);
    const auto& t = std::get<Table>(r->items[0]);
    const QList<QVariantList>& sheet = r->sheets[0].rows;
    ASSERT_EQ(t.body.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QString shown = app::ui::widgets::plain_text(model.display(rows[i], cols[0]));
        EXPECT_EQ(t.body[i][1].text, shown) << "row " << i;
        if (shown.isEmpty())
            EXPECT_TRUE(sheet[i][1].toString().isEmpty() && !_is_num(sheet[i][1])) << "row " << i;
        else
            EXPECT_TRUE(_is_num(sheet[i][1])) << "row " << i;
    }
    EXPECT_EQ(t.body[0][1].text, QStringLiteral("7"));
    EXPECT_EQ(t.body[5][1].text, QStringLiteral("0"));
    EXPECT_EQ(t.body[1][1].text, QString());
}

// A printed list and its workbook carry data only: no selection tick, no row
// buttons; a flag reads «بله» or empty on paper and in the sheet (never a box
// glyph); a weight prints as the list shows it ("20,000") yet is a number of
// the sheet in a count column, so a sum of the column adds up.
TEST(ListReport, DataColumnsFlagsAndCounts)
{
    Columns cols{Column{QStringLiteral("_sel"), QStringLiteral("انتخاب"), QStringLiteral("check")},
                 Column{QStringLiteral("is_debtor"), QStringLiteral("بدهکار"), QStringLiteral("check")},
                 Column{QStringLiteral("weight"), QStringLiteral("وزن"), QStringLiteral("int")},
                 Column{QStringLiteral("n"), QStringLiteral("#"), QStringLiteral("rownum")},
                 Column{QStringLiteral("_ops"), QStringLiteral("عملیات"), QStringLiteral("buttons")},
                 Column{QStringLiteral("name"), QStringLiteral("نام")},
                 Column{QStringLiteral("ok"), QStringLiteral("فعال"), QStringLiteral("bool")}};
    cols[2].fmt = [](const app::ui::widgets::RowMap& r) {
        const qint64 w = r.value(QStringLiteral("weight")).toLongLong();
        return QVariant(w == 0 ? QString() : QLocale(QLocale::English).toString(w));
    };
    const auto r = table_report(nullptr, QStringLiteral("t"), cols,
                                app::core::db::from_maps({{{"_sel", true}, {"is_debtor", true}, {"weight", "20000"},
                                                           {"name", "الف"}, {"ok", true}},
                                                          {{"is_debtor", false}, {"weight", 0}, {"name", "ب"}}}));
    const auto& t = std::get<Table>(r->items[0]);
    const QStringList headers{"ردیف", "بدهکار", "وزن", "نام", "فعال"};
    EXPECT_EQ(t.headers, headers);
    ASSERT_EQ(r->sheets.size(), 1);
    const Sheet& sheet = r->sheets[0];
    EXPECT_EQ(sheet.headers, headers);
    EXPECT_EQ(sheet.count_cols, QSet<int>({2}));
    struct Expect {
        int row, col;
        QString printed;
        QVariant sheet;
    };
    const QList<Expect> cases{
        {0, 1, QStringLiteral("بله"), QStringLiteral("بله")},
        {1, 1, QString(), QString()},
        {0, 2, QStringLiteral("20,000"), qlonglong(20000)},
        {1, 2, QString(), QString()},
        {0, 4, QStringLiteral("✓"), QStringLiteral("بله")},
        {1, 4, QStringLiteral("—"), QString()},
    };
    for (const Expect& e : cases) {
        EXPECT_EQ(t.body[e.row][e.col].text, e.printed) << e.row << "," << e.col;
        const QVariant v = sheet.rows[e.row][e.col];
        EXPECT_EQ(_is_num(v), _is_num(e.sheet)) << e.row << "," << e.col;
        EXPECT_EQ(v.toString(), e.sheet.toString()) << e.row << "," << e.col;
    }
    EXPECT_EQ(t.body[0][1].align, QStringLiteral("c"));
}

// An amount cell reads as a number, null, empty or a text of a number (Latin or
// Persian digits, with separators, as the list shows them); a text that holds
// no number stops the build with a sentence naming the column and the row, so
// no printed list carries a 0 that the data never held.
TEST(ListReport, MoneyCellThatHoldsNoNumberStopsTheBuild)
{
    const Columns cols{Column{QStringLiteral("name"), QStringLiteral("نام")},
                       Column{QStringLiteral("fare"), QStringLiteral("کرایه"), QStringLiteral("money")}};
    struct Case {
        QVariant value;
        std::optional<qint64> amount;  // none: the build stops
    };
    const QList<Case> cases{
        {qint64(1500), 1500},
        {12.9, 13},
        {QVariant(), 0},
        {QVariant(QMetaType(QMetaType::QString)), 0},
        {QString(""), 0},
        {QStringLiteral("  "), 0},
        {QStringLiteral("1,250,000"), 1250000},
        {QStringLiteral(" 42 "), 42},
        {QStringLiteral("۱٬۲۵۰٬۰۰۰"), 1250000},
        {QStringLiteral("-۳۰۰"), -300},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("۱۲ تومان"), std::nullopt},
        {QStringLiteral("—"), std::nullopt},
    };
    for (const Case& c : cases) {
        const QString label = c.value.toString();
        const QList<app::ui::widgets::RowMap> rows =
            app::core::db::from_maps({{{"name", "الف"}, {"fare", qint64(1)}}, {{"name", "ب"}, {"fare", c.value}}});
        if (c.amount) {
            const auto r = table_report(nullptr, QStringLiteral("t"), cols, rows);
            EXPECT_EQ(std::get<Table>(r->items[0]).body[1][2].text, app::core::money::fmt_amount(*c.amount))
                << label.toStdString();
            EXPECT_EQ(r->sheets[0].rows[1][2].toLongLong(), *c.amount) << label.toStdString();
            continue;
        }
        try {
            table_report(nullptr, QStringLiteral("t"), cols, rows);
            ADD_FAILURE() << "built with " << label.toStdString();
        } catch (const app::services::base::ServiceError& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("مبلغ ردیف 2 در ستون «کرایه» عدد نیست: «") + label
                                             + QStringLiteral("». فهرست ساخته نشد."));
        }
    }
}

namespace {

// A list page of fares whose rows are the ones given.
class FaresPage : public app::ui::crud::CrudPage {
public:
    using CrudPage::CrudPage;
    Loader list_loader(const QVariantMap&) override
    {
        return [rows = rows] { return rows; };
    }
    QList<app::ui::crud::Record> rows;
};

}  // namespace

// A list whose amount cell holds no number neither prints nor saves: the page
// tells why in a box and opens no report window and no file dialog.
TEST(ListReport, PageTellsWhyItsListDoesNotPrint)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx(company.db, testing_support::TestCompany::session(QStringLiteral("admin")));
    DialogSeam seam;
    FaresPage page(ctx);
    page.columns = {Column{QStringLiteral("name"), QStringLiteral("نام")},
                    Column{QStringLiteral("fare"), QStringLiteral("کرایه"), QStringLiteral("money")}};
    page.rows = {{{"id", 1}, {"name", "الف"}, {"fare", "abc"}}};
    page.setup();
    page.reload();
    ASSERT_TRUE(testing_support::settle(page));
    ASSERT_EQ(page.table->visible_rows().size(), 1);
    const QString why = QStringLiteral("مبلغ ردیف 1 در ستون «کرایه» عدد نیست: «abc». فهرست ساخته نشد.");
    for (QPushButton* button : {page.btn_print, page.btn_excel}) {
        seam.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(seam.boxes().size(), 1) << button->toolTip().toStdString();
        EXPECT_EQ(seam.boxes()[0].text, why);
        EXPECT_TRUE(seam.file_dialogs().isEmpty());
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<app::reports::preview::ReportPreview*>(w) && w->isVisible());
    }
}

namespace {

struct PrintFixture : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    app::ui::pages::branches_page::BranchesPage page{ctx};
    void SetUp() override
    {
        // Names without digits (the report face draws them in their Persian shapes)
        // or a medial yeh (which pdftotext reads as a blank).
        app::services::branches::save(ctx, {{"name", QStringLiteral("شعبه کرج")}, {"code", QStringLiteral("KRJ")}});
        app::services::branches::save(ctx, {{"name", QStringLiteral("شعبه اراک")}, {"code", QStringLiteral("ARK")}});
        page.setup();
        page.refresh();
        // The list loads off the UI thread: print once its rows are shown.
        ASSERT_TRUE(testing_support::settle(page));
        ASSERT_GE(page.table->visible_rows().size(), 3);
    }
    app::reports::preview::ReportPreview* open_window()
    {
        QTest::mouseClick(page.btn_print, Qt::LeftButton);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<app::reports::preview::ReportPreview*>(w); window && window->isVisible())
                return window;
        return nullptr;
    }
};

}  // namespace

// The print button opens the list report of the shown rows; its PDF button saves
// the branches with the page's title.
TEST_F(PrintFixture, PrintButtonSavesTheShownRowsAsPdf)
{
    ASSERT_NE(page.btn_print, nullptr);
    EXPECT_EQ(page.btn_print->toolTip(), QStringLiteral("چاپ فهرست"));
    auto* window = open_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->report().title, page.export_title);
    const auto& table = std::get<Table>(window->report().items[0]);
    EXPECT_EQ(table.body.size(), page.table->visible_rows().size());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("branches"));
    seam.file_name_next(path);
    QTest::mouseClick(window->btn_pdf, Qt::LeftButton);
    ASSERT_EQ(seam.file_dialogs().size(), 1);
    EXPECT_EQ(seam.file_dialogs()[0].caption, QStringLiteral("ذخیره PDF"));
    EXPECT_TRUE(seam.file_dialogs()[0].dir.endsWith(QStringLiteral(".pdf")));
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    ASSERT_TRUE(QFile::exists(path + QStringLiteral(".pdf")));
    if (report_pdf::have_poppler()) {
        const QString text = report_pdf::text(path + QStringLiteral(".pdf"));
        for (const auto& row : page.table->visible_rows())
            EXPECT_TRUE(text.contains(row.value(QStringLiteral("name")).toString().normalized(QString::NormalizationForm_KC)))
                << row.value(QStringLiteral("name")).toString().toStdString();
    }
    // A folder that cannot be written: an error box, no file.
    seam.clear();
    const QString plain = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(testing_support::write_text(plain, "x"));
    seam.file_name_next(plain + QStringLiteral("/x.pdf"));
    QTest::mouseClick(window->btn_pdf, Qt::LeftButton);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("ذخیره PDF ناموفق بود:")));
    window->close();
}

// A file name from a report's title and subtitle.
TEST(ListReport, SafeName)
{
    using app::reports::preview::_safe_name;
    EXPECT_EQ(_safe_name(QStringLiteral("  a/b:c**d  ")), QStringLiteral("a-b-c-d"));
    EXPECT_EQ(_safe_name(QStringLiteral(" \\|? ")), QStringLiteral("-"));
    EXPECT_EQ(_safe_name(QStringLiteral("   ")), QStringLiteral("report"));
}
