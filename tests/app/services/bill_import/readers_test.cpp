// The import file readers through the import's reader chain: kind detection,
// sheet choice and the values each reader gives, on files made here or kept in
// tests/data/import.
#include "app/services/base/base.h"
#include "app/services/bill_import/bill_import.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTime>

#include <xlsxwriter.h>
#include <zip.h>

#include <map>

namespace bi = app::services::bill_import;
using app::services::base::ServiceError;

namespace {

// The chain may append a line break and the first reader's detail in parentheses. Tests therefore
// compare the whole text when no detail is expected and just the start when the detail comes from
// a library.
const QString UNREADABLE = QStringLiteral("فایل قابل خواندن نیست. اگر قالب قدیمی است، در اکسل با قالب xlsx ذخیره کنید.");
const QString TOO_LARGE = QStringLiteral("فایل بزرگتر از حد مجاز ورود اطلاعات است؛ آن را به چند فایل کوچکتر تقسیم کنید.");

// Each test gets its own temporary directory, so the same file name can be used in several tests
// without one reading another's data.
class ReaderTest : public testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    // The path is returned so that a call can stand directly inside the reader call. The QFile
    // closes when it goes out of scope, which flushes the bytes before the caller opens the file
    // again.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }

    // A zip of the given parts, written as they are.
    QString write_zip(const QString& name, const std::map<std::string, QByteArray>& parts) const
    {
        // libzip reads the buffers when the archive is closed, not when they are added.
        int error = 0;
        zip_t* z = zip_open(path(name).toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        // The map entries are bound by reference and must outlive zip_close, since the source is
        // told not to take ownership of the buffer (last argument 0) and keeps just the pointer.
        for (const auto& [entry, content] : parts) {
            zip_source_t* source = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
            zip_file_add(z, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        // Compression and writing happen here, so this return value is what shows whether the
        // archive exists. A failure in an earlier step would otherwise surface as a puzzling
        // reader error.
        EXPECT_EQ(zip_close(z), 0);
        return path(name);
    }

    QByteArray read(const QString& file) const { return testing_support::read_bytes(file); }

    // Just ServiceError is turned into text. Any other exception passes through and fails the
    // test, so a raw library error can't be mistaken for a message meant for the user.
    static QString service_error(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const ServiceError& e) {
            return e.message();
        }
        // This marker differs from both Persian messages, so a test that expects a refusal fails
        // plainly when the file is read without complaint.
        return QStringLiteral("no error");
    }

private:
    QTemporaryDir dir_;
};

// The parts of a minimal workbook around the given sheets (XML bodies).
std::map<std::string, QByteArray> workbook_parts(const QList<QByteArray>& sheets, const QByteArray& workbook_pr = {},
                                                 const QByteArray& shared = {}, const QByteArray& styles = {})
{
    // The parts are raw XML, so tests can produce forms that a regular writer library wouldn't
    // emit. Shared strings and styles are added just when given, which also covers workbooks that
    // lack these parts.
    std::map<std::string, QByteArray> parts;
    parts["[Content_Types].xml"] = "<?xml version=\"1.0\"?><Types/>";
    parts["_rels/.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>";
    // Extra workbook properties, such as the 1904 date switch, go in front of the sheet list.
    QByteArray book = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
                      workbook_pr + "<sheets>";
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < sheets.size(); ++i) {
        // The same number links the sheet entry, its relationship id and the part name. The reader
        // has to follow the relationship to get from one to the other.
        const QByteArray n = QByteArray::number(i + 1);
        book += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        // The target takes a detour through the parent directory on purpose: the reader must
        // resolve it to xl/worksheets/sheet1.xml, since the archive has no entry under the
        // unresolved name.
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/../worksheets/sheet" + n + ".xml\"/>";
        parts["xl/worksheets/sheet" + n.toStdString() + ".xml"] =
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + sheets[i] +
            "</sheetData></worksheet>";
    }
    if (!shared.isEmpty()) {
        // This target is relative to the xl directory, while the styles target below starts at the
        // package root with a slash. Both forms must lead to the right part.
        rels += "<Relationship Id=\"rS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts["xl/sharedStrings.xml"] = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + shared + "</sst>";
    }
    if (!styles.isEmpty()) {
        rels += "<Relationship Id=\"rT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"/xl/styles.xml\"/>";
        parts["xl/styles.xml"] = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + styles + "</styleSheet>";
    }
    parts["xl/workbook.xml"] = book + "</sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    return parts;
}

// The result is a temporary. Taking constData() from it is fine inside one call expression, but
// the pointer must not be kept beyond it.
QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

}  // namespace

// Shared strings, cached formula results, dates by built-in and custom formats,
// booleans, sparse rows and cells, and the second sheet chosen by its header.
TEST_F(ReaderTest, ReadsWorkbookWrittenByXlsxwriter)
{
    const QByteArray file = path("bills.xlsx").toUtf8();
    lxw_workbook* wb = workbook_new(file.constData());
    // The first sheet maps no field, so a reader that simply takes the first sheet fails here.
    lxw_worksheet* notes = workbook_add_worksheet(wb, "notes");
    worksheet_write_string(notes, 0, 0, "یادداشت", nullptr);
    // This sheet is hidden and has one mappable header. The bills sheet has more of them and must
    // be chosen.
    lxw_worksheet* hidden = workbook_add_worksheet(wb, "hidden");
    worksheet_write_string(hidden, 0, 0, utf8(QStringLiteral("کرایه")).constData(), nullptr);
    worksheet_hide(hidden);
    lxw_worksheet* bills = workbook_add_worksheet(wb, "bills");
    // Index 14 is a built-in date format. It has no format text in the file, so the reader must
    // know it by number.
    lxw_format* builtin_date = workbook_add_format(wb);
    format_set_num_format_index(builtin_date, 14);
    lxw_format* custom_date = workbook_add_format(wb);
    // A custom format is recognised by its text. The locale prefix in brackets and the text
    // section after the semicolon must not hide the date letters.
    format_set_num_format(custom_date, "[$-fa-IR]yyyy/mm/dd hh:mm;@");
    lxw_format* money = workbook_add_format(wb);
    // The currency word is quoted literal text in the format. The amount must stay a number, which
    // the type check below confirms.
    format_set_num_format(money, "#,##0 \"ریال\"");
    worksheet_write_string(bills, 0, 0, utf8(QStringLiteral("گزارش")).constData(), nullptr);
    const char* headers[] = {"تاریخ صدور", "شماره بارنامه", "نام راننده", "کرایه", "دو برابر", "تسویه"};
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(bills, 1, lxw_col_t(c), headers[c], nullptr);
    lxw_datetime day = {2024, 8, 2, 0, 0, 0};
    // Sheet row 3 (index 2) and row 5 (index 4) are filled and the row between them isn't written
    // at all. Column 2 is also left out of both, which gives the sparse row and cells checked
    // below.
    worksheet_write_datetime(bills, 2, 0, &day, builtin_date);
    worksheet_write_string(bills, 2, 1, "A-1", nullptr);
    worksheet_write_number(bills, 2, 3, 1500000, money);
    // The third million is the cached result stored beside the formula. The import reads that and
    // doesn't calculate.
    worksheet_write_formula_num(bills, 2, 4, "=D3*2", nullptr, 3000000);
    worksheet_write_boolean(bills, 2, 5, 1, nullptr);
    lxw_datetime stamp = {2024, 8, 3, 10, 30, 0};
    worksheet_write_datetime(bills, 4, 0, &stamp, custom_date);
    worksheet_write_number(bills, 4, 3, 2.5, nullptr);
    worksheet_write_formula(bills, 4, 4, "=D5*2", nullptr);
    // The library writes the file when the workbook is closed, so reading before this line would
    // find no workbook.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const bi::Rows rows = bi::_read_rows(path("bills.xlsx"));
    // The unwritten row still counts, giving 5 rows. Dropping it would shift row numbers against
    // what the user sees in the spreadsheet.
    ASSERT_EQ(rows.size(), 5);
    // Each row is filled up to the widest one, so a mapped column can be looked up in any of them.
    for (const bi::Row& row : rows)
        EXPECT_EQ(row.size(), 6);
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("شماره بارنامه"));
    EXPECT_EQ(rows[2][0], QVariant(QDateTime(QDate(2024, 8, 2), QTime(0, 0), Qt::UTC)));
    EXPECT_EQ(rows[2][1], QVariant(QStringLiteral("A-1")));
    EXPECT_FALSE(rows[2][2].isValid());
    // The type is checked as well as the value, because comparing QVariants may convert between
    // numeric types. A whole number must arrive as an integer, or its text form would gain a
    // trailing .0.
    EXPECT_EQ(rows[2][3].typeId(), QMetaType::LongLong);
    EXPECT_EQ(rows[2][3].toLongLong(), 1500000);
    EXPECT_EQ(rows[2][4].toLongLong(), 3000000);
    EXPECT_EQ(rows[2][5], QVariant(true));
    EXPECT_TRUE(rows[3].size() == 6 && !rows[3][0].isValid());
    EXPECT_EQ(rows[4][0], QVariant(QDateTime(QDate(2024, 8, 3), QTime(10, 30), Qt::UTC)));
    EXPECT_EQ(rows[4][3], QVariant(2.5));
    EXPECT_EQ(rows[4][4], QVariant(qint64(0)));  // xlsxwriter caches 0 for a formula without a value
    // This joins reader and conversion: the date-time read from the cell is accepted by _to_date
    // and gives the Jalali day.
    EXPECT_EQ(bi::_to_date(rows[2][0], std::nullopt), QStringLiteral("1403/05/12"));
}

