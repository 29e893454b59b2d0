// Fonts, applying the look and the global style sheet.
#include "app/config.h"
#include "app/core/log.h"
#include "app/ui/theme/theme.h"
#include "app/ui/wheelguard.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/digit_boxes.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "support/look_back.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTableWidget>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QSvgRenderer>
#include <QWheelEvent>

#include <cmath>
#include <memory>

using namespace testing_support;
namespace theme = app::ui::theme;
namespace applog = app::core::log;

namespace {

const QString kNotoRegular = QStringLiteral("/usr/share/fonts/truetype/noto/NotoSansArabicUI-Regular.ttf");

class FontsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        applog::setup_file(env.root() + QStringLiteral("/app.log"));
        folder = env.root() + QStringLiteral("/fonts");
        QDir().mkpath(folder);
    }
    void TearDown() override { applog::shutdown(); }
    QString log_text() const { return QString::fromUtf8(read_bytes(env.root() + QStringLiteral("/app.log"))); }
    void copy_font(const QString& source, const QString& name)
    {
        if (!QFile::exists(source))
            GTEST_SKIP() << "font not installed: " << source.toStdString();
        ASSERT_TRUE(QFile::copy(source, folder + QLatin1Char('/') + name));
    }
    // Never Tahoma, even where it is installed: the packaged Persian face.
    QString system_fallback() const { return QStringLiteral("Noto Sans Arabic UI"); }

    TempEnv env;
    QString folder;
};

// With no font file the interface falls back to a system face, and says so once per folder:
// a folder is registered once per process.
TEST_F(FontsTest, NoFontsFallsBackAndLogsOnce)
{
    EXPECT_EQ(theme::load_fonts_from(folder), system_fallback());
    EXPECT_EQ(theme::load_fonts_from(folder), system_fallback());
    EXPECT_EQ(theme::load_fonts_from(folder + QStringLiteral("/missing")), system_fallback());
    EXPECT_EQ(log_text().count(QStringLiteral("WARNING app.ui.theme: no bundled font loaded from ") + folder), 2);
}

// A file whose name says Regular stands in for the missing configured family, with a warning.
TEST_F(FontsTest, RegularFileStandsInWithAWarning)
{
    copy_font(kNotoRegular, QStringLiteral("FOO-REGULAR.TTF"));
    EXPECT_EQ(theme::load_fonts_from(folder), QStringLiteral("Noto Sans Arabic UI"));
    EXPECT_TRUE(log_text().contains(
        QStringLiteral("font family 'Vazirmatn UI FD' not among loaded ['Noto Sans Arabic UI']; using 'Noto Sans Arabic UI'")))
        << log_text().toStdString();
}

// Without a regular file the first loaded family serves, silently; a broken file is skipped with a warning.
TEST_F(FontsTest, BrokenFileSkippedOtherFilesCount)
{
    copy_font(kNotoRegular, QStringLiteral("b-bold.ttf"));
    ASSERT_TRUE(write_text(folder + QStringLiteral("/a-regular.ttf"), QByteArray("not a font")));
    EXPECT_EQ(theme::load_fonts_from(folder), QStringLiteral("Noto Sans Arabic UI"));
    const QString text = log_text();
    EXPECT_TRUE(text.contains(QStringLiteral("bundled font failed to load: ") + folder + QStringLiteral("/a-regular.ttf")));
    EXPECT_FALSE(text.contains(QStringLiteral("not among loaded")));
    EXPECT_FALSE(text.contains(QStringLiteral("falling back")));
}

