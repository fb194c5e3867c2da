// Sampled sequences of live runs, the check of the exact plan over several runs: each
// sequence plays the configured run again and again on one seeded wheel, with the same
// amounts each time or from the balance the last run ended at, under the same rule of ruin
// as the exact plan. Pure C++: no Python here.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/live_sampler.h"
#include "corvane/run_plan.h"

namespace corvane::exact {

struct PlanSample {
    Cents final_balance = 0;   // the bankroll after the runs played
    std::uint64_t played = 0;  // runs played: fewer than asked when ruined
};

// `sequences` sequences of up to `runs` runs each, from one wheel seeded with `seed` (the
// same figures on every platform). The waits and the section do not change a run's odds,
// so each run bets from its first spin. Throws as plan_runs does for fewer than one run or
// a loss limit above the starting balance.
std::vector<PlanSample> sample_plan(const RunConfig& config, std::int64_t runs, PlanMode mode,
                                    std::uint64_t sequences, std::uint64_t seed,
                                    const Progress& progress = {});

}  // namespace corvane::exact
