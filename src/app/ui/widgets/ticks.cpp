/*
 * Writes ticks into the model's own rows and mirrors them in a set of ids within the same call.
 * Both functions then drop the cached sort keys and repaint, because writing a row in place tells
 * the view nothing.
 */
#include "app/ui/widgets/ticks.h"

#include "app/ui/widgets/data_table.h"

namespace app::ui::widgets {

void tick_row(DataTable* table, RowMap& row, const QString& key, bool value, QSet<qint64>& ticked)
{
    row.insert(key, value);
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    if (value)
        ticked.insert(id);
    else
        ticked.remove(id);
    table->model_->invalidate_keys();
    table->viewport()->update();
}

bool tick_shown(DataTable* table, const QString& key, QSet<qint64>& ticked)
{
    QList<int> shown;
    // `row_ref` counts rows in the model's order, so proxy positions are mapped first.
    for (int i = 0; i < table->proxy->rowCount(); ++i)
        shown << table->proxy->mapToSource(table->proxy->index(i, 0)).row();
    if (shown.isEmpty())
        return false;
    // Settled before any row changes: with two of three shown rows ticked, `all` is false and all
    // three end up ticked.
    bool all = true;
    for (int r : shown)
        all = all && table->model_->row_ref(r).value(key).toBool();
    for (int r : shown) {
        RowMap& row = table->model_->row_ref(r);
        row.insert(key, !all);
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        if (all)
            ticked.remove(id);
        else
            ticked.insert(id);
    }
    table->model_->invalidate_keys();
    table->viewport()->update();
    return true;
}

}  // namespace app::ui::widgets
