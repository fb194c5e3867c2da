// The MT19937 generator (Matsumoto and Nishimura, 1998) over a state that can be read
// from and written back to the interpreter's random generator, which uses the same
// algorithm: 624 words plus the position of the next word to hand out. Pure C++.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane::offline {

class MersenneTwister {
  public:
    static constexpr std::size_t kWords = 624;
    using Words = std::array<std::uint32_t, kWords>;

    // `position` is the next word to temper; kWords means the block is used up.
    MersenneTwister(const Words& words, std::size_t position)
        : words_(words), position_(position) {}

    const Words& words() const { return words_; }
    std::size_t position() const { return position_; }

    void set_position(std::size_t position) { position_ = position; }

    // The output word for a state word.
    static std::uint32_t temper(std::uint32_t y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

    // Replaces all 624 words by the next block, in place, in the published order.
    void regenerate() {
        regenerate(words_.data());
        position_ = 0;
    }

    // The same on 624 words held elsewhere (the generator object's own memory, say).
    static void regenerate(std::uint32_t* words) {
        std::size_t k = 0;
        for (; k < kWords - kShift; ++k)
            words[k] = twist(words[k], words[k + 1], words[k + kShift]);
        for (; k < kWords - 1; ++k)
            words[k] = twist(words[k], words[k + 1], words[k + kShift - kWords]);
        words[kWords - 1] = twist(words[kWords - 1], words[0], words[kShift - 1]);
    }

    static constexpr std::size_t kShift = 397;
    static constexpr std::uint32_t kUpper = 0x80000000u;
    static constexpr std::uint32_t kLower = 0x7fffffffu;
    static constexpr std::uint32_t kMatrix = 0x9908b0dfu;

    // One word of the next block from the word it replaces, the word after it and the
    // word kShift places on (already replaced when that lies in the next block).
    static std::uint32_t twist(std::uint32_t upper_from, std::uint32_t lower_from,
                               std::uint32_t partner) {
        const std::uint32_t y = (upper_from & kUpper) | (lower_from & kLower);
        return partner ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }

  private:
    Words words_;
    std::size_t position_;
};

}  // namespace corvane::offline
