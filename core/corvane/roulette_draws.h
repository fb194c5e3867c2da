// Numbers of the single-zero wheel drawn natively from a Mersenne Twister state, exactly
// as the interpreter's randint(0, 36) draws them: each try takes one output word and
// keeps its top 6 bits, retrying while they make 37 or more. One at a time, over a
// copy of the state: the estimates draw whole blocks at once (generator_block.h and
// native_draws.h); this is the plain form of the same rule. Pure C++, header only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "corvane/generator_block.h"
#include "corvane/mersenne_twister.h"

namespace corvane::offline {

class RouletteDraws {
  public:
    explicit RouletteDraws(MersenneTwister& generator) : generator_(generator) {}

    // Draws the next number; true when it is 1 to 13.
    bool next_is_win() {
        if (cursor_ == count_) refill();
        return wins(numbers_[cursor_++]);
    }

    // Puts the generator just after the word of the last number drawn, where drawing
    // one number at a time would have left it. Call before reading its state.
    void settle() {
        if (cursor_ > 0) generator_.set_position(word_of_[cursor_ - 1] + 1);
    }

  private:
    static constexpr std::size_t kWords = MersenneTwister::kWords;

    // Takes the kept numbers of the rest of the current block at once (without branches,
    // which the retries would make unpredictable), or of the next block when the current
    // one is used up.
    void refill() {
        do {
            std::size_t from = generator_.position();
            if (from >= kWords) {
                generator_.regenerate();
                from = 0;
            }
            count_ = 0;
            for (std::size_t word = from; word < kWords; ++word) {
                const auto number =
                    static_cast<std::uint8_t>(drawn_number(generator_.words()[word]));
                numbers_[count_] = number;
                word_of_[count_] = static_cast<std::uint16_t>(word);
                count_ += kept(number) ? 1 : 0;
            }
            generator_.set_position(kWords);
        } while (count_ == 0);
        cursor_ = 0;
    }

    MersenneTwister& generator_;
    std::array<std::uint8_t, kWords> numbers_{};
    std::array<std::uint16_t, kWords> word_of_{};
    std::size_t count_ = 0;
    std::size_t cursor_ = 0;
};

}  // namespace corvane::offline
