// A configured live run played several times in a row: where the player's bankroll ends up,
// exactly, from the runs' final-balance distributions in whole cents. Pure C++: no Python here.
//
// Two ways to play the runs one after another:
// - the same amounts each time: every run starts at the configured balance, its profit is
//   independent of the others' and the bankroll is the start plus their sum (the
//   distribution of one run's profit convolved with itself, once per run);
// - the balance carried over: each run starts from the balance the last one ended at, with
//   the same goal, loss limit and base unit relative to that start, as long as the balance
//   still covers the loss limit (balance >= loss limit, the rule by which the first run may
//   start); otherwise the player stops, ruined. The starting balances reached are grouped
//   by their chain up to a shift (chain_shift.h), and each distinct chain is solved once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/live_chain.h"

namespace corvane::exact {

enum class PlanMode : int { SameAmounts = 0, CarriedBalance = 1 };
// The modes as callers name them, in PlanMode order.
inline constexpr std::array<const char*, 2> kPlanModeNames = {"same", "carry"};

// Bankrolls the plan may hold apart (one per reachable balance on the grid of base units):
// the memory and the work of each run grow with them.
inline constexpr std::uint64_t kDefaultMaxSupport = 2'000'000;
// Distinct chains a carried-over plan may solve.
inline constexpr std::uint64_t kDefaultMaxChains = 20'000;
// Products of a chance by a chance that a carried-over plan may sum, run after run (about
// a nanosecond each): past it the plan is refused before its first run.
inline constexpr double kDefaultMaxWork = 4e9;
// The bankroll's quantiles reported, as shares.
inline constexpr std::array<double, 5> kPlanQuantiles = {0.05, 0.25, 0.50, 0.75, 0.95};

struct PlanLimits {
    std::uint64_t max_states = kDefaultMaxStates;  // of each run's chain
    std::uint64_t max_support = kDefaultMaxSupport;
    std::uint64_t max_chains = kDefaultMaxChains;
    double max_work = kDefaultMaxWork;
    std::size_t jobs = 0;  // threads solving the chains; 0: one per hardware thread
    // Every run summed into the last one directly and every starting balance solved on its
    // own: the plain method, slower, kept to check the fast one against.
    bool one_by_one = false;
};

// The smallest bankroll whose cumulative chance reaches `share`, and the range the true
// quantile lies in given the error bound (equal ends: the quantile is exact).
struct PlanQuantile {
    double share = 0;
    Cents value = 0, low = 0, high = 0;
};

struct PlanFigures {
    PlanMode mode = PlanMode::SameAmounts;
    std::uint64_t runs = 0;
    // The bankroll after the runs (cents), with its chance, in increasing order.
    std::vector<std::pair<Cents, double>> distribution;
    std::vector<PlanQuantile> quantiles;  // at kPlanQuantiles
    double ahead = 0;                     // chance that the bankroll ends above the start
    // [k - 1]: chance of being ruined by the end of run k (zero with the same amounts).
    std::vector<double> ruined_by;
    double expected_runs = 0;           // runs played, out of `runs`
    double expected_final_balance = 0;  // cents
    // Proven bound on the error of every probability above (each distribution entry, each
    // cumulative chance behind the quantiles, the chance of being ahead, each chance of ruin).
    double error_bound = 0;
    double expected_balance_error = 0;  // bound on the error of expected_final_balance, cents
    double expected_runs_error = 0;     // bound on the error of expected_runs
    double run_error_bound = 0;         // largest error bound of one run's chain
    std::uint64_t chains = 0;           // run chains solved (distinct up to a shift)
    std::uint64_t starts = 0;           // distinct starting balances the runs start from
};

// `runs` as a count, checked: ConfigError for fewer than one run, or for a loss limit above
// the starting balance (not even the first run could start).
std::uint64_t plan_run_count(const RunConfig& config, std::int64_t runs);

// The figures of `runs` runs of `config` in `mode`. Throws ConfigError for fewer than one
// run, a loss limit above the starting balance, or a run that places no bet from its start;
// StateSpaceTooLarge when a chain or the plan outgrows `limits` (the refusal names the
// option behind the limit: --runs, --base-unit, --max-states); and whatever the chains
// throw. `progress` runs on the calling thread only and may throw to abandon the plan.
PlanFigures plan_runs(const RunConfig& config, std::int64_t runs, PlanMode mode,
                      const PlanLimits& limits = {}, const Progress& progress = {});

}  // namespace corvane::exact
