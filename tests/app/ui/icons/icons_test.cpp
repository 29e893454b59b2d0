// The built-in icon set, its pixmap cache, the application icon and the marks.
#include "app/ui/icons/icons.h"
#include "support/temp_env.h"

#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>

using namespace testing_support;
namespace icons = app::ui::icons;

namespace {

// The table holds 63 distinct names, each a style-free run of path, circle and rect elements.
TEST(IconSet, SixtyThreeStyleFreeDrawings)
{
    const QStringList& names = icons::names();
    ASSERT_EQ(names.size(), 63);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 63);
    EXPECT_EQ(names.first(), QStringLiteral("dashboard"));
    EXPECT_EQ(names.last(), QStringLiteral("palette"));
    const QString number = QStringLiteral("\"-?[0-9.]+\"");
    const QRegularExpression element(QStringLiteral("^(?:<path d=\"[^\"]+\"/>|<circle cx=%1 cy=%1 r=%1/>"
                                                    "|<rect x=%1 y=%1 width=%1 height=%1(?: rx=%1)?/>)+$")
                                         .arg(number));
    for (const QString& name : names) {
        EXPECT_TRUE(element.match(icons::body(name)).hasMatch()) << name.toStdString();
        EXPECT_TRUE(QSvgRenderer(icons::svg(name).toUtf8()).isValid()) << name.toStdString();
    }
}

// The document is the root element with its seven attributes around the body; unknown names draw info.
TEST(IconSet, SvgDocument)
{
    EXPECT_EQ(icons::svg(QStringLiteral("plus")),
              QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
                             "stroke=\"#334155\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
                             "<path d=\"M12 5v14M5 12h14\"/></svg>"));
    EXPECT_EQ(icons::svg(QStringLiteral("no_such_icon"), QStringLiteral("#FF0000"), 2.5),
              icons::svg(QStringLiteral("info"), QStringLiteral("#FF0000"), 2.5));
    EXPECT_EQ(icons::svg(QStringLiteral("Plus")), icons::svg(QStringLiteral("info")));
    EXPECT_EQ(icons::body(QStringLiteral("driver")), icons::body(QStringLiteral("person")));
    const QString outline = QStringLiteral("<path d=\"M6 2h9l5 5v15H6z\"/><path d=\"M14 2v6h6\"/>");
    EXPECT_TRUE(icons::body(QStringLiteral("bill")).startsWith(outline));
    EXPECT_TRUE(icons::body(QStringLiteral("pdf")).startsWith(outline));
}

// A pixmap measures size logical pixels at twice the device pixels, drawn only where the stroke passes.
TEST(IconSet, PixmapIsDrawnAtDoubleResolution)
{
    const QPixmap check = icons::pixmap(QStringLiteral("check"), QStringLiteral("#FF0000"), 16);
    EXPECT_EQ(check.size(), QSize(32, 32));
    EXPECT_EQ(check.devicePixelRatio(), 2.0);
    const QImage image = check.toImage();
    EXPECT_EQ(image.pixelColor(30, 30).alpha(), 0);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    const QColor on_stroke = image.pixelColor(12, 22);  // the check's corner at (9, 17) of the grid
    EXPECT_EQ(on_stroke.alpha(), 255);
    EXPECT_EQ(on_stroke.rgb(), QColor(QStringLiteral("#FF0000")).rgb());
}