// Inline strings (the style some writers use), rich text without phonetic runs,
// error cells, 1904 dates, ISO date cells, prefixed elements and missing references.
TEST_F(ReaderTest, ReadsHandWrittenWorkbookParts)
{
    // The x prefix isn't declared anywhere in the sheet, so elements must be recognised by their
    // local name. The first row jumps from A1 to C1, and the second has no references at all, so
    // its row and cells follow on from the previous position.
    const QByteArray sheet =
        "<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>نام راننده</x:t></x:is></x:c>"
        "<x:c r=\"C1\" t=\"s\"><x:v>0</x:v></x:c></x:row>"
        "<row><c t=\"inlineStr\"><is><r><t>عل</t></r><r><t xml:space=\"preserve\">ی </t></r><rPh><t>X</t></rPh></is></c>"
        "<c t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c s=\"1\"><v>1</v></c><c s=\"1\"><v>0.5</v></c>"
        "<c t=\"d\"><v>2024-08-02T00:00:00</v></c><c t=\"str\"><f>A1</f><v>متن</v></c><c><v>1E3</v></c></row>";
    // Style index 1 points to the second xf, which carries the built-in date format 14; index 0 is
    // general. Together with the 1904 switch this determines how the two numeric s=1 cells are
    // read.
    auto parts = workbook_parts({sheet}, "<workbookPr date1904=\"1\"/>", "<si><t>کرایه</t></si>",
                                "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>");
    const bi::Rows rows = bi::_read_rows(write_zip("hand.xlsx", parts));
    ASSERT_EQ(rows.size(), 2);
    // B1 is missing and comes back as null between its neighbours. The second row has seven cells,
    // so the first is filled up to seven.
    EXPECT_EQ(rows[0], (bi::Row{QStringLiteral("نام راننده"), QVariant(), QStringLiteral("کرایه"), QVariant(),
                                QVariant(), QVariant(), QVariant()}));
    // The two runs are joined and the trailing blank kept, since trimming belongs to a later step.
    // The phonetic run with the X isn't part of the text.
    EXPECT_EQ(rows[1][0], QVariant(QStringLiteral("علی ")));
    EXPECT_EQ(rows[1][1], QVariant(QStringLiteral("#DIV/0!")));
    // In the 1904 system day 0 is 1 January 1904, so serial 1 is 2 January.
    EXPECT_EQ(rows[1][2], QVariant(QDateTime(QDate(1904, 1, 2), QTime(0, 0), Qt::UTC)));
    // A serial below 1 has no day part: 0.5 is half a day and comes back as the time 12:00, not as
    // a date-time.
    EXPECT_EQ(rows[1][3], QVariant(QTime(12, 0)));
    EXPECT_EQ(rows[1][4], QVariant(QDateTime(QDate(2024, 8, 2), QTime(0, 0), Qt::UTC)));
    EXPECT_EQ(rows[1][5], QVariant(QStringLiteral("متن")));
    EXPECT_EQ(rows[1][6], QVariant(1000.0));
}

