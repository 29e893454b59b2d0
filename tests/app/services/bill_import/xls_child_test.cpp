// Legacy xls workbooks read through the child process: the real program as
// helper, helpers that misbehave, and the frame decoder on untrusted bytes.
#include "app/core/log.h"
#include "app/services/base/base.h"
#include "app/services/bill_import/bill_import.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace bi = app::services::bill_import;
using app::services::base::ServiceError;

namespace {

// Expected texts are spelled out here, so a wording change in the reader has to be repeated in
// these constants. This one is the first line of the error; a second line in parentheses can
// follow with the cause.
const QString CHILD_UNREADABLE = QStringLiteral("فایل قابل خواندن نیست. اگر قالب قدیمی است، در اکسل با قالب xlsx ذخیره کنید.");
const QString HELPER_MISSING = QStringLiteral("خواندن فایل‌های قدیمی xls به خواننده XLS نیاز دارد که نصب نیست یا اجرا نمی‌شود؛ نصب برنامه را دوباره اجرا کنید.");
const QString CHILD_TOO_LARGE = QStringLiteral("فایل بزرگتر از حد مجاز ورود اطلاعات است؛ آن را به چند فایل کوچکتر تقسیم کنید.");

// Writes an xls workbook with xlwt (Debian's python3-xlwt) and answers its path.
QString write_xls(const QString& path, const QString& body)
{
    // With python3 -c, argv[0] is "-c", so the workbook path passed after the script arrives as
    // argv[1].
    const QString script = QStringLiteral("import sys, datetime, xlwt\n"
                                          "book = xlwt.Workbook(encoding='utf-8')\n"
                                          "ws = book.add_sheet('bills')\n")
                           + body + QStringLiteral("\nbook.save(sys.argv[1])\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // EXPECT rather than ASSERT, because gtest's fatal assertions return void and cannot be used
    // in a function that returns a value. The path therefore comes back even when python failed.
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return path;
}

class XlsChildTest : public testing::Test {
protected:
    // The helper path, the timeout and the log outlive a single test, so they are put back here.
    // The fixture's temporary directory is removed after TearDown, by which time the log file
    // inside it has been shut down.
    void TearDown() override
    {
        app::core::log::shutdown();
        bi::set_xls_helper(original_);
        bi::_set_xls_timeout_ms(120000);
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString bills_xls()
    {
        // One header row and two data rows that mix cell kinds: dates as text and as a real date,
        // waybill numbers as number and as text, and cells left unwritten. xlwt stores the formula
        // without calculating it, so D3 has no computed value to read.
        return write_xls(path(QStringLiteral("bills.xls")),
                         QStringLiteral("headers = ['تاریخ', 'شماره بارنامه', 'نام راننده', 'کرایه کل', 'وزن']\n"
                                        "for c, h in enumerate(headers): ws.write(0, c, h)\n"
                                        "ws.write(1, 0, '1403/05/10'); ws.write(1, 1, 1001); ws.write(1, 2, 'علی رضایی')\n"
                                        "ws.write(1, 3, 12500000); ws.write(1, 4, 25.5)\n"
                                        "ws.write(2, 0, datetime.date(2024, 8, 2), xlwt.easyxf(num_format_str='yyyy-mm-dd'))\n"
                                        "ws.write(2, 1, '1002'); ws.write(2, 3, xlwt.Formula('D2*2'))\n"));
    }
    // A helper program written as a shell script.
    QString script(const QString& name, const QString& body)
    {
        const QString file = path(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        // Closing flushes QFile's buffer, so the whole script is on disk before it is run.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return file;
    }
    // Gives the message of a ServiceError, or a null string when nothing was thrown, which then
    // fails the comparison with an expected text. Other exception types pass through and gtest
    // reports them as failures.
    static QString service_error(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const ServiceError& e) {
            return e.message();
        }
        return {};
    }

    QTemporaryDir dir_;
    // Read while the fixture is built, before a test body can replace the helper, so it holds the
    // real program.
    QString original_ = bi::xls_helper();
};

// The real program as the child gives what the reader gives in this process.
TEST_F(XlsChildTest, ChildReadEqualsInProcessRead)
{
    const QString file = bills_xls();
    const bi::Rows inside = bi::_sheet_rows_from_xls(file);
    const bi::Rows child = bi::_rows_from_xls_child(file);
    // Fatal on a mismatch, because child[2][3] below would index past a shorter list.
    ASSERT_EQ(child.size(), 3);
    EXPECT_EQ(child, inside);
    EXPECT_TRUE(bi::_is_unread_formula(child[2][3]));
    EXPECT_EQ(bi::_read_rows(file), inside);
    // The frames carry every cell kind back unchanged.
    EXPECT_EQ(bi::_decode_xls_frames(bi::_encode_xls_frames(inside), {}), inside);
}

TEST_F(XlsChildTest, MisbehavingHelpersEndInTheUnreadableMessage)
{
    const QString file = bills_xls();
    // Short enough that helpers sleeping 600 seconds are cut off quickly; the 10000 ms bound below
    // leaves room for slow machines.
    bi::_set_xls_timeout_ms(1500);
    struct Case {
        const char* name;
        QString body;
        bi::ReadLimits limits = {};
    };
    // 1 << 20 is 1048576 bytes, a small cap for the helper that copies /dev/zero without end.
    bi::ReadLimits one_mib;
    one_mib.max_unpacked_bytes = 1 << 20;
    // The printf bodies use octal escapes, which a POSIX shell's printf understands. A row is 'R',
    // a four-byte little-endian column count, then the cells: \377\377\377\177 asks for 2147483647
    // columns, and \011 is cell type 9. The exec before sleep makes it take over the shell's
    // process, so ending the helper ends the sleep too. With its output closed, a helper still
    // running must not pass for one that finished.
    const QList<Case> cases = {
        {"crash", QStringLiteral("kill -SEGV $$")},
        {"hang", QStringLiteral("exec /bin/sleep 600")},
        {"hang after closing its output", QStringLiteral("exec >&- 2>&-; exec /bin/sleep 600")},
        {"bad row mark", QStringLiteral("printf 'X'")},
        {"more columns than the limits", QStringLiteral("printf 'R\\377\\377\\377\\177'")},
        {"unknown cell type", QStringLiteral("printf 'R\\001\\000\\000\\000\\011E'")},
        {"no end mark", QStringLiteral("printf 'R\\001\\000\\000\\000\\000'")},
        {"endless output", QStringLiteral("exec /bin/cat /dev/zero"), one_mib},
        {"failure exit", QStringLiteral("echo 'FreeXL: crafted file' >&2; exit 2")},
        {"missing helper", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null body means no script is written and the path points at nothing. Otherwise the
        // element's offset in the list names the file: helper_0, helper_1 and so on.
        bi::set_xls_helper(c.body.isNull() ? path(QStringLiteral("nowhere"))
                                           : script(QStringLiteral("helper_%1").arg(&c - cases.data()), c.body));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(service_error([&] { bi::_read_rows(file, c.limits); }).section(QLatin1Char('\n'), 0, 0), CHILD_UNREADABLE);
        EXPECT_LT(clock.elapsed(), 10000);
    }
}

// A reader that cannot start is a fault of the installation, not of the file:
// the user reads what to do in Persian, never a path or the system's words,
// which go to the log.
TEST_F(XlsChildTest, HelperThatCannotStartIsToldInPersian)
{
    const QString file = bills_xls();
    const QString log_file = path(QStringLiteral("app.log"));
    app::core::log::setup_file(log_file);
    struct Case {
        const char* name;
        QString helper;
        QString logged;  // what the log must name besides the helper
    };
    const QString not_executable = script(QStringLiteral("not_executable"), QStringLiteral("exit 0"));
    // script() sets the execute bit, so it is taken away again here.
    QFile::setPermissions(not_executable, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The first two helpers fail to start at all. The third does start, then imitates the dynamic
    // loader, which reports the missing library on standard error and exits with 127.
    const QList<Case> cases = {
        {"missing program", path(QStringLiteral("nowhere")), QStringLiteral("No such file or directory")},
        {"not executable", not_executable, QStringLiteral("Permission denied")},
        {"a library missing",
         script(QStringLiteral("no_library"),
                QStringLiteral("echo 'velcurin-xls-reader: error while loading shared libraries: libfreexl.so.1: "
                               "cannot open shared object file: No such file or directory' >&2; exit 127")),
         QStringLiteral("libfreexl.so.1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bi::set_xls_helper(c.helper);
        // The whole text is compared, so a path or system message leaking into it would fail the
        // test.
        EXPECT_EQ(service_error([&] { bi::_read_rows(file); }).toStdString(),
                  (CHILD_UNREADABLE + QStringLiteral("\n(") + HELPER_MISSING + QLatin1Char(')')).toStdString());
        // The three cases share one log file, but their helper paths differ, so an earlier case's
        // entry cannot satisfy the check for the helper.
        const QString log = QString::fromUtf8(testing_support::read_bytes(log_file));
        EXPECT_TRUE(log.contains(c.helper)) << log.toStdString();
        EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
    }
}

TEST_F(XlsChildTest, OutputBeyondTheLimitIsCut)
{
    const QString file = bills_xls();
    bi::ReadLimits small;
    // The header row alone passes 64 bytes: 5 for mark and column count, then 5 plus the UTF-8
    // text for a cell, which makes 74 after the third header.
    small.max_unpacked_bytes = 64;
    EXPECT_EQ(service_error([&] { bi::_read_rows(file, small); }).section(QLatin1Char('\n'), 0, 0), CHILD_UNREADABLE);
    // A child refusing a workbook beyond the limits keeps the size message.
    bi::ReadLimits few_cells;
    // The header row already has five cells.
    few_cells.max_cells = 4;
    EXPECT_EQ(service_error([&] { bi::_read_rows(file, few_cells); }), CHILD_TOO_LARGE);
}

TEST_F(XlsChildTest, DecoderRefusesUntrustedFrames)
{
    bi::ReadLimits limits;
    // Tiny limits let a few bytes cross them: 4 columns exceed 3, and two rows of 3 columns make 6
    // cells, over 5, though neither row is too wide.
    limits.max_columns = 3;
    limits.max_cells = 5;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {"empty", QByteArray()},
        {"text longer than the rest", QByteArray("R\x01\x00\x00\x00\x02\xff\x00\x00\x00ab", 12)},
        {"cut real", QByteArray("R\x01\x00\x00\x00\x01\x00\x00", 8)},
        {"bytes after the end", QByteArray("E!", 2)},
        {"text not UTF-8", QByteArray("R\x01\x00\x00\x00\x02\x01\x00\x00\x00\xff" "E", 12)},
        {"too many columns", QByteArray("R\x04\x00\x00\x00", 5)},
        {"too many cells", QByteArray("R\x03\x00\x00\x00\x00\x00\x00R\x03\x00\x00\x00", 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(bi::_decode_xls_frames(c.bytes, limits), std::runtime_error);
    }
    // A row of zero columns is valid and gives one empty row. The explicit size keeps the zero
    // bytes, and the literal is split because E is a hex digit that would join the escape before
    // it.
    EXPECT_EQ(bi::_decode_xls_frames(QByteArray("R\x00\x00\x00\x00" "E", 6), limits), bi::Rows{bi::Row{}});
}

TEST_F(XlsChildTest, LimitsArgumentRoundTripsAndRefusesJunk)
{
    bi::ReadLimits l;
    l.max_rows = 77;
    const auto back = bi::_parse_limits_argument(bi::_limits_argument(l));
    // Stops here on an empty result, which must not be dereferenced below.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->max_rows, 77);
    EXPECT_EQ(back->max_cells, l.max_cells);
    // In turn: nothing, too few numbers, a non-number, a negative number, and six values where
    // five are expected.
    for (const char* junk : {"", "1,2,3", "1,2,3,4,x", "1,2,3,4,-5", "1,2,3,4,5,6"})
        EXPECT_FALSE(bi::_parse_limits_argument(QString::fromLatin1(junk))) << junk;
}

// The program's mode: a bad limits argument is one line on standard error and exit 2.
TEST_F(XlsChildTest, ProgramModeRefusesBadArguments)
{
    QProcess p;
    // A valid workbook is on standard input, so the arguments are what is left to refuse.
    p.setStandardInputFile(bills_xls());
    p.start(original_, {QStringLiteral("--read-xls"), QStringLiteral("nonsense")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    // Nothing may reach standard output, since that is where the parent reads frames.
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_EQ(p.readAllStandardError().count('\n'), 1);
}

}  // namespace