// Equal arguments give the cached pixmap until 512 other keys have pushed it out.
TEST(IconSet, CacheKeepsTheLeastRecentlyUsed)
{
    const QPixmap first = icons::pixmap(QStringLiteral("truck"), QStringLiteral("#123456"), 6);
    EXPECT_EQ(icons::pixmap(QStringLiteral("truck"), QStringLiteral("#123456"), 6).cacheKey(), first.cacheKey());
    EXPECT_NE(icons::pixmap(QStringLiteral("truck"), QStringLiteral("#123456"), 6, 2.0).cacheKey(), first.cacheKey());
    for (int i = 0; i < icons::PIXMAP_CACHE_SIZE - 2; ++i)
        icons::pixmap(QStringLiteral("menu"), QStringLiteral("#%1").arg(i, 6, 16, QLatin1Char('0')), 4);
    // Still held: 511 keys came after it, and asking again makes it the newest.
    EXPECT_EQ(icons::pixmap(QStringLiteral("truck"), QStringLiteral("#123456"), 6).cacheKey(), first.cacheKey());
    for (int i = 0; i < icons::PIXMAP_CACHE_SIZE; ++i)
        icons::pixmap(QStringLiteral("menu"), QStringLiteral("#A%1").arg(i, 5, 16, QLatin1Char('0')), 4);
    EXPECT_NE(icons::pixmap(QStringLiteral("truck"), QStringLiteral("#123456"), 6).cacheKey(), first.cacheKey());
}

bool has_looks(const QIcon& icon, QIcon::Mode mode, QIcon::State state)
{
    return !icon.availableSizes(mode, state).isEmpty();
}

// Without an active colour an icon has its normal and disabled looks; with one, four.
TEST(IconSet, IconLooks)
{
    for (const QString& active : {QString(), QStringLiteral("")}) {
        const QIcon plain = icons::icon(QStringLiteral("save"), QStringLiteral("#112233"), 20, active);
        EXPECT_TRUE(has_looks(plain, QIcon::Normal, QIcon::Off));
        EXPECT_FALSE(has_looks(plain, QIcon::Normal, QIcon::On));
        EXPECT_FALSE(has_looks(plain, QIcon::Active, QIcon::Off));
        EXPECT_TRUE(has_looks(plain, QIcon::Disabled, QIcon::Off));
    }
    const QIcon full = icons::icon(QStringLiteral("save"), QStringLiteral("#112233"), 20, QStringLiteral("#FFFFFF"));
    EXPECT_TRUE(has_looks(full, QIcon::Normal, QIcon::On));
    EXPECT_TRUE(has_looks(full, QIcon::Active, QIcon::Off));
    // The disabled look is the fixed grey, whatever the icon's colour.
    const QImage disabled = full.pixmap(QSize(20, 20), 2.0, QIcon::Disabled).toImage();
    EXPECT_EQ(disabled.pixelColor(14, 20).rgb(), QColor(QStringLiteral("#A0AEC0")).rgb());
}

std::string size_text(const QSize& size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

QList<QSize> squares(std::initializer_list<int> sides)
{
    QList<QSize> result;
    for (const int side : sides)
        result.append(QSize(side, side));
    return result;
}

class AppIconTest : public ::testing::Test {
protected:
    QString folder() const { return env.root(); }
    void save_image(const QString& name, const QSize& size, const char* format)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(QStringLiteral("#336699")));
        ASSERT_TRUE(image.save(folder() + QLatin1Char('/') + name, format));
    }
    static QStringList sizes_of(const QIcon& icon)
    {
        QStringList result;
        for (const QSize& size : icon.availableSizes())
            result.append(QString::fromStdString(size_text(size)));
        result.sort();
        return result;
    }
    static QStringList texts(const QList<QSize>& list)
    {
        QStringList result;
        for (const QSize& size : list)
            result.append(QString::fromStdString(size_text(size)));
        result.sort();
        return result;
    }
    TempEnv env;
};

