/*
 * Stores large results as two parallel cell arrays, one of kinds and one of 64-bit payloads, laid
 * out row after row, with text and blob bytes in one buffer. Filling calls add_row, then sets that
 * row's cells; seal ends the search for repeated texts. Rows can view a block, and what is written
 * to a view stays beside it until a new column name makes the row copy its values out. Bulk writes
 * and widening first ask only_block whether the block may be changed in place, and work row by row
 * otherwise.
 */
#include "app/core/db/compact.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace app::core::db {

// For a repeated name the later insert replaces the earlier position: id, name, id gives 2 for id
// and 1 for name, while names_ keeps all three so that positions still match the values.
ColumnIndex::ColumnIndex(QList<QString> names) : names_(std::move(names))
{
    positions_.reserve(names_.size());
    for (int i = 0; i < names_.size(); ++i)
        positions_.insert(names_[i], i);
}

std::shared_ptr<const ColumnIndex> ColumnIndex::with(const QStringList& more) const
{
    QList<QString> names = names_;
    // The mid part holds just the names added by this loop, so a name repeated in more is appended
    // once. Additions go at the end, which keeps the positions of the old index valid.
    for (const QString& name : more)
        if (position(name) < 0 && !names.mid(names_.size()).contains(name))
            names.append(name);
    return std::make_shared<const ColumnIndex>(std::move(names));
}

CompactRow::CompactRow(std::shared_ptr<const ColumnIndex> columns, QList<QVariant> values)
    : columns_(std::move(columns)), values_(std::move(values))
{
    // Keeps one value per column: a short list is padded with nulls, a long one is cut.
    values_.resize(columns_ ? columns_->size() : 0);
}

CompactRow CompactRow::from_map(const QVariantMap& map)
{
    return CompactRow(std::make_shared<const ColumnIndex>(map.keys()), map.values());
}

const std::shared_ptr<const ColumnIndex>& CompactRow::columns() const
{
    return block_ ? block_->columns() : columns_;
}

QVariant CompactRow::value(const QString& name, const QVariant& fallback) const
{
    const auto& index = columns();
    const int p = index ? index->position(name) : -1;
    return p < 0 ? fallback : at(p);
}

QVariant CompactRow::at(int position) const
{
    if (!block_)
        return values_.at(position);
    for (const auto& [written, value] : overrides_)
        if (written == position)
            return value;
    return block_->value(row_, position);
}

QList<QVariant> CompactRow::values() const
{
    if (!block_)
        return values_;
    QList<QVariant> out;
    out.reserve(block_->width());
    for (int c = 0; c < block_->width(); ++c)
        out.append(at(c));
    return out;
}

void CompactRow::own_values()
{
    if (!block_)
        return;
    // This must run while block_ and overrides_ are still set, because values merges the two;
    // clearing either first would lose cells or written changes.
    values_ = values();
    columns_ = block_->columns();
    block_.reset();
    overrides_.clear();
    row_ = 0;
}

void CompactRow::set(int position, QVariant value)
{
    if (!block_) {
        values_[position] = std::move(value);
        return;
    }
    Q_ASSERT(position >= 0 && position < block_->width());
    // One entry per position is kept, since at returns the first match and would never reach a
    // second one.
    for (auto& [written, old] : overrides_)
        if (written == position) {
            old = std::move(value);
            return;
        }
    overrides_.emplaceBack(position, std::move(value));
}

void CompactRow::insert(const QString& name, const QVariant& value)
{
    if (block_) {
        const int p = block_->columns()->position(name);
        if (p >= 0) {
            set(p, value);
            return;
        }
        // Other rows may view the block, so it cannot take a column for this row alone. The row
        // copies out its cells and written values and goes on as a row of its own.
        own_values();
    }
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
    const auto& index = columns();
    if (!index)
        return out;
    const QList<QString>& names = index->names();
    // Only the position the index answers for a name passes: with id, name, id the first id is
    // skipped and the result is name, id.
    for (int i = 0; i < names.size(); ++i)
        if (index->position(names[i]) == i)
            out.append(names[i]);
    return out;
}

QVariantMap CompactRow::to_map() const
{
    QVariantMap map;
    const auto& index = columns();
    if (!index)
        return map;
    const QList<QString>& names = index->names();
    for (int i = 0; i < names.size(); ++i)
        map.insert(names[i], at(i));
    return map;
}

// ---- the block

