// Printing for real: a private CUPS scheduler on a free loopback port with a raw
// queue that copies each job to a folder; the job is read back like a PDF. Run
// with --closed-port, the print system answers nothing: no printer, and the box
// points to saving as PDF. CUPS_SERVER is set before the application exists,
// since the print library keeps the first server it is told.
#include "app/ui/help_center.h"
#include "app/ui/preview.h"
#include "app/reports/render/renderer.h"
#include "app/ui/widgets/dialogs.h"
#include "support/sample_reports.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString g_work;
QString g_skip;
bool g_closed = false;

int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

QString tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// A report printed through the print dialog arrives at the queue whole: its pages,
// its title as the job's name, its text.
TEST(CupsPrint, JobArrivesAsTheReport)
{
    if (g_closed)
        GTEST_SKIP() << "this run has no print server";
    if (!g_skip.isEmpty())
        GTEST_SKIP() << g_skip.toStdString();
    app::ui::widgets::DialogSeam seam;
    seam.print_next(true);
    const auto report = testing_support::sample_all_blocks(false);
    const int pages = app::reports::preview::to_printer(nullptr, *report);
    ASSERT_EQ(seam.print_dialogs().size(), 1);
    EXPECT_EQ(seam.print_dialogs()[0].printer_name, QStringLiteral("velcurin-test"));
    EXPECT_EQ(seam.print_dialogs()[0].doc_name, report->title);
    ASSERT_GT(pages, 0) << (seam.boxes().isEmpty() ? std::string() : seam.boxes()[0].text.toStdString());
    const QString job = g_work + QStringLiteral("/out/job-1.pdf");
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(job) && t.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(job)) << "no job arrived";
    const QString info = tool(QStringLiteral("pdfinfo"), {job});
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    EXPECT_EQ(match.captured(1).toInt(), pages) << info.toStdString();
    QFile meta(g_work + QStringLiteral("/out/job-1.info"));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(meta.readAll()).contains(QStringLiteral("title=") + report->title));
    const QString text = tool(QStringLiteral("pdftotext"), {job, QStringLiteral("-")}).normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(text.contains(QStringLiteral("1,850,000,000")));
    // Cancelling the dialog prints nothing.
    seam.print_next(false);
    EXPECT_EQ(app::reports::preview::to_printer(nullptr, *report), 0);
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(g_work + QStringLiteral("/out/job-2.pdf")));
}

// With no print server there is no printer: a box says so and points to PDF.
TEST(CupsPrint, NoPrinterPointsToPdf)
{
    if (!g_closed)
        GTEST_SKIP() << "this run has a print server";
    app::ui::widgets::DialogSeam seam;
    seam.print_next(true);
    const auto report = testing_support::sample_all_blocks(false);
    EXPECT_EQ(app::reports::preview::to_printer(nullptr, *report), 0);
    EXPECT_TRUE(seam.print_dialogs().isEmpty());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.contains(QStringLiteral("PDF")));
}

// "چاپ این صفحه" of the help centre sends the article on show, as the report
// engine lays it out, to the printer chosen in the dialog.
TEST(CupsPrint, HelpCentrePrintsTheArticleOnShow)
{
    if (g_closed)
        GTEST_SKIP() << "this run has no print server";
    if (!g_skip.isEmpty())
        GTEST_SKIP() << g_skip.toStdString();
    const QDir out(g_work + QStringLiteral("/out"));
    const int before = int(out.entryList({QStringLiteral("job-*.pdf")}).size());
    app::ui::widgets::DialogSeam seam;
    seam.print_next(true);
    app::ui::help_center::HelpCenter help(nullptr, nullptr, QStringLiteral("reports"));
    help.print_one();
    ASSERT_EQ(seam.print_dialogs().size(), 1);
    const QString job = out.filePath(QStringLiteral("job-%1.pdf").arg(before + 1));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(job) && t.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(job)) << "no job arrived";
    QString text = tool(QStringLiteral("pdftotext"), {job, QStringLiteral("-")}).normalized(QString::NormalizationForm_KC);
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{200c}-\\x{200f}]")));
    // The article's Latin words come back whole (poppler drops a few Persian forms).
    EXPECT_TRUE(text.contains(QStringLiteral("A4"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PDF"))) << text.toStdString();
    EXPECT_EQ(QFileInfo(job).size() > 0, true);
    const QString info = tool(QStringLiteral("pdfinfo"), {job});
    EXPECT_EQ(QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1), QStringLiteral("1"))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
    // The job is the article: its numbered title names the document.
    EXPECT_TRUE(info.contains(QStringLiteral("Title:")) && info.contains(help.articles[17].title)) << info.toStdString();
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELCURIN_NO_DIALOG", "1");
    for (int i = 1; i < argc; ++i)
        g_closed = g_closed || QByteArray(argv[i]) == "--closed-port";
    QTemporaryDir work;
    const QString scripts = QString::fromLocal8Bit(qgetenv("VELCURIN_TEST_SCRIPTS"));
    if (g_closed) {
        qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(free_port()));
    } else if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd")) && QStandardPaths::findExecutable(QStringLiteral("cupsd")).isEmpty()) {
        g_skip = QStringLiteral("cupsd not installed: printing not tested");
    } else if (::geteuid() != 0) {
        g_skip = QStringLiteral("a private cupsd needs root here: printing not tested");
    } else {
        g_work = work.path() + QStringLiteral("/cups");
        const int port = free_port();
        QProcess start;
        start.start(QStringLiteral("bash"), {scripts + QStringLiteral("/cups_private.sh"), g_work, QString::number(port)});
        if (!start.waitForFinished(60000) || start.exitCode() != 0) {
            fprintf(stderr, "private cupsd did not start:\n%s\n", start.readAllStandardError().constData());
            return 1;
        }
        qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(port));
    }
    if (!g_skip.isEmpty())
        printf("%s\n", qPrintable(g_skip));
    int rc = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    if (!g_work.isEmpty())
        QProcess::execute(QStringLiteral("bash"), {scripts + QStringLiteral("/cups_private_stop.sh"), g_work});
    return rc;
}
