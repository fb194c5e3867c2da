// Money amounts brought to two decimals exactly as the interpreter's round(x, 2) does.
// Pure C++: no Python here, so the native estimates round without the interpreter (the
// live run rounds through the interpreter's own round, looked up when it runs).
//
// round(x, 2) on a float yields the double nearest to the multiple of 0.01 that is
// nearest to the exact binary value of x, halves to even. So 0.125 (exact in binary)
// gives 0.12, and 2.675 (stored as 2.67499999...) gives 2.67.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace corvane::money {

// The double nearest to cents / 100, halves to even, for cents above 2^53 (where
// converting cents to double would already round). Slower than the division round2 uses
// below that.
double nearest_to_hundredths(std::uint64_t cents);

// The interpreter's round(x, 2), bit for bit. NaN and infinities come back unchanged,
// the sign of zero is kept (round(-0.001, 2) is -0.0).
inline double round2(double x) {
    if (!std::isfinite(x)) return x;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    // |x| = significand * 2^exponent with an integer significand below 2^53.
    const std::uint64_t significand =
        biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int exponent = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;
    if (exponent >= 0) return x;  // a whole number already has no decimals to drop

    // 100|x| = hundreds / 2^shift exactly; hundreds < 100 * 2^53 < 2^60 fits.
    const std::uint64_t hundreds = significand * 100;
    const int shift = -exponent;
    std::uint64_t cents = 0;  // 100|x| rounded to a whole number, halves to even
    if (shift < 64) {
        cents = hundreds >> shift;
        const std::uint64_t remainder = hundreds & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (remainder > half || (remainder == half && (cents & 1) != 0)) ++cents;
    }  // else 100|x| < 2^60 / 2^64 is far below one half: zero cents
    if (cents > (std::uint64_t{1} << 53)) return std::copysign(nearest_to_hundredths(cents), x);
    // Both operands are exact, and IEEE division rounds correctly: this is the double
    // nearest to cents / 100, the same one the interpreter reads back from its text.
    return std::copysign(static_cast<double>(cents) / 100.0, x);
}

}  // namespace corvane::money
