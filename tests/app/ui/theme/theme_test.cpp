// Palette and themes, the theme and scale files, and their failures.
#include "app/core/log.h"
#include "app/ui/theme/theme.h"
#include "support/temp_env.h"

#include <QDir>
#include <QRegularExpression>

using namespace testing_support;
namespace theme = app::ui::theme;
namespace applog = app::core::log;

namespace {

// Checks the theme and scale settings against real files in a temporary data folder: what is read,
// written, logged and left in memory. The fixture owns that folder and a log file under its root,
// which the failure tests read back. The parameterised tests plant one file content per case and
// then load it, while the plain tests save or switch first and then look at the bytes on disk or
// the live palette. The chosen theme is shared by the whole process, so teardown sets light again
// and one test's choice doesn't reach the next.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { applog::setup_file(env.root() + QStringLiteral("/app.log")); }
    void TearDown() override
    {
        theme::set_theme(QStringLiteral("light"));
        // TearDown runs before the fixture's members are destroyed, so logging ends while env,
        // which owns the log's folder, still exists.
        applog::shutdown();
    }
    // The log is read from disk anew at each call, so an expectation on it also needs the line to
    // have reached the file by then.
    QString log_text() const { return QString::fromUtf8(read_bytes(env.root() + QStringLiteral("/app.log"))); }
    QString data_file(const QString& name) const { return env.data() + QLatin1Char('/') + name; }

    TempEnv env;
};

// An empty QByteArray and std::nullopt are different cases: the first writes a file of zero bytes,
// the second leaves the file absent.
struct FileCase {
    const char* name;
    std::optional<QByteArray> content;  // nothing: no file at all
    const char* expected;
};

// GoogleTest appends this to the test's name, so each case name must be unique in its suite and
// made of letters, digits or underscores.
std::string case_name(const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from ThemeTest.
class SavedThemeTest : public ThemeTest, public ::testing::WithParamInterface<FileCase> {};

// The theme file is trimmed, matched exactly, and anything else gives light.
TEST_P(SavedThemeTest, ReadsTheKeyOrFallsBackToLight)
{
    if (GetParam().content) {
        ASSERT_TRUE(write_text(data_file(QStringLiteral("ui_theme.txt")), *GetParam().content));
    }
    EXPECT_EQ(theme::saved_theme(), QString::fromLatin1(GetParam().expected));
}

// The byte order mark stands in a literal of its own because a hex escape takes every hex digit
// after it: joined to "dark", \xBF would swallow the "da" too.
INSTANTIATE_TEST_SUITE_P(
    Files, SavedThemeTest,
    ::testing::Values(FileCase{"DarkWithLineBreak", QByteArray("dark\n"), "dark"},
                      FileCase{"MidnightWithSpaces", QByteArray("  midnight  "), "midnight"},
                      FileCase{"Slate", QByteArray("slate"), "slate"},
                      FileCase{"CapitalLetter", QByteArray("Dark"), "light"},
                      FileCase{"Empty", QByteArray(""), "light"},
                      FileCase{"Missing", std::nullopt, "light"},
                      FileCase{"ByteOrderMark", QByteArray("\xEF\xBB\xBF" "dark"), "light"},
                      FileCase{"NotUtf8", QByteArray("dark\xFF"), "light"},
                      FileCase{"UnknownKey", QByteArray("sepia"), "light"}),
    case_name);

// The file holds the key alone, and an unknown key is saved as light.
TEST_F(ThemeTest, SaveWritesTheKeyAlone)
{
    EXPECT_TRUE(theme::save_theme(QStringLiteral("slate")));
    EXPECT_EQ(read_bytes(data_file(QStringLiteral("ui_theme.txt"))), QByteArray("slate"));
    // Saving an unknown key still returns true: the result tells whether the file was written, not
    // whether the key was known.
    EXPECT_TRUE(theme::save_theme(QStringLiteral("sepia")));
    EXPECT_EQ(read_bytes(data_file(QStringLiteral("ui_theme.txt"))), QByteArray("light"));
}

// A choice that cannot be written is reported to the caller and logged, and
// the theme in memory stays as it was.
TEST_F(ThemeTest, SaveFailureIsReportedNotLost)
{
    // Dark differs from both the fallback light and the rejected midnight, so the last check can
    // tell an untouched theme from either.
    theme::set_theme(QStringLiteral("dark"));
    // A folder takes the file's name, so opening it for writing fails without any change of
    // permissions.
    ASSERT_TRUE(QDir().mkpath(data_file(QStringLiteral("ui_theme.txt"))));
    EXPECT_FALSE(theme::save_theme(QStringLiteral("midnight")));
    EXPECT_TRUE(log_text().contains(QStringLiteral("WARNING app.ui.theme: cannot write"))) << log_text().toStdString();
    EXPECT_EQ(theme::current_theme(), QStringLiteral("dark"));
}

// Every theme fills the same 30 keys in the light order with "#RRGGBB" colours.
TEST_F(ThemeTest, EveryThemeFillsTheThirtyKeysInLightOrder)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    const QStringList light_keys = theme::_LIGHT().keys();
    ASSERT_EQ(light_keys.size(), 30);
    EXPECT_EQ(light_keys.first(), QStringLiteral("bg"));
    EXPECT_EQ(light_keys.last(), QStringLiteral("teal"));
    // The number of colours each theme sets itself, by its position in THEMES(), so a new theme
    // needs an entry here. The 29 is all 30 keys but sidebar_active, which no theme sets and which
    // therefore keeps light's white.
    const QList<int> override_counts{0, 8, 29, 29};
    for (int i = 0; i < theme::THEMES().size(); ++i) {
        const theme::Theme& entry = theme::THEMES()[i];
        EXPECT_EQ(entry.colors.size(), override_counts[i]) << entry.key.toStdString();
        EXPECT_FALSE(entry.colors.contains(u"sidebar_active"));
        EXPECT_EQ(theme::set_theme(entry.key), entry.key);
        EXPECT_EQ(theme::C().keys(), light_keys);
        for (const auto& [key, value] : theme::C().entries())
            EXPECT_TRUE(hex.match(value).hasMatch()) << key.toStdString() << " " << value.toStdString();
        EXPECT_EQ(theme::C()[u"sidebar_active"], QStringLiteral("#FFFFFF"));
    }
}

