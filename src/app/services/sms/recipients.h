#pragma once
// Recipient lists of the SMS service: debtors, the fleet filter, contacts and
// typed numbers, all as recipient rows, and the de-duplication that leaves one
// row per mobile number.
//
// A recipient row is a map. Every kind carries `kind` ("driver", "contact" or
// "manual"), `id` (the driver's or contact's id, null for a typed number),
// `name`, `mobile` (the normal form of sms_gateway::normalize_mobile, or null
// when the source holds no valid mobile), `plate`, `debt` (whole rials, 0 for
// anyone but a driver) and `valid` (true exactly when `mobile` is not null; a
// row that is not valid stays in its list and is never sent to).
// Driver rows add `vehicle_type`, `body_type`, `capacity_ton` (null when not
// set), `cargo_kinds`, `destination` and `last_bill`; contact rows add `group`;
// typed-number rows add `raw`, the piece as typed.

#include "app/core/db/compact.h"
#include "app/core/db/db.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace app::services::sms {

using base::Context;
using Recipients = QList<QVariantMap>;
// Driver lists run to the whole fleet: their rows travel in the compact form,
// views of one block per list, keys in DRIVER_ROW_KEYS order (`app::core::db::to_maps` gives maps, e.g. of
// the rows a user ticked, for `dedupe` and `preview`).
using DriverRows = app::core::db::CompactRows;

// The key order of each row kind (maps keep their keys sorted; lists and
// exports that show the keys follow these).
const QStringList& DRIVER_ROW_KEYS();
const QStringList& CONTACT_ROW_KEYS();
const QStringList& MANUAL_ROW_KEYS();

// The body-type bucket of drivers without one.
inline const QString NO_BODY_TYPE = QStringLiteral("— مشخص نشده —");

// ---- driver rows and option lists

// One driver row per result row of `sql` (which selects every column of
// drivers), in its order. The mobile is `mobile`, or `mobile2` only when
// `mobile` is empty; `debt`, `destination` and `last_bill` come from columns of
// those names when the statement selects them.
DriverRows _driver_rows(Context& ctx, const QString& sql, const app::core::db::Params& params = {});
// Drivers, active or not, whose unsettled balance is at least `min_amount`
// rials (and at least 1), largest first. Needs "debts.view".
DriverRows debtors(Context& ctx, qint64 min_amount = 1);

// The trimmed, non-empty entries of a "|"-separated setting, in stored order.
// The fleet's option lists are the drivers service's own.
using app::services::drivers::_list_setting;
using app::services::drivers::body_types;
using app::services::drivers::cargo_kinds;
using app::services::drivers::vehicle_types;
// The distinct capacities of the setting, ascending; entries that are no number are left out.
QList<double> capacity_tons(Context& ctx);
// The distinct trimmed bill destinations, the most frequent first, at most `limit`.
QStringList destinations(Context& ctx, int limit = 120);

// "(COALESCE(col,'') LIKE :p0 OR ...)" with one bound "%value%" per value,
// named `prefix` and the position; the empty text (and `params` unchanged)
// for no values. `column` is a fixed column name of the caller, never input.
QString _like_any(const QString& column, const QVariantList& values, const QString& prefix,
                  app::core::db::Params& params);

// ---- fleet filter, contacts, typed numbers

// The combined driver filter. Empty lists, an empty destination, a null
// `since` and a `min_debt` of 0 each add no condition.
struct FleetFilter {
    QVariantList vehicle;  // fleet types, contains-match on vehicle_type
    QVariantList body;     // body types, contains-match on body_type
    QVariantList caps;     // capacities in tons, numbers or numeric text
    QVariantList cargo;    // cargo kinds, contains-match on cargo_kinds
    QString destination;   // some bill of the driver went there (contains-match)
    QVariant since;        // Jalali date: some bill of the driver on or after it
    qint64 min_debt = 0;   // unsettled balance at least this many rials
    bool active_only = true;
    bool with_mobile_only = false;
};

// Driver rows of the filter, by full name. Needs "drivers.view". A capacity
// that is not blank and no number raises std::invalid_argument.
DriverRows filter_drivers(Context& ctx, const FleetFilter& filter = {});
DriverRows drivers_by_vehicle(Context& ctx, const QVariantList& vehicle_types = {}, bool active_only = true);
DriverRows drivers_by_body(Context& ctx, const QVariantList& body = {}, bool active_only = true);
// Active drivers per body type (`body`, `drivers`, `with_mobile`, `avg_cap`,
// `no_mobile`), the largest bucket first. Needs "drivers.view".
QList<QVariantMap> fleet_summary(Context& ctx);

// The distinct non-empty group names of active contacts, ascending.
QStringList contact_groups(Context& ctx);
// Contact rows of the active contacts (of the named groups when names are
// given), by full name.
Recipients contacts(Context& ctx, const QStringList& groups = {});
// One row per distinct number typed in `text` (separated by commas,
// semicolons, their Persian forms or line breaks), at its first occurrence;
// each distinct invalid piece once, not valid.
Recipients manual_numbers(const QVariant& text);
// The rows with a later row for an already seen mobile left out; rows without
// a mobile all stay.
Recipients dedupe(const Recipients& recipients);

}  // namespace app::services::sms