// Kind detection: an .xls name holding a workbook is read by its content; a
// workbook with no sheets and a truncated one fail with the library's detail.
TEST_F(ReaderTest, DetectsKindByContent)
{
    const QByteArray header = "<row><c t=\"inlineStr\"><is><t>کرایه</t></is></c></row>";
    const QString real = write_zip("real.xlsx", workbook_parts({header}));
    // The copy has the same bytes under an old-style name, so a right result here can't come from
    // the file extension.
    QFile::copy(real, path("looks_old.xls"));
    EXPECT_EQ(bi::_read_rows(path("looks_old.xls")), (bi::Rows{{QStringLiteral("کرایه")}}));

    const QByteArray bytes = read(real);
    // A zip keeps its directory at the end, so half the file still begins like an archive but
    // can't be opened as one.
    write("truncated.xlsx", bytes.left(bytes.size() / 2));
    const QString truncated = service_error([&] { bi::_read_rows(path("truncated.xlsx")); });
    EXPECT_TRUE(truncated.startsWith(UNREADABLE + "\n(")) << truncated.toStdString();

    write_zip("nosheets.xlsx", workbook_parts({}));
    // No reader fails on a workbook without sheets; they just find no rows. The message therefore
    // has no detail, which the direct call below confirms by returning an empty list instead of
    // throwing.
    EXPECT_EQ(service_error([&] { bi::_read_rows(path("nosheets.xlsx")); }), UNREADABLE);
    EXPECT_TRUE(bi::_rows_from_xlsx(path("nosheets.xlsx")).isEmpty());
}

