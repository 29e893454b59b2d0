#pragma once
// A list's tick column kept with the set of the ticked rows' ids.

#include "app/ui/widgets/table_model.h"

#include <QSet>
#include <QString>

namespace app::ui::widgets {

class DataTable;

// Ticks or unticks `row`'s column `key` and keeps `ticked` (the rows' "id")
// with it.
void tick_row(DataTable* table, RowMap& row, const QString& key, bool value, QSet<qint64>& ticked);
// Ticks every row shown, or unticks them all when every one is ticked
// already, and keeps `ticked` with them; false when no row is shown.
bool tick_shown(DataTable* table, const QString& key, QSet<qint64>& ticked);

}  // namespace app::ui::widgets
