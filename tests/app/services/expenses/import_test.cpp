// The category import from workbooks written by openpyxl: only the active
// sheet is read, formula cells give their cached values, logical cells read as
// "True"/"False", headers match without spaces and half-spaces; each category
// is saved on its own and the first refusal ends the run.
#include "app/services/expenses/expenses.h"
#include "app/services/bills/fixture.h"
#include "app/services/sheet_files.h"

#include <QTemporaryDir>

using namespace bills_testing;
namespace expenses = app::services::expenses;

namespace {

// Sheets of rows; a cell {"f": formula, "v": cached value} is a formula whose
// cached value is written into the sheet afterwards (openpyxl writes none).
const char* const BOOK_SCRIPT = R"PY(
import sys, json, re, zipfile, openpyxl
spec = json.loads(sys.argv[2])[0]
wb = openpyxl.Workbook()
cached = {}
for i, sh in enumerate(spec['sheets']):
    ws = wb.active if i == 0 else wb.create_sheet()
    ws.title = sh['title']
    for r, row in enumerate(sh['rows'], start=1):
        for c, x in enumerate(row, start=1):
            if isinstance(x, dict):
                cell = ws.cell(row=r, column=c, value='=' + x['f'])
                cached[(i + 1, cell.coordinate)] = x['v']
            elif x is not None and x != '':
                ws.cell(row=r, column=c, value=x)
wb.active = spec['active']
wb.save(sys.argv[1])
if cached:
    src = zipfile.ZipFile(sys.argv[1])
    parts = [(n, src.read(n)) for n in src.namelist()]
    src.close()
    out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
    for name, data in parts:
        m = re.match(r'xl/worksheets/sheet(\d+)\.xml$', name)
        if m:
            text = data.decode()
            for (sheet, ref), v in cached.items():
                if sheet == int(m.group(1)):
                    text, n = re.subn(r'(<c r="%s"[^>]*>)<f>(.*?)</f>(<v\s*/>|<v></v>)?' % ref,
                                      lambda mm: mm.group(1) + '<f>' + mm.group(2) + '</f><v>' + v + '</v>', text)
                    assert n == 1, ref
            data = text.encode()
        out.writestr(name, data)
    out.close()
)PY";

const QVariantList GUIDE_SHEET {QVariantMap {{"title", "راهنما"}, {"rows", QVariantList {QVariantList {"راهنمای ورود دسته‌ها"}}}}};

class CategoryImport : public CompanyTest {
protected:
    QTemporaryDir dir;

    // A workbook whose sheet of `rows` comes after a guide sheet and is the active one.
    QString book(const QVariantList& rows, const QString& name = "book.xlsx")
    {
        QVariantList sheets = GUIDE_SHEET;
        sheets << QVariantMap {{"title", "دسته‌ها"}, {"rows", rows}};
        const QString path = dir.filePath(name);
        const QString failure =
            sheet_files::run_python(QLatin1String(BOOK_SCRIPT), path, {QVariantMap {{"active", 1}, {"sheets", sheets}}});
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        return path;
    }
    QVariantMap category(const QString& name, const QVariant& parent = QVariant())
    {
        const QString sql = parent.isNull()
                                ? QStringLiteral("SELECT * FROM expense_categories WHERE name = :n AND parent_id IS NULL")
                                : QStringLiteral("SELECT * FROM expense_categories WHERE name = :n AND parent_id = :p");
        return db.fetchone(sql, {{"n", name}, {"p", parent}}).value_or(QVariantMap());
    }
    qint64 categories() { return count("SELECT COUNT(*) FROM expense_categories"); }
    static QVariantMap counts(qint64 groups, qint64 subs) { return {{"groups", groups}, {"subs", subs}}; }
};

