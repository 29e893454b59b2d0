// The report window: its buttons, the pages it draws and counts, the
// orientation flip, zoom, and the PDF and Excel saves from it.
#include "app/ui/preview.h"

#include "app/ui/jobs.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/busy.h"
#include "app/ui/widgets/dialogs.h"
#include "app/reports/report_pdf.h"
#include "support/sample_reports.h"
#include "support/stop_presser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace app::reports::engine;
using app::reports::preview::ReportPreview;
using app::ui::widgets::DialogSeam;

namespace {

// Shows the window and turns the event loop until its first pages are drawn.
ReportPreview* open(std::shared_ptr<Report> report)
{
    auto* window = app::reports::preview::show_report(nullptr, nullptr, std::move(report));
    QElapsedTimer clock;
    clock.start();
    while (window && window->page_count() == 0 && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return window;
}

// The buttons of the header row, right to left as they stand.
QList<QPushButton*> header_buttons(ReportPreview* window)
{
    QList<QPushButton*> out;
    auto* header = qobject_cast<QHBoxLayout*>(window->layout()->itemAt(0)->layout());
    for (int i = 0; header && i < header->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(header->itemAt(i)->widget()))
            out << b;
    return out;
}

std::shared_ptr<Report> list_report(int rows)
{
    return std::shared_ptr<Report>(testing_support::sample_list(rows, 6).release());
}

}  // namespace

TEST(ReportPreview, NullReportOpensNothing)
{
    const int before = QApplication::topLevelWidgets().size();
    EXPECT_EQ(app::reports::preview::show_report(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

// The Excel button stands between the orientation button and the PDF button,
// and only when the report carries sheets.
TEST(ReportPreview, ExcelButtonOnlyWithSheets)
{
    auto with = list_report(3);
    ASSERT_FALSE(with->sheets.isEmpty());
    auto without = std::make_shared<Report>(nullptr, QStringLiteral("بی‌جدول"));
    without->paragraph(QStringLiteral("متن"));
    ReportPreview a(nullptr, nullptr, with);
    ReportPreview b(nullptr, nullptr, without);
    ASSERT_NE(a.btn_excel, nullptr);
    EXPECT_EQ(b.btn_excel, nullptr);
    const auto buttons = header_buttons(&a);
    const int at = int(buttons.indexOf(a.btn_excel));
    ASSERT_GT(at, 0);
    EXPECT_EQ(buttons[at - 1], a.orient);
    EXPECT_EQ(buttons[at + 1], a.btn_pdf);
    EXPECT_EQ(buttons.last(), a.btn_print);
    EXPECT_EQ(header_buttons(&b).size(), buttons.size() - 1);
}

// Title and subtitle are shown as text, never as markup.
TEST(ReportPreview, TitleAndSubtitleEscaped)
{
    auto report = std::make_shared<Report>(nullptr, QStringLiteral("<img src=x>گزارش & «الف»"),
                                           QStringLiteral("<b>1403/01/01</b>"));
    ReportPreview window(nullptr, nullptr, report);
    QLabel* title = nullptr;
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("گزارش")))
            title = l;
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->text().contains(QStringLiteral("<img")));
    EXPECT_TRUE(title->text().contains(QStringLiteral("&lt;img src=x&gt;گزارش &amp; «الف»")));
    EXPECT_TRUE(title->text().contains(QStringLiteral("&lt;b&gt;1403/01/01&lt;/b&gt;")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("پیش‌نمایش — <img src=x>گزارش & «الف»"));
}

// The first paint counts the pages; a flip to landscape draws them again in
// the new shape (a long list takes fewer, wider pages) and a second flip
// returns to the first orientation and count. The busy veil is up while a
// paint runs, with its bar at the pages drawn.
TEST(ReportPreview, PaintCountsPagesAndTheFlipRedraws)
{
    auto report = list_report(400);
    ReportPreview* window = open(report);
    ASSERT_NE(window, nullptr);
    const int portrait = window->page_count();
    ASSERT_GT(portrait, 1);
    EXPECT_EQ(window->pages_lbl->text(), QString::number(portrait) + QStringLiteral(" صفحه"));
    EXPECT_EQ(window->view->pageCount(), portrait);

    // A probe that runs whenever the veil lets events through.
    int veils_seen = 0;
    int bar_total = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        veils_seen = std::max(veils_seen, app::ui::widgets::Busy::up_count());
        for (auto* veil : window->findChildren<app::ui::widgets::Busy*>())
            if (veil->isVisible())
                bar_total = std::max(bar_total, veil->_total);
    });
    probe.start();
    QTest::mouseClick(window->orient, Qt::LeftButton);
    probe.stop();
    EXPECT_TRUE(report->landscape);
    EXPECT_EQ(window->printer->pageLayout().orientation(), QPageLayout::Landscape);
    const int landscape = window->page_count();
    EXPECT_NE(landscape, portrait);
    EXPECT_EQ(window->view->pageCount(), landscape);
    EXPECT_EQ(veils_seen, 1);
    EXPECT_EQ(bar_total, landscape);
    EXPECT_EQ(app::ui::widgets::Busy::up_count(), 0);

