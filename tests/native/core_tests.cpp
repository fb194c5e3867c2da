// The Python-free core against figures taken from the interpreter (CPython 3.12): the
// same numbers must come out on every compiler and C runtime the modules are built with,
// Windows' included, or the estimates stop being stream-exact there.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "corvane/exact_chain.h"
#include "corvane/fragments.h"
#include "corvane/live_sampler.h"
#include "corvane/mersenne_twister.h"
#include "corvane/money.h"
#include "corvane/roulette_draws.h"
#include "corvane/simulated_run.h"
#include "corvane/text_blocks.h"
#include "corvane/wheel.h"

namespace {

using corvane::offline::MersenneTwister;

// The state random.seed(seed) gives the interpreter's generator for 0 <= seed < 2^32: the
// published init_by_array of MT19937 over the one key word `seed`.
MersenneTwister seeded(std::uint32_t seed) {
    constexpr std::size_t n = MersenneTwister::kWords;
    MersenneTwister::Words mt{};
    mt[0] = 19650218u;
    for (std::size_t i = 1; i < n; ++i)
        mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    std::size_t i = 1;
    // With n = 624 the first 623 steps mix words 1 to 623, then the index wraps and word 1 is
    // mixed a second time, which leaves i at 2 for the next loop.
    for (std::size_t k = n; k > 0; --k) {  // one key word, so j stays 0
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + seed;
        if (++i >= n) {
            // Word 1 mixes in its predecessor mt[0], so the last word is copied there before i
            // goes back to 1.
            mt[0] = mt[n - 1];
            i = 1;
        }
    }
    // Goes on from i = 2 rather than starting again: words 2 to 623, then word 1, 623 steps in
    // all.
    for (std::size_t k = n - 1; k > 0; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) -
                static_cast<std::uint32_t>(i);
        if (++i >= n) {
            mt[0] = mt[n - 1];
            i = 1;
        }
    }
    // A set top bit keeps the state from being all zero, a state the generator could never leave.
    mt[0] = 0x80000000u;
    // Position n marks all words as used, so the first next_word regenerates before reading.
    return MersenneTwister(mt, n);
}

// random.getrandbits(32): the next output word.
std::uint32_t next_word(MersenneTwister& generator) {
    if (generator.position() >= MersenneTwister::kWords) generator.regenerate();
    const std::uint32_t word = MersenneTwister::temper(generator.words()[generator.position()]);
    generator.set_position(generator.position() + 1);
    return word;
}

std::string joined(const corvane::installer::Lines& lines) {
    return std::accumulate(lines.begin(), lines.end(), std::string{});
}

}  // namespace

TEST_CASE("sections: the rows that wrap around the ring, and 13 sections per number") {
    using corvane::wheel::Section;
    using corvane::wheel::section_of;
    // 26 and 32 lie on either side of 0, so three of these sections span the zero; the section of
    // 36 stays clear of it.
    CHECK(section_of(0) == Section{7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2});
    CHECK(section_of(26) == Section{29, 7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21});
    CHECK(section_of(32) == Section{28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2, 25});
    CHECK(section_of(36) == Section{25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10, 5});
    std::vector<int> sections_holding(37, 0);
    for (int centre = 0; centre < 37; ++centre) {
        const Section section = section_of(centre);
        CHECK(section[6] == centre);
        for (int number : section) ++sections_holding[static_cast<std::size_t>(number)];
    }
    // A number belongs to its own section and to those of its six neighbours on each side, 13 in
    // all.
    CHECK(sections_holding == std::vector<int>(37, 13));
}

TEST_CASE("round2 is the interpreter's round(x, 2), bit for bit") {
    struct Case {
        double x, rounded;  // rounded = round(x, 2) in CPython
    };
    // Scaling first would go wrong on some rows: 2.675 is stored just below the half, yet 2.675 *
    // 100 comes out as exactly 267.5 in doubles and would round to 2.68.
    const Case cases[] = {
        {0.125, 0.12},
        {0.375, 0.38},
        {-0.125, -0.12},  // exact halves: to even
        {2.675, 2.67},
        {1.005, 1.0},
        {0.285, 0.28},  // stored just below the half
        {0.005, 0.01},
        {10.005, 10.01},  // stored just above it
        {1e16, 1e16},
        {-0.001, -0.0},  // whole already; the sign of zero
        // Beyond 2^53 cents, where cents / 100 is no longer a single exact division.
        {98765432109876.125, 98765432109876.12},
        {123456789012345.67, 123456789012345.67},
        {HUGE_VAL, HUGE_VAL},
    };
    for (const Case& c : cases) {
        CAPTURE(c.x);
        // Compared as bits because == takes -0.0 and 0.0 as equal, so a lost sign in the -0.001
        // row would pass.
        CHECK(std::bit_cast<std::uint64_t>(corvane::money::round2(c.x)) ==
              std::bit_cast<std::uint64_t>(c.rounded));
    }
}

