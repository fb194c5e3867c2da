// Block twist and kept draws: the portable path, and the vector path where the processor has it.
#include "corvane/generator_block.h"

#include <array>
#include <bit>
#include <cstring>

// The vector path needs x86 with AVX2. It is compiled for that instruction set function
// by function and only called after the processor (and, on Windows, the system's saving
// of the wide registers) has been checked, so the module as a whole still runs anywhere.
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define CORVANE_VECTOR_PATH 1
#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#if defined(__GNUC__) || defined(__clang__)
#define CORVANE_AVX2 __attribute__((target("avx2,popcnt")))
#else
#define CORVANE_AVX2  // MSVC compiles the intrinsics without a switch
#endif
#else
#define CORVANE_VECTOR_PATH 0
#endif

namespace corvane::offline {

namespace {

constexpr std::size_t kWords = MersenneTwister::kWords;
constexpr std::size_t kShift = MersenneTwister::kShift;

void twist_portable(std::uint32_t* words) { MersenneTwister::regenerate(words); }

// Byte i of kSpread[bits] is bit i of bits.
constexpr std::array<std::uint64_t, 256> kSpread = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned i = 0; i < 8; ++i)
            if (bits & (1u << i)) table[bits] |= std::uint64_t{1} << (8 * i);
    return table;
}();

// kSqueeze[keep][win]: the bits of win where keep has a bit, moved together in order
// (four lanes).
constexpr std::array<std::array<std::uint8_t, 16>, 16> kSqueeze = [] {
    std::array<std::array<std::uint8_t, 16>, 16> table{};
    for (unsigned keep = 0; keep < 16; ++keep)
        for (unsigned win = 0; win < 16; ++win) {
            unsigned out = 0, bit = 0;
            for (unsigned i = 0; i < 4; ++i)
                if (keep & (1u << i)) out |= ((win >> i) & 1u) << bit++;
            table[keep][win] = static_cast<std::uint8_t>(out);
        }
    return table;
}();

// How many bits four bits have set: std::popcount is a library call where the target
// lacks the instruction.
constexpr std::array<std::uint8_t, 16> kBitsSet = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The top bits of the eight bytes of `high` (all others clear) as an 8-bit mask: each
// lands on its own bit of the product's top byte, and no two terms overlap.
inline unsigned byte_mask(std::uint64_t high) {
    return static_cast<unsigned>(((high >> 7) * 0x0102040810204080u) >> 56);
}

std::size_t kept_draws_portable(const std::uint32_t* words, std::size_t from, std::uint8_t* flags) {
    // The numbers first, in a loop the compiler can vectorise with whatever the target
    // offers, padded with rejected ones to whole groups of eight; then eight at a time
    // as the bytes of one integer, with one store per group and no branch on them.
    std::array<std::uint8_t, kWords + 8> numbers;
    for (std::size_t word = from; word < kWords; ++word)
        numbers[word] = static_cast<std::uint8_t>(drawn_number(words[word]));
    for (std::size_t word = kWords; word < kWords + 8; ++word) numbers[word] = 63;
    constexpr std::uint64_t kLanes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x80 * kLanes;
    std::size_t count = 0;
    for (std::size_t word = from; word < kWords; word += 8) {
        std::uint64_t group;
        std::memcpy(&group, numbers.data() + word, sizeof group);
        // Numbers are below 64, so no byte carries into the next: n + 91 reaches 128
        // from 37 on (rejected), n + 127 from 1 on, n + 114 from 14 on.
        const unsigned keep = byte_mask(~(group + 91 * kLanes) & kHigh);
        const unsigned win = byte_mask((group + 127 * kLanes) & ~(group + 114 * kLanes) & kHigh);
        const unsigned low_kept = kBitsSet[keep & 15u];
        const unsigned squeezed =
            kSqueeze[keep & 15u][win & 15u] | (kSqueeze[keep >> 4][win >> 4] << low_kept);
        std::memcpy(flags + count, &kSpread[squeezed], sizeof(std::uint64_t));
        count += low_kept + kBitsSet[keep >> 4];
    }
    return count;
}

// The last kept word of a block that has one from `from` on: found from the end, where
// it lies within a few words.
std::size_t last_kept_word(const std::uint32_t* words) {
    std::size_t word = kWords - 1;
    while (!kept(drawn_number(words[word]))) --word;
    return word;
}

#if CORVANE_VECTOR_PATH

#if defined(_MSC_VER) && defined(__clang__)
#define CORVANE_XSAVE __attribute__((target("xsave")))  // clang-cl: for _xgetbv
#else
#define CORVANE_XSAVE
#endif

// MSVC and clang-cl ask the processor themselves; GCC and Clang (MinGW included) have
// a built-in that does the same checks.
CORVANE_XSAVE bool processor_runs_avx2() {
#if defined(_MSC_VER)
    int registers[4];
    __cpuid(registers, 0);
    if (registers[0] < 7) return false;
    __cpuid(registers, 1);
    const bool os_saves_registers = (registers[2] & (1 << 27)) != 0;
    const bool avx = (registers[2] & (1 << 28)) != 0;
    const bool popcnt = (registers[2] & (1 << 23)) != 0;
    if (!os_saves_registers || !avx || !popcnt) return false;
    if ((_xgetbv(0) & 0x6) != 0x6) return false;  // the system saves XMM and YMM state
    __cpuidex(registers, 7, 0);
    return (registers[1] & (1 << 5)) != 0;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif
}

