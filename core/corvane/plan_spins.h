// The settled spins (spins with a bet) of a configured run played several times in a row,
// all the runs together. Pure C++: no Python here.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/live_chain.h"

namespace corvane::exact {

// The total spins' quantiles reported, as shares.
inline constexpr std::array<double, 3> kSpinQuantiles = {0.50, 0.90, 0.99};
// State-spins the push of one run's spins may work through (a few seconds) before it stops
// with the chance still under way in its bound.
inline constexpr std::uint64_t kPlanSpinWork = 200'000'000;

// The smallest total of spins whose cumulative chance reaches `share`, and the range the
// true quantile lies in given the bound; -1 where the chance computed never reaches it (the
// rest lies beyond the spins pushed).
struct SpinQuantile {
    double share = 0;
    std::int64_t value = 0, low = 0, high = 0;
};

struct PlanSpins {
    // Expected total: the runs' expected spins as their chains give them, summed over the
    // runs played (each weighted by the chance of the run's start).
    double mean = 0;
    // Bound on the error the plan adds to that sum: the bankroll's error carried through
    // and the rounding (each run's own expected spins are its chain's, as exact prints them).
    double mean_error = 0;
    // With the same amounts only (empty when carried over): the total's distribution, one
    // run's convolved with itself once per run, in increasing order, its quantiles at
    // kSpinQuantiles, and a proven bound on the chance of every set of totals.
    std::vector<std::pair<std::int64_t, double>> distribution;
    std::vector<SpinQuantile> quantiles;
    double error_bound = 0;
};

// The same amounts each run: one run's spins pushed spin by spin (run_spread.h, its bound on
// the chance of every set carried in) and powered `runs` times (chance_convolution.h); the
// mean is `runs` times the chain's `expected_bets`. Throws StateSpaceTooLarge past
// `max_states` states or past `max_support` totals held apart; `steps` may throw to stop.
PlanSpins same_amounts_spins(const RunConfig& config, double expected_bets, std::uint64_t runs,
                             std::uint64_t max_states, std::uint64_t max_support,
                             const Progress& steps = {});

}  // namespace corvane::exact
