/*
 * Turns doubles, typed text and QVariants into whole qint64 amounts, and writes amounts back as
 * grouped digits, percentages or Persian words. Text for amounts and percentages goes through
 * read_number, which sorts it into integer, real, overflow or invalid; the public functions then
 * decide what each kind becomes. Reals become amounts through round_half_even, while to_words cuts
 * toward zero and reads its text with a stricter loop of its own. The QVariant overloads choose a
 * path by value kind and leave the work to the typed overloads and helpers. The only shared data
 * are constants and word tables.
 */
#include "app/core/money.h"

#include "app/core/unicode_text.h"
#include "app/core/user_error.h"
#include "app/core/value_kind.h"

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

namespace app::core::money {

namespace {

// 2^63 as a double; doubles from here on (and below -2^63) are outside qint64.
constexpr double kTwo63 = 9223372036854775808.0;

}  // namespace

qint64 round_half_even(double x)
{
    // The condition is negated so that NaN, which fails both comparisons, also throws. The upper
    // bound is exclusive because 2^63 itself does not fit a qint64, whereas -2^63 does.
    if (!(x >= -kTwo63 && x < kTwo63))
        throw std::range_error("value cannot be rounded to a 64-bit amount");
    const double whole = std::floor(x);
    const double fraction = x - whole;  // exact for every finite double
    qint64 result = static_cast<qint64>(whole);
    // floor goes down for negatives too, so the only correction ever needed is upward. 2.5 gives
    // whole 2, which is even and stays; -2.5 gives whole -3, which is odd and becomes -2. The
    // increment cannot overflow, since doubles near the qint64 limits have no fraction.
    if (fraction > 0.5 || (fraction == 0.5 && (result & 1) != 0))
        ++result;
    return result;
}

double round_half_even(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    if (decimals < 0)
        throw std::invalid_argument("negative number of decimals");
    // The cap also keeps the text inside buf: at most 309 digits before the point and 1100 after
    // it, with a sign and the point, make 1411 characters.
    if (decimals > 1100)
        return x;  // every double is exact at this many places
    // Fixed notation with exactly `decimals` digits is correctly rounded from the
    // exact binary value, ties to even; reading it back gives the nearest double.
    char buf[1500];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    double out = 0;
    // For 0.375 and two decimals the text is "0.38", because the tie goes to the even digit 8, and
    // the result is the double nearest to 0.38. Scaling by a power of ten instead would add a
    // rounding error before the tie is judged.
    std::from_chars(buf, written.ptr, out);
    return out;
}

QString general_text(double x, int digits)
{
    if (!std::isfinite(x))
        return float_text(x);
    char buf[64];
    // A digit count below 1 is treated as one significant digit.
    const char* end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, std::max(1, digits)).ptr;
    QString text = QString::fromLatin1(buf, end - buf);
    // Only negative zero itself prints as "-0" here; general notation keeps the significant digits
    // of a tiny negative, so -1e-9 stays "-1e-09".
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString float_text(double x)
{
    if (std::isnan(x))
        return QStringLiteral("nan");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Shortest round-trip digits with a decimal exponent: [-]d[.ddd]e±XX.
    char buf[64];
    const char* end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr;
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // The digits are gathered without sign or point so that the point can be placed anew: 1234.5
    // arrives as "1.2345e+03" and leaves digits "12345" with exponent 3.
    std::string digits;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.')
            digits += *p;
    }
    int exponent = 0;
    // std::from_chars accepts a leading minus but not a plus, so a plus is stepped over first.
    if (p != end)
        std::from_chars(p + 1 + (p[1] == '+'), end, exponent);

    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        // Plain notation: the point goes `exponent + 1` digits into the digits.
        const int point = exponent + 1;
        const int count = int(digits.size());
        // The three cases by example: 0.00015 has digits "15" and point -3, giving "0." then "000"
        // then "15"; 1500 has digits "15" and point 4, giving "15" then "00" then ".0"; 12.5 has
        // digits "125" and point 2, giving "12.5".
        if (point <= 0) {
            out.append("0.").append(size_t(-point), '0').append(digits);
        } else if (point >= count) {
            out.append(digits).append(size_t(point - count), '0').append(".0");
        } else {
            out.append(digits, 0, size_t(point)).append(1, '.').append(digits, size_t(point));
        }
    } else {
        out.append(1, digits[0]);
        // A single digit gets no point, so 1e16 is "1e+16" while 1.5e20 is "1.5e+20".
        if (digits.size() > 1)
            out.append(1, '.').append(digits, 1);
        char exponent_text[16];
        std::snprintf(exponent_text, sizeof exponent_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exponent_text;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString max_amount_message(const QString& label)
{
    return QStringLiteral("«") + label + QStringLiteral("» نمی‌تواند بیشتر از یک میلیون میلیارد ریال باشد.");
}

qint64 check_max_amount(qint64 amount, const QString& label)
{
    if (!within_max_amount(amount))
        throw UserError(max_amount_message(label));
    return amount;
}

// ---- amounts as text ----

namespace {

using unicode_text::Scanner;

// Overflow is kept apart from Invalid because callers differ on it: is_amount_text accepts it as a
// number, read_amount gives nullopt, and fmt_amount returns the text as it was.
enum class NumberKind { Invalid, Integer, Real, Overflow };

// `integer` has meaning only for kind Integer and `real` only for kind Real. A Real with `whole`
// set is a run of plain digits that did not fit a qint64, which read_amount must refuse even if
// its double looks acceptable.
struct Number {
    NumberKind kind = NumberKind::Invalid;
    qint64 integer = 0;
    double real = 0;
    bool whole = false;  // digits only, no point and no exponent
};

// Whole-number digits that fit a qint64 with the given sign.
bool exact_integer(const char* digits, qsizetype count, bool negative, qint64& out)
{
    quint64 magnitude = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // The builtins report a wrap of the 64-bit product or sum; without them a long digit run
        // could wrap to a small value and pass the limit test below. Leading zeros cost nothing,
        // as the magnitude stays 0.
        if (__builtin_mul_overflow(magnitude, quint64(10), &magnitude)
            || __builtin_add_overflow(magnitude, quint64(digits[i] - '0'), &magnitude))
            return false;
    }
    // The negative side reaches one further than the positive: 9223372036854775808 is accepted
    // only with a minus sign.
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    if (magnitude > limit)
        return false;
    // Negating in unsigned arithmetic keeps the magnitude 2^63 well defined; as a signed negation
    // it would overflow. `out` is left untouched on the failing paths.
    out = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

// Reads the whole of `s` as number text (see money.h), skipping every character
// for which `skip` is true wherever it stands.
template <typename Skip>
Number read_number(QStringView s, Skip skip)
{
    QVarLengthArray<char, 64> ascii;  // mantissa digits, '.', then "e" and the exponent
    bool negative = false;
    bool seen_point = false;
    bool seen_exponent = false;
    bool exponent_negative = false;
    qsizetype mantissa_digits = 0;
    qsizetype integer_digits = 0;
    // Needed only when the double conversion goes out of range, to tell a huge number from a tiny
    // one. For "0.005" it is 3, with integer_digits 1.
    qsizetype first_significant = -1;  // index among the mantissa digits
    qint64 exponent = 0;
    qsizetype exponent_digits = 0;

    // States only move forward, which fixes the order of the parts. With amount separators
    // skipped, " -1,250.5e2 " runs Lead, Sign, Mantissa, ExponentMark, Exponent, Trail; ascii
    // collects "1250.5", then "e2" is added, and the sign is applied last, giving -125050.
    enum class State { Lead, Sign, Mantissa, ExponentMark, ExponentSign, Exponent, Trail } state = State::Lead;
    Scanner r(s);
    while (!r.at_end()) {
        int len = 0;
        const char32_t ucs = r.peek(len);
        // Tested before anything else and without touching the state, so a skipped character may
        // stand even between sign and digits or after trailing space. Text made only of such
        // characters has no digits and ends as Invalid.
        if (skip(ucs)) {
            r.advance(len);
            continue;
        }
        if (QChar::isSpace(ucs)) {
            if (state == State::Lead) {
                r.advance(len);
                continue;
            }
            // Space may follow the mantissa or the exponent but not a sign or an "e", so "- 5" and
            // "1e 5" are refused. After it only more space or skipped characters may come.
            if (state != State::Mantissa && state != State::Exponent && state != State::Trail)
                return {};
            state = State::Trail;
            r.advance(len);
            continue;
        }
        if (state == State::Trail)
            return {};
        // A successful digit() has already moved the scanner on, so the digit branch continues
        // without advancing; otherwise the character is consumed by the advance further down.
        const int d = r.digit();
        if (d >= 0) {
            if (state == State::ExponentMark || state == State::ExponentSign || state == State::Exponent) {
                state = State::Exponent;
                ++exponent_digits;
                // The exponent stops growing once it has seven digits, so it stays below ten
                // million and cannot overflow however long the text is.
                if (exponent < 1000000)
                    exponent = exponent * 10 + d;
            } else {
                state = State::Mantissa;
                if (first_significant < 0 && d != 0)
                    first_significant = mantissa_digits;
                ++mantissa_digits;
                if (!seen_point)
                    ++integer_digits;
                ascii.append(char('0' + d));
            }
            continue;
        }
        r.advance(len);
        if ((ucs == U'+' || ucs == U'-') && state == State::Lead) {
            negative = ucs == U'-';
            state = State::Sign;
        } else if ((ucs == U'+' || ucs == U'-') && state == State::ExponentMark) {
            exponent_negative = ucs == U'-';
            state = State::ExponentSign;
        } else if (ucs == U'.' && !seen_point && (state == State::Lead || state == State::Sign || state == State::Mantissa)) {
            seen_point = true;
            ascii.append('.');
            state = State::Mantissa;
        } else if ((ucs == U'e' || ucs == U'E') && state == State::Mantissa && mantissa_digits > 0) {
            seen_exponent = true;
            state = State::ExponentMark;
        } else {
            return {};
        }
    }
    // Refuses text such as "+", "." or "1e", whose states look complete enough but which lack
    // mantissa or exponent digits.
    if (mantissa_digits == 0 || (seen_exponent && exponent_digits == 0))
        return {};

    Number out;
    out.whole = !seen_point && !seen_exponent;
    // Without point and exponent, ascii holds digits alone, as exact_integer requires. Trying this
    // first keeps integers above 2^53 exact; digits that do not fit fall through to the double.
    if (out.whole && exact_integer(ascii.data(), ascii.size(), negative, out.integer)) {
        out.kind = NumberKind::Integer;
        return out;
    }
    if (seen_exponent) {
        ascii.append('e');
        if (exponent_negative)
            ascii.append('-');
        const std::string digits = std::to_string(exponent);
        ascii.append(digits.data(), qsizetype(digits.size()));
    }
    double value = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec == std::errc::result_out_of_range || (result.ec == std::errc() && std::isinf(value))) {
        // from_chars reports the same error for too large and too small, so the power of ten of
        // the first nonzero digit decides. "1e400" gives 400 + 1 - 1 - 0 = 400 and is Overflow;
        // "1e-400" gives -400 and reads as zero.
        const qint64 signed_exponent = exponent_negative ? -exponent : exponent;
        const qint64 magnitude = signed_exponent + integer_digits - 1 - first_significant;
        if (first_significant >= 0 && magnitude >= 0) {
            out.kind = NumberKind::Overflow;
            return out;
        }
        value = 0;  // below the smallest double: reads as zero
    } else if (result.ec != std::errc()) {
        return {};
    }
    out.kind = NumberKind::Real;
    out.real = negative ? -value : value;
    return out;
}

// No separators are dropped in this form, so already grouped text such as "1,250" is Invalid:
// fmt_amount returns it unchanged and fmt_pct gives "-".
Number read_number(QStringView s)
{
    return read_number(s, [](char32_t) { return false; });
}

bool is_amount_separator(char32_t c)
{
    return c == U',' || c == U'\u066C' || c == U'\u060C';
}

// False for NaN as well. A double that passes stays in range after rounding, because doubles next
// to either limit are already whole.
bool fits_qint64(double x)
{
    return x >= -kTwo63 && x < kTwo63;
}

QString grouped(quint64 magnitude, bool negative)
{
    // The longest quint64 has 20 digits, which with six commas and a sign takes 27 places.
    char16_t buf[32];
    char16_t* end = buf + 32;
    char16_t* p = end;
    int count = 0;
    // Filled from the end backwards, with a comma before each further group: 1234567 is written as
    // 567, then 234, then 1. The do-while form lets 0 still yield one digit.
    do {
        if (count > 0 && count % 3 == 0)
            *--p = u',';
        *--p = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
        ++count;
    } while (magnitude != 0);
    if (negative)
        *--p = u'-';
    return QString(reinterpret_cast<const QChar*>(p), end - p);
}

// Digits of a whole double beyond qint64, grouped exactly.
QString grouped_large(double x)
{
    // The largest double has 309 digits before the point, so sign and digits fit.
    char buf[400];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0);
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    const qsizetype count = written.ptr - p;
    QString out;
    out.reserve(count + count / 3 + 1);
    if (negative)
        out += QLatin1Char('-');
    for (qsizetype i = 0; i < count; ++i) {
        // Counting the digits still to come lines the commas up from the right. 1e20 has 21
        // digits, so the first comma falls at i = 3 with 18 left; the i > 0 test prevents one at
        // the very start.
        if (i > 0 && (count - i) % 3 == 0)
            out += QLatin1Char(',');
        out += QLatin1Char(p[i]);
    }
    return out;
}

QString percent_text(double v, int digits)
{
    if (digits < 0 || !std::isfinite(v))
        return QStringLiteral("-");
    // Past the last binary digit of a double (1074 places) only zeros follow.
    const int exact = std::min(digits, 1100);
    char buf[1500];
    const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, exact);
    QString out = QString::fromLatin1(buf, written.ptr - buf);
    // Places beyond the cap are filled with zeros: a request for 1200 decimals prints 1100 from
    // the value and appends 100.
    if (digits > exact)
        out += QString(digits - exact, QLatin1Char('0'));
    return out + QChar(0x066A);
}

}  // namespace