// kGather[mask] lists, in order, the byte positions whose bit is set in mask: a byte
// shuffle with it moves the kept lanes to the front.
constexpr std::array<std::uint64_t, 256> kGather = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned out = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (mask & (1u << i)) table[mask] |= std::uint64_t{i} << (8 * out++);
        for (; out < 8; ++out) table[mask] |= std::uint64_t{0x80} << (8 * out);  // zero
    }
    return table;
}();

// Replaces words[at] to words[at + 7] and returns them.
CORVANE_AVX2 inline __m256i twist_eight(std::uint32_t* words, std::size_t at, std::size_t partner) {
    const __m256i upper = _mm256_set1_epi32(static_cast<int>(MersenneTwister::kUpper));
    const __m256i lower = _mm256_set1_epi32(static_cast<int>(MersenneTwister::kLower));
    const __m256i matrix = _mm256_set1_epi32(static_cast<int>(MersenneTwister::kMatrix));
    const __m256i one = _mm256_set1_epi32(1);
    const auto* from = reinterpret_cast<const __m256i*>(words + at);
    const __m256i current = _mm256_loadu_si256(from);
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + at + 1));
    const __m256i other = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + partner));
    const __m256i y =
        _mm256_or_si256(_mm256_and_si256(current, upper), _mm256_and_si256(next, lower));
    const __m256i odd = _mm256_cmpeq_epi32(_mm256_and_si256(next, one), one);
    const __m256i replaced = _mm256_xor_si256(_mm256_xor_si256(other, _mm256_srli_epi32(y, 1)),
                                              _mm256_and_si256(odd, matrix));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + at), replaced);
    return replaced;
}

// The top 6 bits of eight tempered words, as drawn_number, in 32-bit lanes.
CORVANE_AVX2 inline __m256i drawn_numbers(__m256i y) {
    const __m256i b = _mm256_set1_epi32(static_cast<int>(0x9d2c5680u));
    const __m256i c = _mm256_set1_epi32(static_cast<int>(0xefc60000u));
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), b));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), c));
    return _mm256_srli_epi32(y, 26);
}

CORVANE_AVX2 inline __m256i drawn_numbers(const std::uint32_t* words) {
    return drawn_numbers(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words)));
}

// Appends the flags of the lanes of `wins` (bytes 0 or 1) whose bit is set in `kept`.
CORVANE_AVX2 inline std::size_t append_kept(std::uint8_t* flags, std::size_t count, __m128i wins,
                                            unsigned kept) {
    const __m128i gather = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kGather[kept]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(flags + count), _mm_shuffle_epi8(wins, gather));
    return count + static_cast<std::size_t>(std::popcount(kept));
}

// Appends the kept draws of 32 words from their numbers (in four groups of eight, in
// word order), narrowed to bytes: the packs interleave the 128-bit halves, and the
// permutation puts the words back in order.
CORVANE_AVX2 inline std::size_t append_32(std::uint8_t* flags, std::size_t count, __m256i first,
                                          __m256i second, __m256i third, __m256i fourth) {
    const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i low = _mm256_packus_epi32(first, second);
    const __m256i high = _mm256_packus_epi32(third, fourth);
    const __m256i numbers = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), in_order);
    const auto kept = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(37), numbers)));
    const __m256i wins =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(14), numbers),
                                          _mm256_cmpgt_epi8(numbers, _mm256_setzero_si256())),
                         _mm256_set1_epi8(1));
    const __m128i front = _mm256_castsi256_si128(wins);
    const __m128i back = _mm256_extracti128_si256(wins, 1);
    count = append_kept(flags, count, front, kept & 0xffu);
    count = append_kept(flags, count, _mm_srli_si128(front, 8), (kept >> 8) & 0xffu);
    count = append_kept(flags, count, back, (kept >> 16) & 0xffu);
    return append_kept(flags, count, _mm_srli_si128(back, 8), kept >> 24);
}

// The same for eight words.
CORVANE_AVX2 inline std::size_t append_8(std::uint8_t* flags, std::size_t count, __m256i number) {
    const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(37), number);
    const __m256i win = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(14), number),
                                         _mm256_cmpgt_epi32(number, _mm256_setzero_si256()));
    const auto keep_mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(keep)));
    const auto win_mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(win)));
    const __m128i spread = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kSpread[win_mask]));
    return append_kept(flags, count, spread, keep_mask);
}