// A switch refills the one live map: light values return, a held reference follows.
TEST_F(ThemeTest, SwitchRefillsTheLivePaletteInPlace)
{
    const theme::Palette& held = theme::C();
    theme::set_theme(QStringLiteral("slate"));
    EXPECT_EQ(held[u"muted"], QStringLiteral("#64748B"));
    EXPECT_EQ(held[u"bg"], QStringLiteral("#EAEEF4"));
    EXPECT_FALSE(theme::is_dark());
    theme::set_theme(QStringLiteral("midnight"));
    EXPECT_EQ(held[u"bg"], QStringLiteral("#111C33"));
    EXPECT_TRUE(theme::is_dark());
    // Dark sets 29 keys of its own, so equality with the light palette afterwards shows that none
    // of them is left behind.
    theme::set_theme(QStringLiteral("dark"));
    theme::set_theme(QStringLiteral("light"));
    EXPECT_EQ(held, theme::_LIGHT());
    // set_theme returns the key it applied, not the one asked for: "Dark" matches no key and gives
    // "light".
    EXPECT_EQ(theme::set_theme(QStringLiteral("Dark")), QStringLiteral("light"));
    EXPECT_EQ(theme::current_theme(), QStringLiteral("light"));
}

// The theme choice lists the four themes with their Persian titles, light first.
TEST_F(ThemeTest, ThemeNamesInOrder)
{
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("light"), QStringLiteral("روشن")},
        {QStringLiteral("slate"), QStringLiteral("روشن آرام (کم‌نور)")},
        {QStringLiteral("dark"), QStringLiteral("تاریک")},
        {QStringLiteral("midnight"), QStringLiteral("تاریک آبی")},
    };
    EXPECT_EQ(theme::theme_names(), expected);
    EXPECT_EQ(theme::CHART().size(), 10);
}