// With no icon file, the drawn mark serves in exactly the nine sizes.
TEST_F(AppIconTest, DrawnMarkInNineSizes)
{
    const QIcon icon = icons::app_icon_from(folder());
    EXPECT_EQ(sizes_of(icon), texts(squares({16, 20, 24, 32, 40, 48, 64, 128, 256})));
    EXPECT_EQ(icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              icons::app_mark(64).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// A large app.png keeps its own size and gives all nine standard sizes.
TEST_F(AppIconTest, PngCompletedWithTheNineSizes)
{
    save_image(QStringLiteral("app.png"), QSize(512, 512), "PNG");
    EXPECT_EQ(sizes_of(icons::app_icon_from(folder())), texts(squares({512, 16, 20, 24, 32, 40, 48, 64, 128, 256})));
}

// An app.ico that does not load gives way to app.png.
TEST_F(AppIconTest, BrokenIcoGivesWayToPng)
{
    ASSERT_TRUE(write_text(folder() + QStringLiteral("/app.ico"), QByteArray("not an icon")));
    save_image(QStringLiteral("app.png"), QSize(512, 512), "PNG");
    EXPECT_TRUE(sizes_of(icons::app_icon_from(folder())).contains(QStringLiteral("512x512")));
}

// Only widths count: a 256 × 128 image is size 256, and the 64 made from it is 64 × 32.
TEST_F(AppIconTest, WidthsAloneAreCompared)
{
    save_image(QStringLiteral("app.png"), QSize(256, 128), "PNG");
    const QStringList sizes = sizes_of(icons::app_icon_from(folder()));
    EXPECT_TRUE(sizes.contains(QStringLiteral("256x128")));
    EXPECT_FALSE(sizes.contains(QStringLiteral("256x256")));
    EXPECT_TRUE(sizes.contains(QStringLiteral("64x32")));
    EXPECT_EQ(sizes.size(), 9);
}

// A small app.ico is scaled up to the sizes it lacks.
TEST_F(AppIconTest, SmallIcoScaledUp)
{
    if (!QImageWriter::supportedImageFormats().contains("ico"))
        GTEST_SKIP() << "no ico image format";
    save_image(QStringLiteral("app.ico"), QSize(32, 32), "ICO");
    EXPECT_EQ(sizes_of(icons::app_icon_from(folder())), texts(squares({16, 20, 24, 32, 40, 48, 64, 128, 256})));
}

// The application icon is built once per process.
TEST_F(AppIconTest, AppIconIsBuiltOnce)
{
    EXPECT_EQ(icons::app_icon().cacheKey(), icons::app_icon().cacheKey());
    EXPECT_EQ(icons::app_icon().availableSizes().size() >= 9, true);
}

struct BrandCase {
    int width;
    int height;
};

class BrandMarkTest : public ::testing::TestWithParam<BrandCase> {};

// The brand mark keeps 240:172, halves of a pixel going to the even neighbour.
TEST_P(BrandMarkTest, KeepsTheAspectRatio)
{
    const QPixmap mark = icons::brand_mark(GetParam().width);
    EXPECT_EQ(mark.size(), QSize(GetParam().width, GetParam().height));
    EXPECT_EQ(mark.devicePixelRatio(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Widths, BrandMarkTest,
                         ::testing::Values(BrandCase{112, 80}, BrandCase{240, 172}, BrandCase{30, 22}, BrandCase{90, 64}),
                         [](const ::testing::TestParamInfo<BrandCase>& info) {
                             return "Width" + std::to_string(info.param.width);
                         });

// The default brand mark is 112 wide, transparent around the truck.
TEST(Marks, BrandMarkDefaultAndGround)
{
    const QImage mark = icons::brand_mark().toImage();
    EXPECT_EQ(mark.size(), QSize(112, 80));
    EXPECT_EQ(mark.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(mark.pixelColor(112 * 40 / 240, (80 - 1) * 20 / 172).alpha(), 255);  // inside the card
}

// The application mark is a rounded tile: transparent outside the corner radius, opaque inside.
TEST(Marks, AppMarkTile)
{
    const QImage mark = icons::app_mark(64).toImage();
    EXPECT_EQ(mark.size(), QSize(64, 64));
    EXPECT_EQ(mark.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(mark.pixelColor(63, 63).alpha(), 0);
    EXPECT_EQ(mark.pixelColor(14, 1).alpha(), 255);
    EXPECT_EQ(mark.pixelColor(32, 60).alpha(), 255);
    EXPECT_TRUE(QSvgRenderer(icons::APP_MARK_SVG().toUtf8()).isValid());
    EXPECT_EQ(QSvgRenderer(icons::BRAND_MARK_SVG().toUtf8()).viewBoxF(), QRectF(0, 40, 240, 172));
}

}  // namespace