// Archive contents are untrusted: no DTD, no zip bomb, no endless rows or columns.
TEST_F(ReaderTest, RefusesHostileWorkbooks)
{
    auto with_dtd = workbook_parts({"<row><c t=\"inlineStr\"><is><t>&a;</t></is></c></row>"});
    // The entity is declared in the document type and used in the cell. A reader that expanded it
    // would return a perfectly normal header.
    with_dtd["xl/worksheets/sheet1.xml"].prepend("<!DOCTYPE worksheet [<!ENTITY a \"کرایه\">]>");
    write_zip("dtd.xlsx", with_dtd);
    // Called directly, the reader throws a plain runtime_error; through the chain the same failure
    // becomes a ServiceError with the reason attached.
    EXPECT_THROW(bi::_rows_from_xlsx(path("dtd.xlsx")), std::runtime_error);
    EXPECT_TRUE(service_error([&] { bi::_read_rows(path("dtd.xlsx")); }).contains("document type"));

    // Four MiB of blanks shrink to a few KiB in the archive, so the limit has to be applied to the
    // unpacked size and not to the file size.
    const QByteArray padding(4 * 1024 * 1024, ' ');
    write_zip("bomb.xlsx", workbook_parts({"<row><c><v>1</v></c></row>" + padding}));
    bi::ReadLimits small;
    small.max_unpacked_bytes = 1024 * 1024;
    EXPECT_EQ(service_error([&] { bi::_read_rows(path("bomb.xlsx"), small); }), TOO_LARGE);

    // The file holds one cell but claims row 2,000,000. Filling the gap with empty rows would cost
    // memory out of proportion to the file, so the row number itself is refused under the default
    // limits.
    write_zip("rows.xlsx", workbook_parts({"<row r=\"2000000\"><c><v>1</v></c></row>"}));
    EXPECT_EQ(service_error([&] { bi::_read_rows(path("rows.xlsx")); }), TOO_LARGE);

    QByteArray wide;
    // XFD is column 16,384. A thousand rows with one cell each would be filled up to 16,384,000
    // cells, far above the 100,000 allowed here, so the limit must count filled cells.
    for (int r = 1; r <= 1000; ++r)
        wide += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
    write_zip("wide.xlsx", workbook_parts({wide}));
    // Starting from fresh limits takes away the small unpacked size set above, leaving max_cells
    // as the reason for the refusal.
    small = bi::ReadLimits();
    small.max_cells = 100000;
    EXPECT_EQ(service_error([&] { bi::_read_rows(path("wide.xlsx"), small); }), TOO_LARGE);
}

