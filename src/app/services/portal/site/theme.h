#pragma once
// The page template of the report site: one HTML file with its style sheet and
// script inline, read from the program's resources. The site build fills its
// placeholders: __DOC__ (the site document), __COMPANY__, __PHONE__, __APP__.

#include <QString>

namespace app::services::portal_theme {

// <resources>/portal/site.html
QString template_path();
// The template text, read afresh at every call; throws std::runtime_error when
// the file is missing or unreadable (an incomplete installation).
QString SITE_HTML();

}  // namespace app::services::portal_theme