namespace {

// Room for `more` cells: a quarter more each time, not twice over, so a
// result of tens of thousands of rows never holds its cells three times over
// while they move to larger room, nor keeps as much room again as it filled
// (a block lives as long as the list that shows it).
template <class T>
void room_for(std::vector<T>& cells, size_t more)
{
    // With 100,000 cells in full room, a row of 10 more reserves max(100,010, 129,096) = 129,096.
    // The fixed 4096 spares small stores a move at nearly every row.
    const size_t need = cells.size() + more;
    if (need > cells.capacity())
        cells.reserve(std::max(need, cells.capacity() + cells.capacity() / 4 + 4096));
}

}  // namespace

struct ResultBlock::Seen {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
    };
    struct Column {
        std::unordered_map<std::string, quint64, Hash, std::equal_to<>> spans;
        int hits = 0;
        int misses = 0;
        bool off = false;
    };
    std::vector<Column> columns;
};

ResultBlock::ResultBlock(std::shared_ptr<const ColumnIndex> columns)
    : columns_(std::move(columns)), width_(columns_ ? columns_->size() : 0)
{
}

void ResultBlock::reserve(qsizetype rows)
{
    kinds_.reserve(size_t(rows) * size_t(width_));
    payload_.reserve(size_t(rows) * size_t(width_));
}

qsizetype ResultBlock::add_row()
{
    if (width_ == 0)
        return rows_++;
    const qsizetype row = rows();
    room_for(kinds_, size_t(width_));
    room_for(payload_, size_t(width_));
    kinds_.resize(kinds_.size() + size_t(width_), quint8(Kind::Null));
    payload_.resize(payload_.size() + size_t(width_), 0);
    return row;
}

void ResultBlock::seal()
{
    seen_.reset();
    if (kinds_.size() < kinds_.capacity() / 2) {
        kinds_.shrink_to_fit();
        payload_.shrink_to_fit();
    }
    if (bytes_.size() < bytes_.capacity() / 4 * 3)
        bytes_.shrink_to_fit();
}

void ResultBlock::set_real(qsizetype row, int column, double v) { put(row, column, Kind::Real, std::bit_cast<quint64>(v)); }

quint64 ResultBlock::span(const char* bytes, qsizetype size)
{
    const size_t offset = bytes_.size();
    // A span packs the offset into the upper 32 bits and the length into the lower 32, so the end
    // of the bytes must fit in 32 bits; offset 10 with size 5 becomes 10 × 2^32 + 5. The test
    // precedes the insert, so a throw here leaves the bytes and the cell as they were.
    if (offset + size_t(size) > std::numeric_limits<quint32>::max())
        throw std::length_error("result too large for one block");
    room_for(bytes_, size_t(size));
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    return (quint64(offset) << 32) | quint64(size);
}

void ResultBlock::set_utf8(qsizetype row, int column, const char* utf8, qsizetype bytes, bool shared)
{
    // Longer texts are descriptions and notes, which seldom repeat; a column is
    // judged after this many new texts and keeps looking for repeats only while
    // most of its reads find one.
    constexpr qsizetype LONGEST = 48;
    constexpr int TRIAL = 256;
    constexpr size_t MOST_KEPT = 4096;
    if (!shared || bytes > LONGEST) {
        put(row, column, Kind::Text, span(utf8, bytes));
        return;
    }
    if (!seen_)
        seen_ = std::make_shared<Seen>();
    if (size_t(column) >= seen_->columns.size())
        seen_->columns.resize(size_t(width_));
    Seen::Column& c = seen_->columns[size_t(column)];
    if (c.off) {
        put(row, column, Kind::Text, span(utf8, bytes));
        return;
    }
    const std::string_view key(utf8, size_t(bytes));
    const auto found = c.spans.find(key);
    if (found != c.spans.end()) {
        ++c.hits;
        put(row, column, Kind::Text, found->second);
        return;
    }
    const quint64 at = span(utf8, bytes);
    put(row, column, Kind::Text, at);
    // The test runs at each new text from the 256th on: with 255 hits the column is switched off,
    // with 300 it stays on until the misses reach 301. Cells written earlier keep their spans.
    // Once 4096 texts are kept, new ones are stored but not remembered, so their repeats are
    // stored again and count as misses.
    if (++c.misses >= TRIAL && c.misses > c.hits) {
        c.off = true;
        c.spans.clear();
    } else if (c.spans.size() < MOST_KEPT) {
        c.spans.emplace(std::string(key), at);
    }
}