std::optional<qint64> read_amount(const QString& text)
{
    // "1,250.5" becomes the Real 1250.5 and rounds to 1250, and "1e3" also passes as a Real,
    // giving 1000. Overflow and Invalid both end in nullopt.
    const Number n = read_number(text, is_amount_separator);
    if (n.kind == NumberKind::Integer)
        return n.integer;
    // Whole digits that missed a qint64 lie outside it, however near the
    // double they round to lies to its edge (-9223372036854775809).
    if (n.kind == NumberKind::Real && !n.whole)
        return read_amount(n.real);
    return std::nullopt;
}

std::optional<qint64> read_amount(double value)
{
    if (!fits_qint64(value))
        return std::nullopt;
    return round_half_even(value);
}

std::optional<qint64> read_amount(const QVariant& value)
{
    using value_kind::Kind;
    switch (value_kind::of(value)) {
    case Kind::Null:
        return std::nullopt;
    case Kind::Bool:
        return value.toBool() ? 1 : 0;
    case Kind::Integer:
        return value.toLongLong();
    case Kind::Unsigned: {
        const quint64 v = value.toULongLong();
        // The conversion below would turn larger values into negative amounts.
        if (v > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v);
    }
    case Kind::Real:
        return read_amount(value.toDouble());
    case Kind::Text:
    case Kind::Other:
        break;
    }
    return read_amount(value.toString());
}

