// The xls reader child (velcurin-xls-reader) against the reading in this
// process on the import fixtures and on edge cells, and the parent's decoder of
// its whole output.
#include "app/services/bill_import/bill_import.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace bi = app::services::bill_import;

namespace {

QString import_fixture(const char* name)
{
    return testing_support::test_data_dir() + QStringLiteral("/import/") + QLatin1String(name);
}

// The child's output for a workbook, read directly from the program.
QByteArray reader_output(const QString& workbook, int& exit_code)
{
    QProcess p;
    p.setStandardInputFile(workbook);
    p.start(bi::xls_helper(), {QStringLiteral("--read-xls"), bi::_limits_argument({})});
    EXPECT_TRUE(p.waitForFinished(30000));
    exit_code = p.exitCode();
    return p.readAllStandardOutput();
}

// Every xls fixture of the imports reads the same through the child as in
// this process; on the one-sheet ones the child's bytes are the frames of the
// rows read here, then the workbook's end.
TEST(XlsReaderChildTest, GivesWhatTheReaderInTheProgramGives)
{
    const QStringList fixtures =
        QDir(testing_support::test_data_dir() + QStringLiteral("/import")).entryList({QStringLiteral("*.xls")});
    ASSERT_GE(fixtures.size(), 3);
    for (const QString& name : fixtures) {
        SCOPED_TRACE(name.toStdString());
        const QString file = import_fixture(name.toUtf8().constData());
        const bi::Rows inside = bi::_sheet_rows_from_xls(file);
        ASSERT_FALSE(inside.isEmpty());
        EXPECT_EQ(bi::_rows_from_xls_child(file), inside);
        if (name.startsWith(QLatin1String("edge_cells"))) {
            int code = -1;
            EXPECT_EQ(reader_output(file, code), bi::_encode_xls_frames(inside) + 'Z');
            EXPECT_EQ(code, 0);
        }
    }
}

// Dates, date-times and times as serial day numbers in both date systems,
// numbers and booleans as reals, empty cells as empty text, long and Persian
// text whole, formulas as unread. Midnight of 21 March 2008 fell in Tehran's
// clock change: it stays a date-time, wherever the reading runs.
TEST(XlsReaderChildTest, EdgeCellsKeepTheirValues)
{
    const double last_second = 86399000 / 86400000.0;
    const double noon_and_a_bit = (12 * 3600 + 34 * 60 + 56) * 1000 / 86400000.0;
    struct Case {
        const char* file;
        QList<double> dates;  // column A, rows 2 to 11
    };
    const QList<Case> cases = {
        {"edge_cells.xls", {1, 59, 61, 1462, 45351, 39528, 39528, 45507 + last_second, 0, noon_and_a_bit}},
        {"edge_cells_1904.xls", {1, 1, 1, 1, 43889, 38066, 38066, 44045 + last_second, 0, noon_and_a_bit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const bi::Rows rows = bi::_rows_from_xls_child(import_fixture(c.file));
        EXPECT_EQ(bi::_sheet_rows_from_xls(import_fixture(c.file)), rows);
        ASSERT_EQ(rows.size(), 12);
        for (qsizetype r = 0; r < c.dates.size(); ++r)
            EXPECT_EQ(rows[r + 1][0], QVariant(c.dates[r])) << "row " << r + 2;
        const QList<double> numbers = {0, -1, 1.5, 0.1, 2147483647, 1e300, 12500000};
        for (qsizetype r = 0; r < numbers.size(); ++r)
            EXPECT_EQ(rows[r + 1][3], QVariant(numbers[r])) << "row " << r + 2;
        EXPECT_EQ(rows[1][1], QVariant(1.0));
        EXPECT_EQ(rows[2][1], QVariant(0.0));
        EXPECT_EQ(rows[1][2], QVariant(QStringLiteral("علی رضایی")));
        EXPECT_EQ(rows[2][2], QVariant(QStringLiteral("می‌شود ۱۲۳۴")));
        EXPECT_EQ(rows[3][2], QVariant(QStringLiteral("بارنامه ").repeated(500)));
        EXPECT_EQ(rows[4][2], QVariant(QString("")));
        EXPECT_EQ(rows[5][2], QVariant(QStringLiteral(" ")));
        EXPECT_EQ(rows[3][1], QVariant(QString("")));
        EXPECT_TRUE(bi::_is_unread_formula(rows[6][4]));
        EXPECT_EQ(rows[11][4], QVariant(QStringLiteral("آخر")));
    }
}

// The parent chooses among the worksheets by header score (the first on a tie)
// and refuses an output that does not end where the workbook ends.
TEST(XlsReaderChildTest, DecoderOfTheWholeWorkbook)
{
    const bi::Rows plain = {{QStringLiteral("گزارش ماهانه")}, {12.0}};
    const bi::Rows bills = {{QStringLiteral("تاریخ صدور"), QStringLiteral("شماره بارنامه"), QStringLiteral("کرایه کل")},
                            {45506.0, 1001.0, QVariant::fromValue(bi::UnreadFormula())}};
    const QByteArray p = bi::_encode_xls_frames(plain);
    const QByteArray b = bi::_encode_xls_frames(bills);
    EXPECT_EQ(bi::_decode_xls_book(p + b + 'Z', {}), bills);
    EXPECT_EQ(bi::_decode_xls_book(b + p + 'Z', {}), bills);
    EXPECT_EQ(bi::_decode_xls_book(p + p + 'Z', {}), plain);
    EXPECT_EQ(bi::_decode_xls_book(QByteArray("Z"), {}), bi::Rows());
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QList<Case> bad = {
        {"empty", QByteArray()},
        {"no workbook end", p + b},
        {"bytes after the end", p + "Z!"},
        {"cut sheet", p + b.left(b.size() - 3) + 'Z'},
        {"workbook end inside a sheet", QByteArray("R\x01\x00\x00\x00Z", 6)},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(bi::_decode_xls_book(c.bytes, {}), std::runtime_error);
    }
    // The limits hold per worksheet.
    bi::ReadLimits two_rows;
    two_rows.max_rows = 2;
    EXPECT_EQ(bi::_decode_xls_book(b + b + 'Z', two_rows), bills);
    EXPECT_THROW(bi::_decode_xls_book(bi::_encode_xls_frames(bills + plain) + 'Z', two_rows), std::runtime_error);
}

// The program looks for the reader beside its own executable; the build puts
// it beside the program.
TEST(XlsReaderChildTest, ReaderIsFoundBesideTheProgram)
{
    const QString built = bi::xls_helper();
    EXPECT_EQ(QFileInfo(built).fileName(), QStringLiteral("velcurin-xls-reader"));
    EXPECT_TRUE(QFileInfo(QFileInfo(built).dir().filePath(QStringLiteral("velcurin"))).isExecutable());
    bi::set_xls_helper(QString());
    EXPECT_EQ(bi::xls_helper(), QCoreApplication::applicationDirPath() + QStringLiteral("/velcurin-xls-reader"));
    bi::set_xls_helper(built);
}

// The child may write no file: with its output on a regular file it fails and
// the file stays empty.
TEST(XlsReaderChildTest, ChildWritesNoFile)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.bin"));
    QProcess p;
    p.setStandardInputFile(import_fixture("bills.xls"));
    p.setStandardOutputFile(out);
    p.start(bi::xls_helper(), {QStringLiteral("--read-xls"), bi::_limits_argument({})});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_EQ(QFileInfo(out).size(), 0);
}

}  // namespace