TEST_CASE("generator: the words and randint(0, 36) draws of random.seed(2024)") {
    MersenneTwister words = seeded(2024);
    CHECK(next_word(words) == 2019024262u);
    CHECK(next_word(words) == 780421486u);
    CHECK(next_word(words) == 3127871324u);

    // randint(0, 36) gives 30, 11, 19, 12, 26, ...; 361 of the first 1000 draws are 1 to 13.
    MersenneTwister generator = seeded(2024);
    corvane::offline::RouletteDraws draws(generator);
    std::vector<bool> first;
    for (int i = 0; i < 5; ++i) first.push_back(draws.next_is_win());
    CHECK(first == std::vector<bool>{false, true, false, true, false});
    int wins = 0;
    for (int i = 5; i < 1000; ++i) wins += draws.next_is_win() ? 1 : 0;
    // The 2 stands for the wins at 11 and 12 among the five draws above, so this loop has to find
    // 359.
    CHECK(wins + 2 == 361);
    // Settled, the generator stands where the interpreter's does after those draws.
    draws.settle();
    // randint(0, 36) keeps six bits of a word and draws again from 37 up, about 64/37 words a
    // draw. The thousand draws here use 1768 words: two full blocks of 624 and 520 of the third.
    CHECK(generator.position() == std::size_t{520});
    CHECK(next_word(generator) == 100404472u);
}

TEST_CASE("simulated runs: one run and a thousand, as the plain-Python run plays them") {
    using namespace corvane::offline;
    struct Case {
        RunAmounts amounts;
        bool first_run_reaches_goal;
        int of_thousand;          // runs that reach the goal, from one random.seed(2024)
        std::uint32_t then_next;  // random.getrandbits(32) after those 1000 runs
    };
    const Case cases[] = {
        {{0.1, 100, 20, 50}, false, 583, 2418687155u},
        {{0.01, 30, 5, 20}, true, 738, 2209481575u},
    };
    for (const Case& c : cases) {
        CAPTURE(c.amounts.base_unit);
        REQUIRE(native_multipliers_suffice(c.amounts));
        {
            MersenneTwister generator = seeded(2024);
            RouletteDraws draws(generator);
            Progression<NativeMultipliers> progression(c.amounts);
            CHECK(reaches_goal(c.amounts, progression, draws) == c.first_run_reaches_goal);
        }
        // Seeded afresh, so the first of the thousand runs is the single run above; from there one
        // draw source serves all the runs, and each begins where the last stopped drawing.
        MersenneTwister generator = seeded(2024);
        RouletteDraws draws(generator);
        Progression<NativeMultipliers> progression(c.amounts);
        int reached = 0;
        for (int run = 0; run < 1000; ++run)
            reached += reaches_goal(c.amounts, progression, draws) ? 1 : 0;
        draws.settle();
        CHECK(reached == c.of_thousand);
        // Two ways of playing could reach the goal equally often with different draws; the next
        // word shows that the same number of words was used.
        CHECK(next_word(generator) == c.then_next);
    }
}