void ResultBlock::set_blob(qsizetype row, int column, const char* bytes, qsizetype size)
{
    put(row, column, Kind::Blob, span(bytes, size));
}

quint32 ResultBlock::share(const QString& text)
{
    // Equal texts are not looked for: each call adds an entry, so the caller must keep the id to
    // reuse it.
    shared_.append(text);
    return quint32(shared_.size() - 1);
}

void ResultBlock::set(qsizetype row, int column, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        put(row, column, Kind::Null, 0);
        return;
    case QMetaType::LongLong:
        set_integer(row, column, v.toLongLong());
        return;
    case QMetaType::Int:
        // Int has its own kind so that the cell reads back as an int, not a qint64. Going through
        // qint64 extends the sign, so -1 comes back as -1 from number and integer too.
        put(row, column, Kind::Int, quint64(qint64(v.toInt())));
        return;
    case QMetaType::Double:
        set_real(row, column, v.toDouble());
        return;
    case QMetaType::Bool:
        put(row, column, Kind::Bool, v.toBool() ? 1 : 0);
        return;
    case QMetaType::QString:
        set_shared(row, column, share(v.toString()));
        return;
    default:
        // Types not listed above, byte arrays included, are kept as whole QVariants. One such cell
        // makes plain answer false for good, even after it is overwritten, because others_ never
        // shrinks.
        others_.append(v);
        put(row, column, Kind::Other, quint64(others_.size() - 1));
    }
}

QVariant ResultBlock::value(qsizetype row, int column) const
{
    const size_t at = cell(row, column);
    const quint64 p = payload_[at];
    switch (Kind(kinds_[at])) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return QVariant(qint64(p));
    case Kind::Int:
        return QVariant(int(qint64(p)));
    case Kind::Real:
        return QVariant(std::bit_cast<double>(p));
    case Kind::Bool:
        return QVariant(p != 0);
    case Kind::Text:
        // An empty text reads as an empty (not a null) text, as SQLite gives it.
        return QVariant(QString::fromUtf8(bytes_at(p), qsizetype(p & 0xffffffffu)));
    case Kind::Blob:
        // An empty blob reads as a null one, as SQLite gives it.
        return (p & 0xffffffffu) == 0 ? QVariant(QByteArray())
                                      : QVariant(QByteArray(bytes_at(p), qsizetype(p & 0xffffffffu)));
    case Kind::Shared:
        return QVariant(shared_.at(qsizetype(p)));
    case Kind::Other:
        return others_.at(qsizetype(p));
    }
    return {};
}

double ResultBlock::number(qsizetype row, int column, bool* ok) const
{
    const size_t at = cell(row, column);
    const quint64 p = payload_[at];
    if (ok)
        *ok = true;
    switch (Kind(kinds_[at])) {
    case Kind::Integer:
    case Kind::Int:
        return double(qint64(p));
    case Kind::Real:
        return std::bit_cast<double>(p);
    case Kind::Bool:
        return p != 0 ? 1.0 : 0.0;
    default:
        if (ok)
            *ok = false;
        return 0.0;
    }
}

QByteArrayView ResultBlock::utf8(qsizetype row, int column) const
{
    const size_t at = cell(row, column);
    if (Kind(kinds_[at]) != Kind::Text)
        return {};
    // The view points into bytes_, so storing more text may move the bytes and leave it dangling;
    // use it before the block is filled further.
    const quint64 p = payload_[at];
    return QByteArrayView(bytes_at(p), qsizetype(p & 0xffffffffu));
}

void ResultBlock::widen(const QStringList& names)
{
    const auto wider = columns_ ? columns_->with(names) : std::make_shared<const ColumnIndex>(QList<QString>(names));
    const int width = wider->size();
    if (width != width_) {
        const qsizetype count = rows();
        std::vector<quint8> kinds(size_t(count) * size_t(width), quint8(Kind::Null));
        std::vector<quint64> payload(size_t(count) * size_t(width), 0);
        // Cells lie row by row, so a new width moves every row after the first: from width 2 to 3,
        // row 1 starts at cell 3 instead of 2. Payloads are copied unchanged, so spans and ids
        // stay valid. width_ must keep its old value through the loop because cell computes with
        // it.
        for (qsizetype r = 0; r < count; ++r)
            for (int c = 0; c < width_; ++c) {
                kinds[size_t(r) * size_t(width) + size_t(c)] = kinds_[cell(r, c)];
                payload[size_t(r) * size_t(width) + size_t(c)] = payload_[cell(r, c)];
            }
        kinds_ = std::move(kinds);
        payload_ = std::move(payload);
        width_ = width;
    }
    columns_ = wider;
}

