/*
 * Serves the pairs by role from one list, beside an optional hash from id to label that is rebuilt
 * with each replacement.
 */
#include "app/ui/widgets/choice_items.h"

namespace app::ui::widgets {

// With `by_id`, a repeated id leaves its last label in the hash, and a value that does not read as
// a number is filed under 0.
void ChoiceItems::set_items(Items items, bool by_id)
{
    beginResetModel();
    _items = std::move(items);
    _labels.clear();
    if (by_id) {
        _labels.reserve(_items.size());
        for (const auto& [label, id] : _items)
            _labels.insert(id.toLongLong(), label);
    }
    endResetModel();
}

int ChoiceItems::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_items.size()); }

QVariant ChoiceItems::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return _items[index.row()].first;
    if (role == Qt::UserRole)
        return _items[index.row()].second;
    return {};
}

}  // namespace app::ui::widgets