qint64 parse_amount(const QString& text) { return read_amount(text).value_or(0); }

bool is_amount_text(const QString& text)
{
    // Overflow counts as a number here, so "1e400" is amount text although parse_amount reads it
    // as 0.
    return read_number(text, is_amount_separator).kind != NumberKind::Invalid;
}

qint64 parse_amount(double value) { return read_amount(value).value_or(0); }

qint64 parse_amount(const QVariant& value) { return read_amount(value).value_or(0); }

QString fmt_amount(qint64 v, const QString& zero)
{
    if (v == 0)
        return zero;
    const bool negative = v < 0;
    // Subtracting in unsigned arithmetic gives the right magnitude even for the lowest qint64,
    // which has no positive counterpart.
    return grouped(negative ? 0 - quint64(v) : quint64(v), negative);
}

QString fmt_amount(double v, const QString& zero)
{
    if (!std::isfinite(v))
        return float_text(v);
    // Rounding comes before the zero test, so 0.4 and -0.4 both show `zero`. Doubles beyond qint64
    // are already whole and go to grouped_large without rounding.
    if (fits_qint64(v))
        return fmt_amount(round_half_even(v), zero);
    return grouped_large(v);
}

QString fmt_amount(const QString& v, const QString& zero)
{
    if (v.isEmpty())
        return zero;
    // Whole digits that miss a qint64 are shown through their nearest double:
    // "12345678901234567890" becomes "12,345,678,901,234,567,168". Overflow and Invalid fall
    // through to the original text.
    const Number n = read_number(v);
    if (n.kind == NumberKind::Integer)
        return fmt_amount(n.integer, zero);
    if (n.kind == NumberKind::Real)
        return fmt_amount(n.real, zero);
    return v;
}

