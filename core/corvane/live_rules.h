// The live run's rules as the player configures it: any progression of whole
// multipliers, a restart after a number of consecutive losses (or never), an optional
// table limit per number, and the outcome word the live run names at its end. Pure C++:
// no Python here.
//
// The live run holds its balance at two decimals, so every balance it reaches is a whole
// number of cents and the chain's states are (balance in cents, progression index).
// Its comparisons, though, are made between floating-point amounts (the loss floor plus
// the stake, the per-number stake against the table limit); where a balance sits exactly
// on such a boundary, their rounding decides. The rules below make those comparisons
// with the very double values the live run compares, so the chain is the live run's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "corvane/exact_chain.h"

namespace corvane::exact {

// The outcome words, in this order everywhere.
enum class Outcome : int { Won = 0, Lost = 1, TableLimit = 2, Tied = 3 };
inline constexpr std::array<const char*, 4> kOutcomeWords = {"Won", "Lost", "Table Limit", "Tied"};

using Multiplier = std::int64_t;

struct RunConfig {
    Amounts amounts;                      // base unit, start, goal, loss limit in cents
    std::vector<Multiplier> progression;  // whole multipliers >= 1, played from position 0
    std::int64_t reset = 0;               // restart after this many consecutive losses; < 1: never
    std::optional<double> table_limit;    // largest stake per number, as the host answers it
};

// The progression of 50 Fibonacci numbers 1, 1, 2, 3, ... that the live run plays when
// the player gives none.
std::vector<Multiplier> default_progression();

// A progression, reset or table limit the live run cannot play.
class ConfigError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The live run's decisions, made with the floating-point values it compares.
class LiveRules {
  public:
    explicit LiveRules(const RunConfig& config);

    std::size_t restart_after() const { return restart_after_; }  // losses that restart
    std::size_t length() const { return progression_.size(); }    // multipliers listed
    Multiplier multiplier(std::size_t index) const { return progression_[index]; }
    Cents stake(std::size_t index) const { return 13 * unit_ * progression_[index]; }
    Cents payout(std::size_t index) const { return 36 * unit_ * progression_[index]; }

    // The loop guard before a bet at `index` with `balance` in hand.
    bool may_bet(Cents balance, std::size_t index) const;
    // The balances from which the bet at `index` may be made: may_bet(b, index) holds
    // exactly when lowest <= b < highest (never when lowest >= highest). Both of its
    // comparisons only turn one way as the balance grows, so one window says it all.
    struct BetWindow {
        Cents lowest = 0, highest = 0;
    };
    BetWindow bet_window(std::size_t index) const;
    // The word the run names when it stops at `balance` with `index` next.
    Outcome outcome(Cents balance, std::size_t index) const;

    Cents start() const { return start_; }

  private:
    std::vector<Multiplier> progression_;
    std::vector<double> per_number_;  // stake per number at each index, as the run holds it
    std::size_t restart_after_;
    Cents unit_, start_;
    double start_amount_, floor_amount_, target_amount_;
    std::optional<double> limit_;
};

// The amount the live run holds for `cents`: what rounding to two decimals yields.
inline double amount_of(Cents cents) { return static_cast<double>(cents) / 100.0; }

// Stakes beyond this many cents are never played (no balance reaches them); saturating
// there keeps every product of the rules inside 64 bits.
inline constexpr Cents kHugeStake = Cents{1} << 61;

}  // namespace corvane::exact
