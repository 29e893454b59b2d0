// The debtors workbook import: columns, cell dates, drivers found or created,
// receipts from the credit column, and per-row refusals.
#include <xlsxwriter.h>

#include "app/core/jalali.h"
#include "app/services/debt_import/debt_import.h"
#include "app/services/debts/fixture.h"

using namespace debts_testing;
namespace debt_import = app::services::debt_import;

namespace {

// One header row and the fields it must map to. The expected numbers are zero-based column
// positions, and -1 stands for a field that must stay unmapped. The name becomes part of the
// test's name, so it has to be unique and hold letters, digits and underscores only.
struct ColumnsCase {
    const char* name;
    QStringList headers;
    QHash<QString, int> expected;
};

class MapColumnsTest : public ::testing::TestWithParam<ColumnsCase> {};

// An exact header beats one that only contains a name; the debt date falls back to the exact "تاریخ".
TEST_P(MapColumnsTest, Columns)
{
    // Only the fields named in the case are compared. A field absent from the result reads as -1,
    // which is how "missing_fields" checks for absence; an extra mapping the case does not name
    // goes unnoticed.
    const QHash<QString, int> got = debt_import::_map_columns(GetParam().headers);
    for (auto it = GetParam().expected.cbegin(); it != GetParam().expected.cend(); ++it)
        EXPECT_EQ(got.value(it.key(), -1), it.value()) << it.key().toStdString();
}

// In "settlement_left_of_date" the exact date header in column 1 wins over the settlement header
// in column 0. In "settlement_alone" there is no exact one, so column 0 serves both fields: one
// column may be mapped twice.
INSTANTIATE_TEST_SUITE_P(
    Headers, MapColumnsTest,
    ::testing::Values(
        ColumnsCase {"fathers_name_left_of_driver", {"نام پدر", "نام راننده", "بدهکار"}, {{"name", 1}, {"debit", 2}}},
        ColumnsCase {"contains_when_no_exact", {"نام پدر", "بدهکار"}, {{"name", 0}}},
        ColumnsCase {"settlement_left_of_date", {"تاریخ تسویه", "تاریخ", "بدهکار"}, {{"date", 1}, {"settled", 0}}},
        ColumnsCase {"settlement_alone", {"تاریخ تسویه", "بدهکار"}, {{"date", 0}, {"settled", 0}}},
        ColumnsCase {"phone_and_description", {"تلفن همراه", "شرح بار", "بستانکار"}, {{"mobile", 0}, {"description", 1}, {"credit", 2}}},
        ColumnsCase {"missing_fields", {"بدهکار"}, {{"plate", -1}, {"date", -1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The type inside the variant matters as much as its value: a QDate, a QString and a number each
// stand for a different kind of cell.
struct DateCase {
    const char* name;
    QVariant value;
    QString expected;  // empty: no date
};

class CellDateTest : public ::testing::TestWithParam<DateCase> {};

// Gregorian dates convert, typed Jalali dates normalise, anything else is no date.
TEST_P(CellDateTest, Reads)
{
    // No date and an empty date string both compare equal to an empty expectation here.
    EXPECT_EQ(debt_import::_cell_date(GetParam().value).value_or(QString()), GetParam().expected);
}

// 1 August 2023 is 10 Mordad 1402, and a late hour such as 23:30 must not push it to the next day.
// Typed text is padded ("۵/۳" becomes "05/03") but refused whole when a time follows it. The
// number 14020503 is not taken for 1402/05/03.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellDateTest,
    ::testing::Values(DateCase {"gregorian", QDate(2023, 8, 1), "1402/05/10"},
                      DateCase {"gregorian_time", QDateTime(QDate(2023, 8, 1), QTime(23, 30), Qt::UTC), "1402/05/10"},
                      DateCase {"old_year", QDate(1650, 1, 1), ""},
                      DateCase {"persian_digits", QStringLiteral("۱۴۰۲/۵/۳"), "1402/05/03"},
                      DateCase {"with_time", QStringLiteral("1402/05/03 10:00"), ""},
                      DateCase {"eight_digits", qint64(14020503), ""},
                      DateCase {"zero", 0.0, ""}, DateCase {"empty", QVariant(), ""}),
    [](const auto& info) { return std::string(info.param.name); });

class ImportTest : public LedgerTest {
protected:
    // Writes a real xlsx file from sheets of rows of cells and returns its path. The name is
    // fixed, so a second call within one test replaces the first file. List index 0 is spreadsheet
    // row 1, which matters when reading the row numbers in the messages.
    QString workbook(const QList<QList<QVariantList>>& sheets)
    {
        const QString path = company.env.root() + QStringLiteral("/debts.xlsx");
        lxw_workbook* wb = workbook_new(path.toUtf8().constData());
        // A workbook stores a date as a plain serial number, and only the number format marks it
        // as a date. Without this format the reader would meet an ordinary number.
        lxw_format* date_format = workbook_add_format(wb);
        format_set_num_format(date_format, "yyyy-mm-dd");
        for (const QList<QVariantList>& rows : sheets) {
            lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
            for (int r = 0; r < rows.size(); ++r)
                for (int c = 0; c < rows[r].size(); ++c) {
                    // A null variant leaves the cell unwritten, which is not the same as a cell
                    // holding empty text.
                    const QVariant& v = rows[r][c];
                    if (v.isNull())
                        continue;
                    // The variant's type picks the cell type. Quoted literals arrive as QString
                    // and become text, so "2,000" stays text while 1000 falls through to the
                    // numeric branch.
                    if (v.typeId() == QMetaType::QDate) {
                        lxw_datetime dt {v.toDate().year(), v.toDate().month(), v.toDate().day(), 0, 0, 0};
                        worksheet_write_datetime(ws, lxw_row_t(r), lxw_col_t(c), &dt, date_format);
                    } else if (v.typeId() == QMetaType::QString) {
                        worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
                    } else {
                        worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
                    }
                }
        }
        // Closing is what writes the file and frees the workbook, so the path is of no use before
        // this. The check is EXPECT because the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }
    // The newest debt of the driver with this name. No match gives an empty map, whose fields read
    // as 0 or empty text, so a missing debt shows up as a failed comparison and not as a crash.
    QVariantMap debt_of(const QString& name)
    {
        return db.fetchone(QStringLiteral("SELECT d.* FROM debts d JOIN drivers r ON r.id = d.driver_id"
                                          " WHERE r.full_name = :n ORDER BY d.id DESC"),
                           {{"n", name}})
            .value_or(QVariantMap());
    }
};

// The father's name stands left of the driver's name on purpose: a loose match on "نام" would pick
// the wrong column.
const QVariantList HEADERS {"تاریخ", "نام پدر", "نام راننده", "موبایل", "پلاک", "مقصد", "بدهکار", "بستانکار", "شرح", "تاریخ تسویه"};
const QVariant E;

// A whole workbook: drivers found by plate or created, receipts capped at the
// debit, settlement dates, skipped rows and per-row messages across two sheets.
TEST_F(ImportTest, ImportsEverySheet)
{
    // The title is row 1 and the headers row 2, so the data runs from row 3 to row 8. Rows 3, 4
    // and 8 and the last row of the second sheet make the four added debts. Row 7 has month 14 and
    // is the one skipped. The rows with a zero debit, no name or a negative debit are neither
    // added nor counted as skipped.
    const QString path = workbook({
        {{"فهرست بدهکاران"},
         HEADERS,
         {QDate(2023, 8, 1), "حسن", "نام دیگر", E, "51345ع12", "تهران", 1000, 300, E, "1402/05/20"},
         {"1402/05/03", "کاظم", "مهدی نوری", 9121234567.0, E, E, "2,000", 5000, "قدیمی", "1402/05/01"},
         {"1402/05/03", E, "سعید", "989351112233", E, E, 0, E, E, E},
         {"1402/05/03", E, E, E, E, E, 500, E, E, E},
         {"1402/14/03", E, "بی‌تاریخ", E, E, E, 500, E, E, E},
         {E, E, "امروزی", "0912", E, E, 700, E, E, E}},
        {{"نام راننده", "بدهکار"}, {"علی", "-4"}, {"علی", 50}},
    });
    const QVariantMap result = debt_import::import_excel(*ctx, path);
    EXPECT_EQ(result["added"].toLongLong(), 4);
    EXPECT_EQ(result["skipped"].toLongLong(), 1);
    // The message ends with today's date as its sample, so the expected text is built at run time.
    EXPECT_EQ(result["errors"].toStringList(),
              QStringList {QStringLiteral("ردیف 7: تاریخ معتبر نیست. نمونه صحیح: ") + app::core::jalali::today()});

    // The sheet calls this driver "نام دیگر", but the plate belongs to a stored driver, and the
    // plate decides.
    const QVariantMap by_plate = debt_of(QStringLiteral("رضا کریمی"));
    EXPECT_EQ(by_plate["date"].toString(), QStringLiteral("1402/05/10"));
    EXPECT_EQ(by_plate["due_date"].toString(), QStringLiteral("1402/05/20"));
    EXPECT_EQ(by_plate["destination"].toString(), QStringLiteral("تهران"));
    EXPECT_EQ(by_plate["description"].toString(), QStringLiteral("ورود از اکسل"));
    EXPECT_EQ(by_plate["credit"].toLongLong(), 300);
    // The credit of 300 became a receipt of its own, dated with the settlement date and kept out
    // of the daily cash. The result is dereferenced directly, so the receipt must exist.
    const QVariantMap receipt = *db.fetchone(QStringLiteral("SELECT * FROM debt_payments WHERE debt_id = :d"),
                                             {{"d", by_plate["id"]}});
    EXPECT_EQ(receipt["date"].toString(), QStringLiteral("1402/05/20"));
    EXPECT_EQ(receipt["in_daily_cash"].toLongLong(), 0);
    EXPECT_EQ(receipt["notes"].toString(), QStringLiteral("ورود از اکسل"));

    // "2,000" reads as 2000, and the credit of 5000 is cut to that, which settles the debt. The
    // settlement date 1402/05/01 lies before the debt's own 1402/05/03, so no due date is kept and
    // the debt's date becomes the settled date.
    const QVariantMap capped = debt_of(QStringLiteral("مهدی نوری"));
    EXPECT_EQ(capped["debit"].toLongLong(), 2000);
    EXPECT_EQ(capped["status"].toString(), QStringLiteral("settled"));
    EXPECT_TRUE(capped["due_date"].isNull());
    EXPECT_EQ(capped["settled_date"].toString(), QStringLiteral("1402/05/03"));
    // A mobile typed as a number has lost its leading zero, and the import puts it back. The too
    // short "0912" below is dropped without refusing the row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT mobile FROM drivers WHERE full_name = 'مهدی نوری'")).toString(),
              QStringLiteral("09121234567"));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT mobile FROM drivers WHERE full_name = 'امروزی'")).isNull());
    EXPECT_EQ(debt_of(QStringLiteral("امروزی"))["date"].toString(), app::core::jalali::today());
    EXPECT_EQ(debt_of(QStringLiteral("علی"))["debit"].toLongLong(), 50);
    // The differing name in the sheet neither creates a second driver nor renames the stored one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM drivers WHERE full_name = 'نام دیگر'")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT full_name FROM drivers WHERE id = :id"), {{"id", driver}}).toString(),
              QStringLiteral("رضا کریمی"));
    EXPECT_EQ(topics.last(), QStringLiteral("debts"));
}

// A header on row 11, or only "بدهکاران", leaves the sheet out; " بدهکار " with spaces is found.
TEST_F(ImportTest, HeaderRowRules)
{
    // Ten filler rows push the headers to index 10, which is row 11.
    QList<QVariantList> late(10, QVariantList {"—"});
    late << QVariantList {"نام راننده", "بدهکار"} << QVariantList {"الف", 10};
    const QString path = workbook({late,
                                   {{"نام راننده", "بدهکاران"}, {"ب", 10}},
                                   {{"نام راننده", " بدهکار "}, {"ج", 10}}});
    const QVariantMap result = debt_import::import_excel(*ctx, path);
    EXPECT_EQ(result["added"].toLongLong(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM debts")), 1);
}

// Without drivers.edit, rows that need a new driver are refused; rows of known drivers come in.
TEST_F(ImportTest, NewDriversNeedTheirPermission)
{
    // This user may edit debts, so the import itself starts; only the row with an unknown name
    // needs the right the user lacks.
    auto user = with_permissions({"debts.view", "debts.edit"});
    const QString path = workbook({{{"نام راننده", "بدهکار"}, {"رضا کریمی", 10}, {"ناشناس", 20}}});
    const QVariantMap result = debt_import::import_excel(*user, path);
    EXPECT_EQ(result["added"].toLongLong(), 1);
    EXPECT_EQ(result["errors"].toStringList(), QStringList {QStringLiteral("ردیف 3: ") + DENIED});
    // Without debts.edit the whole import is refused, not row by row.
    EXPECT_EQ(refusal([&] { debt_import::import_excel(*with_permissions({"debts.view"}), path); }), DENIED);
}

// Sixty refused rows are all counted, with the first fifty messages.
TEST_F(ImportTest, MessagesStopAtFifty)
{
    // Month 13 makes the date invalid while driver and amount are fine, so the date alone refuses
    // these rows.
    QList<QVariantList> rows {{"تاریخ", "نام راننده", "بدهکار"}};
    for (int i = 0; i < 60; ++i)
        rows << QVariantList {"1402/13/01", "رضا کریمی", 10};
    const QVariantMap result = debt_import::import_excel(*ctx, workbook({rows}));
    EXPECT_EQ(result["skipped"].toLongLong(), 60);
    EXPECT_EQ(result["errors"].toStringList().size(), 50);
}

}  // namespace