CORVANE_AVX2 std::size_t kept_draws_avx2(const std::uint32_t* words, std::size_t from,
                                         std::uint8_t* flags) {
    std::size_t count = 0;
    std::size_t word = from;
    for (; word + 32 <= kWords; word += 32)
        count =
            append_32(flags, count, drawn_numbers(words + word), drawn_numbers(words + word + 8),
                      drawn_numbers(words + word + 16), drawn_numbers(words + word + 24));
    for (; word + 8 <= kWords; word += 8)
        count = append_8(flags, count, drawn_numbers(words + word));
    return count + kept_draws_portable(words, word, flags + count);
}

// The twist in the published order, eight words at a time, keeping the draws of each
// group of words as it is replaced: every word read as "the word after" is still the
// old one, and every partner in the second part is already replaced, as in the
// one-at-a-time loop.
CORVANE_AVX2 std::size_t twist_and_keep_avx2(std::uint32_t* words, std::uint8_t* flags) {
    using MT = MersenneTwister;
    constexpr std::size_t kFirstPart = kWords - kShift;  // partners kShift words on
    std::size_t count = 0;
    std::size_t k = 0;
    auto one_word = [&](std::size_t partner) {
        words[k] = MT::twist(words[k], words[k + 1], words[partner]);
        const unsigned number = drawn_number(words[k]);
        flags[count] = static_cast<std::uint8_t>(wins(number));
        count += static_cast<std::size_t>(kept(number));
    };
    for (; k + 32 <= kFirstPart; k += 32) {
        const __m256i a = twist_eight(words, k, k + kShift),
                      b = twist_eight(words, k + 8, k + 8 + kShift),
                      c = twist_eight(words, k + 16, k + 16 + kShift),
                      d = twist_eight(words, k + 24, k + 24 + kShift);
        count = append_32(flags, count, drawn_numbers(a), drawn_numbers(b), drawn_numbers(c),
                          drawn_numbers(d));
    }
    for (; k + 8 <= kFirstPart; k += 8)
        count = append_8(flags, count, drawn_numbers(twist_eight(words, k, k + kShift)));
    for (; k < kFirstPart; ++k) one_word(k + kShift);
    for (; k + 32 <= kWords - 1; k += 32) {
        const __m256i a = twist_eight(words, k, k - kFirstPart),
                      b = twist_eight(words, k + 8, k + 8 - kFirstPart),
                      c = twist_eight(words, k + 16, k + 16 - kFirstPart),
                      d = twist_eight(words, k + 24, k + 24 - kFirstPart);
        count = append_32(flags, count, drawn_numbers(a), drawn_numbers(b), drawn_numbers(c),
                          drawn_numbers(d));
    }
    for (; k + 8 <= kWords - 1; k += 8)
        count = append_8(flags, count, drawn_numbers(twist_eight(words, k, k - kFirstPart)));
    for (; k < kWords - 1; ++k) one_word(k - kFirstPart);
    // The last word's "word after" is the new first word.
    words[k] = MT::twist(words[k], words[0], words[kShift - 1]);
    const unsigned number = drawn_number(words[k]);
    flags[count] = static_cast<std::uint8_t>(wins(number));
    return count + static_cast<std::size_t>(kept(number));
}

#endif  // CORVANE_VECTOR_PATH

struct Path {
    GeneratorPath in_force;
    bool vector_available;
};

Path& path() {
#if CORVANE_VECTOR_PATH
    static Path chosen = [] {
        const bool available = processor_runs_avx2();
        return Path{available ? GeneratorPath::vector : GeneratorPath::portable, available};
    }();
#else
    static Path chosen{GeneratorPath::portable, false};
#endif
    return chosen;
}

}  // namespace

GeneratorPath generator_path() { return path().in_force; }

GeneratorPath use_generator_path(GeneratorPath wanted) {
    Path& chosen = path();
    chosen.in_force = wanted == GeneratorPath::vector && chosen.vector_available
                          ? GeneratorPath::vector
                          : GeneratorPath::portable;
    return chosen.in_force;
}

std::size_t twist_and_keep(std::uint32_t* words, std::uint8_t* flags, std::size_t& last_kept) {
    std::size_t count;
#if CORVANE_VECTOR_PATH
    if (path().in_force == GeneratorPath::vector)
        count = twist_and_keep_avx2(words, flags);
    else
#endif
    {
        twist_portable(words);
        count = kept_draws_portable(words, 0, flags);
    }
    if (count > 0) last_kept = last_kept_word(words);
    return count;
}

std::size_t kept_draws(const std::uint32_t* words, std::size_t from, std::uint8_t* flags,
                       std::size_t& last_kept) {
    std::size_t count;
#if CORVANE_VECTOR_PATH
    if (path().in_force == GeneratorPath::vector)
        count = kept_draws_avx2(words, from, flags);
    else
#endif
        count = kept_draws_portable(words, from, flags);
    if (count > 0) last_kept = last_kept_word(words);
    return count;
}

std::size_t position_after_draws(const std::uint32_t* words, std::size_t from, std::size_t count) {
    std::size_t word = from;
    for (std::size_t seen = 0;; ++word) {
        seen += kept(drawn_number(words[word])) ? 1 : 0;
        if (seen == count) return word + 1;
    }
}

}  // namespace corvane::offline
