#pragma once
// Money: every amount is a whole number of rials in a qint64. This module holds
// the program's one rounding rule (to the nearest integer, an exact half to the
// even neighbour, taken on the exact value of the double) and the reading and
// writing of amounts as text.

#include <QString>
#include <QVariant>

#include <optional>
#include <type_traits>

namespace app::core::money {

// The nearest integer to the exact value of `x`; an exact half goes to the even
// integer (2.5 -> 2, 3.5 -> 4, -2.5 -> -2, 0.49999999999999994 -> 0). Throws
// std::range_error for NaN, infinities and values outside the qint64 range.
qint64 round_half_even(double x);

// `x` rounded to `decimals` (0 or more) places after the point, correctly rounded
// from the exact binary value with exact halves to the even digit, as the nearest
// double (2.675 -> 2.67, because the double 2.675 lies below the half; 0.125 -> 0.12).
// NaN and infinities come back unchanged; a negative count throws std::invalid_argument.
double round_half_even(double x, int decimals);

// A double in the shortest text that reads back exactly, the way settings and
// exchanged figures write it: a whole value keeps ".0" (6.0), the exponent form
// is used below 1e-4 and from 1e16 on (1e-05, 1e+16); "inf", "-inf", "nan".
QString float_text(double x);

// A share or rate in the general notation of at most `digits` significant
// digits, no trailing zeros and no trailing point, exact ties to even:
// 60 -> "60", 33.33333 -> "33.3333", 100.0002 -> "100", 0 -> "0".
QString general_text(double x, int digits = 6);

// ---- the largest amount ----
//
// No amount the program takes in, typed or imported, is larger than a million
// billion rials (10^15) either way: thousands of years of a busy office's
// bills, and far enough inside a qint64 that sums of millions of rows, the
// share split and the reports cannot overflow.
inline constexpr qint64 MAX_AMOUNT = 1'000'000'000'000'000;

constexpr bool within_max_amount(qint64 amount) { return amount >= -MAX_AMOUNT && amount <= MAX_AMOUNT; }

// The refusal of an amount beyond MAX_AMOUNT, naming the field by its Persian label.
QString max_amount_message(const QString& label);
// `amount` when it is within MAX_AMOUNT; otherwise throws UserError with
// `max_amount_message(label)`.
qint64 check_max_amount(qint64 amount, const QString& label);

// ---- amounts as text ----
//
// "Number text": optional white space, an optional "+" or "-", digits with at most
// one ".", an optional exponent (e or E, optional sign, digits), optional white
// space. A digit is a Unicode decimal digit of any script. A whole number that fits
// a qint64 is read exactly; any other number text is read as the nearest double.

// Reads a typed or imported amount. Persian/Arabic digits count, and the
// separators "," "٬" "،" are dropped wherever they stand. Never fails: text that
// is not a usable number, a number beyond a double, or a rounded value outside
// qint64, gives 0. Fractions round half to even (250.5 -> 250).
qint64 parse_amount(const QString& text);
// Whether `text` holds a number as parse_amount reads it (its separators
// dropped); false for the empty text, blanks and any text that is not number
// text, all of which parse_amount reads as 0.
bool is_amount_text(const QString& text);
qint64 parse_amount(double value);  // rounded; NaN, infinities and out-of-range give 0
qint64 parse_amount(const QVariant& value);  // null -> 0, numbers, else its text

// The amount as parse_amount reads it, or nullopt where parse_amount gives 0
// for want of one: text that is not number text (the empty text included),
// NaN, infinities, and a value whose rounding lies outside qint64 (a whole
// number of 20 digits, 1e20). For callers that must refuse such a value
// rather than take it as 0. Null gives nullopt.
std::optional<qint64> read_amount(const QString& text);
std::optional<qint64> read_amount(double value);
std::optional<qint64> read_amount(const QVariant& value);
template <typename T>
    requires std::is_integral_v<T>
qint64 parse_amount(T value)
{
    return static_cast<qint64>(value);
}

// Writes an amount with "," between groups of three digits and a leading "-".
// A qint64 (or a whole-number text that fits one) is written exactly, never
// through a double: 12345678901234567 -> "12,345,678,901,234,567".
// A value that rounds to 0 (null, false and the empty text included) gives `zero`.
// A text that is not number text comes back unchanged (so does a non-finite
// double, as its float text).
QString fmt_amount(qint64 v, const QString& zero = QStringLiteral("0"));
QString fmt_amount(double v, const QString& zero = QStringLiteral("0"));
QString fmt_amount(const QString& v, const QString& zero = QStringLiteral("0"));
QString fmt_amount(const QVariant& v, const QString& zero = QStringLiteral("0"));
template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, qint64>)
QString fmt_amount(T v, const QString& zero = QStringLiteral("0"))
{
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64))
        return fmt_amount(QVariant::fromValue<quint64>(v), zero);
    else
        return fmt_amount(static_cast<qint64>(v), zero);
}

// A percentage with exactly `digits` decimals (correctly rounded, exact ties to
// even) and "٪" after it: 12.5 -> "12.5٪". Unscaled: callers pass ratio x 100.
// "-" when the value is not a finite number or `digits` is negative.
QString fmt_pct(double v, int digits = 1);
QString fmt_pct(const QString& v, int digits = 1);
QString fmt_pct(const QVariant& v, int digits = 1);

// ---- amounts in Persian words ----

// Persian words of an integer: groups of three digits from the highest down, each
// with its scale word, joined by " و "; 0 is "صفر", negatives start with "منفی ".
// Magnitudes from 10^18 (a qint64 reaches 9.2 x 10^18) use "میلیارد میلیارد".
QString to_words(qint64 n);
// Cut toward zero (12.9 -> 12). Throws std::invalid_argument for NaN, infinities
// and values outside qint64.
QString to_words(double n);
// The text must be a whole decimal number (white space, optional sign, digits of
// any script); the empty text is 0. Anything else, or a number outside qint64,
// throws std::invalid_argument.
QString to_words(const QString& n);
QString to_words(const QVariant& n);  // null and false -> "صفر"
template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, qint64>)
QString to_words(T n)
{
    return to_words(static_cast<qint64>(n));
}

// Words of 0..999; empty for 0.
QString _three(int n);

}  // namespace app::core::money
