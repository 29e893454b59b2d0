#pragma once
// Drivers and their plates: the plate model and its keys, the identity and
// bank-number rules, driver files, lists, name comparison, cautious matching by
// plate and name, plate handover and history, find-or-create for imports, the
// vehicle vocabulary, names on one plate, similar plates and the drivers
// workbook import.
//
// A plate is held in four text parts under the keys `plate_two`,
// `plate_letter`, `plate_three` and `plate_iran`; a plate map is a row holding
// them. Its key (three + Iran code + letter + two) ties bills, debts, offsets
// and bank numbers to the vehicle, so it is exact: only the Arabic forms of yeh
// and kaf in the letter are brought to their Persian forms, so that one truck
// typed on two keyboards keeps one key.

#include "app/core/db/compact.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace app::core::db {
class Connection;
}
namespace app::services::base {
class Context;
}

namespace app::services::drivers {

using Context = app::services::base::Context;
using app::core::db::CompactRow;
using app::core::db::CompactRows;
using app::core::db::Connection;

// ---- plate model ----

// The letters offered by the plate input, in order.
extern const QStringList PLATE_LETTERS;

// Three + Iran code + letter + two (74818ع31), or null when two, three and
// the Iran code are all empty. Digits of the number parts become Latin and each
// part is trimmed; numbers are taken in their text form. Arabic yeh and kaf in
// the letter count as the Persian letters, so one truck has one key.
QVariant plate_key(const QVariant& two, const QVariant& letter, const QVariant& three,
                                 const QVariant& iran);
// Three + letter + two without the Iran code; the empty text when all are empty.
QString plate_loose_key(const QVariant& two, const QVariant& letter, const QVariant& three);
// The key of a plate map's four parts.
QVariant plate_key_of(const QVariantMap& plate);
// "ایران 18 - 748 ع 31", or "748 ع 31" without an Iran code; empty without numbers.
QString plate_text(const QVariantMap& row);
QString plate_text(const app::core::db::CompactRow& row);
// A plate read from free text or an imported cell, with the Iran code of a
// separate cell when given; nullopt when no layout reads it.
std::optional<QVariantMap> parse_plate_string(const QVariant& s, const QVariant& iran_code = {});
// The same plate's four parts as texts, for a caller that reads thousands
// (the parts of the map above, in the same form).
struct PlateParts {
    QString two, letter, three, iran;
};
std::optional<PlateParts> _parse_plate_parts(const QVariant& s, const QVariant& iran_code = {});
// The letter as keys compare it: Arabic yeh and kaf in their Persian forms.
QString _key_letter(const QString& letter);

// ---- identity and bank-number rules ----

bool valid_card_no(const QVariant& v);
std::optional<QString> normalize_card(const QVariant& v);
std::optional<QString> normalize_sheba(const QVariant& v);
bool valid_sheba(const QVariant& v);
bool valid_national_code(const QVariant& code);
// Digits only; "98" + 10 digits and a bare ten-digit "9..." become "09...";
// any other shape comes back as its digits.
std::optional<QString> normalize_mobile(const QVariant& m);

// ---- name comparison ----

QString _norm_name(const QString& s);
QSet<QString> name_tokens(const QString& s);
// False only when the two names surely belong to different people.
bool same_person(const QString& a, const QString& b);

// ---- shared value helpers ----

// The ordinary text form of a value: null gives the empty text, a whole
// floating-point number its integer digits.
QString _text_of(const QVariant& v);
// A text, or null for nullopt.
QVariant _opt(const std::optional<QString>& v);

// ---- driver records ----

// A copy of `data` with the driver fields cleaned; raises ServiceError on the
// first failing rule. The plate key is always recomputed from the parts.
QVariantMap validate(const QVariantMap& data);
// Inserts (rid 0) or updates file `rid`; answers the id. An update writes only
// the columns present in `data` (and the plate key of the resulting parts).
// One current holder per plate unless `shared_plate`. Requires `drivers.edit`.
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid = 0, bool shared_plate = false,
            Connection* conn = nullptr);
void _mirror_bank_to_plate(Context& ctx, const QVariantMap& d, Connection* conn = nullptr);
// "deleted", or "deactivated" for a file with bills or debts; an id that no
// file has is "deleted" with nothing written. Requires `drivers.delete`.
QString delete_(Context& ctx, qint64 rid);
// Changes only the file's `mobile` (empty clears it), leaving every other
// column, the plate's bank record included, as stored. Requires `drivers.edit`.
qint64 set_mobile(Context& ctx, qint64 rid, const QVariant& mobile);
std::optional<QVariantMap> get(Context& ctx, qint64 rid);

// ---- lists ----

struct ListFilter {
    QString q;
    std::optional<bool> active;
    QVariantMap plate;
    // Only the columns the drivers page shows and acts on (PAGE_COLUMNS, the
    // plate text, balance and bill count): the same rows in the same order,
    // with a narrower sort and read.
    bool page_columns = false;
};
// The driver columns of a list read with `page_columns`.
extern const QStringList PAGE_COLUMNS;
CompactRows list_drivers(Context& ctx, const ListFilter& filter = {});
// The driver pickers' records, in the list's order (active first, by name):
// `id`, `full_name`, `mobile`, `is_active`, `plate_key`, `plate` (the list's
// plate text) and `label` (the name, then "  |  " and the plate when there is
// one). No balances or bill counts.
CompactRows choices(Context& ctx, bool include_inactive = false);

