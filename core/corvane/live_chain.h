// Exact figures of a live run as the player configures it (its rules in live_rules.h):
// the chance of each outcome word, the final balances, the expected bets, with a proven
// bound on their error. Pure C++: no Python here.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/exact_chain.h"
#include "corvane/live_rules.h"

namespace corvane::exact {

// How the chain's linear system was solved.
enum class Method : int { Triangular = 0, GaussSeidel = 1, BandedLU = 2, Krylov = 3 };
inline constexpr std::array<const char*, 4> kMethodNames = {"triangular", "Gauss-Seidel",
                                                            "banded LU", "BiCGSTAB"};

struct RunFigures {
    std::array<double, 4> outcomes{};   // chance of each outcome word, in kOutcomeWords order
    double below_start = 0;             // chance that the final balance is below the start
    double expected_final_balance = 0;  // in cents
    double expected_bets = 0;           // settled spins with a bet
    std::vector<std::pair<Cents, double>> distribution;  // final balance (cents), chance
    std::uint64_t states = 0;                            // reachable (balance, index) states
    std::uint64_t streak_starts = 0;                     // reachable states at progression index 0
    // Proven bound on the error of every probability above (each outcome, below_start,
    // each distribution entry): the 1-norm of the solution's residual plus rounding.
    double error_bound = 0;
    // Proven bound on the error of expected_final_balance (cents): error_bound times the
    // largest final balance, since the error is the residual weighed by each state's
    // expected final balance.
    double mean_bound = 0;
    Method method = Method::Triangular;
    std::uint64_t sweeps = 0;  // Gauss-Seidel sweeps (1 for the triangular pass)
};

// The expected visits of the chain solved last, by balance in increasing order: where the
// next run has the same amounts, its chain covers largely the same balances, and its
// solve starts from these visits (0 at a balance not among them) in place of none.
struct WarmStart {
    std::vector<Cents> balance;
    std::vector<double> visits;
};

// The exact figures. Throws AmountError, ConfigError, and StateSpaceTooLarge as soon as
// more than `max_states` states are reached. With `warm`, the solve starts from its visits
// and leaves this run's there; the figures stay within their proven bound either way.
RunFigures analyse_run(const RunConfig& config, std::uint64_t max_states = kDefaultMaxStates,
                       const Progress& progress = {}, WarmStart* warm = nullptr);

}  // namespace corvane::exact
