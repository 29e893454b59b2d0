#pragma once
// The compact form of a large result: the column names stand once in an index
// that every row of the result shares, and the values of all rows stand in one
// block (`ResultBlock`) that each row views, read by column name at the cost of
// one index lookup. Single records, forms and service arguments stay
// name→value maps (`Row`); lists that can run to thousands of rows travel as
// `CompactRows`.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <QByteArrayView>

#include <memory>
#include <vector>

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

class ResultBlock;

// One row of a compact result: a view of one row of its result's block, or,
// once written to (or built in code), a value array of its own.
class CompactRow {
public:
    CompactRow() = default;
    CompactRow(std::shared_ptr<const ColumnIndex> columns, QList<QVariant> values);
    // A view of row `row` of `block`.
    CompactRow(std::shared_ptr<ResultBlock> block, qsizetype row) : block_(std::move(block)), row_(row) {}
    // A row of its own built from a map (small lists made in code).
    static CompactRow from_map(const QVariantMap& map);

    QVariant value(const QString& name, const QVariant& fallback = {}) const;
    QVariant operator[](const QString& name) const { return value(name); }
    bool contains(const QString& name) const { return columns() && columns()->position(name) >= 0; }
    // Sets a column's value; a name the result lacks widens this row's index
    // alone (widen the whole result with `widen` when every row gains it).
    void insert(const QString& name, const QVariant& value);
    // Distinct column names, in column order.
    QStringList keys() const;
    int size() const { return int(keys().size()); }
    bool isEmpty() const { return !columns() || columns()->size() == 0; }
    QVariantMap to_map() const;

    QVariant at(int position) const;
    // A value written to a view is kept by the row beside the block: other
    // rows and lists that share the block never see the change.
    void set(int position, QVariant value);
    const std::shared_ptr<const ColumnIndex>& columns() const;
    QList<QVariant> values() const;
    // The block every value of this row is read from (null for a row of its
    // own, or a view with values written over it) and its row there.
    const ResultBlock* block() const { return overrides_.isEmpty() ? block_.get() : nullptr; }
    qsizetype block_row() const { return row_; }

    // Equal when their maps are: the same names with the same values.
    bool operator==(const CompactRow& other) const { return to_map() == other.to_map(); }

private:
    friend void widen(QList<CompactRow>& rows, const QStringList& names);
    friend ResultBlock* only_block(QList<CompactRow>& rows);
    friend bool plain_values(const QList<CompactRow>& rows);
    void own_values();

    std::shared_ptr<const ColumnIndex> columns_;
    std::shared_ptr<ResultBlock> block_;
    qsizetype row_ = 0;
    QList<QVariant> values_;
    // A view's values written over its block's cells, by position.
    QList<std::pair<int, QVariant>> overrides_;
};

// The rows of one large result as one store: the column index once, every
// cell a fixed-width value in place (integers, reals, flags; a text or blob
// as a span of one byte store holding the UTF-8 bytes as read, repeated short
// texts stored once), turned into a QVariant only when a cell is read.
class ResultBlock {
public:
    enum class Kind : quint8 { Null, Integer, Int, Real, Bool, Text, Blob, Shared, Other };

    explicit ResultBlock(std::shared_ptr<const ColumnIndex> columns);
    const std::shared_ptr<const ColumnIndex>& columns() const { return columns_; }
    int width() const { return width_; }
    qsizetype rows() const { return width_ ? qsizetype(kinds_.size()) / width_ : rows_; }

    Kind kind(qsizetype row, int column) const { return Kind(kinds_[cell(row, column)]); }
    QVariant value(qsizetype row, int column) const;
    // The cell's number (integers, reals and flags; null and other kinds give 0).
    double number(qsizetype row, int column, bool* ok = nullptr) const;
    // An integer cell's own value; `ok` false (and 0) for any other kind.
    qint64 integer(qsizetype row, int column, bool* ok) const
    {
        const size_t at = cell(row, column);
        const Kind k = Kind(kinds_[at]);
        *ok = k == Kind::Integer || k == Kind::Int;
        return *ok ? qint64(payload_[at]) : 0;
    }
    // The UTF-8 bytes of a text cell (empty for other kinds).
    QByteArrayView utf8(qsizetype row, int column) const;
    // Equal for two cells that hold the same stored value: repeated short
    // texts share one span, so a cache keyed by it reads each text once.
    quint64 cell_key(qsizetype row, int column) const
    {
        const size_t at = cell(row, column);
        return payload_[at] ^ (quint64(kinds_[at]) << 56);
    }
    // Whether every cell is a plain value (no object that must be released on
    // the thread that made it).
    bool plain() const { return others_.isEmpty(); }

