#pragma once
// Bill-of-lading import: the field catalogue, column mapping, the reader chain
// over the file readers (`app/core/readers`), header row, blank rows and cell
// values shared by every import of the program.

#include "app/core/readers/readers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

namespace app::services::base {
class Context;
}

namespace app::services::bill_import {

using core::readers::_each_xlsx_sheet;
using core::readers::_is_unread_formula;
using core::readers::_rows_from_csv;
using core::readers::_rows_from_csv_bytes;
using core::readers::ReadLimits;
using core::readers::Row;
using core::readers::Rows;
using core::readers::UnreadFormula;

struct Field {
    QString key;
    QString label;
    QStringList hints;
};

// The 30 importable fields in catalogue order.
extern const QList<Field> FIELDS;
extern const QStringList REQUIRED_ANY;
extern const QStringList KEY_FIELDS;
extern const QStringList ID_FIELDS;
// Destination cities guessed from an address, in priority order.
extern const QStringList CITIES;

const Field* field(const QString& key);

// Field key -> 0-based column index, in insertion order.
class ColumnMapping {
public:
    using Entry = std::pair<QString, int>;
    ColumnMapping() = default;
    ColumnMapping(std::initializer_list<Entry> entries);

    bool contains(const QString& key) const;
    // -1 when the field is not mapped.
    int value(const QString& key) const;
    // Replaces the column of a mapped field in place, appends a new one.
    void insert(const QString& key, int column);
    void remove(const QString& key);
    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const QList<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const ColumnMapping& other) const = default;

private:
    QList<Entry> entries_;
};

// A remembered mapping: field key -> header text, in the order it was saved.
using SavedMapping = QList<std::pair<QString, QString>>;

// Column mapping.
QString _norm(const QVariant& s);
int _score(const QString& header, const QStringList& hints);
ColumnMapping auto_mapping(const QStringList& headers);
// Header scoring reads this many characters of a cell at most: a heading is
// short, and a long cell would otherwise be copied for every field.
inline constexpr qsizetype HEADER_SCORE_CHARS = 256;
ColumnMapping validate_saved_mapping(const SavedMapping& saved, const QStringList& headers);
// The remembered mapping lives in the company's setting "bill_import_mapping".
void save_mapping(base::Context& ctx, const QStringList& headers, const ColumnMapping& mapping);
SavedMapping load_mapping(base::Context& ctx);
// The JSON text that save_mapping stores, and its reading back.
QString _mapping_json(const QStringList& headers, const ColumnMapping& mapping);
SavedMapping _parse_saved_mapping(const QString& json);

// Value forms shared by the Parts below.
// A value that counts as false: null, empty text, zero, false.
bool _is_false(const QVariant& v);
// The plain text form of a value (reals in their shortest round-trip form,
// integral reals keeping ".0", dates as YYYY-MM-DD).
QString _text_form(const QVariant& v);
// One candidate header text per cell: empty for a false value, else its text form.
QStringList _cell_texts(const Row& row);

// The readers' chain for a file: the kind is decided by the first bytes and the
// suffix together; the first reader that gives rows wins.
Rows _read_rows(const QString& path, const ReadLimits& limits = {});
// The readers that choose among several sheets or tables, choosing by `_sheet_score`.
Rows _rows_from_xlsx(const QString& path, const ReadLimits& limits = {});
Rows _sheet_rows_from_xls(const QString& path, const ReadLimits& limits = {});
Rows _rows_from_html(const QString& path, const ReadLimits& limits = {});
Rows _rows_from_xlsx_bytes(const QByteArray& data, const ReadLimits& limits = {});
Rows _rows_from_html_bytes(const QByteArray& data, const ReadLimits& limits = {});
// The 1-based numbers of the rows holding a formula the reader could not give.
QList<int> _unread_formula_rows(const Rows& rows);
// Best header score of a sheet's first 15 rows: the most fields one row maps.
int _sheet_score(const Rows& rows);

