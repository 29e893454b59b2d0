/*
 * Turns named line drawings into SVG text, pixmaps and icons. One constant table feeds both the
 * ordered name list and a hash for lookup by name. Data runs one way: svg() wraps a drawing in a
 * styled root element, pixmap() rasterises that text, and icon() gathers pixmaps for the widget
 * states. The pixmaps pass through one process-wide cache that changes on reads as well as writes
 * and takes no lock, so pixmap() and icon() belong on the GUI thread, as QPixmap itself does.
 */
#include "app/ui/icons/icons.h"

#include <QByteArray>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <list>
#include <utility>

namespace app::ui::icons {

namespace {

// Bodies carry no style of their own: the root element decides colour, stroke
// width, caps and joins.
struct IconRow {
    // Both fields are read with fromLatin1, so the table text has to stay within Latin-1.
    const char* name;
    const char* body;
};

// Macros rather than constants, because the table joins them to neighbouring string literals at
// compile time, which works only between literals. Both are undefined again right after the table.
#define PAGE_OUTLINE R"(<path d="M6 2h9l5 5v15H6z"/><path d="M14 2v6h6"/>)"
#define PERSON R"(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4.4 3.6-8 8-8s8 3.6 8 8"/>)"

// Row order is visible to callers through names(). Each name must occur once: a repeated one would
// be listed twice there, while the hash would keep only the later drawing. The "info" row has to
// stay, since svg() falls back to it. Tiny strokes such as "h.01" come out as round dots, because
// the root element sets round line caps.
constexpr IconRow kIcons[] = {
    {"dashboard", R"(<rect x="3" y="3" width="7" height="9" rx="1.5"/><rect x="14" y="3" width="7" height="5" rx="1.5"/><rect x="14" y="12" width="7" height="9" rx="1.5"/><rect x="3" y="16" width="7" height="5" rx="1.5"/>)"},
    {"truck", R"(<path d="M1 6h13v10H1z"/><path d="M14 9h4l4 4v3h-8z"/><circle cx="5.5" cy="17.5" r="2"/><circle cx="17.5" cy="17.5" r="2"/>)"},
    {"driver", PERSON},
    {"users", R"(<circle cx="9" cy="8" r="3.5"/><path d="M2 20c0-3.6 3.1-6.5 7-6.5s7 2.9 7 6.5"/><path d="M16 4.5a3.5 3.5 0 0 1 0 7"/><path d="M18 13.8c2.4.7 4 3 4 6.2"/>)"},
    {"bill", PAGE_OUTLINE R"(<path d="M9 13h7M9 17h5"/>)"},
    {"cash", R"(<rect x="2" y="6" width="20" height="12" rx="2"/><circle cx="12" cy="12" r="3"/><path d="M6 12h.01M18 12h.01"/>)"},
    {"debt", R"(<rect x="2" y="6" width="20" height="12" rx="2"/><path d="M9 12h6"/><path d="M5.5 9.5h.01M18.5 14.5h.01"/>)"},
    {"wallet", R"(<path d="M6 6l9-3 1.2 3"/><rect x="3" y="6" width="18" height="14" rx="2"/><path d="M21 11h-4a2 2 0 0 0 0 4h4"/>)"},
    {"expense", R"(<rect x="2" y="5" width="20" height="14" rx="2"/><path d="M2 10h20"/><path d="M6 15h4"/>)"},
    {"payroll", R"(<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="9" cy="10.5" r="2.5"/><path d="M5.5 17c.6-2 2-3 3.5-3s2.9 1 3.5 3"/><path d="M15 9h3M15 13h3"/>)"},
    {"partners", R"(<circle cx="8" cy="8" r="3"/><circle cx="16" cy="8" r="3"/><path d="M2 20c0-3.3 2.7-6 6-6 1.6 0 3 .6 4 1.6 1-1 2.4-1.6 4-1.6 3.3 0 6 2.7 6 6"/>)"},
    {"pie", R"(<path d="M20 13.5A8.5 8.5 0 1 1 10.5 4v9.5z"/><path d="M14 2.5a8 8 0 0 1 7.5 7.5H14z"/>)"},
    {"ebl", R"(<rect x="4" y="2" width="16" height="20" rx="2"/><path d="M8 7h8M8 11h5"/><path d="M9 16l2 2 4-4"/>)"},
    {"report", R"(<rect x="4" y="3" width="16" height="18" rx="2"/><path d="M8 17v-4M12 17V8M16 17v-6"/>)"},
    {"settings", R"(<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="6.5"/><path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9L7 7M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1"/>)"},
    {"shield", R"(<path d="M12 2l8 3v6c0 5-3.4 9.3-8 11-4.6-1.7-8-6-8-11V5z"/>)"},
    {"history", R"(<path d="M3.5 12a8.5 8.5 0 1 0 2.5-6L3.5 8.5"/><path d="M3.5 3.5v5h5"/><path d="M12 7.5V12l3 2"/>)"},
    {"backup", R"(<path d="M4 6c0-1.7 3.6-3 8-3s8 1.3 8 3-3.6 3-8 3-8-1.3-8-3z"/><path d="M4 6v12c0 1.7 3.6 3 8 3s8-1.3 8-3V6"/><path d="M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3"/>)"},
    {"key", R"(<circle cx="8" cy="15" r="4.5"/><path d="M11.2 11.8L20 3M16 7l3 3M13.5 9.5l2 2"/>)"},
    {"plus", R"(<path d="M12 5v14M5 12h14"/>)"},
    {"save", R"(<path d="M5 3h11l5 5v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"/><path d="M7 3v5h8V3"/><rect x="7" y="13" width="10" height="8"/>)"},
    {"trash", R"(<path d="M3 6h18"/><path d="M8 6V4h8v2"/><path d="M6 6l1 14a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-14"/><path d="M10 11v6M14 11v6"/>)"},
    {"edit", R"(<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="M13 7l4 4"/>)"},
    {"search", R"(<circle cx="11" cy="11" r="7"/><path d="M20 20l-4-4"/>)"},
    {"print", R"(<path d="M6 9V3h12v6"/><rect x="3" y="9" width="18" height="8" rx="2"/><rect x="6" y="14" width="12" height="7"/>)"},
    {"pdf", PAGE_OUTLINE R"(<path d="M9 19v-6h2a1.5 1.5 0 0 1 0 3H9"/><path d="M14.5 19v-6h3M14.5 16h2.5"/>)"},
    {"excel", R"(<rect x="3" y="3" width="18" height="18" rx="2"/><path d="M3 9h18M3 15h18M9 3v18"/>)"},
    {"refresh", R"(<path d="M20 11a8 8 0 0 0-14.3-4.9L4 8"/><path d="M4 3v5h5"/><path d="M4 13a8 8 0 0 0 14.3 4.9L20 16"/><path d="M20 21v-5h-5"/>)"},
    {"calendar", R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4"/>)"},
    {"chevron_left", R"(<path d="M15 18l-6-6 6-6"/>)"},
    {"chevron_right", R"(<path d="M9 18l6-6-6-6"/>)"},
    {"check", R"(<path d="M4 12l5 5L20 6"/>)"},
    {"lock", R"(<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>)"},
    {"unlock", R"(<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 7.8-1.2"/>)"},
    {"logout", R"(<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4"/><path d="M16 17l5-5-5-5"/><path d="M21 12H9"/>)"},
    {"import", R"(<path d="M12 3v12"/><path d="M7 10l5 5 5-5"/><path d="M4 15v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4"/>)"},
    {"statement", R"(<path d="M6 2h12v20l-3-2-3 2-3-2-3 2z"/><path d="M9 7h6M9 11h6M9 15h4"/>)"},
    {"money_in", R"(<rect x="2" y="10" width="20" height="11" rx="2"/><circle cx="12" cy="15.5" r="2"/><path d="M12 2v6M9 5l3 3 3-3"/>)"},
    {"alert", R"(<path d="M12 3l10 18H2z"/><path d="M12 10v5M12 18h.01"/>)"},
    {"info", R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5h.01"/>)"},
    {"building", R"(<path d="M4 21V4a1 1 0 0 1 1-1h9a1 1 0 0 1 1 1v17"/><path d="M15 9h4a1 1 0 0 1 1 1v11"/><path d="M2 21h20"/><path d="M8 7h3M8 11h3M8 15h3"/>)"},
    {"profit", R"(<path d="M3 17l6-6 4 4 8-8"/><path d="M15 7h6v6"/>)"},
    {"clock", R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/>)"},
    {"close", R"(<path d="M6 6l12 12M18 6L6 18"/>)"},
    {"copy", R"(<rect x="8" y="8" width="13" height="13" rx="2"/><path d="M16 8V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2h3"/>)"},
    {"folder", R"(<path d="M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)"},
    {"eye", R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)"},
    {"category", R"(<rect x="3" y="3" width="7" height="7" rx="1.5"/><rect x="14" y="3" width="7" height="7" rx="1.5"/><rect x="3" y="14" width="7" height="7" rx="1.5"/><circle cx="17.5" cy="17.5" r="3.5"/>)"},
    {"menu", R"(<path d="M4 6h16M4 12h16M4 18h16"/>)"},
    {"share", R"(<circle cx="18" cy="5" r="3"/><circle cx="6" cy="12" r="3"/><circle cx="18" cy="19" r="3"/><path d="M8.6 13.5l6.8 4M15.4 6.5l-6.8 4"/>)"},
    {"phone", R"(<rect x="6" y="2" width="12" height="20" rx="2.5"/><path d="M11 18h2"/>)"},
    {"person", PERSON},
    {"mail", R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 7l9 6 9-6"/>)"},
    {"help", R"(<circle cx="12" cy="12" r="9"/><path d="M9.5 9a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6v.6"/><path d="M12 17h.01"/>)"},
    {"play", R"(<circle cx="12" cy="12" r="9"/><path d="M10 8.5v7l6-3.5z"/>)"},
    {"cloud", R"(<path d="M7 19a5 5 0 0 1-.6-10A6.5 6.5 0 0 1 18.5 10 4.5 4.5 0 0 1 17.5 19z"/>)"},
    {"link", R"(<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1"/><path d="M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"/>)"},
    {"sparkle", R"(<path d="M11 3l1.8 5.2L18 10l-5.2 1.8L11 17l-1.8-5.2L4 10l5.2-1.8z"/><path d="M19 15v5M16.5 17.5h5"/>)"},
    {"chart", R"(<path d="M3 3v18h18"/><rect x="7" y="11" width="3" height="7" rx="1"/><rect x="12" y="7" width="3" height="11" rx="1"/><rect x="17" y="13" width="3" height="5" rx="1"/>)"},
    {"cart", R"(<circle cx="9" cy="20" r="1.5"/><circle cx="18" cy="20" r="1.5"/><path d="M2 3h3l2.7 12.4a1.5 1.5 0 0 0 1.5 1.1h8.6a1.5 1.5 0 0 0 1.5-1.1L21 7H6"/>)"},
    {"globe", R"(<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/><path d="M12 3c2.5 2.5 3.8 5.5 3.8 9s-1.3 6.5-3.8 9c-2.5-2.5-3.8-5.5-3.8-9S9.5 5.5 12 3z"/>)"},
    {"upload", R"(<path d="M12 15V3"/><path d="M7 8l5-5 5 5"/><path d="M4 15v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4"/>)"},
    {"palette", R"(<path d="M12 3a9 9 0 0 0 0 18c1.1 0 2-.9 2-2 0-.5-.2-1-.5-1.3-.3-.4-.5-.8-.5-1.3 0-1.1.9-2 2-2h2.4A4.6 4.6 0 0 0 21 9.8C21 6 17 3 12 3z"/><circle cx="7.5" cy="11" r="1"/><circle cx="10" cy="7" r="1"/><circle cx="15" cy="7.5" r="1"/>)"},
};

#undef PAGE_OUTLINE
#undef PERSON

// Built on the first call and never changed afterwards, so references into it stay valid while the
// program runs.
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> value = [] {
        QHash<QString, QString> result;
        for (const IconRow& row : kIcons)
            result.insert(QString::fromLatin1(row.name), QString::fromLatin1(row.body));
        return result;
    }();
    return value;
}

// Gives the fewest digits that still read back as the same double, so 1.8 becomes "1.8". The
// default precision of six digits could give two different strokes the same cache key.
// QString::number ignores the user's locale, so the decimal sign is the point that SVG requires.
QString shortest(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// Least recently used pixmaps by (name, colour, size, stroke).
class PixmapCache {
public:
    // Returns null on a miss. The pointer leads into a list node and holds only until that entry
    // is evicted, so copy the pixmap before the next insert.
    const QPixmap* find(const QString& key)
    {
        const auto found = index_.find(key);
        if (found == index_.end())
            return nullptr;
        // Marks the entry as most recently used. Splicing relinks the node without copying it, and
        // iterators to it stay valid, so index_ needs no update.
        order_.splice(order_.begin(), order_, found.value());
        return &found.value()->second;
    }

    // Expects a key that is not in the cache, which pixmap() ensures by calling find first. A
    // second node under the same key would leave the older one in the list, and evicting that one
    // later would drop the index entry of the newer.
    const QPixmap& insert(const QString& key, QPixmap pixmap)
    {
        // Makes room before adding, so the list never holds more than PIXMAP_CACHE_SIZE entries:
        // with 512 stored, the next insert first drops the one unused for longest.
        if (order_.size() >= size_t(PIXMAP_CACHE_SIZE)) {
            // The index entry goes first, because its key is read from the node that pop_back
            // destroys.
            index_.remove(order_.back().first);
            order_.pop_back();
        }
        order_.emplace_front(key, std::move(pixmap));
        index_.insert(key, order_.begin());
        return order_.front().second;
    }

private:
    using Entry = std::pair<QString, QPixmap>;
    // Most recently used at the front, next to be evicted at the back. Each node repeats its key
    // so that eviction can find the matching index entry.
    std::list<Entry> order_;
    // Points straight at the list nodes, which makes a lookup and its reordering constant time on
    // average. List and index must change together, or an iterator here would dangle.
    QHash<QString, std::list<Entry>::iterator> index_;
};

PixmapCache& cache()
{
    static PixmapCache value;
    return value;
}

}  // namespace

// Read from the array and not from table(), since a QHash iterates in no useful order.
const QStringList& names()
{
    static const QStringList value = [] {
        QStringList result;
        for (const IconRow& row : kIcons)
            result.append(QString::fromLatin1(row.name));
        return result;
    }();
    return value;
}

// Unlike svg(), this does not fall back to another drawing, so an empty result tells the caller
// that the name is unknown.
QString body(const QString& name) { return table().value(name); }

// The colour goes into the stroke attribute as it stands, so it must be text that SVG accepts as a
// colour, such as "#334155".
QString svg(const QString& name, const QString& color, double stroke)
{
    const auto found = table().constFind(name);
    // On a const hash, operator[] returns a copy and inserts nothing. The conditional therefore
    // yields a temporary, which the const reference keeps alive until the function returns.
    const QString& drawing = found != table().constEnd() ? found.value() : table()[QStringLiteral("info")];
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"")
           + color + QStringLiteral("\" stroke-width=\"") + shortest(stroke)
           + QStringLiteral("\" stroke-linecap=\"round\" stroke-linejoin=\"round\">") + drawing
           + QStringLiteral("</svg>");
}