// The interface's three font fallbacks are the theme's warnings: each is
// logged under the theme's name, though the registration is shared with the
// report renderer.
TEST_F(FontsTest, WarningsCarryTheThemesName)
{
    if (!QFile::exists(kNotoRegular))
        GTEST_SKIP() << "font not installed: " << kNotoRegular.toStdString();
    const QString stands_in = folder + QStringLiteral("/stands-in");
    const QString broken = folder + QStringLiteral("/broken");
    const QString empty = folder + QStringLiteral("/empty");
    for (const QString& sub : {stands_in, broken, empty})
        ASSERT_TRUE(QDir().mkpath(sub));
    ASSERT_TRUE(QFile::copy(kNotoRegular, stands_in + QStringLiteral("/foo-regular.ttf")));
    ASSERT_TRUE(QFile::copy(kNotoRegular, broken + QStringLiteral("/b-bold.ttf")));
    ASSERT_TRUE(write_text(broken + QStringLiteral("/a-regular.ttf"), QByteArray("not a font")));
    const struct {
        QString folder;
        QString message;
    } rows[] = {
        {stands_in, QStringLiteral("font family 'Vazirmatn UI FD' not among loaded ")},
        {broken, QStringLiteral("bundled font failed to load: ") + broken + QStringLiteral("/a-regular.ttf")},
        {empty, QStringLiteral("no bundled font loaded from ") + empty},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message.toStdString());
        theme::load_fonts_from(row.folder);
        const QStringList lines = log_text().split(QLatin1Char('\n')).filter(row.message);
        ASSERT_EQ(lines.size(), 1) << log_text().toStdString();
        const QRegularExpressionMatch logged =
            QRegularExpression(QStringLiteral(" WARNING (\\S+): ")).match(lines.first());
        ASSERT_TRUE(logged.hasMatch()) << lines.first().toStdString();
        EXPECT_EQ(logged.captured(1).toStdString(), "app.ui.theme");
    }
}

// The Black weight's file names two families; the configured one is chosen, not the first.
TEST_F(FontsTest, BlackWeightDoesNotWin)
{
    copy_font(app::config::FONTS_DIR() + QStringLiteral("/Vazirmatn-UI-FD-Black.ttf"), QStringLiteral("Vazirmatn-UI-FD-Black.ttf"));
    EXPECT_EQ(theme::load_fonts_from(folder), QStringLiteral("Vazirmatn UI FD"));
    EXPECT_EQ(log_text(), QString());
}

// The shared test application's look when a test starts, put back when it ends.
using LookBefore = testing_support::LookBack;

// Puts the shared test application back as it was, for the tests that follow.
class LookTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        look_before.put_back();
    }
    TempEnv env;
    LookBefore look_before;
};

// apply sets theme, font, Fusion, palette, the single wheel guard and sheet; a null theme keeps the palette.
TEST_F(LookTest, ApplySetsTheWholeLook)
{
    theme::apply(*qApp);
    EXPECT_EQ(theme::current_theme(), QStringLiteral("light"));
    EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(QStringLiteral("#F3F5F9")));
    theme::apply(*qApp, QStringLiteral("dark"));
    EXPECT_EQ(theme::C()[u"bg"], QStringLiteral("#0F172A"));
    EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(QStringLiteral("#0F172A")));
    EXPECT_EQ(qApp->palette().color(QPalette::Disabled, QPalette::Text), QColor(QStringLiteral("#6F819E")));
    EXPECT_EQ(qApp->palette().color(QPalette::HighlightedText), QColor(Qt::white));
    EXPECT_EQ(qApp->font().family(), theme::load_fonts());
    EXPECT_EQ(qApp->font().pointSizeF(), 10.0);
    EXPECT_EQ(qApp->font().hintingPreference(), QFont::PreferNoHinting);
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("background: #0F172A")));
    EXPECT_EQ(app::ui::wheelguard::install(qApp), app::ui::wheelguard::install(qApp));
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&combo, &wheel);
    EXPECT_EQ(combo.currentIndex(), 0);
    qApp->setStyleSheet(QString());
    EXPECT_EQ(qApp->style()->name(), QStringLiteral("fusion"));
}

std::string theme_name(const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); }

class SheetTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override { theme::set_theme(GetParam()); }
    void TearDown() override { theme::set_theme(QStringLiteral("light")); }
};