// Header row and blank rows.
struct HeaderInfo {
    Rows rows;
    int header_row = 0;
    QStringList headers;
    ColumnMapping mapping;
    // Rows (1-based) with formula cells the reader could not give, and the
    // message telling the user so; empty when there are none.
    QList<int> formula_rows;
    QString formula_note;
};
HeaderInfo _header_info(const QString& path);
HeaderInfo _header_info_of(Rows rows);
bool _is_blank(const Row& r, const ColumnMapping& mapping);

// Cell values.
std::optional<QString> _to_date(const QVariant& v, const std::optional<QString>& default_value);
std::optional<QString> _code(const QVariant& v, int length = 10);
std::optional<QString> _text(const QVariant& v);
// A value read from a cell as the row stores it: its text, or null when absent.
QVariant _stored(const std::optional<QString>& s);
std::optional<QString> guess_city(const std::optional<QString>& address);


// Preview, run and opening preview.

// Row progress and the user's stop request of a long import; both optional and
// called on the importing thread. `stop` is asked before each row, so a stop
// ends the work after the current row.
struct RowControl {
    std::function<void(int done, int total)> step;
    std::function<bool()> stop;
    bool stopped() const { return stop && stop(); }
    void report(int done, int total) const
    {
        if (step)
            step(done, total);
    }
};

// The import was stopped by the user before it ended (preview and opening
// preview only; a stopped run returns its result with `stopped` true).
class Stopped : public std::exception {
public:
    const char* what() const noexcept override { return "import stopped"; }
};

struct Preview {
    QStringList headers;
    int header_row = 0;
    ColumnMapping mapping;
    Rows rows;  // the first `sample` importable rows, raw
    int total = 0;
    // The reader's note on formula cells it could not give; empty when none.
    QString formula_note;
};
Preview preview(const QString& path, const SavedMapping& saved = {}, int sample = 8, const RowControl& control = {});

struct RunOptions {
    QString default_date{};
    bool update_existing = true;
    QStringList headers{};
    std::optional<int> header_row{};
    QString source = QStringLiteral("manual");
};
// total, added, updated, skipped, drivers_created, errors (at most 100 lines),
// dates (ascending), plate_warnings, stopped. Rows commit one by one.
QVariantMap run(base::Context& ctx, const QString& path, const ColumnMapping& mapping, const RunOptions& options = {},
                const RowControl& control = {});

// Every data row of an opening import checked as new, duplicate or error;
// writes nothing. An empty mapping means the automatic one.
QVariantMap preview_opening(base::Context& ctx, const QString& path, const ColumnMapping& mapping = {},
                            const QString& default_date = {}, const RowControl& control = {});

// The mapping as a map of field key -> column (for result maps and the dialogs).
QVariantMap mapping_map(const ColumnMapping& mapping);

// Legacy xls workbooks are read in a child process: the xls reader
// (velcurin-xls-reader, app/core/xls_frames.h) started with the workbook on its
// standard input. FreeXL over-reads on crafted files, so the parsing never
// happens in the program itself. The helper is the reader beside this
// executable unless set.
void set_xls_helper(const QString& path);
QString xls_helper();
// How long the child may take before it is killed (120 s unless set).
void _set_xls_timeout_ms(int ms);
// The sheet the child reads, through the child: the worksheet with the best
// header score.
Rows _rows_from_xls_child(const QString& path, const ReadLimits& limits = {});
// The frames of one worksheet as the child writes them and the parent decodes
// them (untrusted), and the child's whole output: every worksheet and the
// workbook's end, decoded to the sheet with the best header score.
QByteArray _encode_xls_frames(const Rows& rows);
Rows _decode_xls_frames(const QByteArray& bytes, const ReadLimits& limits);
Rows _decode_xls_book(const QByteArray& bytes, const ReadLimits& limits);
QString _limits_argument(const ReadLimits& limits);
std::optional<ReadLimits> _parse_limits_argument(const QString& text);

}  // namespace app::services::bill_import