// The active sheet is read: groups matched by code or by name, missing ones
// created; a second run of the same file creates nothing.
TEST_F(CategoryImport, ReadsTheActiveSheetAndRerunsIdempotently)
{
    const QString path = book({
        QVariantList {},
        QVariantList {"کد گروه", "نام‌گروه", "کد زیرگروه", "نام زیر\u200cگروه", "در سود"},
        QVariantList {13, "حمل ویژه", QVariantMap {{"f", "A3*100+1"}, {"v", "1301.0"}}, "کرایه ویژه", false},
        QVariantList {13, "حمل ویژه", "", "عوارض", "بله"},
        QVariantList {"", "قبوض", "", "اینترنت", ""},
        QVariantList {"3", "نام دیگر", "", "", "خیر"},
        QVariantList {"", "", "99", "بی‌گروه", ""},
        QVariantList {"۱۴", "اداری جدید", "۱۴۰۱", "کاغذ", "خیر"},
        QVariantList {"14", "اداری جدید", "1402", "تونر", "0"},
    });
    const qint64 before = categories();
    EXPECT_EQ(expenses::import_categories(*ctx, path), counts(2, 5));
    EXPECT_EQ(categories(), before + 7);
    const QVariantMap special = category("حمل ویژه");
    EXPECT_EQ(special.value("code").toString(), "13");
    EXPECT_EQ(special.value("in_profit").toInt(), 1);
    const QVariantMap hire = category("کرایه ویژه", special.value("id"));
    EXPECT_EQ(hire.value("code").toString(), "1301") << "the formula's cached value, read without its decimal point";
    EXPECT_EQ(hire.value("in_profit").toInt(), 0) << "a FALSE cell reads as False";
    EXPECT_EQ(category("عوارض", special.value("id")).value("code").toString(), "1302");
    EXPECT_EQ(category("عوارض", special.value("id")).value("in_profit").toInt(), 1);
    const QVariantMap bills = category("قبوض");
    EXPECT_EQ(category("اینترنت", bills.value("id")).value("code").toString(), "106");
    // A group found by its code keeps its own name.
    EXPECT_TRUE(category("نام دیگر").isEmpty());
    EXPECT_FALSE(category("هزینه‌های حمل و نقل").isEmpty());
    const QVariantMap office = category("اداری جدید");
    EXPECT_EQ(office.value("code").toString(), "14");
    EXPECT_EQ(category("کاغذ", office.value("id")).value("code").toString(), "1401");
    EXPECT_EQ(category("کاغذ", office.value("id")).value("in_profit").toInt(), 0);
    EXPECT_EQ(category("تونر", office.value("id")).value("in_profit").toInt(), 0);
    EXPECT_EQ(audit_count("expense_category", "create"), 7);
    EXPECT_EQ(topics.count("categories"), 7);

    EXPECT_EQ(expenses::import_categories(*ctx, path), counts(0, 0));
    EXPECT_EQ(categories(), before + 7);
}

// The first refused row ends the run; what earlier rows created stays.
TEST_F(CategoryImport, StopsAtTheFirstRefusal)
{
    const QString path = book({
        QVariantList {"CategoryID", "Category Name", "SubTypeID", "SubType Name"},
        QVariantList {"20", "گروه بیست", "", ""},
        QVariantList {"21", "گروه بیست و یک", "101", "زیر تکراری"},
        QVariantList {"22", "گروه بیست و دو", "", ""},
    });
    const qint64 before = categories();
    EXPECT_EQ(refusal([&] { expenses::import_categories(*ctx, path); }), "کد 101 قبلا برای «برق» ثبت شده است.");
    EXPECT_EQ(categories(), before + 2);
    EXPECT_FALSE(category("گروه بیست و یک").isEmpty());
    EXPECT_TRUE(category("گروه بیست و دو").isEmpty());
}

// Header rules: the first non-empty row is the header; names match without
// spaces and half-spaces but with their case; the more specific name wins.
TEST_F(CategoryImport, HeaderRules)
{
    EXPECT_EQ(refusal([&] {
                  expenses::import_categories(*ctx, book({QVariantList {"فهرست دسته‌ها"}, QVariantList {"نام گروه"},
                                                          QVariantList {"الف"}},
                                                         "title.xlsx"));
              }),
              "ستون «نام گروه» در سطر اول فایل پیدا نشد.");
    EXPECT_EQ(refusal([&] {
                  expenses::import_categories(*ctx, book({QVariantList {"categoryname"}, QVariantList {"الف"}}, "case.xlsx"));
              }),
              "ستون «نام گروه» در سطر اول فایل پیدا نشد.");
    EXPECT_EQ(expenses::import_categories(*ctx, book({QVariant(QVariantList {"نام گروه", "کد گروه"})}, "header.xlsx")),
              counts(0, 0));
    // "گروه" stands first, "نام گروه" decides.
    EXPECT_EQ(expenses::import_categories(
                  *ctx, book({QVariantList {"گروه", "نام گروه"}, QVariantList {"یادداشت", "گروه تازه"}}, "both.xlsx")),
              counts(1, 0));
    EXPECT_FALSE(category("گروه تازه").isEmpty());
    EXPECT_TRUE(category("یادداشت").isEmpty());
}

// An empty sheet, an unreadable file and a missing right are refused before anything is written.
TEST_F(CategoryImport, RefusalsBeforeWriting)
{
    const qint64 audits = company.audit_count();
    EXPECT_EQ(refusal([&] { expenses::import_categories(*ctx, book({QVariantList {}, QVariantList {}}, "empty.xlsx")); }),
              "فایل خالی است.");
    const QString junk = dir.filePath("junk.xlsx");
    sheet_files::write_csv(junk, {{"نام گروه"}, {"الف"}});
    EXPECT_EQ(refusal([&] { expenses::import_categories(*ctx, junk); }),
              "فایل اکسل خوانده نشد؛ یک فایل xlsx سالم انتخاب کنید.");
    EXPECT_EQ(refusal([&] { expenses::import_categories(*with_permissions({"expenses.view"}), dir.filePath("none.xlsx")); }),
              DENIED);
    EXPECT_EQ(company.audit_count(), audits);
}

}  // namespace
