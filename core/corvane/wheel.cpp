// The wheel order and the section of every centre.
#include "corvane/wheel.h"

namespace corvane::wheel {

namespace {

constexpr std::array<int, kPockets> ring_positions() {
    std::array<int, kPockets> position{};
    for (int i = 0; i < kPockets; ++i) position[kWheelOrder[i]] = i;
    return position;
}

constexpr std::array<int, kPockets> kRingPosition = ring_positions();

}  // namespace

Section section_of(int centre) {
    Section section{};
    const int at = kRingPosition[centre];
    for (int offset = -kNeighbours; offset <= kNeighbours; ++offset) {
        const int ring_index = (at + offset + kPockets) % kPockets;
        section[offset + kNeighbours] = kWheelOrder[ring_index];
    }
    return section;
}

}  // namespace corvane::wheel
