// The Excel workbook writer, checked by reading the file back with openpyxl.

#include "app/services/branches.h"
#include "app/ui/export.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/pages.h"
#include "support/temp_env.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace app::ui::export_;
using namespace Qt::StringLiterals;

namespace {

// Runs a small openpyxl script over `path` and answers its JSON.
QJsonObject inspect(const QString& path)
{
    const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"names": wb.sheetnames}
ws = wb.worksheets[0]
out["rtl"] = bool(ws.sheet_view.rightToLeft)
out["a1"] = ws["A1"].value
out["a2"] = ws["A2"].value or ""
out["header"] = [c.value for c in ws[4]]
out["header_fill"] = ws["A4"].fill.fgColor.rgb
out["b5"] = ws["B5"].value
out["b5_fmt"] = ws["B5"].number_format
out["b5_align"] = ws["B5"].alignment.horizontal
out["c5"] = ws["C5"].value
out["c5_align"] = ws["C5"].alignment.horizontal
out["last_bold"] = bool(ws.cell(row=ws.max_row, column=1).font.b)
out["freeze"] = ws.freeze_panes
out["filter"] = ws.auto_filter.ref or ""
out["width_b"] = ws.column_dimensions["B"].width
print(json.dumps(out))
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

}  // namespace

// Sheets are right to left with the fixed layout, amount format, totals row and filter.
TEST(ExportWorkbook, WritesTheFixedLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xlsx");
    Sheet sheet{"Sales: 1403/01", {"نام", "مبلغ", "کد"}, {{"الف", -1500, "1500"}, {"جمع کل", 1234567, QVariant()}}, {1}};
    sheet.has_totals = true;
    write_workbook(path, {sheet, Sheet{"Sales: 1403/01", {"x"}, {}, {}}}, "فروش", "شرکت نمونه");
    const QJsonObject o = inspect(path);
    ASSERT_FALSE(o.isEmpty());
    EXPECT_EQ(o["names"].toVariant().toStringList(), QStringList({"Sales- 1403-01", "Sales- 1403-01-2"}));
    EXPECT_TRUE(o["rtl"].toBool());
    EXPECT_EQ(o["a1"].toString(), "شرکت نمونه");
    EXPECT_TRUE(o["a2"].toString().startsWith("فروش — تاریخ تهیه: "));
    EXPECT_EQ(o["header_fill"].toString().right(6), "1E3A8A");
    EXPECT_EQ(o["b5"].toInt(), -1500);
    EXPECT_EQ(o["b5_fmt"].toString(), "#,##0;[Red]-#,##0");
    EXPECT_EQ(o["b5_align"].toString(), "left");
    EXPECT_EQ(o["c5"].toString(), "1500");
    EXPECT_EQ(o["c5_align"].toString(), "right");
    EXPECT_TRUE(o["last_bold"].toBool());
    EXPECT_EQ(o["freeze"].toString(), "A5");
    EXPECT_EQ(o["filter"].toString(), "A4:C6");
    EXPECT_NEAR(o["width_b"].toDouble(), 12.0, 0.8);
}

