// The nearest double to a count of cents over 100, by integer arithmetic: round2's large values.
#include "corvane/money.h"

namespace corvane::money {

double nearest_to_hundredths(std::uint64_t cents) {
    // cents / 100 as a binary fraction, one bit at a time, until its whole part has the 53
    // bits of a double; the bits that remain decide the rounding, halves to even. Integer
    // arithmetic only: neither the C++ runtime's decimal text (std::from_chars of double is
    // missing from macOS's libc++) nor the locale has a say.
    constexpr std::uint64_t kTop = std::uint64_t{1} << 53;
    std::uint64_t whole = cents / 100;  // below 2^52 for the cents round2 passes here
    std::uint64_t rest = cents % 100;   // numerator of the fraction left over, out of 100
    int scale = 0;
    while (whole < kTop / 2) {
        rest *= 2;
        whole = 2 * whole + (rest >= 100 ? 1 : 0);
        rest %= 100;
        ++scale;
    }
    if (2 * rest > 100 || (2 * rest == 100 && (whole & 1) != 0)) ++whole;
    // whole is at most 2^53, so both the conversion and the scaling are exact.
    return std::ldexp(static_cast<double>(whole), -scale);
}

}  // namespace corvane::money
