// Sampled sequences of live runs, the check of the exact plan over several runs: each
// sequence plays the configured run again and again on one seeded wheel, with the same
// amounts each time or from the balance the last run ended at, under the same rule of ruin
// as the exact plan. Pure C++: no Python here.
#pragma once

#include <cstdint>

#include "corvane/live_sampler.h"
#include "corvane/run_plan.h"

namespace corvane::exact {

// Sequences of each block, drawn from the block's own stream (block_seed).
inline constexpr std::uint64_t kSequencesPerBlock = 256;

// The sequences counted: how many ended at each bankroll (cents) and how many played each
// number of runs (fewer than asked when ruined).
struct PlanSamples {
    std::uint64_t sequences = 0;
    Histogram final_balances;
    Histogram played;
};

// `sequences` sequences of up to `runs` runs each, in blocks on up to `jobs` threads (0: one
// per core), the same figures for a seed on any number of them and on every platform. The
// waits and the section do not change a run's odds, so each run bets from its first spin.
// Throws as plan_runs does for fewer than one run or a loss limit above the starting
// balance, and WorkTooLarge, before any run, when sequences times runs passes
// kMostSampledRuns. `progress` and `pulse` as for sample_runs.
PlanSamples sample_plan(const RunConfig& config, std::int64_t runs, PlanMode mode,
                        std::uint64_t sequences, std::uint64_t seed, const Progress& progress = {},
                        const Pulse& pulse = {}, std::size_t jobs = 0);

}  // namespace corvane::exact