// ---- matching ----

// Every driver row held in memory for one import run, so that matching a row
// costs lookups instead of table scans. Rows written by find_or_create are
// kept up to date here.
class DriverIndex;

QList<QVariantMap> plate_holders(Context& ctx, const QVariantMap& plate, const DriverIndex* index = nullptr);
std::optional<QVariantMap> current_holder(Context& ctx, const QVariantMap& plate);
// `driver` (row or null), `confidence`, `candidates`, `note`.
QVariantMap match_driver(Context& ctx, const QVariantMap& plate, const QString& name = {},
                         const DriverIndex* index = nullptr);
QVariantMap& _name_guard(QVariantMap& res, const QString& name);

// ---- handover and history ----

struct LogArgs {
    QVariant from_date;
    QVariant to_date;
    QString source = QStringLiteral("manual");
    QString notes;
};
// Best effort: a history row that cannot be written is dropped silently.
void log_plate(Context& ctx, const QVariantMap& plate, const QVariant& driver_id, const QVariant& driver_name,
               const LogArgs& args = {}, Connection* conn = nullptr);
QList<QVariantMap> plate_log(Context& ctx, const QVariantMap& plate = {}, const QVariant& driver_id = {});
// Opens the new holder's file and retires the earlier one in one transaction;
// answers the new id. Requires `drivers.edit`.
qint64 handover(Context& ctx, qint64 old_driver_id, const QString& new_name, const QString& date = {},
                const QVariant& mobile = {}, bool keep_vehicle_specs = true);
void take_back_plate(Context& ctx, qint64 driver_id);

// ---- find or create ----

// State of one import run: the row identities already resolved and the driver
// index. Create one before the first row and pass it to every call.
class FindCache {
public:
    FindCache();
    ~FindCache();
    FindCache(const FindCache&) = delete;
    FindCache& operator=(const FindCache&) = delete;
    QHash<QString, qint64> ids;
    DriverIndex& index(Context& ctx);

private:
    std::unique_ptr<DriverIndex> index_;
};

struct FindArgs {
    QVariant mobile;
    QVariant national_code;
    QVariant card_no;
    QVariant sheba;
    QVariant account_no;
    FindCache* cache = nullptr;
    QList<QVariantMap>* report = nullptr;
    QString on_handover = QStringLiteral("new");
    QVariant date;
    // The caller's open transaction: files created or completed join it.
    Connection* conn = nullptr;
};
// The driver file an imported row belongs to, and whether this call created it.
std::pair<qint64, bool> find_or_create(Context& ctx, const QString& name, const QVariantMap& plate,
                                       const FindArgs& args = {});

// ---- vehicle vocabulary and details from bills ----

QStringList _list_setting(Context& ctx, const QString& key);
QStringList vehicle_types(Context& ctx);
QStringList body_types(Context& ctx);
QStringList cargo_kinds(Context& ctx);
// Fills the driver file's empty body type and adds the bill's cargo to its
// cargo kinds; answers what was filled. With `conn` it joins that transaction.
QVariantMap fill_vehicle_from_bill(Context& ctx, const QVariant& driver_id, const QVariantMap& bill,
                                   Connection* conn = nullptr);
// `drivers_updated`, `fields_filled`. Requires `drivers.edit`.
QVariantMap fill_vehicle_from_bills(Context& ctx);

// ---- names on one plate, similar plates ----

QVariantMap merge_plate_names(Context& ctx, const QString& plate_key, const QVariant& keep_id, bool force = false);
QList<QVariantMap> similar_plates(Context& ctx);

// ---- drivers workbook import ----

struct HeaderHint {
    QString key;
    QStringList words;
};
extern const QList<HeaderHint> HEADER_HINTS;
// Field key -> zero-based column of the title row.
QHash<QString, int> _match_headers(const QVariantList& headers);
// `added`, `skipped`, `errors`. Requires `drivers.edit`.
QVariantMap import_excel(Context& ctx, const QString& path);

// ---- picker labels ----

// The plate text of `plate_text` from the plate's four parts.
QString plate_text(const QVariant& two, const QVariant& letter, const QVariant& three, const QVariant& iran);
// The same from four text parts as UTF-8 (the cells of a compact read),
// decoded once; `buffer` is room the caller keeps from one row to the next.
QString plate_text(QByteArrayView two, QByteArrayView letter, QByteArrayView three, QByteArrayView iran,
                   std::string& buffer);
// The four text parts as UTF-8 joined the way `plate_text` joins them, into
// `buffer` (emptied first): neither decoded nor its blanks folded, for parts
// that hold no white space.
void join_plate_utf8(QByteArrayView two, QByteArrayView letter, QByteArrayView three, QByteArrayView iran,
                     std::string& buffer);
// The `label` and `id` of every row of `choices`, in its order, read with only
// the columns a label is made of (the long driver pickers).
QList<QPair<QString, qint64>> choice_labels(Context& ctx, bool include_inactive = false);

}  // namespace app::services::drivers
