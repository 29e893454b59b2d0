#pragma once
// The card number and Sheba kept per plate, that is per vehicle owner: the
// numbers after-receipt freight is paid into. One record per plate key; a
// stored number is emptied only by `clear` or a save with `keep_empty`, never
// as a side effect of saving an empty field. Also the plates with pending
// after-receipt freight but no number, and the adoption of driver-file numbers.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace app::core::db {
class Connection;
}
namespace app::services::base {
class Context;
}

namespace app::services::plate_banks {

using Context = app::services::base::Context;
using app::core::db::Connection;

// The record of a plate key (trimmed), or nullopt; no query for a blank key.
std::optional<QVariantMap> get(Context& ctx, const QString& key);
// The row's stored `plate_key`, else the key of its four plate parts, else "".
QString key_of(const QVariantMap& row);
std::optional<QVariantMap> of_driver(Context& ctx, const QVariantMap& driver);
// `card_no`, `sheba`, `source` ("plate", "driver" or ""), `notes`: the numbers
// to pay a driver's freight into, by the rule of `resolve_numbers` with the
// driver file as the one fallback.
QVariantMap resolve(Context& ctx, const QVariantMap& driver);

// A place that may hold numbers when the plate has no record: its source name
// and its card number and IBAN as stored.
struct Fallback {
    QString source;
    QVariant card_no;
    QVariant sheba;
};
// The one rule for the numbers a plate's freight is paid into. A plate that has
// a record is paid only into the record's numbers: a record whose numbers were
// cleared, or that never held one (an owner name only), gives no number at all,
// never another place's copy. Only a plate without a record takes the first
// fallback that holds a card number or an IBAN, both numbers from that one place.
// `record` carries the record's `card_no`, `sheba` and `notes`.
QVariantMap resolve_numbers(const std::optional<QVariantMap>& record, const QList<Fallback>& fallbacks);

struct SaveArgs {
    QVariant card_no;
    QVariant sheba;
    QVariant notes;  // null: left as stored
    QVariantMap plate;
    QString source = QStringLiteral("manual");
    bool keep_empty = false;
    QVariant owner_name;  // null: left as stored
};
// Creates or updates the record; answers its id. Requires `drivers.edit`.
// With `conn` it joins the caller's transaction.
qint64 save(Context& ctx, const QString& key, const SaveArgs& args = {}, Connection* conn = nullptr);
// Empties both numbers of an existing record (the record stays).
void clear(Context& ctx, const QString& key);
QVariantMap describe(Context& ctx, const QString& key);
// The latest change of any record, or today's date when there is none.
QString stamp(Context& ctx);

// Plates with pending after-receipt bills and no number on the plate, most
// freight first. Requires `bills.view`. An empty list of keys means all plates.
QList<QVariantMap> missing_for_after_receipt(Context& ctx, const QStringList& plate_keys = {});
// Puts the numbers of one driver file of each plate onto the plate; answers how
// many plates received numbers. Requires `drivers.edit`.
int adopt_from_drivers(Context& ctx, const QStringList& plate_keys);
// `adopt_from_drivers` that checks every number first: the plates whose file
// numbers pass are written in one audited transaction (`written`), the others
// are left alone and named in `skipped` ("plate: reason"). Requires `drivers.edit`.
QVariantMap adopt_checked(Context& ctx, const QStringList& plate_keys);

}  // namespace app::services::plate_banks