struct ExpansionCase {
    const char* name;
    QByteArray sheet;
    QByteArray shared;
    bool refused;
};

// ReaderTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class ExpansionTest : public ReaderTest, public testing::WithParamInterface<ExpansionCase> {};

// Limits hold for what a cell expands to: a shared string pointed at by a whole
// row, one vast value or string, and the workbook's own cell limit of 32,767
// characters (counted as characters, not bytes). The refusal comes before the
// text is held or scored.
TEST_P(ExpansionTest, CountsExpandedText)
{
    const ExpansionCase& c = GetParam();
    bi::ReadLimits small;
    // The budget for all text together is 1,048,576 characters. It is separate from the limit for
    // a single cell, and the cases exercise both.
    small.max_text_chars = 1024 * 1024;
    write_zip("expands.xlsx", workbook_parts({c.sheet}, {}, c.shared));
    // Timing starts after the archive is written, so just the reading is measured. The bound is
    // there to catch text being built up before it is refused.
    QElapsedTimer clock;
    clock.start();
    const QString error = service_error([&] { bi::_read_rows(path("expands.xlsx"), small); });
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(error, c.refused ? TOO_LARGE : QStringLiteral("no error"));
}

namespace {

// The cells carry no references, so they line up from the first column and one short fragment can
// fill a whole row.
QByteArray repeated_cells(const QByteArray& cell, int count)
{
    QByteArray row = "<row r=\"1\">";
    for (int i = 0; i < count; ++i)
        row += cell;
    return row + "</row>";
}

// The text is plain ASCII, so the byte count is also the character count.
QByteArray long_text(int bytes)
{
    return QByteArray(bytes, 'a');
}

// Each letter takes two bytes in UTF-8, so this text is 65,534 bytes but exactly 32,767
// characters. Counting bytes would wrongly refuse it.
const QByteArray KAF_32767 = QStringLiteral("ک").repeated(32767).toUtf8();

}  // namespace

// A string stored once but used by 4,000 cells expands to 131,068,000 characters and is refused,
// while 30 uses make 983,010 and fit the budget. The inline string is one character over the cell
// limit. The two runs of 20,000 fit individually, but their sum of 40,000 doesn't, so runs must be
// added up before checking.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpansionTest,
    testing::Values(
        ExpansionCase{"shared_string_in_every_cell", repeated_cells("<c t=\"s\"><v>0</v></c>", 4000),
                      "<si><t>" + long_text(32767) + "</t></si>", true},
        ExpansionCase{"vast_value", "<row><c><v>" + QByteArray(4 * 1024 * 1024, '7') + "</v></c></row>", {}, true},
        ExpansionCase{"vast_inline_string",
                      "<row><c t=\"inlineStr\"><is><t>" + long_text(32768) + "</t></is></c></row>", {}, true},
        ExpansionCase{"vast_shared_string", "<row><c t=\"s\"><v>0</v></c></row>",
                      "<si><r><t>" + long_text(20000) + "</t></r><r><t>" + long_text(20000) + "</t></r></si>", true},
        ExpansionCase{"persian_cell_at_the_limit",
                      "<row><c t=\"inlineStr\"><is><t>" + KAF_32767 + "</t></is></c><c t=\"s\"><v>0</v></c></row>",
                      "<si><t>" + KAF_32767 + "</t></si>", false},
        ExpansionCase{"shared_string_within_budget", repeated_cells("<c t=\"s\"><v>0</v></c>", 30),
                      "<si><t>" + long_text(32767) + "</t></si>", false}),
    [](const auto& info) { return std::string(info.param.name); });