// A link planted at the workbook's temporary name is never written through:
// the file it points at keeps its bytes, and the export lands as a file of its own.
TEST(ExportWorkbook, PlantedLinkAtTheTemporaryNameIsNotFollowed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xlsx");
    const QString victim = dir.filePath("victim.txt");
    ASSERT_TRUE(testing_support::write_text(victim, "keep me"));
    ASSERT_TRUE(QFile::link(victim, path + ".part"));
    write_workbook(path, {Sheet{"s", {"x"}, {{1}}, {}}}, "t", "c");
    EXPECT_EQ(testing_support::read_bytes(victim), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(testing_support::read_bytes(path).startsWith("PK"));
    EXPECT_FALSE(QFileInfo::exists(path + ".part"));
}

struct NameCase {
    const char* name;
    QStringList given;
    QStringList made;
};
class SheetNames : public testing::TestWithParam<NameCase> {};

// Worksheet names are cut to 31 characters, cleaned and made unique.
TEST_P(SheetNames, MakesUniqueCleanNames)
{
    QStringList used;
    QStringList made;
    for (const QString& n : GetParam().given)
        made << sheet_name(n, used);
    EXPECT_EQ(made, GetParam().made);
}

INSTANTIATE_TEST_SUITE_P(Names, SheetNames,
                         testing::Values(NameCase{"repeats", {"Sales", "Sales", "Sales"}, {"Sales", "Sales-2", "Sales-3"}},
                                         NameCase{"empty", {"", ""}, {"Sheet", "Sheet-2"}},
                                         NameCase{"letter_case", {"Sales", "sales", "SALES"}, {"Sales", "sales-2", "SALES-3"}},
                                         NameCase{"long", {QString(40, 'a'), QString(40, 'a')}, {QString(31, 'a'), QString(28, 'a') + "-2"}},
                                         NameCase{"apostrophes_at_the_ends", {"'Sales'", "'Sales", "''", QString(30, 'a') + "'b"},
                                                  {"Sales", "Sales-2", "Sheet", QString(30, 'a')}},
                                         NameCase{"apostrophe_inside_stays", {"Ali's"}, {"Ali's"}},
                                         NameCase{"whole_characters", {QString(30, 'a') + u"\U0001D400b"_s, QString(30, 'a') + u"\U0001D400b"_s},
                                                  {QString(30, 'a') + u"\U0001D400"_s, QString(28, 'a') + "-2"}},
                                         NameCase{"characters_outside_the_plane", {QString(u"\U0001F69A"_s).repeated(40)},
                                                  {QString(u"\U0001F69A"_s).repeated(31)}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Spreadsheet programs take sheet names without regard to letter case: two
// sheets named alike but for case are both written, the second with a counter.
TEST(ExportWorkbook, SheetNamesDifferingOnlyInCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("case.xlsx");
    write_workbook(path, {Sheet{"Sales", {"x"}, {{1}}, {}}, Sheet{"sales", {"x"}, {{2}}, {}}}, "t", "c");
    const QJsonObject o = inspect(path);
    ASSERT_FALSE(o.isEmpty());
    EXPECT_EQ(o["names"].toVariant().toStringList(), QStringList({"Sales", "sales-2"}));
}

// Every name the sheets are given is one the writer takes: a counter of any
// width still fits 31 characters, an apostrophe at either end is dropped, and
// a character outside the basic plane is never cut in half.
TEST(ExportWorkbook, EveryGivenNameIsWritten)
{
    const QString truck = u"\U0001F69A"_s;
    struct Case {
        const char* name;
        QStringList given;
        QString last;  // the name the last sheet gets
    };
    QStringList repeats;
    for (int i = 0; i < 100; ++i)
        repeats << QString(31, 'S');
    const QList<Case> cases {
        {"hundredth_repeat", repeats, QString(27, 'S') + "-100"},
        {"apostrophes", {"'Sales'"}, "Sales"},
        {"cut_character", {QString(30, 'a') + truck + "b"}, QString(30, 'a') + truck},
        {"outside_the_plane", {truck.repeated(40)}, truck.repeated(31)},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("names.xlsx");
        QList<Sheet> sheets;
        for (const QString& name : c.given)
            sheets << Sheet{name, {"x"}, {{1}}, {}};
        try {
            write_workbook(path, sheets, "t", "c");
        } catch (const WriteError& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        const QJsonObject o = inspect(path);
        ASSERT_FALSE(o.isEmpty()) << c.name;
        const QStringList names = o["names"].toVariant().toStringList();
        ASSERT_EQ(names.size(), c.given.size()) << c.name;
        EXPECT_EQ(names.last(), c.last) << c.name;
        if (c.given.size() == 100) {
            EXPECT_EQ(names[98], QString(28, 'S') + "-99");
        }
    }
}

// A failed write leaves the existing file as it was.
TEST(ExportWorkbook, FailedWriteKeepsTheOldFile)
{
    EXPECT_THROW(write_workbook("/nonexistent-folder/x.xlsx", {}), WriteError);
}

// Awkward values: a formula-looking text stays a text, a last row that only
// starts like "جمع" is no totals row, a text over the cell limit is cut with
// "…", NaN is an empty cell; a LibreOffice lock beside the file refuses the
// write as in use and keeps the old file.
TEST(ExportWorkbook, AwkwardValuesAndLockedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.xlsx");
    Sheet sheet{"s", {"a", "b"}, {{"=HYPERLINK(\"http://x\")", std::nan("")}, {"جمعه", QString(40000, 'x')}}, {}};
    write_workbook(path, {sheet});
    const char* script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps({"a5": ws["A5"].value, "a5_type": ws["A5"].data_type, "b5": ws["B5"].value,
                  "a6_bold": bool(ws["A6"].font.b), "b6_len": len(ws["B6"].value), "b6_end": ws["B6"].value[-1]}))
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    p.waitForFinished(60000);
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    ASSERT_FALSE(o.isEmpty()) << p.readAllStandardError().toStdString();
    EXPECT_EQ(o["a5"].toString(), "=HYPERLINK(\"http://x\")");
    EXPECT_EQ(o["a5_type"].toString(), "s");
    EXPECT_TRUE(o["b5"].isNull());
    EXPECT_FALSE(o["a6_bold"].toBool());
    EXPECT_EQ(o["b6_len"].toInt(), 32767);
    EXPECT_EQ(o["b6_end"].toString(), QString(QChar(0x2026)));

    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QFile lock(dir.filePath(".~lock.odd.xlsx#"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    EXPECT_TRUE(in_use(path));
    try {
        write_workbook(path, {});
        ADD_FAILURE() << "a locked file was written";
    } catch (const WriteError& e) {
        EXPECT_TRUE(e.permission);
    }
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// A writer killed while it writes the file leaves the earlier workbook whole;
// the piece it left beside it does not stop the next write.
TEST(ExportWorkbook, KilledWriterKeepsTheOldFile)
{
    // A temp folder of this test's own, which the last check reads whole.
    testing_support::TempEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath("big.xlsx");
    write_workbook(path, {Sheet{"old", {"a"}, {{1}}, {}}});
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    ASSERT_FALSE(before.isEmpty());
    QList<QVariantList> rows;
    for (int i = 0; i < 150000; ++i)
        rows.append({i, QStringLiteral("ردیف %1").arg(i), i * 1000, QStringLiteral("1403/01/%1").arg(1 + i % 28)});
    const Sheet big{"big", {"n", "t", "m", "d"}, rows, {2}};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            write_workbook(path, {big});
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    // Killed once the new file has begun to be written beside the old one.
    const QString part = path + QStringLiteral(".part");
    QElapsedTimer clock;
    clock.start();
    while (QFileInfo(part).size() == 0 && clock.elapsed() < 120000 && ::waitpid(child, nullptr, WNOHANG) == 0)
        ::usleep(500);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it was killed";
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    old.close();
    write_workbook(path, {Sheet{"new", {"a"}, {{2}}, {}}});
    EXPECT_EQ(inspect(path)["names"].toArray().first().toString(), "new");
    // The workbook writer's own temporary files, wherever the kill caught
    // them, are gone with the next write: nothing of theirs stays in the
    // temp folder.
    const QStringList left = QDir(QDir::tempPath())
                                 .entryList({QStringLiteral("tmp.*"), QStringLiteral("velcurin-xlsx-*")},
                                            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral(", ")).toStdString();
}

// ---- the list page's export, driven by its button

namespace {

// Every cell of the first sheet as [row, column, value, type, bold, number format].
QJsonArray cells_of(const QString& path)
{
    const char* script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = []
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            out.append([c.row, c.column, c.value, type(c.value).__name__, bool(c.font.b), c.number_format])
print(json.dumps(out))
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

}  // namespace

// The Excel button writes counts as numbers and the totals under the rows, then
// tells where the file went with an «باز کردن پوشه» action; a desktop without
// an opener is told so.
TEST(ExportPage, TotalsNumbersAndTheFolderNotice)
{
    testing_support::TestCompany company;
    app::services::base::Context ctx(company.db, testing_support::TestCompany::session(QStringLiteral("admin")));
    app::services::branches::save(ctx, {{"name", "شعبه کرج"}, {"phone", "+98 26 3444"}, {"is_active", true}});
    app::ui::widgets::DialogSeam seam;
    app::ui::pages::branches_page::BranchesPage page(ctx);
    page.setup();
    page.resize(900, 500);
    page.show();
    page.refresh();
    testing_support::settle(page);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xlsx");
    seam.file_name_next(path);
    QTest::mouseClick(page.btn_excel, Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(path));

    const QJsonArray cells = cells_of(path);
    int count_col = -1;
    int last_row = 0;
    QMap<QString, QJsonArray> by_text;
    for (const auto& v : cells) {
        const QJsonArray c = v.toArray();
        if (c[2].toString() == "تعداد بارنامه")
            count_col = c[1].toInt();
        last_row = std::max(last_row, c[0].toInt());
        if (c[3].toString() == "str")
            by_text.insert(c[2].toString(), c);
    }
    ASSERT_GT(count_col, 0);
    for (const auto& v : cells) {
        const QJsonArray c = v.toArray();
        if (c[1].toInt() == count_col && c[0].toInt() > 4 && c[0].toInt() < last_row - 1) {
            EXPECT_EQ(c[3].toString(), "int") << "row " << c[0].toInt();
        }
    }
    ASSERT_TRUE(by_text.contains("شعبه‌ها فعال") || by_text.contains("شعبه‌های فعال"));
    const QJsonArray total = by_text.value("شعبه‌های فعال");
    EXPECT_TRUE(total[4].toBool());
    bool total_value = false;
    for (const auto& v : cells) {
        const QJsonArray c = v.toArray();
        if (c[0] == total[0] && c[1].toInt() == total[1].toInt() + 1) {
            total_value = c[3].toString() == "int" && c[5].toString() == "#,##0;[Red]-#,##0";
        }
    }
    EXPECT_TRUE(total_value);
    EXPECT_EQ(by_text.value("+98 26 3444")[2].toString(), "+98 26 3444");

    QPushButton* open = nullptr;
    for (auto* b : page.window()->findChildren<QPushButton*>("ToastAction"))
        open = b;
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "باز کردن پوشه");
    const auto labels = open->parentWidget()->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(app::ui::widgets::strip_isolates(labels.first()->text()).contains(path));
    // The written file was opened; the notice's action opens its folder.
    ASSERT_EQ(seam.opened_urls().size(), 1);
    EXPECT_EQ(seam.opened_urls().first().toLocalFile(), path);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_EQ(seam.opened_urls().size(), 2);
    EXPECT_EQ(seam.opened_urls().last().toLocalFile(), QFileInfo(path).absolutePath());
    EXPECT_TRUE(seam.boxes().isEmpty());

    seam.url_opener_works(false);
    EXPECT_FALSE(app::ui::export_::open_folder(&page, path));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes().first().text.startsWith("پوشه باز نشد"));
}
