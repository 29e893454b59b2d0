#pragma once
// The compact form of a large result: the column names stand once in an index
// that every row of the result shares, and each row is an array of values read
// by column name at the cost of one index lookup. Single records, forms and
// service arguments stay name→value maps (`Row`); lists that can run to
// thousands of rows travel as `CompactRows`.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace app::core::db {

// The column names of one result and the position of each. A name that stands
// twice (a join) reads the later column, as a map built from the row would.
class ColumnIndex {
public:
    explicit ColumnIndex(QList<QString> names);
    // -1 when the result has no such column.
    int position(const QString& name) const { return positions_.value(name, -1); }
    const QList<QString>& names() const { return names_; }
    int size() const { return int(names_.size()); }
    // This index with `more` appended (names it already holds are left out).
    std::shared_ptr<const ColumnIndex> with(const QStringList& more) const;

private:
    QList<QString> names_;
    QHash<QString, int> positions_;
};

// One row of a compact result.
class CompactRow {
public:
    CompactRow() = default;
    CompactRow(std::shared_ptr<const ColumnIndex> columns, QList<QVariant> values);
    // A row of its own built from a map (small lists made in code).
    static CompactRow from_map(const QVariantMap& map);

    QVariant value(const QString& name, const QVariant& fallback = {}) const
    {
        const int p = columns_ ? columns_->position(name) : -1;
        return p < 0 ? fallback : values_.at(p);
    }
    QVariant operator[](const QString& name) const { return value(name); }
    bool contains(const QString& name) const { return columns_ && columns_->position(name) >= 0; }
    // Sets a column's value; a name the result lacks widens this row's index
    // alone (widen the whole result with `widen` when every row gains it).
    void insert(const QString& name, const QVariant& value);
    // Distinct column names, in column order.
    QStringList keys() const;
    int size() const { return int(keys().size()); }
    bool isEmpty() const { return values_.isEmpty(); }
    QVariantMap to_map() const;

    const QVariant& at(int position) const { return values_.at(position); }
    void set(int position, QVariant value) { values_[position] = std::move(value); }
    const std::shared_ptr<const ColumnIndex>& columns() const { return columns_; }
    const QList<QVariant>& values() const { return values_; }

    // Equal when their maps are: the same names with the same values.
    bool operator==(const CompactRow& other) const { return to_map() == other.to_map(); }

private:
    friend void widen(QList<CompactRow>& rows, const QStringList& names);
    std::shared_ptr<const ColumnIndex> columns_;
    QList<QVariant> values_;
};

using CompactRows = QList<CompactRow>;

// Adds the columns `names` (null values) to every row, with one shared index
// per distinct index among the rows.
void widen(CompactRows& rows, const QStringList& names);
QList<QVariantMap> to_maps(const CompactRows& rows);
CompactRows from_maps(const QList<QVariantMap>& rows);

}  // namespace app::core::db
