#pragma once
// Bank card (16 digits, Luhn) and Sheba (IR + 24 digits, ISO 13616 mod 97)
// numbers, and the banks they belong to. This card check is the program's one
// card rule: every cleaning and validation of a card number goes through it.
//
// Persian and Arabic-Indic digits count as their Latin digits. A decimal digit of
// any other script (a full-width one, for one) is kept as it is: it counts with
// its value in the checks, and as one digit in the lengths, but matches no bank.
// A number whose bank is not in the tables gets no bank name: a wrong name would
// be trusted by users, so the lookup never guesses.

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace app::core::banks {

extern const QMap<QString, QString> CARD_BINS;    // 6-digit BIN -> bank name
extern const QMap<QString, QString> SHEBA_CODES;  // 3-digit bank code -> bank name
extern const QString UNKNOWN;                     // "بانک شناسایی نشد"

// The decimal digits of `v` in order, Persian and Arabic-Indic ones as Latin
// digits, those of other scripts unchanged; everything else dropped.
// Null, false, 0 and empty values give the empty text.
QString digits(const QVariant& v);
QString digits(const QString& v);

QString card_bank(const QString& number);  // from 6 digits on; empty when unknown
bool card_valid(const QString& number);    // 16 digits, not all the same, Luhn

// The 24 digits of a Sheba without "IR" (with or without it, any case, any spacing).
QString sheba_digits(const QVariant& v);
QString sheba_digits(const QString& v);
QString sheba_bank(const QString& v);  // from 5 digits on; empty when unknown
bool sheba_valid(const QString& v);    // 24 digits and the mod-97 check
QString sheba_text(const QString& v);  // "IR" + digits; empty when there are none

// The same for a value of any kind (a table cell, a number, null).
inline QString card_bank(const QVariant& number) { return card_bank(digits(number)); }
inline bool card_valid(const QVariant& number) { return card_valid(digits(number)); }
inline QString sheba_bank(const QVariant& v) { return sheba_bank(digits(v)); }
inline bool sheba_valid(const QVariant& v) { return sheba_valid(digits(v)); }
inline QString sheba_text(const QVariant& v) { return sheba_text(digits(v)); }

// What the entry boxes show beside a card (`kind` "card") or Sheba (anything else):
// keys digits, need, valid, bank, note.
QVariantMap describe(const QVariant& value, const QString& kind);

}  // namespace app::core::banks
