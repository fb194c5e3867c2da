// The ceiling: the highest chance of "Won" that any staking of the strategy's bet can
// reach from the player's amounts. Pure C++: no Python here.
//
// The bet is the live run's: the same stake on each of 13 numbers, a hit adding 23
// per-number stakes, a miss taking 13. A plan may put down any whole number of chips per
// number on each spin, as long as the live run's own guard lets that stake be played
// (the whole bet within the balance above the loss floor, the balance below the target,
// the per-number stake within the table limit); it stops only when the balance is "Won"
// or when no stake fits. Over the balances in whole chips this is a finite decision
// problem, solved in ceiling.cpp with a proven bound on every plan.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "corvane/exact_chain.h"

namespace corvane::exact {

struct Ceiling {
    // The chance of "Won" of the plan found (`policy`), and a proven bound on the error of
    // that figure: the plan's exact chance lies within chance +- error_bound.
    double chance = 0;
    double error_bound = 0;
    // No plan of any kind (not even one that remembers the past) does better than this.
    double upper_bound = 0;
    // The plan: for every balance (cents) at which a stake fits, the stake per number
    // (cents) the plan puts down there, in increasing balance order.
    std::vector<std::pair<Cents, Cents>> policy;
    std::uint64_t states = 0;  // balances in whole chips between the floor and the target
    std::uint64_t sweeps = 0;  // value-iteration and evaluation sweeps
    std::uint64_t rounds = 0;  // policy improvements
};

// Called after every sweep over the balances (a few milliseconds to a second of work);
// it may throw to abandon the solve.
using SweepPulse = std::function<void()>;

// The ceiling for `amounts` (the base unit is the chip). Throws AmountError for a chip
// <= 0 and StateSpaceTooLarge, before any work, when the balances in whole chips between
// the floor and the target are more than `max_states`.
Ceiling solve_ceiling(const Amounts& amounts, std::optional<double> table_limit,
                      std::uint64_t max_states = kDefaultMaxStates, const SweepPulse& pulse = {});

// The ceiling of each chip's amounts, solved on up to `jobs` threads (0: one per core);
// results in the order given. `progress` as in parallel.h; when it throws, the solves
// under way stop at their next sweep.
std::vector<Ceiling> solve_ceilings(const std::vector<Amounts>& each,
                                    std::optional<double> table_limit, std::uint64_t max_states,
                                    std::size_t jobs, const Progress& progress = {});

}  // namespace corvane::exact