// Every word in braces is replaced by a palette colour; a misspelt key would leave it empty.
TEST_P(SheetTest, EveryColourIsFilledIn)
{
    const QString sheet = theme::stylesheet();
    EXPECT_FALSE(QRegularExpression(QStringLiteral("\\{[a-z0-9_]+\\}")).match(sheet).hasMatch());
    EXPECT_FALSE(QRegularExpression(QStringLiteral(":\\s*;|:\\s*\\)|stop:\\d(\\.\\d+)?\\s*,")).match(sheet).hasMatch());
    EXPECT_EQ(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
    // Grid lines take the theme's border colour: never light lines across a dark table.
    EXPECT_TRUE(sheet.contains(QStringLiteral("gridline-color: %1;").arg(theme::C()[u"border"])));
    EXPECT_FALSE(sheet.contains(QStringLiteral("#EEF2F6")));
    // The text's family and size are the application font's, never a rule's
    // over every widget, which would be matched and resolved for each of them.
    EXPECT_FALSE(sheet.contains(QStringLiteral("font-family")));
    EXPECT_FALSE(QRegularExpression(QStringLiteral("(^|\\})\\s*(\\*|QWidget)\\s*\\{[^}]*font")).match(sheet).hasMatch());
}

// Cards take the surface and border of the theme.
TEST_P(SheetTest, CardRuleFollowsTheTheme)
{
    const theme::Palette& c = theme::C();
    EXPECT_TRUE(theme::stylesheet()
                    .contains(QStringLiteral("#Card, QFrame#Card { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                  .arg(c[u"surface"], c[u"border"])));
}

INSTANTIATE_TEST_SUITE_P(Themes, SheetTest,
                         ::testing::Values(QStringLiteral("light"), QStringLiteral("slate"), QStringLiteral("dark"),
                                           QStringLiteral("midnight")),
                         theme_name);

// The names the kit and pages set are all styled.
TEST(StylesheetNames, EveryObjectNameHasARule)
{
    const QString sheet = theme::stylesheet();
    const QStringList names = QStringLiteral(
        "Content Sidebar BrandTitle BrandSub BrandRule NavGroup NavButton SidebarFooter TopBar PageTitle PageSubtitle "
        "Chip ChipWarn ChipDanger Card CardTitle CardHint SectionTitle Muted KpiTitle KpiValue KpiUnit MoneyEdit "
        "FieldLabel Words Primary Success Danger Ghost HelpLink Transparent SurfacePane Toast Banner BannerDanger "
        "ResultBox NavMore").split(QLatin1Char(' '));
    ASSERT_EQ(names.size(), 37);
    for (const QString& name : names)
        EXPECT_TRUE(QRegularExpression(QLatin1Char('#') + name + QStringLiteral("[ ,:{\\[]")).match(sheet).hasMatch())
            << name.toStdString();
    for (const char* property : {"[invalid=\"true\"]", "[compact=\"true\"]", "[readOnly=\"true\"]"})
        EXPECT_TRUE(sheet.contains(QLatin1String(property))) << property;
}

// The check mark the sheet points to exists and is a readable drawing.
TEST(StylesheetNames, CheckMarkResolves)
{
    const QString sheet = theme::stylesheet();
    EXPECT_TRUE(sheet.contains(QStringLiteral("image: url(\"%1\")").arg(theme::check_mark_url())));
    QFile file(theme::check_mark_url());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QSvgRenderer(file.readAll()).isValid());
}

struct PaintCase {
    const char* name;
    std::function<QWidget*()> make;
    const char* key;  // palette key of the background
};

class SheetPaintTest : public ::testing::TestWithParam<std::tuple<QString, PaintCase>> {
protected:
    void TearDown() override { theme::set_theme(QStringLiteral("light")); }
};

// Styled widgets really paint the colour their rule names, in every theme.
TEST_P(SheetPaintTest, WidgetPaintsItsBackground)
{
    const auto& [theme_key, paint] = GetParam();
    theme::set_theme(theme_key);
    QWidget host;
    host.setStyleSheet(theme::stylesheet());
    host.setLayoutDirection(Qt::RightToLeft);
    QWidget* widget = paint.make();
    widget->setParent(&host);
    widget->resize(160, 40);
    host.resize(160, 40);
    host.show();
    const QImage image = widget->grab().toImage();
    EXPECT_EQ(image.pixelColor(4, image.height() / 2), QColor(theme::C()[QString::fromLatin1(paint.key)]))
        << paint.name << " in " << theme_key.toStdString();
}

QPushButton* named_button(const QString& name, bool enabled = true)
{
    auto* button = new QPushButton(QStringLiteral("ذخیره"));
    button->setObjectName(name);
    button->setEnabled(enabled);
    return button;
}

INSTANTIATE_TEST_SUITE_P(
    Widgets, SheetPaintTest,
    ::testing::Combine(
        ::testing::Values(QStringLiteral("light"), QStringLiteral("dark")),
        ::testing::Values(
            PaintCase{"Primary", [] { return named_button(QStringLiteral("Primary")); }, "primary"},
            PaintCase{"PrimaryDisabled", [] { return named_button(QStringLiteral("Primary"), false); }, "primary_soft"},
            PaintCase{"Success", [] { return named_button(QStringLiteral("Success")); }, "success"},
            PaintCase{"PlainDisabled", [] { return named_button(QString(), false); }, "surface2"},
            PaintCase{"InvalidEdit",
                      [] {
                          auto* edit = new QLineEdit;
                          edit->setProperty("invalid", true);
                          return edit;
                      },
                      "input_invalid_bg"},
            PaintCase{"ReadOnlyEdit",
                      [] {
                          auto* edit = new QLineEdit;
                          edit->setReadOnly(true);
                          return edit;
                      },
                      "surface2"},
            PaintCase{"Card",
                      [] {
                          auto* frame = new QFrame;
                          frame->setObjectName(QStringLiteral("Card"));
                          return frame;
                      },
                      "surface"},
            PaintCase{"Toast",
                      [] {
                          auto* frame = new QFrame;
                          frame->setObjectName(QStringLiteral("Toast"));
                          return frame;
                      },
                      "sidebar"})),
    [](const ::testing::TestParamInfo<std::tuple<QString, PaintCase>>& info) {
        return std::get<0>(info.param).toStdString() + "_" + std::get<1>(info.param).name;
    });

// The relative luminance of a colour, as the WCAG contrast ratio uses it.
double wcag_luminance(const QColor& colour)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double wcag_contrast(const QColor& a, const QColor& b)
{
    const double la = wcag_luminance(a);
    const double lb = wcag_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The CIE76 distance of two colours in CIELAB: about 2 is the least a viewer
// notices, 25 plainly another colour.
double cie76_distance(const QColor& one, const QColor& other)
{
    const auto lab = [](const QColor& colour) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const double r = linear(colour.redF());
        const double g = linear(colour.greenF());
        const double b = linear(colour.blueF());
        const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
        const double fx = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
        const double fy = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
        const double fz = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
        return std::array<double, 3>{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
    };
    const auto a = lab(one);
    const auto b = lab(other);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The colours a user sees in an area of a painted widget: the commonest
// colour is the background, the pixel that stands out from it most the text.
struct InkOnGround {
    QColor background;
    QColor text;
    double ratio() const { return wcag_contrast(text, background); }
};

InkOnGround ink_on_ground(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    InkOnGround seen;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            seen.background = QColor::fromRgb(it.key());
        }
    }
    seen.text = seen.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (wcag_contrast(QColor::fromRgb(it.key()), seen.background) > seen.ratio())
            seen.text = QColor::fromRgb(it.key());
    }
    return seen;
}

// Applies a whole theme to the application, as a user's choice does, and
// puts the shared test application back afterwards.
class ThemedInputPaint : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override { theme::apply(*qApp, GetParam()); }
    void TearDown() override
    {
        look_before.put_back();
    }
    // Shows `widget` in a right-to-left window and grabs the window.
    QImage painted(QWidget* widget)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(widget);
        window->show();
        QApplication::processEvents();
        return window->grab().toImage();
    }
    // The area of `part` inside the window, without its frame.
    QRect inside(const QWidget* part, int inset = 3) const
    {
        return QRect(part->mapTo(window.get(), QPoint(0, 0)), part->size()).adjusted(inset, inset, -inset, -inset);
    }
    std::unique_ptr<QWidget> window;
    LookBefore look_before;
};