ResultBlock* only_block(CompactRows& rows)
{
    if (rows.isEmpty())
        return nullptr;
    // A list that shares its storage gets its own rows here, and those copies raise the block's
    // count. Two lists of the same 3 rows then give 6 against 3, so the answer is null and the
    // other list sees no write.
    rows.detach();
    // Held by reference, because a copy of the pointer would itself raise the count compared
    // below.
    const std::shared_ptr<ResultBlock>& block = rows.first().block_;
    if (!block || block.use_count() != rows.size())
        return nullptr;
    // Each row views a row of its own (a row appended twice would see the other's writes).
    std::vector<char> viewed(size_t(block->rows()), 0);
    // The count rules out holders elsewhere only if every row here holds this same block, which
    // the loop confirms. Rows with written values are refused too, since at would go on returning
    // those after the cell had changed.
    for (const CompactRow& row : std::as_const(rows)) {
        if (row.block_ != block || !row.overrides_.isEmpty() || viewed[size_t(row.row_)])
            return nullptr;
        viewed[size_t(row.row_)] = 1;
    }
    return block.get();
}

void widen(CompactRows& rows, const QStringList& names)
{
    if (ResultBlock* block = only_block(rows)) {
        block->widen(names);
        return;
    }
    QHash<const ColumnIndex*, std::shared_ptr<const ColumnIndex>> widened;
    // The old indexes stay alive until the end, so no address is reused as a key.
    std::vector<std::shared_ptr<const ColumnIndex>> old;
    for (CompactRow& row : rows) {
        row.own_values();
        // Rows that shared an index before share the widened one afterwards; rows without any
        // index meet under the null key.
        auto& target = widened[row.columns_.get()];
        if (!target) {
            target = row.columns_ ? row.columns_->with(names) : std::make_shared<const ColumnIndex>(QList<QString>(names));
            old.push_back(row.columns_);
        }
        row.columns_ = target;
        row.values_.resize(target->size());
    }
}

void RowsWriter::set(CompactRow& row, int at, const QVariant& value)
{
    if (block_)
        block_->set(row.block_row(), at, value);
    else
        row.set(at, value);
}

void RowsWriter::set(CompactRow& row, int at, Text& text)
{
    if (!block_) {
        row.set(at, text.value);
        return;
    }
    // The id is valid only in the block that gave it, so a Text must not be passed on to a writer
    // of another block. Once stored, later changes to text.value are not picked up here.
    if (!text.stored) {
        text.id = block_->share(text.value.toString());
        text.stored = true;
    }
    block_->set_shared(row.block_row(), at, text.id);
}

QString TextReader::operator()(const CompactRow& row, int at)
{
    const ResultBlock* block = row.block();
    if (!block || block->kind(row.block_row(), at) != ResultBlock::Kind::Text)
        return row.at(at).toString();
    // The key holds a span but not its block, so one reader must serve the rows of a single block.
    // Cached texts stay right while that block grows, because bytes_ is only appended to.
    const quint64 key = block->cell_key(row.block_row(), at);
    auto found = cache_.constFind(key);
    if (found == cache_.constEnd())
        found = cache_.insert(key, QString::fromUtf8(block->utf8(row.block_row(), at)));
    return *found;
}

namespace {

bool plain_value(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool plain_values(const CompactRows& rows)
{
    const ResultBlock* checked = nullptr;
    for (const CompactRow& row : rows) {
        if (row.block_) {
            // The answer covers the whole block, so neighbouring rows of one block ask once;
            // written values lie outside it and are checked for each row.
            if (row.block_.get() != checked && !row.block_->plain())
                return false;
            checked = row.block_.get();
            for (const auto& written : row.overrides_)
                if (!plain_value(written.second))
                    return false;
            continue;
        }
        for (const QVariant& v : row.values_)
            if (!plain_value(v))
                return false;
    }
    return true;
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
        // Only the index made last is compared: maps with the keys A, A, B, A yield three indexes,
        // the first two rows sharing one. A map lists its keys sorted and its values in the same
        // order, so the two lists match by position.
        if (!last || last->names() != map.keys())
            last = std::make_shared<const ColumnIndex>(map.keys());
        out.append(CompactRow(last, map.values()));
    }
    return out;
}

}  // namespace app::core::db