QString fmt_amount(const QVariant& v, const QString& zero)
{
    using value_kind::Kind;
    switch (value_kind::of(v)) {
    case Kind::Null:
        return zero;
    case Kind::Bool:
        return v.toBool() ? fmt_amount(qint64(1), zero) : zero;
    case Kind::Integer:
        return fmt_amount(v.toLongLong(), zero);
    case Kind::Unsigned: {
        const quint64 u = v.toULongLong();
        // Grouped directly rather than through the qint64 overload, so values above its range
        // still print exactly.
        return u == 0 ? zero : grouped(u, false);
    }
    case Kind::Real:
        return fmt_amount(v.toDouble(), zero);
    case Kind::Text:
        return fmt_amount(v.toString(), zero);
    case Kind::Other:
        break;
    }
    // Other kinds are returned as their string form without any attempt to read a number in it,
    // unlike in read_amount.
    return v.toString();
}

QString fmt_pct(double v, int digits)
{
    return percent_text(v, digits);
}

QString fmt_pct(const QString& v, int digits)
{
    const Number n = read_number(v);
    if (n.kind == NumberKind::Integer)
        return percent_text(double(n.integer), digits);
    if (n.kind == NumberKind::Real)
        return percent_text(n.real, digits);
    return QStringLiteral("-");
}

