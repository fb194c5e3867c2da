// The live run's chain over the states that start a losing streak, built from its rules.
//
// A state is (balance b, progression index i). Within a losing streak started at index 0
// the path is fixed: after k losses the balance is b - L_k (L_k the stakes of spins
// 0..k-1), and the streak ends in one of three ways: a win at spin k lands on
// (b - L_{k+1} + 36 m_k u, 0); the guard fails before spin k, and the run stops at
// (b - L_k, k); or the k-th loss restarts the progression (the reset count, or the end
// of the list), landing on (b - L_k, 0). Eliminating the in-streak states leaves a chain
// over the index-0 states in which each state has at most one edge per spin of its
// streak. Unlike the simulator's Fibonacci run, a general progression can land a won
// streak below where it began, and a restart always lands below, so this chain has
// cycles.
//
// What is solved is the expected number of visits v of every index-0 state,
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/exact_chain.h"
#include "corvane/live_rules.h"

namespace corvane::exact::streaks {

// The stages of one analysis share this scale of progress.
inline constexpr std::uint64_t kProgressTotal = 1000;

// The index-0 chain in increasing balance order, as compressed rows of out-edges.
struct Chain {
    std::vector<Cents> balance;
    std::vector<std::uint32_t> row;  // edges of state s: row[s] .. row[s + 1]
    std::vector<std::uint32_t> to;
    std::vector<double> weight;
    std::vector<double> self;         // chance of landing back on the same state
    std::vector<double> spins;        // expected spins of the state's streak
    std::vector<Cents> stop_balance;  // where the streak stops (when it can)
    std::vector<std::uint32_t> stop_index;
    std::vector<double> stop_weight;
    std::uint32_t start = 0;
    std::size_t longest = 0;  // longest streak played
    std::uint64_t states = 0;
    bool triangular = true;  // no edge leads to a lower balance

    // The same edges by the spin that makes them: every streak's win at spin k moves the
    // balance by win_offset[k] with chance win_weight[k], and a restart by restart_offset
    // with restart_weight; state s wins at spins 0 .. played[s] - 1 and restarts when
    // it plays all restart_after spins. Offsets of 0 are in `self`.
    std::vector<Cents> win_offset;
    std::vector<double> win_weight;
    Cents restart_offset = 0;
    double restart_weight = 0;
    std::size_t restart_after = 0;
    std::vector<std::uint32_t> played;

    std::size_t size() const { return balance.size(); }
};

// The index-0 states reachable from the start. Throws StateSpaceTooLarge as soon as more
// than `max_states` states are reached.
Chain build_chain(const LiveRules& rules, std::uint64_t max_states, const Progress& progress);

// e_start + P^T v - v, its 1-norm.
double residual_norm(const Chain& chain, const std::vector<double>& visits);

// What rounding may add to every probability through the weights and the visits: part
// of the error bound, and the residual a stalled Krylov solve may be left with.
double rounding_allowance(const Chain& chain, double visits_total);

}  // namespace corvane::exact::streaks
