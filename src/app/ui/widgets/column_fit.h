#pragma once
// Lists whose text columns make room for the figures.

#include <QStringList>

namespace app::ui::widgets {

class DataTable;

// Keeps `table`'s figures readable in the width it has. The columns named by
// `keys` (names, receivers, notes: texts a clerk reads in part) take what the
// other columns leave: the first of them fills any spare room, and where room
// is short they narrow in the order given, down to their titles or a short
// readable width (a short text stays whole), their texts ending in "…";
// every other column keeps the width of its content. Only what is still too
// wide then scrolls sideways. For a table made without a stretch column of
// its own; fitted again whenever it is shown or its width, rows or shown
// columns change, its columns measured again only when its rows, shown
// columns or font change.
void give_way(DataTable* table, const QStringList& keys);

}  // namespace app::ui::widgets
