#pragma once
// The debtors workbook an office kept before the program: one debt per row
// (date, driver name, mobile, plate, destination, debit, credit, description,
// settlement date), read from every sheet of an xlsx file. Each row with a
// positive debit and a driver name becomes a debt of that driver (found by
// plate, then by name, created when absent); the credit becomes a receipt.

#include "app/services/base.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace app::services::debt_import {

using app::services::base::Context;

// Field key -> zero-based column of the header row. A header equal to one of a
// field's names wins over one that only contains a name; among equals the
// leftmost column. The debt date falls back to the exact "تاریخ" column when it
// matched the settlement date's column.
QHash<QString, int> _map_columns(const QStringList& headers);
// A cell as a Jalali date: dates converted from the Gregorian calendar (years
// after 1700), texts normalised; nullopt for an empty cell or a value that is
// no date.
std::optional<QString> _cell_date(const QVariant& value);
// The text of a cell: numbers without a fraction as their digits; empty for an
// empty cell and for the number 0.
QString _cell_text(const QVariant& value);

// `added`, `skipped`, `errors` (at most 50 "ردیف N: message" lines). Requires
// `debts.edit`; rows are committed one by one.
QVariantMap import_excel(Context& ctx, const QString& path);

}  // namespace app::services::debt_import
