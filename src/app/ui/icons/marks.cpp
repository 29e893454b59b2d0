// The program's mark: a truck whose cargo body is a white card with three dark
// lines, over three amber road dashes. Drawn only through the SVG renderer.

#include "app/config.h"
#include "app/ui/icons/icons.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <optional>
#include <system_error>

namespace app::ui::icons {

namespace {

// Shared by both mark documents, so an edit here changes the brand mark and the application mark
// together. The shapes span x 14 to 218 and y 58 to 193, and must stay inside the brand mark's
// viewBox, which covers y 40 to 212. Cargo body, cab and wheels are white and need a darker ground
// to show.
constexpr char kMarkShapes[] =
    R"(<rect x="14" y="58" width="118" height="80" rx="10" fill="#FFFFFF"/>)"
    R"(<rect x="30" y="78" width="66" height="9" rx="4.5" fill="#12224A" opacity="0.85"/>)"
    R"(<rect x="30" y="96" width="66" height="9" rx="4.5" fill="#12224A" opacity="0.55"/>)"
    R"(<rect x="30" y="114" width="42" height="9" rx="4.5" fill="#12224A" opacity="0.35"/>)"
    R"(<path d="M142 84 h34 q8 0 12 6 l16 24 q4 6 4 12 v12 h-66 Z" fill="#FFFFFF"/>)"
    R"(<path d="M150 92 h22 q5 0 8 4 l12 18 h-42 Z" fill="#12224A" opacity="0.9"/>)"
    R"(<circle cx="58" cy="152" r="17" fill="#FFFFFF"/>)"
    R"(<circle cx="58" cy="152" r="7" fill="#12224A"/>)"
    R"(<circle cx="168" cy="152" r="17" fill="#FFFFFF"/>)"
    R"(<circle cx="168" cy="152" r="7" fill="#12224A"/>)"
    R"(<rect x="88" y="184" width="34" height="9" rx="4.5" fill="#F5A623"/>)"
    R"(<rect x="136" y="184" width="34" height="9" rx="4.5" fill="#F5A623"/>)"
    R"(<rect x="184" y="184" width="34" height="9" rx="4.5" fill="#F5A623"/>)";

// The renderer stretches the viewBox to fill the rectangle, so the caller has to pass a width and
// height in the document's own proportion.
QPixmap render(const QString& document, int width, int height)
{
    QSvgRenderer renderer(document.toUtf8());
    QPixmap result(width, height);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter, QRectF(0, 0, width, height));
    // The painter was declared after the pixmap and would otherwise still be active on it when it
    // is returned.
    painter.end();
    return result;
}

// width × 172 / 240 to the nearest whole number, a half to the even neighbour.
int brand_height(int width)
{
    // Integer arithmetic keeps the half case exact. Width 112 gives 19264 / 240 = 80 remainder 64,
    // so 80. Width 30 gives 21.5 and goes up to 22, while width 90 gives 64.5 and stays at 64. The
    // 64-bit product avoids overflow for large widths.
    const qint64 numerator = qint64(width) * 172;
    qint64 quotient = numerator / 240;
    const qint64 twice_remainder = 2 * (numerator % 240);
    if (twice_remainder > 240 || (twice_remainder == 240 && quotient % 2 != 0))
        ++quotient;
    return int(quotient);
}

QIcon load_usable(const QString& path)
{
    try {
        if (!QFileInfo::exists(path))
            return {};
        QIcon loaded(path);
        // An icon made from a path can be non-null although no image could be read from it, so it
        // must also offer at least one size.
        if (!loaded.isNull() && !loaded.availableSizes().isEmpty())
            return loaded;
    } catch (const std::system_error&) {
    }
    return {};
}

}  // namespace

QString BRAND_MARK_SVG()
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 40 240 172\">")
           + QString::fromLatin1(kMarkShapes) + QStringLiteral("</svg>");
}

QString APP_MARK_SVG()
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 256 256\" width=\"256\" height=\"256\">"
                          "<defs><linearGradient id=\"bg\" x1=\"0.1\" y1=\"0\" x2=\"0.9\" y2=\"1\">"
                          "<stop offset=\"0\" stop-color=\"#2A5BD7\"/><stop offset=\"0.5\" stop-color=\"#1A3A9E\"/>"
                          "<stop offset=\"1\" stop-color=\"#0B1733\"/></linearGradient></defs>"
                          "<rect width=\"256\" height=\"256\" rx=\"58\" fill=\"url(#bg)\"/>"
                          "<g transform=\"translate(8,2)\">")
           + QString::fromLatin1(kMarkShapes) + QStringLiteral("</g></svg>");
}

QPixmap brand_mark(int width) { return render(BRAND_MARK_SVG(), width, brand_height(width)); }

QPixmap app_mark(int size) { return render(APP_MARK_SVG(), size, size); }

QPixmap _app_fallback(int size) { return app_mark(size); }

QIcon app_icon_from(const QString& icons_folder)
{
    QIcon icon;
    for (const char* name : {"app.ico", "app.png"}) {
        icon = load_usable(icons_folder + QLatin1Char('/') + QLatin1String(name));
        if (!icon.isNull())
            break;
    }
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        QIcon drawn;
        // Each size is drawn from the SVG itself, not scaled from another bitmap, which keeps the
        // small ones sharp.
        for (const int size : APP_ICON_SIZES)
            drawn.addPixmap(_app_fallback(size), QIcon::Normal, QIcon::Off);
        return drawn;
    }
    // Taken before anything is added, so it lists only what the file itself provides.
    const QList<QSize> offered = icon.availableSizes();
    QList<int> widths;
    QSize largest = offered.first();
    for (const QSize& size : offered) {
        widths.append(size.width());
        // Compares widths only; on a tie the size offered first stays.
        if (size.width() > largest.width())
            largest = size;
    }
    for (const int size : APP_ICON_SIZES) {
        if (widths.contains(size))
            continue;
        // Each missing size is scaled from the file's largest picture and not from one added
        // earlier. With 16, 32 and 48 in the file, 24 is scaled down from 48 and 256 is scaled up
        // from it. A picture that is not square keeps its shape, so 48 × 32 becomes 24 × 16.
        const QPixmap source = icon.pixmap(largest);
        if (!source.isNull())
            icon.addPixmap(source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation), QIcon::Normal,
                           QIcon::Off);
    }
    return icon;
}

QIcon app_icon()
{
    // Filled on the first call rather than at program start, because pixmaps need the Qt
    // application. Later changes in the icons folder have no effect until a restart.
    static std::optional<QIcon> built;
    if (!built)
        built = app_icon_from(app::config::RESOURCES() + QStringLiteral("/icons"));
    return *built;
}

}  // namespace app::ui::icons
