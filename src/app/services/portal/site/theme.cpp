/*
 * Joins the template's fixed path to the resources folder and decodes the file found there as
 * UTF-8, keeping no copy between calls.
 */
#include "app/services/portal/site/theme.h"

#include "app/config.h"

#include <QFile>

#include <stdexcept>

namespace app::services::portal_theme {

QString template_path()
{
    return app::config::RESOURCES() + QStringLiteral("/portal/site.html");
}

QString SITE_HTML()
{
    QFile file(template_path());
    // Throwing here keeps an empty page from being built.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("report site template cannot be read: " + template_path().toStdString());
    return QString::fromUtf8(file.readAll());
}

}  // namespace app::services::portal_theme
