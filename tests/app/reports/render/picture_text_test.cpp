// Pages recorded as pictures (the report window's pages) against the same
// pages painted straight onto an image: mixed Persian and numbers, points,
// colons and spaces at the ends of right-to-left runs stand where they stand
// on paper.
#include "app/reports/render/renderer.h"

#include "app/core/clock.h"
#include "support/sample_reports.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace app::reports::engine;

namespace {

// Page content at A4 width less the margins, in units of `dpi`.
constexpr double PAGE_W_MM = 186;
constexpr double PAGE_H_MM = 277;
constexpr double SCALE = 2;  // drawn twice as large as laid out: finer pixels to compare

QImage blank(int dpi)
{
    QImage image(int(PAGE_W_MM / 25.4 * dpi * SCALE), int(PAGE_H_MM / 25.4 * dpi * SCALE), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    return image;
}

// The first page of `report` painted straight onto an image.
QImage direct(const Report& report, int dpi)
{
    QImage image = blank(dpi);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.scale(SCALE, SCALE);
    Renderer r(report, &painter, &image, PAGE_W_MM / 25.4 * dpi, PAGE_H_MM / 25.4 * dpi);
    r.run();
    return image;
}

// The first page of `report` recorded as a picture, as the report window
// records its pages; `bytes` is the size of the recording.
QPicture recorded(const Report& report)
{
    QPicture picture;
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setLayoutDirection(Qt::RightToLeft);
    const int dpi = picture.logicalDpiY();
    Renderer r(report, &painter, &picture, PAGE_W_MM / 25.4 * dpi, PAGE_H_MM / 25.4 * dpi);
    r.run();
    painter.end();
    return picture;
}

QImage replayed(const QPicture& picture, int dpi)
{
    QImage image = blank(dpi);
    QPainter painter(&image);
    painter.scale(SCALE, SCALE);
    painter.drawPicture(0, 0, picture);
    return image;
}

// Blocks of 6 by 6 pixels (3 by 3 at the laid-out size) whose mean grey
// differs by more than a quarter, as a share of the page: a picture places
// text a fraction of a pixel apart, which blurs into the same block; a word
// on the wrong side of a number does not.
double picture_differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1;
    constexpr int B = 6;
    qint64 count = 0, blocks = 0;
    for (int by = 0; by + B <= a.height(); by += B)
        for (int bx = 0; bx + B <= a.width(); bx += B) {
            int sa = 0, sb = 0;
            for (int y = by; y < by + B; ++y) {
                const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
                const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
                for (int x = bx; x < bx + B; ++x) {
                    sa += qGray(pa[x]);
                    sb += qGray(pb[x]);
                }
            }
            ++blocks;
            if (std::abs(sa - sb) > 64 * B * B)
                ++count;
        }
    return double(count) / double(blocks);
}

double inked(const QImage& a)
{
    qint64 count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qGray(a.pixel(x, y)) < 200)
                ++count;
    return double(count) / (double(a.width()) * a.height());
}

