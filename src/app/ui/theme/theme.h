#pragma once
// The look of the program: the live palette and its four themes, the display
// scale, the interface font, and applying all of it with the global style sheet.
//
// The palette, the theme and scale files need no Qt application and may be used
// before one exists; `load_fonts`, `application_font`, `apply` and `stylesheet`
// need one.

#include <QFont>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QApplication;
class QPalette;

namespace app::ui::theme {

// An ordered map from colour key to "#RRGGBB" text. The live palette `C()` is
// one object for the life of the process: a theme switch refills it in place,
// so a reference taken once always shows the current colours.
class Palette {
public:
    Palette() = default;
    Palette(std::initializer_list<std::pair<QString, QString>> entries);

    // The colour of `key`; empty text for a key the palette does not hold.
    QString operator[](QStringView key) const;
    bool contains(QStringView key) const;
    QStringList keys() const;
    int size() const { return int(entries_.size()); }
    void clear() { entries_.clear(); }
    // Replaces the value of an existing key in place, else appends the key.
    void set(const QString& key, const QString& value);
    const std::vector<std::pair<QString, QString>>& entries() const { return entries_; }
    bool operator==(const Palette& other) const = default;

private:
    std::vector<std::pair<QString, QString>> entries_;
};

struct Theme {
    QString key;
    QString title;
    bool dark = false;
    Palette colors;  // overrides over the light palette
};

// The live palette; holds the light palette until a theme is set.
Palette& C();
// The light palette as it stood before any theme was applied; the base of every theme.
const Palette& _LIGHT();
// light, slate, dark, midnight, in that order.
const QList<Theme>& THEMES();
// Series colours of charts; the same in every theme.
const QStringList& CHART();
inline const QString DEFAULT_THEME = QStringLiteral("light");

// Reads "ui_theme.txt" in the data folder; any problem gives "light".
QString saved_theme();
// Writes the key (or "light" for an unknown key) to "ui_theme.txt". Returns
// false, after logging why, when the file cannot be written.
bool save_theme(const QString& name);
QList<QPair<QString, QString>> theme_names();
QString current_theme();
bool is_dark();
// Refills `C()` from the light palette and the theme's overrides; an unknown
// name applies "light". Returns the key applied.
QString set_theme(const QString& name);

inline constexpr std::array<double, 7> SCALE_OPTIONS{0.7, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5};
inline constexpr double DEFAULT_SCALE = 1.0;

// "125٪": the factor as a whole percentage (half to even) with the Arabic percent sign.
QString scale_title(double scale);
// The shortest decimal that reads back as `scale`, with at least one digit after the point.
QString scale_text(double scale);
// Reads "ui_scale.txt" in the data folder; anything but one of the options gives 1.0.
double saved_scale();
// Writes the factor (or "1.0" for one that is not an option) to "ui_scale.txt".
// Returns false, after logging why, when the file cannot be written.
bool save_scale(double scale);

// Registers the font files of `FONTS_DIR()` (once per process, shared with the
// report renderer) and returns the interface family; never Tahoma. Its
// fallbacks are logged under the theme's name, "app.ui.theme".
QString load_fonts();
// The same over any folder: every "*.ttf" in it, in order of file name.
QString load_fonts_from(const QString& folder);
// The family for Latin text (user names, file names, paths): the face that
// draws Latin digits as Latin digits, registered with `load_fonts`. The
// interface family when that face is not installed.
QString latin_family();

// The palette of the application built from the live palette.
QPalette application_palette();
// The font every widget inherits: the interface family `load_fonts` gives, at
// 10 pt, unhinted. The style sheet names no family or size of its own.
QFont application_font();
// The global style sheet from the live palette, styling widgets by class,
// object name and dynamic property, over the application font.
QString stylesheet();
// The width of the sheet's vertical scroll bars (the height of the
// horizontal ones), for layouts that keep room for one.
inline constexpr int SCROLL_BAR_PX = 15;
// The check mark drawn in checked check boxes, as the style sheet refers to it.
QString check_mark_url();

// Theme (when `theme` is not empty), font, Fusion style, palette, the mouse-wheel
// guard (kept single) and style sheet, all set on `app`. May be called any number
// of times.
void apply(QApplication& app, const QString& theme = {});

}  // namespace app::ui::theme
