#pragma once
// The legends of the column charts, printed and on the pages: one entry per
// series, laid right to left in rows as wide as the chart, an entry that would
// pass the row's left end starting the next row. No name is left out, and a
// name is shortened only when it alone is wider than a row; shortened names
// still read apart.

#include <QFontMetricsF>
#include <QString>
#include <QStringList>

#include <vector>

namespace app::reports::engine {

// `names` as they are shown in boxes `width` wide (measured in `metrics`): a
// name that fits stays whole, a wider one is cut with an ellipsis at its end.
// Where that would make it read as another, different name, the ellipsis moves
// before the words that tell it apart (from the word before the first letter
// it differs in): as much of its start as fits, the ellipsis, then the rest,
// itself cut at its end when it is still too wide. Seven names that share a
// long start keep their numbers. Equal names stay equal.
QStringList distinct_elided(const QStringList& names, const QFontMetricsF& metrics, double width);

struct LegendEntry {
    QString shown;       // the name as drawn: whole, or shortened
    double width = 0;    // its advance in the metrics given
    int row = 0;         // 0 for the top row
    double offset = 0;   // from the row's right end to the entry's right edge
};

// One entry per name in rows `width` wide, first name at the right of the top
// row: an entry takes `pad` plus its name's width, and `gap` parts it from the
// entry to its left. A name wider than `width` less `pad` is shortened as by
// `distinct_elided`.
std::vector<LegendEntry> lay_out_legend(const QStringList& names, const QFontMetricsF& metrics, double width,
                                        double pad, double gap);

// The rows the entries take; 1 when there are none.
int legend_rows(const std::vector<LegendEntry>& entries);

}  // namespace app::reports::engine
