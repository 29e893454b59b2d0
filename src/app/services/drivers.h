#pragma once
// Drivers and their trucks. The plate model: a plate is held as four text parts
// (`plate_two`, `plate_letter`, `plate_three`, `plate_iran`); the plate key is
// the one identity of a vehicle across the company file.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace app::services::drivers {

// three + Iran code + letter + two, digits Latin and each part trimmed
// (74818ع31); null when the two digit groups and the Iran code are all empty.
// Arabic yeh and kaf in the letter count as the Persian letters, so one truck
// written either way has one key.
QVariant plate_key(const QVariant& two, const QVariant& letter, const QVariant& three, const QVariant& iran);

// three + letter + two (748ع31), the plate without its Iran code; never null.
QString plate_loose_key(const QVariant& two, const QVariant& letter, const QVariant& three);

// "ایران 18 - 748 ع 31", or "748 ع 31" without an Iran code; empty when the row
// has neither digit group. Reads the four part keys of `row`.
QString plate_text(const QVariantMap& row);

}  // namespace app::services::drivers
