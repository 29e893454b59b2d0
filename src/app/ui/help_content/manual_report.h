#pragma once
// The manual as report documents, so that it prints and saves through the
// report engine like every other report: the article tag set (h1-h4, p, lists,
// tables, b, u, br, left-to-right spans and the body format's styles) becomes
// the engine's blocks.

#include "app/reports/engine/engine.h"
#include "app/ui/help_content/help_content.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace app::ui::help_content {

// Appends the blocks of `html` to `report`; tags outside the set are skipped
// (their text kept) and named in `unknown` when given.
void to_blocks(const QString& html, app::reports::engine::Report& report, QStringList* unknown = nullptr);
// A report of `html` under `title`, on A4 with the manual's margins, never shrunk.
std::unique_ptr<app::reports::engine::Report> html_report(const QString& title, const QString& html,
                                                          QStringList* unknown = nullptr);
// One article, as "چاپ این صفحه" prints it.
std::unique_ptr<app::reports::engine::Report> article_report(const Article& article);
// The whole manual: heading, version, contents, then every article on a page of its own.
std::unique_ptr<app::reports::engine::Report> manual_report();

}  // namespace app::ui::help_content
