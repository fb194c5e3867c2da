// What a live run plays where the player leaves an option out.
//
// One definition for the strategy module and the exact analysis, which hands it on to the
// command line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane::live_defaults {

inline constexpr std::size_t kProgressionLength = 50;

// The first 50 Fibonacci numbers 1, 1, 2, 3, 5, ...; the last is below 2^34.
constexpr std::array<std::uint64_t, kProgressionLength> first_fibonacci_numbers() {
    std::array<std::uint64_t, kProgressionLength> values{};
    std::uint64_t before = 0, current = 1;
    for (std::uint64_t& value : values) {
        value = current;
        const std::uint64_t next = before + current;
        before = current;
        current = next;
    }
    return values;
}

inline constexpr std::array<std::uint64_t, kProgressionLength> kProgression =
    first_fibonacci_numbers();

// The reset count of a form that leaves it empty: in effect never, a losing streak alone
// does not restart the progression.
inline constexpr std::int64_t kNoReset = 99999999999999;

}  // namespace corvane::live_defaults