    QTest::mouseClick(window->orient, Qt::LeftButton);
    EXPECT_FALSE(report->landscape);
    EXPECT_EQ(window->page_count(), portrait);
    EXPECT_EQ(window->pages_lbl->text(), QString::number(portrait) + QStringLiteral(" صفحه"));
    window->close();
}

// One zoom in and one zoom out give the zoom factor back.
TEST(ReportPreview, ZoomInThenOutKeepsTheFactor)
{
    ReportPreview* window = open(list_report(20));
    ASSERT_NE(window, nullptr);
    const double before = window->view->zoomFactor();
    QTest::mouseClick(window->btn_zoom_in, Qt::LeftButton);
    EXPECT_NEAR(window->view->zoomFactor(), before * 1.15, 1e-9);
    QTest::mouseClick(window->btn_zoom_out, Qt::LeftButton);
    EXPECT_NEAR(window->view->zoomFactor(), before, 1e-9);
    window->close();
}

// After a flip the saved PDF is landscape; the Excel button writes the
// report's sheets; cancelled saves say nothing.
TEST(ReportPreview, SavesFollowTheWindow)
{
    DialogSeam seam;
    auto report = list_report(30);
    report->subtitle = QStringLiteral("1403/01/01 تا 1403/01/31");
    ReportPreview* window = open(report);
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window->orient, Qt::LeftButton);
    QTemporaryDir dir;

    const QString pdf = dir.filePath(QStringLiteral("list.PDF"));
    seam.file_name_next(pdf);
    QTest::mouseClick(window->btn_pdf, Qt::LeftButton);
    ASSERT_EQ(seam.file_dialogs().size(), 1);
    EXPECT_TRUE(seam.file_dialogs()[0].dir.endsWith(QStringLiteral("1403-01-01 تا 1403-01-31.pdf")));
    ASSERT_TRUE(QFile::exists(pdf));  // the suffix in capitals is kept as given
    // The notice tells where the file went and opens its folder, as a workbook's does.
    QPushButton* open_folder = nullptr;
    for (auto* b : window->window()->findChildren<QPushButton*>(QStringLiteral("ToastAction")))
        open_folder = b;
    ASSERT_NE(open_folder, nullptr);
    EXPECT_EQ(open_folder->text(), QStringLiteral("باز کردن پوشه"));
    const auto notice = open_folder->parentWidget()->findChildren<QLabel*>();
    ASSERT_FALSE(notice.isEmpty());
    EXPECT_TRUE(app::ui::widgets::strip_isolates(notice.first()->text()).contains(pdf));
    if (report_pdf::have_poppler()) {
        const QString size = report_pdf::info(pdf, QStringLiteral("Page size"));
        const double w = size.section(QLatin1Char(' '), 0, 0).toDouble();
        const double h = size.section(QLatin1Char(' '), 2, 2).toDouble();
        EXPECT_GT(w, h) << size.toStdString();
    }

    const QString xlsx = dir.filePath(QStringLiteral("list.xlsx"));
    seam.clear();
    seam.file_name_next(xlsx);
    QTest::mouseClick(window->btn_excel, Qt::LeftButton);
    ASSERT_EQ(seam.file_dialogs().size(), 1);
    EXPECT_TRUE(seam.file_dialogs()[0].dir.endsWith(QStringLiteral("1403-01-01 تا 1403-01-31.xlsx")));
    EXPECT_TRUE(QFile::exists(xlsx));

    seam.clear();
    seam.file_name_next(QString());
    QTest::mouseClick(window->btn_pdf, Qt::LeftButton);
    EXPECT_TRUE(seam.boxes().isEmpty());
    window->close();
}

// A save stopped too late, PDF and workbook alike: the box says that the work
// goes on by itself and where its file will be, never that the save failed;
// the file is then written all the same.
TEST(ReportPreview, SaveStoppedTooLateIsToldAsGoingOn)
{
    DialogSeam seam;
    ReportPreview* window = open(list_report(30));
    ASSERT_NE(window, nullptr);
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QPushButton* ReportPreview::*button;
        QString file;
    };
    const QList<Case> cases{{"pdf", &ReportPreview::btn_pdf, dir.filePath(QStringLiteral("late.pdf"))},
                            {"workbook", &ReportPreview::btn_excel, dir.filePath(QStringLiteral("late.xlsx"))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.clear();
        seam.file_name_next(c.file);
        {
            app::ui::jobs::DetachSeam late(1000, true);
            testing_support::StopPresser stopper(true, [] { return true; });
            QTest::mouseClick(window->*c.button, Qt::LeftButton);
            ASSERT_TRUE(stopper.pressed());
            ASSERT_EQ(seam.boxes().size(), 1);
            const QString text = app::ui::widgets::strip_isolates(seam.boxes()[0].text);
            EXPECT_TRUE(text.startsWith(app::ui::jobs::DETACHED_TEXT)) << text.toStdString();
            EXPECT_TRUE(text.endsWith(c.file)) << text.toStdString();
            EXPECT_EQ(seam.boxes()[0].icon, QMessageBox::Information);
            EXPECT_FALSE(QFile::exists(c.file));
        }
        ASSERT_TRUE(app::ui::jobs::wait_all(30000));
        EXPECT_TRUE(QFile::exists(c.file));
    }
    window->close();
}
