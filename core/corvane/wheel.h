// The single-zero wheel and its 13-number sections. Pure C++: no Python here.
#pragma once

#include <array>

namespace corvane::wheel {

inline constexpr int kPockets = 37;
inline constexpr int kSectionLength = 13;
inline constexpr int kNeighbours = kSectionLength / 2;  // on each side of the centre
// A straight-up hit pays 35 to 1: the stake on the winning number comes back 36 times.
inline constexpr int kPaidBack = 36;

using Section = std::array<int, kSectionLength>;

// Numbers in the order they sit on the wheel; read as a ring (26 is followed by 0).
inline constexpr std::array<int, kPockets> kWheelOrder = {
    0, 32, 15, 19, 4, 21, 2,  25, 17, 34, 6,  27, 13, 36, 11, 30, 8, 23, 10,
    5, 24, 16, 33, 1, 20, 14, 31, 9,  22, 18, 29, 7,  28, 12, 35, 3, 26};

// The section centred on `centre`: the six numbers before it on the ring, the centre
// itself, then the six after it, in ring order. `centre` must be 0 to 36.
Section section_of(int centre);

}  // namespace corvane::wheel