TEST_CASE("text blocks: insertion after an anchor, block removal, installed fragments") {
    using corvane::installer::AfterAnchor;
    const corvane::installer::Lines lines{"a\n", "X\n", "b\n", "c\n", "d\n"};
    const auto inserted = [&](AfterAnchor mode) {
        return joined(corvane::installer::insert_after_anchor(lines, "\nNEW\n", "X", mode).value());
    };
    // The anchor line loses its own break here and the block's leading one ends it; in the two
    // copying modes that leading break shows as an empty line.
    CHECK(inserted(AfterAnchor::kJoinAnchorLine) == "a\nX\nNEW\nb\nc\nd\n");
    CHECK(inserted(AfterAnchor::kCopyNextLine) == "a\nX\nb\n\nNEW\nb\nc\nd\n");
    CHECK(inserted(AfterAnchor::kCopyNextThreeLines) == "a\nX\nb\nc\nd\n\nNEW\nb\nc\nd\n");
    CHECK_FALSE(
        corvane::installer::insert_after_anchor(lines, "\nNEW\n", "Y", AfterAnchor::kCopyNextLine));

    // The first marked line opens two divs, so its block lasts through both closing lines; the
    // second block is never closed and takes the rest of the page.
    const corvane::installer::Lines page{
        "keep\n",  "<div id=\"m\"><div>\n", "</div>\n",         "</div>\n",
        "after\n", "<div id=\"m\">\n",      "open to the end\n"};
    CHECK(joined(corvane::installer::remove_blocks(
              page, {"id=\"m\""}, corvane::installer::kHtmlDivs)) == "keep\nafter\n");
    // Brace depth goes 1, 2, 1, 0 over the function's four lines; the marked call opens no brace,
    // so its line alone goes.
    const corvane::installer::Lines script{"function f() {\n", "  if (x) {\n", "  }\n", "}\n",
                                           "other();\n",       "f();\n"};
    CHECK(joined(corvane::installer::remove_blocks(
              script, {"function f", "f();"}, corvane::installer::kScriptBraces)) == "other();\n");

    const corvane::installer::Lines patched{"<select>\n",
                                            "<option value=\"Corvane\">Corvane</option>\r\n"};
    CHECK(corvane::installer::holds_fragment(patched, corvane::installer::fragments::code1));
    CHECK_FALSE(corvane::installer::holds_fragment(patched, corvane::installer::fragments::code3));
}

TEST_CASE("exact chain: small runs against their probabilities as exact fractions") {
    using namespace corvane::exact;
    struct Case {
        Amounts cents;
        double probability;
    };
    const Case cases[] = {
        // 225629841317514373255789 / 333446267951815307088493
        {{10, 3000, 500, 2000}, 0.6766602688446315},
        // 60367966072453 / 129961739795077
        {{50, 3000, 2000, 3000}, 0.4645056781145043},
    };
    for (const Case& c : cases) {
        CAPTURE(c.cents.base_unit);
        const Figures figures = analyse(c.cents);
        // The bound follows the platform's long double (only double with MSVC).
        const double tolerance = figures.error_bound + DBL_EPSILON;
        CHECK(std::fabs(figures.probability - c.probability) <= tolerance);
        CHECK(std::fabs(figures.probability_forward - c.probability) <= tolerance);
        double total = 0;
        for (const auto& [balance, chance] : figures.distribution) total += chance;
        CHECK(std::fabs(total - 1.0) <= tolerance);
    }
    CHECK(to_cents(0.1, "base_unit") == 10);
    CHECK(to_cents(12.34, "goal") == 1234);
    // 0.125 is 12.5 cents and no whole count, whereas 0.1 is accepted though no double holds it
    // exactly.
    CHECK_THROWS_AS(to_cents(0.125, "goal"), AmountError);
}

TEST_CASE("sampler: expected waits for misses in a row, and a pulse every 2^16 numbers") {
    using namespace corvane::exact;
    // One miss takes 37/24 spins on average; two, (1 + q) / q^2 with q = 24/37.
    CHECK(expected_wait_spins(1) == doctest::Approx(37.0 / 24.0));
    CHECK(expected_wait_spins(2) == doctest::Approx((1 + 24.0 / 37) * (37.0 / 24) * (37.0 / 24)));
    // Misses already seen count towards the wait, and having more than needed gives zero rather
    // than a negative wait.
    CHECK(expected_wait_spins(5, 5) == 0.0);
    CHECK(expected_wait_spins(5, 9) == 0.0);
    // The wait grows like (37/24)^n, which is far past the largest double here.
    CHECK(std::isinf(expected_wait_spins(100000)));

    const RunConfig config{{10, 10000, 2000, 5000}, default_progression(), 0, std::nullopt};
    const SectionPlay waits{true, 0, 3};
    // Three misses take about 7.58 spins, so ten runs need at least about 75.8; that is why the
    // call with 1.0 below is refused.
    CHECK(least_expected_spins(config, waits, 10) == doctest::Approx(10 * expected_wait_spins(3)));
    CHECK(least_expected_spins(config, SectionPlay{true, 0, 0}, 10) == 0.0);
    CHECK_THROWS_AS(sample_runs(config, waits, 10, 1, {}, {}, 1.0), WorkTooLarge);

    SeededWheel wheel(7);
    int pulses = 0;
    const Pulse pulse = [&pulses] { ++pulses; };
    PulsedResults pulsed(wheel, pulse);
    // These are 3 * 65536 - 1 calls, one short of the third pulse, so a pulse at the start of each
    // stretch would show as 3 instead of 2.
    for (std::uint64_t n = 1; n < 3 * kSpinsBetweenPulses; ++n) pulsed.next();
    CHECK(pulses == 2);
}
