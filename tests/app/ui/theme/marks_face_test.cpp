// The bidi control marks in the program's faces: amounts, plates, codes and
// Latin runs are wrapped in isolate marks that the program's fonts lack, and
// a face that lacks a character sends Qt through every installed font for it,
// at every measure and paint. The program's own faces find them in its marks
// face, and draw exactly as before: the marks take no room and show nothing,
// and no line grows.
#include "app/reports/render/renderer.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "support/look_back.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {
namespace marks_face {

namespace W = app::ui::widgets;

// The font a face of the program draws in, with the program's look applied.
struct Face {
    const char* name;
    std::function<QFont()> font;
};

void PrintTo(const Face& face, std::ostream* out) { *out << face.name; }

// A label's font as the application's style sheet gives it.
QFont sheet_font(bool latin)
{
    QLabel label(QStringLiteral("متن"));
    if (latin)
        W::show_latin(&label);
    label.ensurePolished();
    return label.font();
}

QFont bold(QFont font)
{
    font.setBold(true);
    return font;
}

const Face kFaces[] = {
    {"Application", [] { return QApplication::font(); }},
    {"ApplicationBold", [] { return bold(QApplication::font()); }},
    {"StyleSheet", [] { return sheet_font(false); }},
    {"LatinRun", [] { return sheet_font(true); }},
    {"LatinFont", [] { return W::latin_font(); }},
    {"Report", [] { return app::reports::engine::report_font(app::reports::engine::report_family(), 9.4, false); }},
    {"ReportBold", [] { return app::reports::engine::report_font(app::reports::engine::report_family(), 9.4, true); }},
};

class MarksFace : public ::testing::TestWithParam<Face> {
protected:
    void SetUp() override
    {
        app::ui::theme::apply(*qApp, QStringLiteral("light"));
        font = GetParam().font();
        font.setPointSizeF(10);
        // The face as it drew before: the marks fell to no font and were drawn
        // as hidden controls of the face itself.
        alone = font;
        alone.setStyleStrategy(QFont::NoFontMerging);
    }
    testing_support::LookBack look_back;
    QFont font;
    QFont alone;
};

std::string face_name(const ::testing::TestParamInfo<Face>& info) { return info.param.name; }

const QChar kLri(0x2066), kPdi(0x2069);

QString isolated(const QString& text) { return kLri + text + kPdi; }

// The isolate marks and the Arabic letter mark, which no face of the
// program carries, are found without a search through the system's fonts.
TEST_P(MarksFace, CarriesTheMarksItsFaceLacks)
{
    // The marks face only follows the face: every other letter is the face's own.
    EXPECT_NE(QFontInfo(font).family(), app::reports::engine::marks_family());
    const QFontMetricsF metrics(font);
    for (const char16_t mark : {char16_t(0x061C), char16_t(0x2066), char16_t(0x2067), char16_t(0x2068), char16_t(0x2069)})
        EXPECT_TRUE(metrics.inFont(QChar(mark))) << std::hex << int(mark);
    QTextLayout layout(isolated(QStringLiteral("12,500")), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool found = false;
    for (const QGlyphRun& run : layout.glyphRuns())
        found = found || run.rawFont().supportsCharacter(QChar(kLri));
    EXPECT_TRUE(found) << "no face of the line carries U+2066";
}

struct Drawn {
    QImage image;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal height = 0;
};

Drawn draw(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(360);
    layout.endLayout();
    Drawn out{QImage(400, 60, QImage::Format_ARGB32_Premultiplied), line.naturalTextWidth(), line.ascent(),
              line.descent(), line.height()};
    out.image.fill(Qt::white);
    QPainter painter(&out.image);
    painter.setPen(Qt::black);
    layout.draw(&painter, QPointF(20, 10));
    painter.end();
    return out;
}

// Each text draws the same pixels in the same line as the face alone draws
// it: the marks take no room, show nothing and raise no line (the Arabic
// letter mark, found among the system's fonts, used to raise its line).
TEST_P(MarksFace, DrawsAsTheFaceAlone)
{
    const QString texts[] = {
        isolated(QStringLiteral("12,345,000")),
        isolated(QStringLiteral("12 ع 345 ایران 67")),
        QStringLiteral("موبایل ") + isolated(QStringLiteral("09121234567")) + QStringLiteral(" ثبت شد"),
        QStringLiteral("پوشه «") + isolated(QStringLiteral("C:/Velcurin/backups")) + QStringLiteral("» پیدا نشد"),
        QChar(0x061C) + QStringLiteral("-1,250") + QStringLiteral(" ریال"),
        QChar(0x2067) + QStringLiteral("نام ") + QChar(0x2068) + QStringLiteral("viewer1") + kPdi + kPdi,
        QString(QChar(0x202B)) + QStringLiteral("A-12") + QChar(0x202C) + QChar(0x200F),
        QString(kLri) + kPdi,
        QStringLiteral("کد ") + kLri + kPdi + QStringLiteral(" ثبت AB") + kLri + kPdi + QStringLiteral("CD"),
    };
    for (const QString& text : texts) {
        const Drawn now = draw(text, font);
        const Drawn before = draw(text, alone);
        EXPECT_EQ(now.width, before.width) << text.toStdString();
        EXPECT_EQ(now.ascent, before.ascent) << text.toStdString();
        EXPECT_EQ(now.descent, before.descent) << text.toStdString();
        EXPECT_EQ(now.height, before.height) << text.toStdString();
        EXPECT_TRUE(now.image == before.image) << text.toStdString();
    }
}

// An isolated amount measures as the amount alone, in a line as high.
TEST_P(MarksFace, IsolatedAmountTakesTheAmountsRoom)
{
    const QString amount = QStringLiteral("1,234,567,890");
    const QFontMetricsF metrics(font);
    EXPECT_EQ(metrics.horizontalAdvance(isolated(amount)), metrics.horizontalAdvance(amount));
    EXPECT_EQ(metrics.boundingRect(isolated(amount)).height(), metrics.boundingRect(amount).height());
    EXPECT_EQ(draw(isolated(amount), font).height, draw(amount, font).height);
}

INSTANTIATE_TEST_SUITE_P(Faces, MarksFace, ::testing::ValuesIn(kFaces), face_name);

// A name that is no installed family (a generic one, or a face that is
// missing) is not followed by the marks face: Qt would draw such a font in
// its substitute, an empty face, and every letter would come from the fallbacks.
TEST(MarksFaceNames, GenericAndMissingFamiliesKeepTheirOwnFace)
{
    app::ui::theme::load_fonts();
    ASSERT_FALSE(app::reports::engine::marks_family().isEmpty());
    for (const char* family : {"Sans Serif", "monospace", "No Such Face"}) {
        EXPECT_FALSE(QFont::substitutes(QString::fromLatin1(family)).contains(app::reports::engine::marks_family()))
            << family;
        EXPECT_NE(QFontInfo(QFont(QString::fromLatin1(family))).family(), app::reports::engine::marks_family())
            << family;
    }
}

}  // namespace marks_face
}  // namespace