struct InputWidgetCase {
    const char* name;
    // The widget, and the part of it that shows the text.
    std::function<std::pair<QWidget*, QWidget*>()> make;
};

const InputWidgetCase kInputWidgets[] = {
    {"Plate",
     [] {
         auto* p = new app::ui::widgets::PlateEdit;
         p->setValue({{"plate_two", "74"}, {"plate_letter", QStringLiteral("ب")}, {"plate_three", "818"},
                      {"plate_iran", "31"}});
         return std::pair<QWidget*, QWidget*>(p, p->three);
     }},
    {"PlateLetter",
     [] {
         auto* p = new app::ui::widgets::PlateEdit;
         p->setValue({{"plate_two", "74"}, {"plate_letter", QStringLiteral("ب")}});
         return std::pair<QWidget*, QWidget*>(p, p->letter);
     }},
    {"Card",
     [] {
         auto* d = new app::ui::widgets::DigitBoxes;
         d->set_value(QStringLiteral("6037991234567893"));
         return std::pair<QWidget*, QWidget*>(d, d->cells[0]);
     }},
    {"Sheba",
     [] {
         auto* d = new app::ui::widgets::DigitBoxes(QStringLiteral("sheba"));
         d->set_value(QStringLiteral("IR820540102680020817909002"));
         return std::pair<QWidget*, QWidget*>(d, d->cells[0]);
     }},
    {"Money",
     [] {
         auto* m = new app::ui::widgets::MoneyEdit;
         m->setValue(12500000);
         return std::pair<QWidget*, QWidget*>(m, m);
     }},
    {"Date",
     [] {
         auto* d = new app::ui::widgets::DateEdit(QStringLiteral("1403/07/15"));
         return std::pair<QWidget*, QWidget*>(d, d->edit);
     }},
    {"SearchCombo",
     [] {
         auto* s = new app::ui::widgets::SearchCombo;
         s->set_items({{QStringLiteral("رضا احمدی"), 1}});
         s->set_data(1);
         return std::pair<QWidget*, QWidget*>(s, s->lineEdit());
     }},
    {"LineEdit",
     [] {
         auto* e = new QLineEdit(QStringLiteral("باربری"));
         return std::pair<QWidget*, QWidget*>(e, e);
     }},
    {"Combo",
     [] {
         auto* c = new QComboBox;
         c->addItem(QStringLiteral("تهران"));
         c->setMinimumWidth(160);
         return std::pair<QWidget*, QWidget*>(c, c);
     }},
    {"Spin",
     [] {
         auto* s = new QSpinBox;
         s->setRange(0, 99999);
         s->setValue(1234);
         return std::pair<QWidget*, QWidget*>(s, s->findChild<QLineEdit*>());
     }},
    {"TextBox",
     [] {
         auto* t = new QPlainTextEdit(QStringLiteral("نشانی باربری"));
         t->setFixedHeight(80);
         return std::pair<QWidget*, QWidget*>(t, t->viewport());
     }},
};

