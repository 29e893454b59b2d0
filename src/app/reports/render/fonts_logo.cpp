#include "app/reports/render/renderer.h"

#include "app/config.h"
#include "app/core/log.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

namespace app::reports::engine {

namespace {

app::core::log::Logger logger() { return app::core::log::get(QStringLiteral("app.reports.engine")); }

QString register_folder(const QString& folder, const app::core::log::Logger& log, QStringList& loaded)
{
    QString regular;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.ttf")}, QDir::Files,
                                                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
        if (id < 0) {
            log.warning(QStringLiteral("bundled font failed to load: %1").arg(file.absoluteFilePath()));
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        loaded += families;
        if (file.fileName().toLower().contains(QStringLiteral("regular")) && !families.isEmpty())
            regular = families.first();
    }
    if (loaded.contains(app::config::FONT_FAMILY))
        return app::config::FONT_FAMILY;
    const auto quoted = [](const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); };
    if (!regular.isEmpty()) {
        QStringList listed;
        for (const QString& family : loaded)
            listed.append(quoted(family));
        log.warning(QStringLiteral("font family %1 not among loaded [%2]; using %3")
                        .arg(quoted(app::config::FONT_FAMILY), listed.join(QStringLiteral(", ")), quoted(regular)));
        return regular;
    }
    if (!loaded.isEmpty())
        return loaded.first();
    // The packaged Persian face; a Latin fallback would draw Persian in boxes.
    const QString fallback = QStringLiteral("Noto Sans Arabic UI");
    log.warning(QStringLiteral("no bundled font loaded from %1; falling back to %2").arg(folder, fallback));
    return fallback;
}

// A substitute of a family is the first face Qt asks for a character the
// family lacks, in every font naming the family: the application's, the style
// sheet's, a widget's own, rich text's and the renderer's alike. A family
// that is not installed (the last resort, or a generic name such as "Sans
// Serif") gets none: Qt would take its substitute for the family itself and
// draw every letter from the fallbacks.
void follow_with_marks(const QStringList& families)
{
    const QString marks = marks_family();
    if (marks.isEmpty())
        return;
    for (const QString& family : families)
        if (family != marks && QFontDatabase::hasFamily(family) && !QFont::substitutes(family).contains(marks))
            QFont::insertSubstitution(family, marks);
}

}  // namespace

QString register_fonts(const QString& folder, const QString& log_name)
{
    static QMutex mutex;
    static QHash<QString, QString> done;
    const QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QMutexLocker lock(&mutex);
    const auto found = done.constFind(key);
    if (found != done.constEnd())
        return *found;
    QStringList loaded;
    const QString family = register_folder(folder, app::core::log::get(log_name), loaded);
    follow_with_marks(loaded << family);
    done.insert(key, family);
    return family;
}

QString report_family() { return register_fonts(app::config::FONTS_DIR()); }

QImage decode_logo(const QVariant& bytes)
{
    const QByteArray data = bytes.toByteArray();
    if (bytes.isNull() || data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg") {
        logger().warning(QStringLiteral("company logo refused: not a PNG or JPEG image"));
        return {};
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > LOGO_MAX_PX || size.height() > LOGO_MAX_PX) {
        logger().warning(QStringLiteral("company logo refused: %1 x %2 pixels exceeds %3")
                             .arg(size.width()).arg(size.height()).arg(LOGO_MAX_PX));
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        logger().warning(QStringLiteral("company logo refused: %1").arg(reader.errorString()));
    return image;
}

}  // namespace app::reports::engine
