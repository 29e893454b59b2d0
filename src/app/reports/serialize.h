#pragma once
// The online form of a report: a tree of ordered maps, lists, texts, numbers
// and booleans that the report site's page draws as the printed report (section
// titles, figure cards, tables, key/value pairs, bar and column charts).
// Signatures, page breaks and spacers mean nothing on a web page and are left
// out. The conversion reads the report only and may run on any thread.
//
// Texts are carried as plain text for the page to set as text, never as
// markup. A colour that is not "#RRGGBB" becomes the ink colour in cards and
// pairs (and the bar colour in charts) and is left out of table cells; a
// number that is not finite is written as 0.

#include "app/core/json.h"
#include "app/reports/engine/engine.h"

#include <QVariant>

namespace app::reports::serialize {

using app::core::json::OrderedMap;

// The document: `title`, `subtitle`, `blocks`.
OrderedMap report_to_json(const app::reports::engine::Report& rep);
// One table cell: `t`, then `a`, `c`, `b`, `l`, `g` when they apply.
OrderedMap _cell(const app::reports::engine::Cell& c);
OrderedMap _cell(const QVariant& v);

}  // namespace app::reports::serialize
