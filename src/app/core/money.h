#pragma once
// Money: every amount is a whole number of rials in a qint64. This module holds
// the program's one rounding rule (to the nearest integer, an exact half to the
// even neighbour, taken on the exact value of the double) and the reading and
// writing of amounts as text.

#include <QString>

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

}  // namespace app::core::money
