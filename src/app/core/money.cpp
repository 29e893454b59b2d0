#include "app/core/money.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace app::core::money {

namespace {

// 2^63 as a double; doubles from here on (and below -2^63) are outside qint64.
constexpr double kTwo63 = 9223372036854775808.0;

}  // namespace

qint64 round_half_even(double x)
{
    if (!(x >= -kTwo63 && x < kTwo63))
        throw std::range_error("value cannot be rounded to a 64-bit amount");
    const double whole = std::floor(x);
    const double fraction = x - whole;  // exact for every finite double
    qint64 result = static_cast<qint64>(whole);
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
    if (decimals > 1100)
        return x;  // every double is exact at this many places
    // Fixed notation with exactly `decimals` digits is correctly rounded from the
    // exact binary value, ties to even; reading it back gives the nearest double.
    char buf[1500];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    double out = 0;
    std::from_chars(buf, written.ptr, out);
    return out;
}

QString float_text(double x)
{
    if (std::isnan(x))
        return QStringLiteral("nan");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Shortest round-trip digits with a decimal exponent: d[.ddd]e±XX.
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, written.ptr);
    const auto e = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    std::string mantissa = sci.substr(0, e);
    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    std::string out;
    if (exponent >= -4 && exponent < 16) {
        // Plain notation: place the point `exponent + 1` digits into the digits.
        const int point = exponent + 1;
        if (point <= 0) {
            out = "0." + std::string(size_t(-point), '0') + digits;
        } else if (size_t(point) >= digits.size()) {
            out = digits + std::string(size_t(point) - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char exp_text[16];
        std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp_text;
    }
    return QString::fromLatin1(sign + out);
}

}  // namespace app::core::money
