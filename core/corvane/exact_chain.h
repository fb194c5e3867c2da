// Exact figures of one simulated betting run, found by solving its Markov chain instead
// of sampling it. Pure C++: no Python here.
//
// The run: while the next stake fits above the loss floor and the balance is below the
// target, stake m x base unit on each of 13 numbers (m from the Fibonacci progression
// 1, 1, 2, 3, 5, ...); a win (13 pockets of 37) pays 36 m base units back and returns the
// progression to its first 1, a loss moves it one step on. All money is held in integer
// cents, so the chain below is the run itself, without rounding. The strategy module's
// simulator adds floating-point amounts instead: it plays this same chain except where a
// balance lands exactly on a boundary (a stake that just fits above the floor, a balance
// exactly on the target), where its rounding can tip the comparison either way.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corvane::exact {

using Cents = std::int64_t;

// Amounts of one run, in cents.
struct Amounts {
    Cents base_unit;
    Cents initial_balance;
    Cents goal;
    Cents max_loss;
};

// The figures of one run. Probabilities are exact up to the stated rounding bound.
struct Figures {
    double probability;             // P(final balance >= target), by back-substitution
    double probability_forward;     // the same, by propagating probability mass forwards
    double error_bound;             // a priori bound on the rounding error of either
    double expected_final_balance;  // in cents
    double expected_spins;
    std::vector<std::pair<Cents, double>> distribution;  // final balance (cents), probability
    std::uint64_t states;         // reachable (balance, progression index) states
    std::uint64_t streak_starts;  // reachable states at the first multiplier below the target
};

// An amount that is not a whole number of cents, or out of range, or a base unit <= 0.
class AmountError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The reachable state space holds more states than the caller allowed.
class StateSpaceTooLarge : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint64_t kDefaultMaxStates = 20'000'000;

// Largest amount accepted, in currency units: keeps every balance, stake and payout of
// the chain far inside 64-bit cents.
inline constexpr double kLargestAmount = 1e13;

// `amount` as whole cents. The amount must be the double nearest to some multiple of
// 0.01 (as 0.1 or 12.34 typed in are); anything else, NaN and infinities included, is
// an AmountError naming `name`.
Cents to_cents(double amount, const char* name);

// Called now and then with the work done so far out of `total` (same unit); it may
// throw to abandon the computation.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The exact figures of the run for `amounts`. Throws AmountError for a base unit <= 0
// and StateSpaceTooLarge as soon as more than `max_states` states have been reached.
Figures analyse(const Amounts& amounts, std::uint64_t max_states = kDefaultMaxStates,
                const Progress& progress = {});

}  // namespace corvane::exact
