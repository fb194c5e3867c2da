// One simulated run of the strategy against random spins: Fibonacci progression, the
// same stake on each of 13 numbers, a win when the drawn number is 1 to 13. Pure C++:
// the source of spins and the width of the multipliers are template parameters, so the
// native path and the interpreter-backed path run this one copy of the algorithm.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "corvane/money.h"

namespace corvane::offline {

// The four amounts of a run, as doubles.
struct RunAmounts {
    double base_unit;
    double initial_balance;
    double goal;
    double max_loss;
};

// The progression of one set of amounts, with the amounts derived from each position.
//
// Every run starts the list over at [1, 1] and only ever appends the sum of its last two
// entries, so position p always holds the same multiplier m. What a run computes from m
// is therefore the same in every run, and is computed once, the first time any run
// reaches p, with exactly the operations and operand order of a run:
//   guard  (initial_balance - max_loss) + (13 * base_unit) * m
//   stake  (m * base_unit) * 13
//   payout round2((36 * m) * base_unit), only at the first win at p: converting 36 * m
//          can fail (too large for a double) where converting m did not.
//
// `Multipliers` supplies the whole numbers:
//   using Value;  static Value one();  static Value sum(const Value &, const Value &);
//   static double to_double(const Value &);           // correctly rounded; may throw
//   static double times_36_to_double(const Value &);  // 36 * m exactly, then likewise
//   static constexpr bool kConversionsCannotFail;  // then payouts are computed up front
template <class Multipliers>
class Progression {
  public:
    using Value = typename Multipliers::Value;

    explicit Progression(const RunAmounts& amounts)
        : base_unit_(amounts.base_unit),
          loss_floor_(amounts.initial_balance - amounts.max_loss),
          unit_of_section_(13 * amounts.base_unit) {
        multipliers_.push_back(Multipliers::one());
        multipliers_.push_back(Multipliers::one());
    }

    // The guard threshold at `position`; positions are reached one at a time from 0.
    double guard(std::size_t position) {
        if (position == guards_.size()) extend();
        return guards_[position];
    }

    double stake(std::size_t position) const { return stakes_[position]; }

    double payout(std::size_t position) {
        // The else keeps the lazy path out of the other instantiation altogether (MSVC
        // rejects it there as unreachable code under /W4 /WX).
        if constexpr (Multipliers::kConversionsCannotFail) {
            return payouts_[position];
        } else {
            if (!payout_known_[position]) {
                payouts_[position] = money::round2(
                    Multipliers::times_36_to_double(multipliers_[position]) * base_unit_);
                payout_known_[position] = true;
            }
            return payouts_[position];
        }
    }

  private:
    void extend() {
        const std::size_t position = guards_.size();
        if (position == multipliers_.size())
            multipliers_.push_back(
                Multipliers::sum(multipliers_[position - 1], multipliers_[position - 2]));
        const double m = Multipliers::to_double(multipliers_[position]);
        guards_.push_back(loss_floor_ + unit_of_section_ * m);
        stakes_.push_back((m * base_unit_) * 13);
        if constexpr (Multipliers::kConversionsCannotFail) {
            payouts_.push_back(money::round2(
                Multipliers::times_36_to_double(multipliers_[position]) * base_unit_));
        } else {
            payouts_.push_back(0.0);
            payout_known_.push_back(false);
        }
    }