QPixmap pixmap(const QString& name, const QString& color, int size, double stroke)
{
    // The separator keeps neighbouring parts apart: without it, size 2 with stroke 11 and size 21
    // with stroke 1 would both end in "211". An unknown name is cached under its own key, though
    // its picture is the fallback.
    const QString key = name + QLatin1Char('\x1f') + color + QLatin1Char('\x1f') + QString::number(size)
                        + QLatin1Char('\x1f') + shortest(stroke);
    if (const QPixmap* cached = cache().find(key))
        return *cached;
    QSvgRenderer renderer(svg(name, color, stroke).toUtf8());
    // At the default size of 20 this is 40 × 40 pixels. The 24-unit grid is then scaled by 40/24,
    // so a stroke of 1.8 comes out 3 pixels wide, or 1.5 logical pixels.
    QPixmap result(2 * size, 2 * size);
    // A new pixmap has undefined contents, so it is cleared before the strokes are painted over
    // it.
    result.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is altered and moved into the cache.
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing, true);
        renderer.render(&painter, QRectF(0, 0, 2 * size, 2 * size));
    }
    // Set only after painting. With a ratio of 2 already in place the painter would count in
    // logical units, and the 2 × size rectangle would reach past the pixmap.
    result.setDevicePixelRatio(2);
    return cache().insert(key, std::move(result));
}

// Takes no stroke, so the icons use the default one. A call needs at most three different pixmaps:
// normal, active and disabled.
QIcon icon(const QString& name, const QString& color, int size, const QString& active_color)
{
    QIcon result;
    result.addPixmap(pixmap(name, color, size), QIcon::Normal, QIcon::Off);
    if (!active_color.isEmpty()) {
        result.addPixmap(pixmap(name, active_color, size), QIcon::Normal, QIcon::On);
        // Same arguments as the line before, so this one comes from the cache.
        result.addPixmap(pixmap(name, active_color, size), QIcon::Active, QIcon::Off);
    }
    result.addPixmap(pixmap(name, DISABLED_COLOR, size), QIcon::Disabled, QIcon::Off);
    return result;
}

}  // namespace app::ui::icons
