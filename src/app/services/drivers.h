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

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace app::services::base {
class Context;
}

namespace app::services::drivers {

using Context = app::services::base::Context;

// ---- plate model ----

// The letters offered by the plate input, in order.
extern const QStringList PLATE_LETTERS;

// Three + Iran code + letter + two, or nullopt when two, three and the Iran
// code are all empty. Digits of the number parts become Latin and each part is
// trimmed; numbers are taken in their text form.
std::optional<QString> plate_key(const QVariant& two, const QVariant& letter, const QVariant& three,
                                 const QVariant& iran);
// Three + letter + two without the Iran code; the empty text when all are empty.
QString plate_loose_key(const QVariant& two, const QVariant& letter, const QVariant& three);
// The key of a plate map's four parts.
std::optional<QString> plate_key_of(const QVariantMap& plate);
// "ایران 18 - 748 ع 31", or "748 ع 31" without an Iran code; empty without numbers.
QString plate_text(const QVariantMap& row);
// A plate read from free text or an imported cell, with the Iran code of a
// separate cell when given; nullopt when no layout reads it.
std::optional<QVariantMap> parse_plate_string(const QVariant& s, const QVariant& iran_code = {});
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
bool _has_plate(const QVariantMap& plate);

}  // namespace app::services::drivers
