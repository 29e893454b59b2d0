#pragma once
// Delivered tonnage: reading the factories' delivered-quantity reports and the
// tonnage users type, matching deliveries to bills by date and plate, recording
// the delivered weight on bills, and the freight payable on the bill's or the
// delivered tonnage.

#include "app/services/bill_import/bill_import.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace app::services::base {
class Context;
}

namespace app::services::delivery {

using Context = app::services::base::Context;

using bill_import::ColumnMapping;
using bill_import::Field;

// ---- reading a factory file ----

// The fields of a delivered-quantity report, in order, and the two without
// which no delivery row can be read.
extern const QList<Field> FIELDS;
extern const QStringList REQUIRED;

// Each field takes its best-scoring column; higher scores first, then the
// field key sorting later, then the column further right; one column per field.
ColumnMapping auto_mapping(const QStringList& headers);
// The same rule over any field table (the opening-debt import uses it too).
ColumnMapping _map_fields(const QStringList& headers, const QList<Field>& fields);
// The text of a cell: empty for null, empty text, zero and false; otherwise
// its text form (a real 12 reads "12.0"), trimmed.
QString _cell_text(const QVariant& v);

// The delivered quantity in kilograms, or null; never fails. "25/300" and
// "25.3" are tons and kilograms (25300) while the part before the separator is
// below 1000; a plain number from 1000 on is kilograms, below that tons, so
// "24920.5" is 24,920.5 kg.
std::optional<double> parse_tonnage(const QVariant& v);

// Three-digit part, letter, two-digit part (345ع12), the Iran code left out;
// Arabic yeh and kaf in the letter become Persian, as in the drivers' plate
// key. Null unless both number parts are present.
std::optional<QString> _plate_key(const QVariant& value, const QVariant& iran = {});
std::optional<QString> _bill_plate_key(const QVariantMap& row);
// A row that is no data row: all empty, empty in every mapped required
// column, or a lone total word ("جمع", "جمع کل", "مجموع", "Total").
bool _is_blank(const bill_import::Row& r, const ColumnMapping& mapping);

// `headers`, `header_row`, `mapping` (automatic), `rows` (the first `sample`
// data rows), `total` and `all_rows` (lists of cell lists).
QVariantMap preview(const QString& path, int sample = 8);
// The delivery rows of a file: `date`, `plate_key`, `plate`, `delivered` (kg),
// `ref`, `driver_name`, `customer`, `region`. Rows without a readable tonnage
// or plate are left out.
QVariantList read_items(const QString& path, const ColumnMapping& mapping = {},
                        const std::optional<QString>& default_date = std::nullopt);

// ---- matching and recording ----

// Groups rows by (date, plate key) and pairs each group with the bills of the
// same plate on the nearest day within `date_window` days (the earlier of two
// equally near days), sharing the tonnage by bill weight. Answers `matched`
// (match entries), `unmatched` (groups), `groups` and `rows`. A match entry
// whose bill is reached by another entry too carries `conflict` true.
// Requires `bills.view`.
QVariantMap match(Context& ctx, const QVariantList& items, int date_window = 1, bool only_after_receipt = true);

// Records the entries' delivered weight and references on bills that have
// none, in one transaction with one audit entry. Passed over: `skip` entries;
// `already_had` (the bill had a weight when matched); `conflicts` (bills that
// two entries reach: neither is written); `locked` (the bill's day has a closed
// cash sheet or is finally registered). `updated` counts the bills written.
// Requires `bills.edit`.
QVariantMap apply(Context& ctx, const QVariantList& matched);
// read_items, match and apply in one call: the match result with the counts of apply.
QVariantMap import_file(Context& ctx, const QString& path, const ColumnMapping& mapping = {},
                        const std::optional<QString>& default_date = std::nullopt, int date_window = 1);
// Empties the delivered weight and reference of the bills, locked days passed
// over: `cleared` (ids given, repeats included, less the locked ones) and
// `locked`. Requires `bills.edit`.
QVariantMap clear(Context& ctx, const QList<qint64>& bill_ids);

// The one road for delivered weights typed by users: bill id -> kilograms
// (null or 0 removes it). Refuses the whole call, naming the date, when a
// bill's day has a closed cash sheet or is finally registered; otherwise one
// transaction with one audited update per bill. Answers the bills written.
// Requires `bills.edit`.
int set_delivered_weights(Context& ctx, const QMap<qint64, std::optional<double>>& weights);
// The bill ids among `bill_ids` whose day is locked (closed cash sheet or
// finally registered); reads only.
QSet<qint64> locked_bills(Context& ctx, const QList<qint64>& bill_ids);

// A fresh map of the freight basis settings: `basis` ("bill" unless
// freight_basis says otherwise), `step` (freight_round as a whole number, 1000
// when missing or unreadable) and `marker` (freight_marker, trimmed).
QVariantMap settings(Context& ctx);

// `value` rounded half to even to a whole rial, then (step above 1) to the
// nearest multiple of `step`, half to even; then the marker's digits written
// over as many last digits. Never below 0.
qint64 round_amount(double value, qint64 step = 1000, const QString& marker = {});

// The freight payable on a bill row: `amount`, `rate` (per ton), `basis_used`
// ("bill" or "delivery"), `note` and `diff` (amount minus the bill's freight).
// The delivered tonnage prices the load only on the "delivery" basis with both
// weights known. Missing, null and blank values count as 0; a freight or
// tonnage text that holds no number throws std::invalid_argument (a fault of
// the caller's data, not a refusal for the user: the bills table never holds one).
QVariantMap payable_freight(const QVariantMap& row, const QString& basis = QStringLiteral("bill"), qint64 step = 1000,
                            const QString& marker = {});

}  // namespace app::services::delivery