QString fmt_pct(const QVariant& v, int digits)
{
    using value_kind::Kind;
    switch (value_kind::of(v)) {
    // Booleans count as 1 and 0, so true gives "1.0٪" at one decimal, while null gives "-" rather
    // than a zero percentage.
    case Kind::Bool:
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Real:
        return percent_text(v.toDouble(), digits);
    case Kind::Text:
        return fmt_pct(v.toString(), digits);
    case Kind::Null:
    case Kind::Other:
        break;
    }
    return QStringLiteral("-");
}

// ---- words ----

namespace {

const QString kOnes[10] = {QString(), QStringLiteral("یک"), QStringLiteral("دو"), QStringLiteral("سه"),
                           QStringLiteral("چهار"), QStringLiteral("پنج"), QStringLiteral("شش"),
                           QStringLiteral("هفت"), QStringLiteral("هشت"), QStringLiteral("نه")};
// Entry 1 is not reached from _three, because 10 to 19 are taken from kTeens, which is indexed by
// the value minus 10.
const QString kTens[10] = {QString(), QStringLiteral("ده"), QStringLiteral("بیست"), QStringLiteral("سی"),
                           QStringLiteral("چهل"), QStringLiteral("پنجاه"), QStringLiteral("شصت"),
                           QStringLiteral("هفتاد"), QStringLiteral("هشتاد"), QStringLiteral("نود")};
const QString kTeens[10] = {QStringLiteral("ده"), QStringLiteral("یازده"), QStringLiteral("دوازده"),
                            QStringLiteral("سیزده"), QStringLiteral("چهارده"), QStringLiteral("پانزده"),
                            QStringLiteral("شانزده"), QStringLiteral("هفده"), QStringLiteral("هجده"),
                            QStringLiteral("نوزده")};
const QString kHundreds[10] = {QString(), QStringLiteral("یکصد"), QStringLiteral("دویست"),
                               QStringLiteral("سیصد"), QStringLiteral("چهارصد"), QStringLiteral("پانصد"),
                               QStringLiteral("ششصد"), QStringLiteral("هفتصد"), QStringLiteral("هشتصد"),
                               QStringLiteral("نهصد")};
// One scale word per group of three digits; the last one, 10^18, lies beyond the
// eighteen digits of the usual table and is only reached by the largest qint64s.
const QString kScales[7] = {QString(),
                            QStringLiteral("هزار"),
                            QStringLiteral("میلیون"),
                            QStringLiteral("میلیارد"),
                            QStringLiteral("هزار میلیارد"),
                            QStringLiteral("میلیون میلیارد"),
                            QStringLiteral("میلیارد میلیارد")};
const QString kAnd = QStringLiteral(" و ");

}  // namespace

