#pragma once
// The program's own line icons (stroke drawings on a 24 × 24 grid, kept as SVG
// fragments), the application icon and the brand marks. Pixmaps and icons need
// the Qt application to exist.

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <array>

namespace app::ui::icons {

inline const QString DEFAULT_COLOR = QStringLiteral("#334155");
inline const QString DISABLED_COLOR = QStringLiteral("#A0AEC0");
inline constexpr double DEFAULT_STROKE = 1.8;
inline constexpr int DEFAULT_SIZE = 20;
inline constexpr int PIXMAP_CACHE_SIZE = 512;

// The icon names in table order.
const QStringList& names();
// The body of an icon (its SVG elements); empty for an unknown name.
QString body(const QString& name);

// The whole SVG document of `name` (an unknown name draws `info`).
QString svg(const QString& name, const QString& color = DEFAULT_COLOR, double stroke = DEFAULT_STROKE);
// A size × size logical pixmap drawn at twice the pixels, cached by its four arguments.
QPixmap pixmap(const QString& name, const QString& color = DEFAULT_COLOR, int size = DEFAULT_SIZE,
               double stroke = DEFAULT_STROKE);
// Normal, checked, hovered and disabled looks; `active_color` empty gives only
// the normal and disabled ones.
QIcon icon(const QString& name, const QString& color = DEFAULT_COLOR, int size = DEFAULT_SIZE,
           const QString& active_color = {});

inline constexpr std::array<int, 9> APP_ICON_SIZES{16, 20, 24, 32, 40, 48, 64, 128, 256};

// The mark alone (truck over road dashes) on a transparent ground, viewBox "0 40 240 172".
QString BRAND_MARK_SVG();
// The mark on a rounded tile with a blue gradient, 256 × 256.
QString APP_MARK_SVG();

// The application icon, built once: from "app.ico" or "app.png" in the
// resources' icons folder when usable, else the drawn mark; always in all nine sizes.
QIcon app_icon();
// The same from any folder, built afresh each call.
QIcon app_icon_from(const QString& icons_folder);
// The brand mark `width` wide, its height in the mark's 240:172 proportion.
QPixmap brand_mark(int width = 112);
// The application mark, size × size.
QPixmap app_mark(int size);
QPixmap _app_fallback(int size);

}  // namespace app::ui::icons
