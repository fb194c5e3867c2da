// Money rounding against the C library's decimal conversion: round2(x) must be the double
// that strtod reads from x printed with two decimals ("%.2f"), bit for bit. Both of
// glibc's conversions are exact (the printed digits are those of the exact binary value,
// halves to even; strtod rounds the text correctly), which is what the interpreter's
// round(x, 2) does through its own correctly rounded conversions. Large counts of cents
// are checked the same way against nearest_to_hundredths.
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corvane/money.h"
#include "fuzz_check.h"

namespace {

// Enough for the 309 whole digits of the largest double, its sign and two decimals.
constexpr std::size_t kText = 400;

double through_text(double x) {
    char text[kText];
    const int length = std::snprintf(text, sizeof text, "%.2f", x);
    FUZZ_CHECK(length > 0 && static_cast<std::size_t>(length) < sizeof text);
    return std::strtod(text, nullptr);
}

void check_round2(double x) {
    const double rounded = corvane::money::round2(x);
    if (std::isnan(x)) {
        FUZZ_CHECK(std::isnan(rounded));
        return;
    }
    if (std::isinf(x)) {
        FUZZ_CHECK(rounded == x);
        return;
    }
    FUZZ_CHECK(std::bit_cast<std::uint64_t>(rounded) ==
               std::bit_cast<std::uint64_t>(through_text(x)));
}

void check_hundredths(std::uint64_t cents) {
    // round2 passes only counts above 2^53 here, and below 100 * 2^53.
    cents = (std::uint64_t{1} << 53) + 1 + cents % (99 * (std::uint64_t{1} << 53));
    char text[64];
    std::snprintf(text, sizeof text, "%" PRIu64 ".%02" PRIu64, cents / 100, cents % 100);
    const double expected = std::strtod(text, nullptr);
    FUZZ_CHECK(corvane::money::nearest_to_hundredths(cents) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + at, 8);
        check_round2(std::bit_cast<double>(word));
        // The same bits as a small decimal amount, where cents and halves are common.
        check_round2(static_cast<double>(static_cast<std::int64_t>(word % 2000001) - 1000000) /
                     1000.0);
        check_hundredths(word);
    }
    return 0;
}