// A one-page report whose texts mix Persian with numbers and punctuation in
// every kind of block: letterhead, section titles, paragraphs (wrapped),
// tables, key-value pairs and cards.
std::unique_ptr<Report> mixed_report()
{
    auto report = std::make_unique<Report>(nullptr, QStringLiteral("گزارش جامع مالی ماهانه"),
                                           QStringLiteral("مرداد ۱۴۰۳"));
    report->company = testing_support::sample_company();
    report->company.remove(QStringLiteral("logo"));
    report->kpis({{QStringLiteral("سود خالص"), QStringLiteral("۰"), QString(), QStringLiteral("حاشیه سود ۰.۰٪")},
                  {QStringLiteral("مانده مطالبات"), QStringLiteral("۲۷,۵۰۰,۰۰۰"), QString(), QStringLiteral("در پایان مرداد")}});
    report->section(QStringLiteral("۱. درآمد"), QStringLiteral("ارقام به ریال"));
    report->paragraph(QStringLiteral("در مرداد ۱۴۰۳ جمعاً ۱۲ بارنامه صادر شد. سهم کمیسیون: ۹ درصد، یعنی ۱۸۷,۵۰۰,۰۰۰ ریال "
                                     "از ۳۰ روز صندوق؛ مانده به ۱۴۰۳/۰۶/۰۱ منتقل شد. گزارش ۲. هزینه‌ها در صفحه بعد است."));
    report->table({QStringLiteral("ردیف"), QStringLiteral("شرح"), QStringLiteral("مبلغ"), QStringLiteral("توضیح")},
                  {{1, QStringLiteral("درآمد ناخالص (پرداختی رانندگان)"), 0, QStringLiteral("۳۰ روز صندوق")},
                   {2, QStringLiteral("کسر: تخفیف"), 0, QStringLiteral("حاشیه سود ۰.۰٪")},
                   {3, QStringLiteral("301 - ۹ درصد"), 0, QStringLiteral("پایانه ۱۸۷,۵۰۰,۰۰۰ | بیمه ۰")},
                   {4, QStringLiteral("(۱۲)"), QStringLiteral("-۵,۰۰۰"), QStringLiteral("Velcurin PDF 2")},
                   {5, QStringLiteral("ریال،"), QStringLiteral("۱۲,۵۰۰"), QStringLiteral("کد: abc-12")}});
    report->section(QStringLiteral("۲. هزینه‌ها و حقوق"));
    report->key_values({{QStringLiteral("تاریخ"), QStringLiteral("۱۴۰۳/۰۵/۳۱")},
                        {QStringLiteral("شماره"), QStringLiteral("ب-۱۲۳")}});
    report->note(QStringLiteral("موردی برای نمایش وجود ندارد."));
    return report;
}

}  // namespace

// The page recorded as a picture and played back is the page painted
// straight: every run of text where it belongs, no space or point moved.
TEST(PictureText, ReplayedPageMatchesDirectPage)
{
    const app::core::clock::FixedClock clock(QDateTime(QDate(2024, 8, 18), QTime(10, 30)));
    const auto report = mixed_report();
    const QPicture picture = recorded(*report);
    const int dpi = picture.logicalDpiY();
    const QImage straight = direct(*report, dpi);
    const QImage played = replayed(picture, dpi);
    ASSERT_GT(inked(straight), 0.01) << "the direct page holds no text";
    EXPECT_LT(picture_differing(straight, played), 0.0005);
}

// The same with every kind of block of the sample report; a picture has no
// pages, so its pages are painted one over another, on both sides alike.
TEST(PictureText, SampleReportMatches)
{
    const app::core::clock::FixedClock clock(QDateTime(QDate(2024, 8, 18), QTime(10, 30)));
    const auto report = testing_support::sample_all_blocks(false);
    report->company.remove(QStringLiteral("logo"));
    const QPicture picture = recorded(*report);
    const int dpi = picture.logicalDpiY();
    EXPECT_LT(picture_differing(direct(*report, dpi), replayed(picture, dpi)), 0.0005);
}

// Text stays text in the recording, not outlines (a kilobyte or so a letter):
// a long report's pages in the window cost little memory.
TEST(PictureText, RecordingKeepsTextSmall)
{
    const auto report = testing_support::sample_list(40, 6);
    const QPicture picture = recorded(*report);
    EXPECT_LT(picture.size(), 640 * 1024) << picture.size();
}

// The report window's pages are recorded by a picture engine: the renderer
// tells them by that engine's type.
TEST(PictureText, PreviewPagesAreRecordedAsPictures)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewWidget view(&printer);
    QPaintEngine::Type type = QPaintEngine::User;
    int requests = 0;
    QObject::connect(&view, &QPrintPreviewWidget::paintRequested, [&](QPrinter* device) {
        ++requests;
        QPainter painter(device);
        type = painter.paintEngine()->type();
    });
    view.updatePreview();
    ASSERT_EQ(requests, 1);
    EXPECT_EQ(type, QPaintEngine::Picture);
}
