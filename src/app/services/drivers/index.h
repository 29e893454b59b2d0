#pragma once
// The driver rows of one import run held in memory, indexed by plate key, loose
// key and name, so that matching a row costs lookups instead of table scans.
// Internal to the drivers service.

#include "app/services/drivers/drivers.h"

#include <QHash>

#include <algorithm>

namespace app::services::drivers {

class DriverIndex {
public:
    // The rows are kept in the compact form: a whole company's drivers are read
    // once per run, and a row becomes a map only when a lookup answers it.
    explicit DriverIndex(const CompactRows& rows)
    {
        rows_.reserve(rows.size());
        for (const CompactRow& r : rows)
            add(r);
    }

    void add(const QVariantMap& row) { add(CompactRow::from_map(row)); }

    void add(const CompactRow& row)
    {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        rows_.insert(id, row);
        const QString key = _text_of(row.value(QStringLiteral("plate_key")));
        if (!key.isEmpty())
            by_key_[key].append(id);
        by_loose_[loose_of(row)].append(id);
        by_name_[_text_of(row.value(QStringLiteral("full_name")))].append(id);
    }

    // Replaces a stored row whose plate key and name stay the same.
    void refresh(const QVariantMap& map)
    {
        const CompactRow row = CompactRow::from_map(map);
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        const CompactRow old = rows_.value(id);
        if (_text_of(old.value(QStringLiteral("plate_key"))) != _text_of(row.value(QStringLiteral("plate_key"))) ||
            loose_of(old) != loose_of(row) || _text_of(old.value(QStringLiteral("full_name"))) != _text_of(row.value(QStringLiteral("full_name")))) {
            remove(old);
            add(row);
            return;
        }
        rows_.insert(id, row);
    }

    QList<QVariantMap> by_key(const QString& key) const { return pick(by_key_.value(key)); }
    QList<QVariantMap> by_loose(const QString& loose) const { return pick(by_loose_.value(loose)); }
    QList<QVariantMap> by_name(const QString& name) const { return pick(by_name_.value(name)); }

private:
    static QString loose_of(const CompactRow& r)
    {
        return _text_of(r.value(QStringLiteral("plate_three"))) +
               _key_letter(_text_of(r.value(QStringLiteral("plate_letter")))) +
               _text_of(r.value(QStringLiteral("plate_two")));
    }

    void remove(const CompactRow& row)
    {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        by_key_[_text_of(row.value(QStringLiteral("plate_key")))].removeAll(id);
        by_loose_[loose_of(row)].removeAll(id);
        by_name_[_text_of(row.value(QStringLiteral("full_name")))].removeAll(id);
        rows_.remove(id);
    }

    // Rows in ascending id order, as the table scan gives them.
    QList<QVariantMap> pick(QList<qint64> ids) const
    {
        std::sort(ids.begin(), ids.end());
        QList<QVariantMap> out;
        out.reserve(ids.size());
        for (qint64 id : ids)
            out.append(rows_.value(id).to_map());
        return out;
    }

    QHash<qint64, CompactRow> rows_;
    QHash<QString, QList<qint64>> by_key_;
    QHash<QString, QList<qint64>> by_loose_;
    QHash<QString, QList<qint64>> by_name_;
};

}  // namespace app::services::drivers