    double base_unit_;
    double loss_floor_;
    double unit_of_section_;
    std::vector<Value> multipliers_;
    std::vector<double> guards_;
    std::vector<double> stakes_;
    std::vector<double> payouts_;
    std::vector<bool> payout_known_;
};

// Plays one run; true when it ends with the balance at or above the target.
// `spins.next_is_win()` draws one number and says whether it is 1 to 13.
template <class Multipliers, class Spins>
bool reaches_goal(const RunAmounts& amounts, Progression<Multipliers>& progression, Spins& spins) {
    const double target = amounts.initial_balance + amounts.goal;
    double balance = amounts.initial_balance;
    std::size_t position = 0;
    while (balance >= progression.guard(position) && balance < target) {
        const double stake = progression.stake(position);
        const bool won = spins.next_is_win();
        balance = balance - stake;
        // Written as selections rather than a branch, which would be mispredicted at
        // random. Adding 0.0 after a loss changes no later result: it can only turn a
        // balance of -0.0 into +0.0, which compares the same and, less any stake (never
        // zero), gives the same value.
        balance = balance + (won ? progression.payout(position) : 0.0);
        position = won ? 0 : position + 1;
    }
    return balance >= target;
}

// Losses in a row after which a run whose balance has not moved is taken to never move:
// a run meets 100 losses in a row with chance (24/37)^100, about 1.6e-19 per streak, so
// some 10^19 spins would pass on average before such a balance could first change.
inline constexpr std::size_t kLongestStandstill = 100;

// True when the run's balance cannot leave its starting value, nor the run end, within
// kLongestStandstill losses in a row: at each position the guard passes, the stake
// leaves the balance unchanged (too small against it in doubles) and so does the payout
// after a win (rounded to 0.00). A win returns to the first position at the same
// balance, so such a run spins on without end; computing the positions ahead of the run
// changes nothing of it (each is computed from its multiplier alone).
//
// Checked once, at the start: a run whose starting balance moves reaches one that
// swallows the stakes of its first positions only by growing so far that it takes some
// 2^50 wins, or a win after a streak of over 70 losses: beyond any run's reach.
template <class Multipliers>
bool balance_never_moves(const RunAmounts& amounts, Progression<Multipliers>& progression) {
    const double balance = amounts.initial_balance;
    const double target = amounts.initial_balance + amounts.goal;
    for (std::size_t position = 0; position < kLongestStandstill; ++position) {
        if (!(balance >= progression.guard(position) && balance < target)) return false;
        const double lost = balance - progression.stake(position);
        if (lost != balance || lost + progression.payout(position) != balance) return false;
    }
    return true;
}

// Multipliers as 64-bit integers, for amounts that keep them small (see below).
struct NativeMultipliers {
    using Value = std::uint64_t;
    // 36 times this still fits in 63 bits, and every such value converts to double
    // with the platform's round-to-nearest-even, as the interpreter converts its ints.
    static constexpr Value kLargest = Value{1} << 57;
    static constexpr bool kConversionsCannotFail = true;

    static Value one() { return 1; }
    static Value sum(Value a, Value b) {
        const Value total = a + b;  // both at most kLargest: cannot wrap
        if (total > kLargest)
            throw std::logic_error("multiplier beyond the native range despite the amount check");
        return total;
    }
    static double to_double(Value m) { return static_cast<double>(m); }
    static double times_36_to_double(Value m) { return static_cast<double>(36 * m); }
};

// True when no run with these amounts (base_unit > 0) can need a multiplier beyond
// NativeMultipliers::kLargest, so the native integers reproduce the interpreter's.
//
// Why: with c = 13 * base_unit (as a double), floor F and target T, a spin at m is played
// only when fl(F + fl(c * m)) <= balance < T. Rounding to nearest is monotonic and F is
// itself a double, so fl(c * m) < 5 * (T - F) in every sign case (the rounding slack is
// at most a few units in the last place of F, and T - F is at least one such unit
// because T > F). Likewise |T - F| <= 2 * (|goal| + |max_loss|), since rounding
// initial_balance + goal moves it by at most |goal|, and the same for max_loss. So a
// staked m is below 10 * (|goal| + |max_loss|) / c (a tiny c * m below the normal range
// means m < 2^49 anyway). With that ratio below 2^52, staked multipliers stay below 2^56
// and the next one, at most twice the last staked, below 2^57.
inline bool native_multipliers_suffice(const RunAmounts& amounts) {
    const double span = std::fabs(amounts.goal) + std::fabs(amounts.max_loss);
    return span / (13 * amounts.base_unit) < 0x1p52;  // false for NaN and infinities
}

}  // namespace corvane::offline
