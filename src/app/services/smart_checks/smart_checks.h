#pragma once
// Smart checks: short flags for definite faults and gaps in a section's own
// data (bills, debts, daily sheets, plates), and the company-wide store of the
// check codes a user chose never to see again.
//
// A flag is a map with exactly the keys code, severity ("error", "warn",
// "info"), title, detail, plate_key, action (null: the flag only informs),
// action_label and data (never null). The checks read afresh on every call and
// keep nothing between calls.

#include "app/services/base/base.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace app::services::smart_checks {

using app::services::base::Context;
using Flags = QList<QVariantMap>;

inline constexpr int OLD_DEBT_DAYS = 90;
inline constexpr int DAILY_LOOKBACK_DAYS = 7;
inline constexpr int MAX_ITEMS = 3;
inline constexpr int TITLE_MAX = 30;
inline constexpr int DETAIL_MAX = 120;
inline const QString DISMISSED_SETTING = QStringLiteral("smart_checks_dismissed");

// ---- the flag record and the dismissed codes

QVariantMap _flag(const QString& code, const QString& severity, const QString& title, const QString& detail,
                  const QString& plate_key = {}, const QVariant& action = {}, const QString& action_label = {},
                  const QVariantMap& data = {});
// At most MAX_ITEMS non-blank items joined by "، ", then a count of the rest.
QString _short_list(const QStringList& items);

// Whether the office keeps the checks on; an unreadable setting counts as on.
bool enabled(Context& ctx);
QSet<QString> dismissed_codes(Context& ctx);
// The codes of an unreadable setting count as none.
QSet<QString> _parse_dismissed(const QString& text);
// The stored text of a set of codes: a sorted JSON array.
QString _dismissed_text(const QSet<QString>& codes);
bool is_dismissed(Context& ctx, const QString& code);
Flags _drop_dismissed(Context& ctx, const Flags& flags);

// The edit permission of the section a code belongs to ("settings.edit" for a
// code of no section).
QString code_permission(const QString& code);
// True when the user may hide or show again the flags of `code`: the edit
// permission of its section, or settings.edit.
bool can_dismiss(const Context& ctx, const QString& code);
// The Persian title of a check code; the code itself when it is unknown.
QString code_title(const QString& code);

// Hides `code` for every user of the company, for good. Refused without the
// permission of `can_dismiss`; one write transaction, audited as "dismiss".
void dismiss_code(Context& ctx, const QString& code);
// Shows `code` again; the same permission, audited as "show_again".
void restore_code(Context& ctx, const QString& code);
// Turns every smart check of the company on or off (the setting
// smart_checks_enabled). Needs settings.edit; one audited transaction.
void set_enabled(Context& ctx, bool on);

// ---- the section checks

Flags check_payment(Context& ctx, const QList<QVariantMap>& rows, const QString& pay_date = {});
// The bills dated from `date_from` to `date_to` (empty: no bound).
Flags check_bills(Context& ctx, const QString& date_from = {}, const QString& date_to = {});
// Every unsettled debt, measured from today. Needs debts.view.
Flags check_debts(Context& ctx);
// The one read of `check_debts`: the unsettled debts grouped as probable twins.
const QString& _debt_groups_sql();
// The one read of `check_bills` over the range (either end may be empty) and
// its parameters, with today bound as `today`.
std::pair<QString, app::core::db::Params> _bill_checks_query(const QString& date_from, const QString& date_to,
                                                            const QString& today);
// The last DAILY_LOOKBACK_DAYS days up to today; `date` is the page's loaded day.
Flags check_daily(Context& ctx, const QString& date = {});
// Driver files and plates. Needs drivers.view and bills.view.
Flags check_plates(Context& ctx);
// The debt flags (with debts.view) followed by the plate flags (with
// drivers.view and bills.view); a half the user may not see is left out.
Flags check_debtors_report(Context& ctx);

// The driver files of a plate (id, full_name), in the drivers list's order.
// Needs drivers.view.
QList<QVariantMap> plate_files(Context& ctx, const QString& plate_key);

// The bill rules over bill rows (id, bill_no, date, driver_id, freight_amount,
// commission_amount) newest first, before dismissal.
Flags _bill_flags(const QList<QVariantMap>& rows, const QString& today);
// The plates of driver rows (in the drivers list's order) that bear several
// names: up to MAX_ITEMS groups of rows, in the order of their first row.
QList<QList<QVariantMap>> _multi_name_plates(const QList<QVariantMap>& driver_rows);
// The plate_multi_names flag of one such group.
QVariantMap _plate_names_flag(const QList<QVariantMap>& group);
// The distinct non-empty names of driver rows, trimmed, in row order.
QStringList _distinct_names(const QList<QVariantMap>& rows);

}  // namespace app::services::smart_checks
