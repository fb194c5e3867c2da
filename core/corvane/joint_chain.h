// Two configured live runs played on the same results at the same table: how their
// outcomes meet, which ends with more profit and by how much. Pure C++: no Python here.
//
// Exact for fixed sections without waits: each spin falls into one of four classes by the
// overlap of the two sections (both hit, only A, only B, neither), the joint state is the
// pair of the two runs' (balance, index) states, and each run stops by its own rules while
// the other goes on. Sampled for any sections and waits: both runs on the same drawn spins.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/live_chain.h"
#include "corvane/live_sampler.h"

namespace corvane::exact {

// Joint states beyond which analyse_pair refuses by default: each holds its pair of
// states, its place in the index and up to four edges, about 200 bytes, so this many take
// about 1 GB.
inline constexpr std::uint64_t kDefaultMaxJointStates = 5'000'000;

// One side of a comparison: the run and the centre of its fixed section.
struct PairSide {
    RunConfig config;
    int center = 0;
};

// Wheel numbers in each class of a spin, by the two sections' overlap: hit by both, by A
// alone, by B alone, by neither. They add up to 37.
std::array<int, 4> overlap_classes(int center_a, int center_b);

// A figure of each run alone, as the joint chain gives it.
struct SideFigures {
    std::array<double, 4> outcomes{};   // chance of each outcome word
    double expected_final_balance = 0;  // cents
};

struct JointFigures {
    // joint[w][x]: chance that A names outcome word w and B names x (kOutcomeWords order).
    std::array<std::array<double, 4>, 4> joint{};
    double a_ahead = 0, equal = 0, b_ahead = 0;        // A's profit above, equal to, below B's
    double mean_difference = 0;                        // A's profit minus B's, mean, in cents
    std::vector<std::pair<Cents, double>> difference;  // A's profit minus B's (cents), chance
    std::array<SideFigures, 2> sides;                  // A, then B
    std::uint64_t states = 0;                          // reachable joint states
    std::uint64_t sweeps = 0;                          // sweeps of the push over the states
    // Proven bound on the error of every probability above: the mass not yet stopped
    // after the last sweep, plus rounding.
    double error_bound = 0;
    // Proven bound on the error of the mean difference and of each expected final
    // balance, in cents: the unstopped mass times the widest amount it can end on.
    double mean_bound = 0;
};

// The joint chain of two runs with fixed sections and no waits. Throws AmountError,
// ConfigError, and StateSpaceTooLarge as soon as more than `max_states` joint states are
// reached.
JointFigures analyse_pair(const PairSide& a, const PairSide& b,
                          std::uint64_t max_states = kDefaultMaxJointStates,
                          const Progress& progress = {});

// Both runs on the same sampled spins, each with its own section play.
struct PairSample {
    std::uint64_t pairs = 0;
    std::array<std::array<std::uint64_t, 4>, 4> joint{};  // pairs by A's word and B's word
    std::uint64_t a_ahead = 0, equal = 0, b_ahead = 0;
    double mean_difference = 0;      // cents
    double difference_variance = 0;  // of one pair's difference, cents squared
    std::vector<std::pair<Cents, std::uint64_t>> difference;  // difference (cents), pairs
};

// `pairs` independent pairs of runs, each pair on its own seeded stream of results, so
// the figures are the same for every number of `jobs` (0: one per hardware thread).
// WorkTooLarge, before any run, when the waits of either side would take more than
// `most_spins` spins on average.
PairSample sample_pairs(const RunConfig& a, const SectionPlay& section_a, const RunConfig& b,
                        const SectionPlay& section_b, std::uint64_t pairs, std::uint64_t seed,
                        std::size_t jobs = 0, const Pulse& pulse = {},
                        double most_spins = kMostSampledSpins);

// Both runs on the same recorded results: pairs of runs, each pair starting where the
// later run of the previous pair ended; the last pair ends when the results run out.
std::vector<std::pair<RunRecord, RunRecord>> replay_pairs(const RunConfig& a,
                                                          const SectionPlay& section_a,
                                                          const RunConfig& b,
                                                          const SectionPlay& section_b,
                                                          const std::vector<std::int64_t>& numbers,
                                                          const Pulse& pulse = {});

}  // namespace corvane::exact