// Typed text stands out from its box in every input widget and every theme
// (WCAG AA, 4.5:1), judged on the painted pixels.
TEST_P(ThemedInputPaint, InputTextIsReadable)
{
    for (const InputWidgetCase& input : kInputWidgets) {
        const auto [widget, part] = input.make();
        const QImage image = painted(widget);
        QRect area = inside(part);
        if (qobject_cast<QComboBox*>(part)) {
            QStyleOptionComboBox option;
            option.initFrom(part);
            const QRect field = part->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, part);
            area = QRect(part->mapTo(window.get(), field.topLeft()), field.size()).adjusted(2, 2, -2, -2);
        }
        const InkOnGround seen = ink_on_ground(image, area);
        EXPECT_GE(seen.ratio(), 4.5) << input.name << " in " << GetParam().toStdString() << ": text "
                                     << seen.text.name().toStdString() << " on " << seen.background.name().toStdString();
    }
}

// No white line or ring on a dark page: a tab bar over its pages and a list
// with grid lines show nothing near white in the dark themes.
TEST_P(ThemedInputPaint, NoWhiteLinesOnDarkPages)
{
    if (!theme::is_dark())
        GTEST_SKIP() << "a light theme";
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* tabs = new QTabWidget;
    tabs->setDocumentMode(true);
    tabs->addTab(new QWidget, QStringLiteral("هزینه‌ها"));
    tabs->addTab(new QWidget, QStringLiteral("درآمدهای متفرقه"));
    tabs->setMinimumSize(400, 120);
    auto* list = new QTableWidget(3, 2);
    list->setShowGrid(true);
    layout->addWidget(tabs);
    layout->addWidget(list);
    const QImage image = painted(page);
    int near_white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            near_white += wcag_luminance(image.pixelColor(x, y)) > 0.7 ? 1 : 0;
    EXPECT_EQ(near_white, 0) << GetParam().toStdString();
}

// The month sheet of the date entry shows its days readably in every theme.
TEST_P(ThemedInputPaint, CalendarDaysAreReadable)
{
    app::ui::widgets::JalaliCalendar calendar;
    calendar.open_at(&calendar, QStringLiteral("1403/07/15"));
    QApplication::processEvents();
    const QImage image = calendar.grab().toImage();
    int plain_days = 0;
    for (int i = 0; i < calendar.cells.size(); ++i) {
        const QPushButton* cell = calendar.cells[i];
        if (!cell->isEnabled() || i % 7 == 6 || cell->text() == QStringLiteral("15"))
            continue;
        ++plain_days;
        const InkOnGround seen = ink_on_ground(image, cell->geometry().adjusted(3, 3, -3, -3));
        EXPECT_GE(seen.ratio(), 4.5) << "day " << cell->text().toStdString() << " in " << GetParam().toStdString()
                                     << ": " << seen.text.name().toStdString() << " on "
                                     << seen.background.name().toStdString();
        break;
    }
    EXPECT_EQ(plain_days, 1);
    calendar.hide();
}

