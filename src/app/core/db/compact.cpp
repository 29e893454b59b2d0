#include "app/core/db/compact.h"

#include <vector>

namespace app::core::db {

ColumnIndex::ColumnIndex(QList<QString> names) : names_(std::move(names))
{
    positions_.reserve(names_.size());
    for (int i = 0; i < names_.size(); ++i)
        positions_.insert(names_[i], i);
}

std::shared_ptr<const ColumnIndex> ColumnIndex::with(const QStringList& more) const
{
    QList<QString> names = names_;
    for (const QString& name : more)
        if (position(name) < 0 && !names.mid(names_.size()).contains(name))
            names.append(name);
    return std::make_shared<const ColumnIndex>(std::move(names));
}

CompactRow::CompactRow(std::shared_ptr<const ColumnIndex> columns, QList<QVariant> values)
    : columns_(std::move(columns)), values_(std::move(values))
{
    values_.resize(columns_ ? columns_->size() : 0);
}

CompactRow CompactRow::from_map(const QVariantMap& map)
{
    return CompactRow(std::make_shared<const ColumnIndex>(map.keys()), map.values());
}

void CompactRow::insert(const QString& name, const QVariant& value)
{
    int p = columns_ ? columns_->position(name) : -1;
    if (p < 0) {
        columns_ = columns_ ? columns_->with({name}) : std::make_shared<const ColumnIndex>(QList<QString>{name});
        values_.resize(columns_->size());
        p = columns_->position(name);
    }
    values_[p] = value;
}

QStringList CompactRow::keys() const
{
    QStringList out;
    if (!columns_)
        return out;
    const QList<QString>& names = columns_->names();
    for (int i = 0; i < names.size(); ++i)
        if (columns_->position(names[i]) == i)
            out.append(names[i]);
    return out;
}

QVariantMap CompactRow::to_map() const
{
    QVariantMap map;
    if (!columns_)
        return map;
    const QList<QString>& names = columns_->names();
    for (int i = 0; i < names.size(); ++i)
        map.insert(names[i], values_.at(i));
    return map;
}

void widen(CompactRows& rows, const QStringList& names)
{
    QHash<const ColumnIndex*, std::shared_ptr<const ColumnIndex>> widened;
    // The old indexes stay alive until the end, so no address is reused as a key.
    std::vector<std::shared_ptr<const ColumnIndex>> old;
    for (CompactRow& row : rows) {
        auto& target = widened[row.columns_.get()];
        if (!target) {
            target = row.columns_ ? row.columns_->with(names) : std::make_shared<const ColumnIndex>(QList<QString>(names));
            old.push_back(row.columns_);
        }
        row.columns_ = target;
        row.values_.resize(target->size());
    }
}

QList<QVariantMap> to_maps(const CompactRows& rows)
{
    QList<QVariantMap> out;
    out.reserve(rows.size());
    for (const CompactRow& row : rows)
        out.append(row.to_map());
    return out;
}

CompactRows from_maps(const QList<QVariantMap>& rows)
{
    CompactRows out;
    out.reserve(rows.size());
    // Rows with the same keys share one index.
    std::shared_ptr<const ColumnIndex> last;
    for (const QVariantMap& map : rows) {
        if (!last || last->names() != map.keys())
            last = std::make_shared<const ColumnIndex>(map.keys());
        out.append(CompactRow(last, map.values()));
    }
    return out;
}

}  // namespace app::core::db