    // Filling: rows are added whole (null cells), then their cells set.
    void reserve(qsizetype rows);
    qsizetype add_row();
    void set_integer(qsizetype row, int column, qint64 v) { put(row, column, Kind::Integer, quint64(v)); }
    void set_real(qsizetype row, int column, double v);
    // `shared`: a short text that may repeat down the column, stored once.
    void set_utf8(qsizetype row, int column, const char* utf8, qsizetype bytes, bool shared = true);
    void set_blob(qsizetype row, int column, const char* bytes, qsizetype size);
    void set(qsizetype row, int column, const QVariant& v);
    // A text stored once for many cells (a label, a plate): the id for `set_shared`.
    quint32 share(const QString& text);
    void set_shared(qsizetype row, int column, quint32 id) { put(row, column, Kind::Shared, id); }
    // Appends the columns `names` the index lacks, null in every row.
    void widen(const QStringList& names);
    // Drops what filling kept to find repeated texts, and room reserved past
    // what the rows took.
    void seal();

private:
    size_t cell(qsizetype row, int column) const { return size_t(row) * size_t(width_) + size_t(column); }
    void put(qsizetype row, int column, Kind kind, quint64 payload)
    {
        const size_t at = cell(row, column);
        kinds_[at] = quint8(kind);
        payload_[at] = payload;
    }
    quint64 span(const char* bytes, qsizetype size);
    const char* bytes_at(quint64 span) const { return bytes_.empty() ? "" : bytes_.data() + (span >> 32); }

    std::shared_ptr<const ColumnIndex> columns_;
    int width_ = 0;
    qsizetype rows_ = 0;  // rows of a block without columns
    std::vector<quint8> kinds_;
    std::vector<quint64> payload_;
    std::vector<char> bytes_;
    QList<QString> shared_;
    QList<QVariant> others_;
    // Short texts already stored, by column: their span in `bytes_`.
    struct Seen;
    std::shared_ptr<Seen> seen_;
};

using CompactRows = QList<CompactRow>;

// Adds the columns `names` (null values) to every row, with one shared index
// per distinct index among the rows.
void widen(CompactRows& rows, const QStringList& names);
// The block behind every row of `rows` when each is a view of it and no row
// elsewhere shares it (writing to it changes these rows alone); else null.
ResultBlock* only_block(CompactRows& rows);
// Whether every value of `rows` is a plain value whose last copy may be
// released on any thread (no pixmap, icon or other GUI object).
bool plain_values(const CompactRows& rows);
QList<QVariantMap> to_maps(const CompactRows& rows);

// Writes cells of the rows of one read: in place in their block when the rows
// are its only views (see `only_block`), else over each row's values.
class RowsWriter {
public:
    explicit RowsWriter(CompactRows& rows) : block_(only_block(rows)) {}
    void set(CompactRow& row, int at, const QVariant& value);
    // A text many rows hold (a title, a plate): stored once in the block.
    struct Text {
        QVariant value;
        quint32 id = 0;
        bool stored = false;
    };
    void set(CompactRow& row, int at, Text& text);

private:
    ResultBlock* block_;
};

// The texts of a few short columns read once per distinct stored value (rows
// of one block that repeat a short text share its cell key).
class TextReader {
public:
    QString operator()(const CompactRow& row, int at);

private:
    QHash<quint64, QString> cache_;
};
CompactRows from_maps(const QList<QVariantMap>& rows);

// Reads one named column down a list of rows, looking the name up once per
// column index (the rows of one result share theirs) instead of once per row:
// a total over tens of thousands of rows then costs their reads alone.
class ColumnReader {
public:
    explicit ColumnReader(QString name) : name_(std::move(name)) {}
    // The row's value in the column; null when its result has no such column.
    QVariant operator()(const CompactRow& row)
    {
        const int at = position(row);
        return at < 0 ? QVariant() : row.at(at);
    }
    // A row built as a map is read by its key.
    QVariant operator()(const QVariantMap& row) const { return row.value(name_); }
    // The row's value as `toLongLong` gives it, read in place from an
    // integer cell of a block row.
    qint64 integer(const CompactRow& row)
    {
        const int at = position(row);
        if (at < 0)
            return 0;
        if (const ResultBlock* block = row.block()) {
            bool ok = false;
            const qint64 v = block->integer(row.block_row(), at, &ok);
            if (ok)
                return v;
        }
        return row.at(at).toLongLong();
    }
    qint64 integer(const QVariantMap& row) const { return row.value(name_).toLongLong(); }
    // The column's position in the row's index (-1: none).
    int position(const CompactRow& row)
    {
        const ColumnIndex* index = row.columns().get();
        if (index != index_) {
            index_ = index;
            at_ = index ? index->position(name_) : -1;
        }
        return at_;
    }

private:
    QString name_;
    const ColumnIndex* index_ = nullptr;
    int at_ = -1;
};

}  // namespace app::core::db
