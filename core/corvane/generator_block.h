// Wheel numbers from whole blocks of Mersenne Twister words, for the native estimates:
// the twist of a block in place and the kept draws of the rest of a block, packed as
// win flags. Two implementations with identical results, chosen once per process: one
// with 256-bit integer vectors (where the processor and the system allow them) and a
// portable one. Pure C++.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvane/mersenne_twister.h"

namespace corvane::offline {

// The interpreter's randint(0, 36) on a Mersenne Twister: one output word per try, its
// top 6 bits as the number, tried again while that makes 37 or more.
// The top 6 bits of the tempered word, without tempering's last step (y ^= y >> 18),
// which leaves them as they are.
inline unsigned drawn_number(std::uint32_t word) {
    std::uint32_t y = word;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    return y >> 26;
}
inline bool kept(unsigned number) { return number < 37; }
inline bool wins(unsigned number) { return number - 1u < 13u; }  // 1 to 13

enum class GeneratorPath { portable = 1, vector = 2 };

// The path in force (the best the machine offers unless told otherwise).
GeneratorPath generator_path();
// Asks for a path; the vector one is only taken where the machine runs it. Returns the
// path in force afterwards.
GeneratorPath use_generator_path(GeneratorPath wanted);

// Room for the kept draws of a block: the vector path writes 8 flags at a time.
inline constexpr std::size_t kDrawRoom = MersenneTwister::kWords + 8;

// The kept draws of words[from] to the end of the block, in order: writes 1 (a win) or 0
// per kept word to `flags` (kDrawRoom bytes) and returns how many; `last_kept` becomes
// the index of the last kept word when there is one.
std::size_t kept_draws(const std::uint32_t* words, std::size_t from, std::uint8_t* flags,
                       std::size_t& last_kept);

// Replaces the block `words` (624 of them) by the next one and keeps all its draws, as
// kept_draws from 0 would.
std::size_t twist_and_keep(std::uint32_t* words, std::uint8_t* flags, std::size_t& last_kept);

// The index of the word just after the `count`-th kept word from words[from] (count at
// least 1 and at most the kept words there): where drawing that many numbers one at a
// time from `from` leaves the generator.
std::size_t position_after_draws(const std::uint32_t* words, std::size_t from, std::size_t count);

}  // namespace corvane::offline