QString _three(int n)
{
    // `n` must lie in 0..999, since the quotient indexes a table of ten. 215 gives h = 2 and r =
    // 15, so the parts are kHundreds[2] and kTeens[5]; 342 takes one word from each of the other
    // three tables.
    const int h = n / 100;
    const int r = n % 100;
    QStringList parts;
    if (h != 0)
        parts << kHundreds[h];
    if (r >= 10 && r <= 19) {
        parts << kTeens[r - 10];
    } else {
        if (r / 10 != 0)
            parts << kTens[r / 10];
        if (r % 10 != 0)
            parts << kOnes[r % 10];
    }
    return parts.join(kAnd);
}

QString to_words(qint64 n)
{
    if (n == 0)
        return QStringLiteral("صفر");
    quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
    QStringList groups;
    // A 64-bit magnitude from a qint64 has at most 19 digits, hence seven groups, so `scale` stays
    // within the seven entries of kScales.
    for (int scale = 0; magnitude != 0; ++scale, magnitude /= 1000) {
        const int group = int(magnitude % 1000);
        // An empty group adds no words but still advances the scale: 1000005 yields the words for
        // 5 and for one million, with nothing for the thousands.
        if (group == 0)
            continue;
        QString words = _three(group);
        if (!kScales[scale].isEmpty())
            words += QLatin1Char(' ') + kScales[scale];
        // Groups are produced from the lowest up and read from the highest down, hence the
        // prepend.
        groups.prepend(words);
    }
    const QString words = groups.join(kAnd);
    return n < 0 ? QStringLiteral("منفی ") + words : words;
}

QString to_words(double n)
{
    if (!std::isfinite(n))
        throw std::invalid_argument("not a finite number");
    const double whole = std::trunc(n);
    if (!fits_qint64(whole))
        throw std::invalid_argument("number too large for words");
    return to_words(static_cast<qint64>(whole));
}

QString to_words(const QString& n)
{
    if (n.isEmpty())
        return to_words(qint64(0));
    // read_number is not used here because it would let points and exponents through, and this
    // overload must refuse them.
    Scanner r(n);
    r.skip_space();
    const bool negative = r.take(u'-');
    if (!negative)
        r.take(u'+');
    char digits[64];
    qsizetype count = 0;
    for (int d = r.digit(); d >= 0; d = r.digit()) {
        // Leading zeros take up places too, so a 65th digit throws whatever the value is.
        if (count == qsizetype(sizeof digits))
            throw std::invalid_argument("number too large for words");
        digits[count++] = char('0' + d);
    }
    r.skip_space();
    qint64 value = 0;
    // Blank text throws here, although the empty text was taken as 0 above. Anything left after
    // the trailing space, such as a point, a separator or a second number, throws as well.
    if (count == 0 || !r.at_end())
        throw std::invalid_argument("not a whole decimal number");
    if (!exact_integer(digits, count, negative, value))
        throw std::invalid_argument("number too large for words");
    return to_words(value);
}

QString to_words(const QVariant& n)
{
    using value_kind::Kind;
    switch (value_kind::of(n)) {
    case Kind::Null:
        return to_words(qint64(0));
    case Kind::Bool:
    case Kind::Integer:
        return to_words(n.toLongLong());
    case Kind::Unsigned:
        if (n.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            throw std::invalid_argument("number too large for words");
        return to_words(n.toLongLong());
    case Kind::Real:
        return to_words(n.toDouble());
    case Kind::Text:
    case Kind::Other:
        break;
    }
    return to_words(n.toString());
}

}  // namespace app::core::money
