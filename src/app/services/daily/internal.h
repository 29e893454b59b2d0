#pragma once
// Helpers the daily cash sheet's source files share.

#include "app/services/daily/daily.h"

#include <optional>

namespace app::services::daily {

extern const QString SHEETS;  // the table
extern const QString SHEET;   // the audit entity

// A value taken as a whole number: null, false and the empty text give 0, a
// fraction is cut toward zero, text is read as a number (unreadable gives 0).
qint64 _whole(const QVariant& value);
// A value that counts as set: not null, 0, false or the empty text.
bool _given(const QVariant& value);
// The days a defaulted due date lies after the sheet's date: setting
// `default_due_days` cut to a whole number, a negative one counting as 0.
qint64 _due_days(Context& ctx);
// The stored sheet of `date` read on `conn`; null when there is none.
std::optional<QVariantMap> _stored_sheet(Connection& conn, const QString& date);

}  // namespace app::services::daily