// A disabled button looks disabled beside the enabled one of its kind: its
// background or its label takes plainly another colour, and the label can
// still be read.
TEST_P(ThemedInputPaint, DisabledButtonsLookDisabled)
{
    for (const char* kind : {"", "Primary", "Success", "Danger", "Ghost"}) {
        InkOnGround looks[2];
        for (const bool enabled : {true, false}) {
            auto* button = new QPushButton(QStringLiteral("ثبت پرداخت"));
            button->setObjectName(QString::fromLatin1(kind));
            button->setEnabled(enabled);
            const QImage image = painted(button);
            looks[enabled ? 0 : 1] = ink_on_ground(image, inside(button, 5));
        }
        const InkOnGround& on = looks[0];
        const InkOnGround& off = looks[1];
        EXPECT_GE(std::max(cie76_distance(on.background, off.background), cie76_distance(on.text, off.text)), 25.0)
            << "'" << kind << "' in " << GetParam().toStdString() << ": enabled " << on.text.name().toStdString()
            << " on " << on.background.name().toStdString() << ", disabled " << off.text.name().toStdString() << " on "
            << off.background.name().toStdString();
        EXPECT_GE(off.ratio(), 2.0) << "'" << kind << "' in " << GetParam().toStdString() << ": disabled label "
                                    << off.text.name().toStdString() << " on " << off.background.name().toStdString();
    }
}

// An enabled button that shows only its icon (print, Excel, the day arrows)
// draws it plainly on its ground, and plainly apart from the disabled one.
TEST_P(ThemedInputPaint, IconOnlyButtonsLookEnabled)
{
    for (const char* icon : {"print", "excel", "chevron_left"}) {
        InkOnGround looks[2];
        for (const bool enabled : {true, false}) {
            QPushButton* button = app::ui::widgets::button(QString(), QString::fromLatin1(icon), {}, {});
            button->setEnabled(enabled);
            const QImage image = painted(button);
            looks[enabled ? 0 : 1] = ink_on_ground(image, inside(button, 5));
        }
        EXPECT_GE(looks[0].ratio(), 4.5) << icon << " in " << GetParam().toStdString() << ": "
                                         << looks[0].text.name().toStdString() << " on "
                                         << looks[0].background.name().toStdString();
        EXPECT_GE(cie76_distance(looks[0].text, looks[1].text), 25.0)
            << icon << " in " << GetParam().toStdString() << ": enabled " << looks[0].text.name().toStdString()
            << ", disabled " << looks[1].text.name().toStdString();
    }
}

// A tick box reached by Tab shows that it has the keyboard, ticked or not: its
// box is painted in plainly other colours than without the focus.
TEST_P(ThemedInputPaint, TickBoxShowsItsFocus)
{
    for (const bool ticked : {false, true}) {
        auto* holder = new QWidget;
        auto* row = new QVBoxLayout(holder);
        auto* before = new QLineEdit;
        auto* box = new QCheckBox(QStringLiteral("بدهکار"));
        box->setChecked(ticked);
        row->addWidget(before);
        row->addWidget(box);
        painted(holder);
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        before->setFocus();
        QApplication::processEvents();
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QRect area(box->mapTo(window.get(), indicator.topLeft()), indicator.size());
        const QImage unfocused = window->grab().toImage().copy(area);
        QTest::keyClick(before, Qt::Key_Tab);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), box);
        const QImage focused = window->grab().toImage().copy(area);
        double farthest = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                farthest = std::max(farthest, cie76_distance(unfocused.pixelColor(x, y), focused.pixelColor(x, y)));
        EXPECT_GE(farthest, 25.0) << (ticked ? "ticked" : "not ticked") << " in " << GetParam().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemedInputPaint,
                         ::testing::Values(QStringLiteral("light"), QStringLiteral("slate"), QStringLiteral("dark"),
                                           QStringLiteral("midnight")),
                         theme_name);

}  // namespace
