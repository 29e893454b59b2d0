/*
 * Keeps the live colours, the chosen theme and the display scale in function-local statics and two
 * small text files, and dresses the application from them. The colour table is split by column
 * into the light base and sparse overrides; set_theme lays one over the other inside the object
 * C() returns. Reading a saved choice applies nothing: the saved_ functions fall back to a default
 * on bad input, and their result still has to be passed on by the caller. apply() runs the visual
 * steps in order, with set_theme first because the palette and the style sheet are built from the
 * live colours.
 */
#include "app/ui/theme/theme.h"

#include "app/reports/render/renderer.h"

#include "app/core/money.h"

#include "app/config.h"
#include "app/core/log.h"
#include "app/ui/wheelguard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QSaveFile>
#include <QStringDecoder>

#include <cmath>
#include <exception>
#include <optional>

namespace app::ui::theme {

namespace {

const app::core::log::Logger& logger()
{
    static const app::core::log::Logger value(QStringLiteral("app.ui.theme"));
    return value;
}

// One row per key: its light, slate, dark and midnight values; an empty value
// keeps the light one.
struct PaletteRow {
    const char* key;
    const char* light;
    const char* slate;
    const char* dark;
    const char* midnight;
};

// Row order becomes key order in the palettes built from it. The light column is filled in every
// row, so the light palette holds every key and the other columns may leave gaps: "muted" has no
// slate value, so slate shows the light #64748B.
constexpr PaletteRow kPaletteRows[] = {
    {"bg", "#F3F5F9", "#EAEEF4", "#0F172A", "#111C33"},
    {"surface", "#FFFFFF", "#FFFFFF", "#1A2336", "#1B2A47"},
    {"surface2", "#F8FAFC", "#F1F5F9", "#151D2E", "#16243D"},
    {"border", "#E3E8EF", "#D8E0EA", "#2A3853", "#2E4165"},
    {"border_strong", "#CBD5E1", "#B6C2D2", "#3C4D6E", "#405880"},
    {"text", "#172033", "#14202F", "#E6EDF8", "#E8EFFA"},
    {"muted", "#64748B", "", "#9AAAC4", "#9FB1CE"},
    {"faint", "#94A3B8", "", "#6F819E", "#73869F"},
    {"primary", "#1D4ED8", "", "#3B82F6", "#4F8DF7"},
    {"primary_hover", "#1E40AF", "", "#60A5FA", "#74A6FA"},
    {"primary_soft", "#E8EEFD", "", "#1E3A6B", "#24406F"},
    {"accent", "#F59E0B", "", "#FBBF24", "#F5B23D"},
    {"accent_soft", "#FEF3C7", "", "#4A3A12", "#4C3A14"},
    {"success", "#059669", "", "#34D399", "#3DD39B"},
    {"success_soft", "#D1FAE5", "", "#10372B", "#12382C"},
    {"danger", "#DC2626", "", "#F87171", "#F6787A"},
    {"danger_soft", "#FEE2E2", "", "#4A1D1D", "#4B1E20"},
    {"warning", "#D97706", "", "#FBBF24", "#F5B23D"},
    {"warning_soft", "#FEF3C7", "", "#43330F", "#45340F"},
    {"info", "#0284C7", "", "#38BDF8", "#45BEEF"},
    {"info_soft", "#E0F2FE", "", "#10354A", "#123A4E"},
    {"input_focus_bg", "#FCFDFF", "", "#1A2336", "#1B2A47"},
    {"input_invalid_bg", "#FFF7F7", "", "#4A1D1D", "#4B1E20"},
    {"header_text", "#475569", "", "#9AAAC4", "#9FB1CE"},
    {"sidebar", "#0B1733", "#1C2B45", "#0A1020", "#0B1430"},
    {"sidebar2", "#12224A", "#25395A", "#121C33", "#15224A"},
    {"sidebar_text", "#B8C4DE", "", "#A9B8D4", "#AEBFDC"},
    {"sidebar_active", "#FFFFFF", "", "", ""},
    {"violet", "#7C3AED", "", "#A78BFA", "#A78BFA"},
    {"teal", "#0D9488", "", "#2DD4BF", "#2DD4BF"},
};

// The member pointer picks the column to read, and empty cells are skipped. For slate this gives
// eight entries, "bg" to "text" plus "sidebar" and "sidebar2"; for light it gives every row.
Palette overrides(const char* PaletteRow::*column)
{
    Palette result;
    for (const PaletteRow& row : kPaletteRows) {
        if (*(row.*column) != '\0')
            result.set(QString::fromLatin1(row.key), QString::fromLatin1(row.*column));
    }
    return result;
}

// Returned by reference so that set_theme can assign to it. It starts as "light" to agree with the
// first contents of C().
QString& current_key()
{
    static QString value = QStringLiteral("light");
    return value;
}

// The match is exact and case-sensitive. The pointer leads into the static list, so it stays valid
// after the call; null means an unknown key.
const Theme* find_theme(const QString& key)
{
    for (const Theme& theme : THEMES()) {
        if (theme.key == key)
            return &theme;
    }
    return nullptr;
}

// The whole file as UTF-8 text with white space trimmed; nothing when it is
// missing, unreadable or not valid UTF-8.
std::optional<QString> read_setting_file(const QString& name)
{
    try {
        QFile file(app::config::data_dir() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        // readAll() returns whatever it got even when reading fails, so the error state is what
        // tells a broken read from a short file.
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        // A byte-order mark is kept as a character, so it never passes for white space.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // decode() hands back a lazy result; storing it in a QString performs the conversion. With
        // auto here, hasError() would be asked before any byte was decoded.
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text.trimmed();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool write_setting_file(const QString& name, const QString& text)
{
    // Starts as the bare name so that the catch block has something to log if data_dir() throws.
    QString path = name;
    try {
        path = app::config::data_dir() + QLatin1Char('/') + name;
        // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
        // leaves the earlier setting as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            logger().warning(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
            return false;
        }
        // The result needs no check here: a write error is remembered and makes commit() return
        // false.
        file.write(text.toUtf8());
        if (!file.commit()) {
            logger().warning(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
            return false;
        }
        return true;
    } catch (const std::exception& failure) {
        logger().warning(QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(failure.what())));
        return false;
    }
}

}  // namespace

// Entries go through set(), so a repeated key keeps its first position and takes its last value.
Palette::Palette(std::initializer_list<std::pair<QString, QString>> entries)
{
    for (const auto& [key, value] : entries)
        set(key, value);
}

// Returns a copy, which stays valid when set_theme refills the palette. Use contains() to tell a
// missing key from one holding empty text.
QString Palette::operator[](QStringView key) const
{
    for (const auto& [name, value] : entries_) {
        if (name == key)
            return value;
    }
    return {};
}

bool Palette::contains(QStringView key) const
{
    for (const auto& entry : entries_) {
        if (entry.first == key)
            return true;
    }
    return false;
}

QStringList Palette::keys() const
{
    QStringList result;
    for (const auto& entry : entries_)
        result.append(entry.first);
    return result;
}

// Replacing in place keeps the order, which matters because operator== compares the entries as a
// sequence.
void Palette::set(const QString& key, const QString& value)
{
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries_.emplace_back(key, value);
}

const Palette& _LIGHT()
{
    static const Palette value = overrides(&PaletteRow::light);
    return value;
}

Palette& C()
{
    // A copy, so that refilling the live palette never alters the light base.
    static Palette value = _LIGHT();
    return value;
}

// Light carries no overrides because it is the base itself.
const QList<Theme>& THEMES()
{
    static const QList<Theme> value{
        {QStringLiteral("light"), QStringLiteral("روشن"), false, Palette()},
        {QStringLiteral("slate"), QStringLiteral("روشن آرام (کم‌نور)"), false, overrides(&PaletteRow::slate)},
        {QStringLiteral("dark"), QStringLiteral("تاریک"), true, overrides(&PaletteRow::dark)},
        {QStringLiteral("midnight"), QStringLiteral("تاریک آبی"), true, overrides(&PaletteRow::midnight)},
    };
    return value;
}

const QStringList& CHART()
{
    static const QStringList value{
        QStringLiteral("#1D4ED8"), QStringLiteral("#F59E0B"), QStringLiteral("#0D9488"), QStringLiteral("#DC2626"),
        QStringLiteral("#7C3AED"), QStringLiteral("#0284C7"), QStringLiteral("#DB2777"), QStringLiteral("#65A30D"),
        QStringLiteral("#EA580C"), QStringLiteral("#475569"),
    };
    return value;
}

QString saved_theme()
{
    const std::optional<QString> text = read_setting_file(QStringLiteral("ui_theme.txt"));
    if (text && find_theme(*text))
        return *text;
    return DEFAULT_THEME;
}

bool save_theme(const QString& name)
{
    return write_setting_file(QStringLiteral("ui_theme.txt"), find_theme(name) ? name : DEFAULT_THEME);
}

QList<QPair<QString, QString>> theme_names()
{
    QList<QPair<QString, QString>> result;
    for (const Theme& theme : THEMES())
        result.append({theme.key, theme.title});
    return result;
}

QString current_theme() { return current_key(); }

// set_theme stores the key of a listed theme, so the lookup is expected to succeed; a null result
// would count as not dark.
bool is_dark()
{
    const Theme* theme = find_theme(current_key());
    return theme && theme->dark;
}

QString set_theme(const QString& name)
{
    const Theme* theme = find_theme(name);
    if (!theme)
        theme = find_theme(DEFAULT_THEME);
    current_key() = theme->key;
    Palette& palette = C();
    // Clearing first drops keys that neither the base nor the new theme has, and values left by
    // the previous theme. The base then goes in before the overrides: for dark, "primary" is first
    // #1D4ED8, then #3B82F6, while "sidebar_active" keeps #FFFFFF.
    palette.clear();
    for (const auto& [key, value] : _LIGHT().entries())
        palette.set(key, value);
    for (const auto& [key, value] : theme->colors.entries())
        palette.set(key, value);
    return theme->key;
}

QString scale_title(double scale)
{
    // Rounding also absorbs binary noise: 1.1 * 100.0 is slightly above 110 and still gives 110.
    return QString::number(app::core::money::round_half_even(scale * 100.0)) + QChar(0x066A);
}

QString scale_text(double scale)
{
    QString text = QString::number(scale, 'g', QLocale::FloatingPointShortest);
    // A whole number such as 1.0 prints as "1" and becomes "1.0"; exponent forms such as "1e+20"
    // stay as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

double saved_scale()
{
    const std::optional<QString> text = read_setting_file(QStringLiteral("ui_scale.txt"));
    if (!text)
        return DEFAULT_SCALE;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok)
        return DEFAULT_SCALE;
    // Exact comparison works because scale_text writes digits that read back as the same double.
    // "1.25" matches its option; "1.2" matches none.
    for (const double option : SCALE_OPTIONS) {
        if (value == option)
            return option;
    }
    return DEFAULT_SCALE;
}

// The factor must equal an option exactly: 0.1 * 7 is 0.7000000000000001, so it is saved as 1.0.
bool save_scale(double scale)
{
    double chosen = DEFAULT_SCALE;
    for (const double option : SCALE_OPTIONS) {
        if (scale == option)
            chosen = option;
    }
    return write_setting_file(QStringLiteral("ui_scale.txt"), scale_text(chosen));
}

QString load_fonts() { return load_fonts_from(app::config::FONTS_DIR()); }

QString load_fonts_from(const QString& folder)
{
    // One registration per process, shared with the report renderer; the
    // interface's fallbacks are the theme's to report.
    return app::reports::engine::register_fonts(folder, logger().name());
}

QString latin_family()
{
    const QString family = load_fonts();
    // The Latin face is considered when load_fonts gave the configured interface family; after a
    // fallback, Latin text uses that fallback too.
    if (family == app::config::FONT_FAMILY && QFontDatabase::families().contains(app::config::LATIN_FONT_FAMILY))
        return app::config::LATIN_FONT_FAMILY;
    return family;
}

// A snapshot of the live colours: after set_theme it has to be built and set again.
QPalette application_palette()
{
    const Palette& c = C();
    const auto color = [&c](const char* key) { return QColor(c[QString::fromLatin1(key)]); };
    QPalette palette;
    palette.setColor(QPalette::Window, color("bg"));
    palette.setColor(QPalette::Base, color("surface"));
    palette.setColor(QPalette::AlternateBase, color("surface2"));
    // The style draws its bevel and tab-bar lines in the light role: the
    // theme's surface, so no white line crosses a dark page.
    palette.setColor(QPalette::Light, color("surface"));
    palette.setColor(QPalette::Button, color("surface"));
    palette.setColor(QPalette::Text, color("text"));
    palette.setColor(QPalette::WindowText, color("text"));
    palette.setColor(QPalette::ButtonText, color("text"));
    palette.setColor(QPalette::BrightText, color("danger"));
    palette.setColor(QPalette::Link, color("primary"));
    palette.setColor(QPalette::Highlight, color("primary"));
    palette.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::PlaceholderText, color("faint"));
    palette.setColor(QPalette::ToolTipBase, color("sidebar"));
    palette.setColor(QPalette::ToolTipText, QColor(0xFF, 0xFF, 0xFF));
    // setColor without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, color("faint"));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color("faint"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, color("faint"));
    return palette;
}

QFont application_font()
{
    QFont font(load_fonts(), 10);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void apply(QApplication& app, const QString& theme)
{
    // A null name, which is the default argument, leaves the current theme in force; other text
    // goes to set_theme, where an unknown key gives light.
    if (!theme.isNull())
        set_theme(theme);
    app.setFont(application_font());
    app.setStyle(QStringLiteral("Fusion"));
    app.setPalette(application_palette());
    app::ui::wheelguard::install(&app);
    app.setStyleSheet(stylesheet());
}

}  // namespace app::ui::theme
