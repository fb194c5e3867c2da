// Many simulated runs with native multipliers, played from a buffer of win flags by a
// loop that calls nothing: the balance stays in a register, a win selects its payout
// and the next position without a branch, and the loop leaves only when the runs are
// done, the flags are used up or a run reaches the end of the table built so far. Pure
// C++; the results are those of reaches_goal with NativeMultipliers, bit for bit.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "corvane/money.h"
#include "corvane/simulated_run.h"

namespace corvane::offline {

// A whole number that orders finite doubles (and the infinities) as they compare, the
// two zeros alike: the sign applied to the bits of the magnitude. The run loop compares
// these on the integer units, which leaves the floating-point adders to the balance.
inline std::int64_t order_key(double value) {
    const auto bits = std::bit_cast<std::int64_t>(value);
    const std::int64_t sign = bits >> 63;  // all ones when negative
    return ((bits & INT64_MAX) ^ sign) - sign;
}

// The amounts of each position of the progression, as in Progression: built a few
// positions at a time, as far as runs reach, and never beyond the first position whose
// guard a balance below the target cannot pass.
class RunTable {
  public:
    // Multipliers stay below NativeMultipliers::kLargest (2^57) under the amounts check,
    // which the Fibonacci sequence passes at its 84th entry.
    static constexpr std::size_t kCapacity = 96;

    // For amounts that suit (below).
    explicit RunTable(const RunAmounts& amounts)
        : target_(amounts.initial_balance + amounts.goal),
          target_key_(order_key(target_)),
          initial_balance_(amounts.initial_balance),
          base_unit_(amounts.base_unit),
          loss_floor_(amounts.initial_balance - amounts.max_loss),
          unit_of_section_(13 * amounts.base_unit) {
        guard_key_[0] = kUnbuilt;
    }

    // Native multipliers suffice, and every amount a run can meet is far from overflow
    // (finite, no NaN), so order_key compares them all as doubles compare: each stake
    // and payout is below 36 * 13 * 2^57 base units (< 2^66), and a balance stays
    // within them of the floor and the target.
    static bool suits(const RunAmounts& amounts) {
        const double reach = std::fabs(amounts.initial_balance) + std::fabs(amounts.goal) +
                             std::fabs(amounts.max_loss) + 0x1p66 * amounts.base_unit;
        return native_multipliers_suffice(amounts) && reach < 1e300;  // false for NaN
    }

    // Adds positions: as many as are built already (at least one), fewer at the end.
    void extend() {
        const std::size_t end = built_ == 0 ? 1 : 2 * built_;
        while (!complete_ && built_ < end) add_position();
    }

    double target() const { return target_; }
    std::int64_t target_key() const { return target_key_; }
    double initial_balance() const { return initial_balance_; }
    std::size_t built() const { return built_; }

    // The guards' order keys. One entry past the built ones holds a key no balance
    // reaches, so the loop needs no test of its own for the end of the table.
    const std::int64_t* guard_keys() const { return guard_key_.data(); }
    const double* stakes() const { return stake_.data(); }
    // Per position: the balance added after a loss (0.0), then after a win (the payout).
    const double* additions() const { return addition_.data(); }

  private:
    static constexpr std::int64_t kUnbuilt = INT64_MAX;

    void add_position() {
        const std::size_t position = built_;
        if (position == kCapacity)
            throw std::logic_error("progression beyond the native table despite the amount check");
        if (position >= 2)
            multiplier_[position] =
                NativeMultipliers::sum(multiplier_[position - 1], multiplier_[position - 2]);
        else
            multiplier_[position] = NativeMultipliers::one();
        const double m = NativeMultipliers::to_double(multiplier_[position]);
        const double guard = loss_floor_ + unit_of_section_ * m;
        guard_key_[position] = order_key(guard);
        stake_[position] = (m * base_unit_) * 13;
        addition_[2 * position] = 0.0;
        addition_[2 * position + 1] = money::round2(
            NativeMultipliers::times_36_to_double(multiplier_[position]) * base_unit_);
        built_ = position + 1;
        // A balance that passes this guard has reached the target: every run stops here,
        // and no run needs a later position.
        complete_ = !(guard < target_);
        guard_key_[built_] = kUnbuilt;
    }

    double target_;
    std::int64_t target_key_;
    double initial_balance_;
    double base_unit_;
    double loss_floor_;
    double unit_of_section_;
    std::size_t built_ = 0;
    bool complete_ = false;
    std::array<NativeMultipliers::Value, kCapacity> multiplier_;
    std::array<std::int64_t, kCapacity + 1> guard_key_;
    std::array<double, kCapacity> stake_;
    std::array<double, 2 * kCapacity> addition_;
};

// Where a series of runs stands between two calls of play_runs.
struct RunsInProgress {
    int runs_left;    // runs not yet finished, the current one included
    int reached = 0;  // finished runs that reached the target
    double balance;   // of the current run
    std::size_t position = 0;

    RunsInProgress(int runs, const RunTable& table)
        : runs_left(runs), balance(table.initial_balance()) {}
};

enum class RunsStop { done, need_draws, need_table };

// Plays on with the win flags flags[0] to flags[count - 1] (each 0 or 1); `used` says
// how many it drew. Compiled on its own, so that nothing around it spills the balance.
RunsStop play_runs(const RunTable& table, RunsInProgress& runs, const std::uint8_t* flags,
                   std::size_t count, std::size_t& used);

}  // namespace corvane::offline