// FreeXL: second sheet by header score, numbers and booleans as reals, dates as
// serial day numbers; a formula cell (FreeXL cannot read its result) comes as an
// unread formula, never as an empty cell, and its row is named to the user.
TEST_F(ReaderTest, ReadsLegacyWorkbook)
{
    const QString fixture = testing_support::test_data_dir() + QStringLiteral("/import/bills.xls");
    const bi::Rows rows = bi::_read_rows(fixture);
    ASSERT_EQ(rows.size(), 4);
    for (const bi::Row& row : rows)
        EXPECT_EQ(row.size(), 7);
    EXPECT_EQ(rows[1][0], QVariant(QStringLiteral("تاریخ صدور")));
    // The serial number is passed on as a real because this reader doesn't apply the cell's date
    // format. For 2 August 2024 that is 45506, and the half in 45507.5 further down is noon of the
    // next day.
    EXPECT_EQ(rows[2][0], QVariant(45506.0));
    EXPECT_EQ(rows[2][1], QVariant(1403123456.0));
    EXPECT_EQ(rows[2][2], QVariant(QStringLiteral("علی رضایی")));
    EXPECT_EQ(rows[2][4], QVariant(24.5));
    EXPECT_EQ(rows[2][5], QVariant(1.0));
    // The formula cell gets a recognisable marker value. As an empty cell it would look as if the
    // user had left the amount out.
    EXPECT_TRUE(bi::_is_unread_formula(rows[2][6]));
    EXPECT_EQ(rows[3][0], QVariant(45507.5));
    // A blank cell is an empty text here, whereas the xlsx reader gives null, so later steps must
    // treat both as empty. It must not be confused with the formula marker.
    EXPECT_EQ(rows[3][2], QVariant(QString("")));
    EXPECT_FALSE(bi::_is_unread_formula(rows[3][2]));
    const bi::HeaderInfo info = bi::_header_info(fixture);
    // The number is the row as the user counts it, from 1: the formula stands at index 2, hence 3.
    // The note shows the same number.
    EXPECT_EQ(info.formula_rows, QList<int> {3});
    EXPECT_TRUE(info.formula_note.startsWith(QStringLiteral("در این فایل xls، ردیف‌های 3 فرمول دارند")));
    EXPECT_TRUE(bi::_header_info_of({{QStringLiteral("a")}}).formula_note.isEmpty());

    // The explicit length takes just the eight written bytes. What follows them is filler, so the
    // library has to give up while opening the file.
    write("garbage.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, 'x'));
    EXPECT_TRUE(service_error([&] { bi::_read_rows(path("garbage.xls")); }).startsWith(UNREADABLE + "\n(FreeXL"));
}

struct CsvCase {
    const char* name;
    QByteArray bytes;
    bi::Rows expected;
};

class CsvTest : public ReaderTest, public testing::WithParamInterface<CsvCase> {};

// Delimiter detected among comma, semicolon and tab; quoted fields as written.
TEST_P(CsvTest, ReadsRecords)
{
    EXPECT_EQ(bi::_read_rows(write("data.csv", GetParam().bytes)), GetParam().expected);
}

// In semicolon_with_commas each line also contains a comma, but the semicolon gives three steady
// columns and the decimals stay whole. A line break inside quotes belongs to the field, and a
// doubled quote stands for one. A blank line stays as an empty row so that row numbers hold, and
// blanks around fields aren't trimmed here. Markup under a .csv name is plain text, not a table.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvTest,
    testing::Values(
        CsvCase{"comma", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        CsvCase{"semicolon_with_commas", "1,5;2;x\n3,5;4;y\n", {{"1,5", "2", "x"}, {"3,5", "4", "y"}}},
        CsvCase{"tab", "a\tb, c\nd\te\n", {{"a", "b, c"}, {"d", "e"}}},
        CsvCase{"quoted_multiline", "\"x\ny\",\"say \"\"hi\"\"\"\nz,w", {{"x\ny", "say \"hi\""}, {"z", "w"}}},
        CsvCase{"blank_line_and_untrimmed", "a, b\n\n c ,d\n", {{"a", " b"}, {}, {" c ", "d"}}},
        CsvCase{"bom_dropped", "\xEF\xBB\xBFنام,کرایه\n", {{QStringLiteral("نام"), QStringLiteral("کرایه")}}},
        CsvCase{"single_column", "one\ntwo\n", {{"one"}, {"two"}}},
        CsvCase{"html_in_csv", "<table><tr><td>a</td></tr></table>\n",
                {{"<table><tr><td>a</td></tr></table>"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A byte that is not UTF-8 anywhere, even after the sample, sends the whole
// file to Windows-1256.
TEST_F(ReaderTest, CsvFallsBackToWindows1256)
{
    QStringEncoder arabic("windows-1256");
    // The first line has 12 bytes and the 600 that follow have 11 each, so 6,612 bytes of plain
    // ASCII come before the first byte that isn't valid UTF-8.
    QByteArray bytes = "name,amount\n";
    for (int i = 0; i < 600; ++i)
        bytes += "abcdefgh,1\n";
    bytes += QByteArray(arabic.encode(QStringLiteral("نام بار,2"))) + "\n";
    const bi::Rows rows = bi::_read_rows(write("legacy.csv", bytes));
    // One header, 600 filler lines and the last line make 602, so switching the encoding midway
    // neither loses nor repeats rows.
    ASSERT_EQ(rows.size(), 602);
    EXPECT_EQ(rows.last(), (bi::Row{QStringLiteral("نام بار"), QStringLiteral("2")}));
}

struct HtmlCase {
    const char* name;
    QByteArray page;
    bi::Rows expected;
};

class HtmlTest : public ReaderTest, public testing::WithParamInterface<HtmlCase> {};

// The table collector follows the tags as written; text is whitespace-normalised.
TEST_P(HtmlTest, CollectsTable)
{
    // The table reader is called directly. Through the chain, a page without a usable table would
    // be read as text instead, and the empty results expected here couldn't be seen.
    EXPECT_EQ(bi::_rows_from_html(write("page.xls", GetParam().page)), GetParam().expected);
}

// Closing tags do the storing: a cell or row without one is lost, and an unclosed table gives
// nothing. A colspan of 2 still makes one cell. In nested, the inner table discards the outer rows
// collected so far, so o1 is gone; inner and outer then score equally and the first finished wins.
// When the remaining outer row holds a known header, the outer table wins. A zero-width joiner
// isn't whitespace, so the blank after it isn't leading and stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTest,
    testing::Values(
        HtmlCase{"cells", "<table><tr><th>a</th><td colspan=2>&nbsp;</td><td>x<br>y</td></tr>"
                          "<tr><td>  two\n   lines </td></tr></table>",
                 {{"a", "", "xy"}, {"two lines"}}},
        HtmlCase{"zwnj_kept", "<table><tr><td>\xE2\x80\x8C\xC2\xA0" "a</td></tr></table>",
                 {{QString(QChar(0x200C)) + " a"}}},
        HtmlCase{"text_outside_cells", "<p>title</p><table>x<tr>y<td>a</td>z</tr></table>", {{"a"}}},
        HtmlCase{"cell_without_end_tag", "<table><tr><td>a<td>b</td></tr></table>", {{"b"}}},
        // A self-closing cell keeps its place: the cells after it stay in their columns.
        HtmlCase{"self_closing_cell", "<table><tr><td>a</td><td/><td>c</td><TD class=x /><td>e</td></tr></table>",
                 {{"a", "", "c", "", "e"}}},
        HtmlCase{"self_closing_break_in_cell", "<table><tr><td>x<br/>y</td><td>z</td></tr></table>", {{"xy", "z"}}},
        HtmlCase{"row_without_end_tag", "<table><tr><td>a</td><tr><td>b</td></tr></table>", {{"b"}}},
        HtmlCase{"unclosed_table", "<table><tr><td>a</td></tr>", {}},
        HtmlCase{"table_without_rows", "<table></table><table><tr><td>b</td></tr></table>", {{"b"}}},
        HtmlCase{"nested", "<table><tr><td>o1</td></tr><tr><td><table><tr><td>i</td></tr></table></td></tr>"
                           "<tr><td>o2</td></tr></table>",
                 {{"i"}}},
        HtmlCase{"nested_outer_wins_by_score",
                 "<table><tr><td>o1</td></tr><tr><td><table><tr><td>i</td></tr></table></td></tr>"
                 "<tr><td>\xD9\x88\xD8\xB2\xD9\x86</td></tr></table>",
                 {{QStringLiteral("وزن")}}},
        HtmlCase{"upper_case_and_entities", "<TABLE><TR><TD>&amp;&#1705;</TD></TR></TABLE>",
                 {{QStringLiteral("&ک")}}},
        HtmlCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A page of several tables gives the one that maps the most fields; Windows-1256
// pages are decoded as such.
TEST_F(ReaderTest, HtmlChoosesTableAndDecodesWindows1256)
{
    QStringEncoder arabic("windows-1256");
    // The page declares UTF-8 but its bytes are Windows-1256. The bytes decide, since following
    // the declaration would garble each Persian word and no header would match.
    const QByteArray page = "<html><head><meta charset=\"utf-8\"></head><body>"
                            "<table><tr><td>" + QByteArray(arabic.encode(QStringLiteral("گزارش"))) + "</td></tr></table>"
                            "<table><tr><td>" + QByteArray(arabic.encode(QStringLiteral("نام راننده"))) + "</td><td>" +
                            QByteArray(arabic.encode(QStringLiteral("وزن"))) + "</td></tr></table></body></html>";
    // The title table maps nothing and the second maps two fields, so just the second comes back,
    // without the title row.
    EXPECT_EQ(bi::_read_rows(write("report.xls", page)),
              (bi::Rows{{QStringLiteral("نام راننده"), QStringLiteral("وزن")}}));
}

// The chain goes on when a reader finds nothing; only the first failure is shown.
TEST_F(ReaderTest, ReaderChainFallsBack)
{
    // The table reader finds nothing and reports no error, so the text reader takes the page as it
    // is: one column, one row per line, tags included.
    EXPECT_EQ(bi::_read_rows(write("no_table.xls", "<html><body>line one\nline two</body></html>")),
              (bi::Rows{{"<html><body>line one"}, {"line two</body></html>"}}));
    EXPECT_EQ(bi::_read_rows(write("tabs.txt", "a\tb\nc\td\n")), (bi::Rows{{"a", "b"}, {"c", "d"}}));
    EXPECT_EQ(service_error([&] { bi::_read_rows(write("empty.csv", "")); }), UNREADABLE);
    EXPECT_EQ(service_error([&] { bi::_read_rows(write("empty.xlsx", "")); }), UNREADABLE + "\n(Not a zip archive)");
    // More than one reader may fail on this file. The detail shown is FreeXL's, the first in the
    // chain for this name, and a later complaint about a zip archive would just distract.
    const QString two_failures = service_error([&] { bi::_read_rows(write("empty.xls", "")); });
    EXPECT_TRUE(two_failures.startsWith(UNREADABLE + "\n(FreeXL")) << two_failures.toStdString();
    EXPECT_FALSE(two_failures.contains("zip"));
    // A missing file is a fault of the caller, not of the file's format. The inner catch turns a
    // ServiceError into a test failure, so the expectation is met just by another runtime_error
    // that reaches the outside.
    EXPECT_THROW(
        {
            try {
                bi::_read_rows(path("missing.xlsx"));
            } catch (const ServiceError&) {
                FAIL() << "a missing file is not the user's message";
            }
        },
        std::runtime_error);
}

// Text files beyond the size limit end with the Persian message.
TEST_F(ReaderTest, RefusesTooLargeTextFiles)
{
    bi::ReadLimits small;
    // The file has 2,000 bytes against a limit of 1,000. The size on disk is enough to refuse it.
    small.max_file_bytes = 1000;
    write("big.csv", QByteArray(2000, 'a'));
    EXPECT_EQ(service_error([&] { bi::_read_rows(path("big.csv"), small); }), TOO_LARGE);
    // The file size limit returns to its default here, so the small file below can be refused just
    // for its cells: four lines of three make 12, and 10 are allowed.
    small = bi::ReadLimits();
    small.max_cells = 10;
    write("cells.csv", "a,b,c\nd,e,f\ng,h,i\nj,k,l\n");
    EXPECT_EQ(service_error([&] { bi::_read_rows(path("cells.csv"), small); }), TOO_LARGE);
}