struct ScaleCase {
    const char* name;
    std::optional<QByteArray> content;
    double expected;
};

std::string scale_case_name(const ::testing::TestParamInfo<ScaleCase>& info) { return info.param.name; }

class SavedScaleTest : public ThemeTest, public ::testing::WithParamInterface<ScaleCase> {};

// Only a number equal to one of the seven factors is taken; all else is 1.0.
TEST_P(SavedScaleTest, ReadsAnOptionOrFallsBackToOne)
{
    if (GetParam().content) {
        ASSERT_TRUE(write_text(data_file(QStringLiteral("ui_scale.txt")), *GetParam().content));
    }
    // Exact comparison of doubles holds here because "1.25", "1.250" and the literal 1.25 all
    // parse to the same value, as do "0.7e0" and 0.7.
    EXPECT_EQ(theme::saved_scale(), GetParam().expected);
}

// A near value is not rounded to a neighbour: 1.2 gives 1.0, not 1.25. Nor are percentages
// converted, so "125" gives 1.0 as well.
INSTANTIATE_TEST_SUITE_P(
    Files, SavedScaleTest,
    ::testing::Values(ScaleCase{"Exact", QByteArray("1.25"), 1.25},
                      ScaleCase{"LineBreak", QByteArray("1.25\n"), 1.25},
                      ScaleCase{"Spaces", QByteArray("  1.25 "), 1.25},
                      ScaleCase{"TrailingZero", QByteArray("1.250"), 1.25},
                      ScaleCase{"Exponent", QByteArray("0.7e0"), 0.7},
                      ScaleCase{"Whole", QByteArray("1"), 1.0},
                      ScaleCase{"Smallest", QByteArray("0.7"), 0.7},
                      ScaleCase{"NotAnOption", QByteArray("1.2"), 1.0},
                      ScaleCase{"Percent", QByteArray("125"), 1.0},
                      ScaleCase{"Two", QByteArray("2"), 1.0},
                      ScaleCase{"Text", QByteArray("large"), 1.0},
                      ScaleCase{"NotUtf8", QByteArray("1.5\xFF"), 1.0},
                      ScaleCase{"Empty", QByteArray(""), 1.0},
                      ScaleCase{"Missing", std::nullopt, 1.0}),
    scale_case_name);

// The file holds the shortest decimal with a digit after the point; non-options save 1.0.
TEST_F(ThemeTest, SaveScaleWritesTheShortestDecimal)
{
    // Each save replaces the last one's text: 2.0 comes after 1.25, so finding "1.0" shows that
    // the fallback was written and the old value not kept.
    const QList<QPair<double, QByteArray>> cases{{1.25, "1.25"}, {2.0, "1.0"}, {1.0, "1.0"}, {0.7, "0.7"}, {1.5, "1.5"}};
    for (const auto& [scale, text] : cases) {
        EXPECT_TRUE(theme::save_scale(scale));
        EXPECT_EQ(read_bytes(data_file(QStringLiteral("ui_scale.txt"))), text) << scale;
    }
    QStringList titles;
    for (const double option : theme::SCALE_OPTIONS)
        titles.append(theme::scale_title(option));
    // One joined string checks the number of options, their rising order and each title together;
    // 0.7 becomes 70٪ and 1.25 becomes 125٪.
    EXPECT_EQ(titles.join(QLatin1Char(' ')), QStringLiteral("70٪ 80٪ 90٪ 100٪ 110٪ 125٪ 150٪"));
}

// A scale that cannot be written is reported to the caller and logged.
TEST_F(ThemeTest, SaveScaleFailureIsReported)
{
    // The factor 1.25 is a valid option, so the folder in the file's place is what makes this save
    // fail.
    ASSERT_TRUE(QDir().mkpath(data_file(QStringLiteral("ui_scale.txt"))));
    EXPECT_FALSE(theme::save_scale(1.25));
    EXPECT_TRUE(log_text().contains(QStringLiteral("cannot write"))) << log_text().toStdString();
}

}  // namespace
