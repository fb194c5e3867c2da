// The simulator's run stated as the live run's rules are: a guard before each bet, the
// stake and payout at each progression index, the losses that restart. All in integer
// cents, as the exact chain of the simulator's run holds them. Pure C++: no Python here.
#pragma once

#include <cstddef>
#include <vector>

#include "corvane/exact_chain.h"

namespace corvane::exact {

class SimulatorRules {
  public:
    // AmountError for a base unit <= 0.
    explicit SimulatorRules(const Amounts& amounts);

    // The Fibonacci multipliers up to the first whose streak could never be played from
    // below the target: no streak reaches the end, so none restarts.
    std::size_t restart_after() const { return multiplier_.size(); }
    Cents stake(std::size_t index) const { return 13 * unit_ * multiplier_[index]; }
    Cents payout(std::size_t index) const { return 36 * unit_ * multiplier_[index]; }
    bool may_bet(Cents balance, std::size_t index) const {
        return balance < target_ && balance - stake(index) >= floor_;
    }
    Cents start() const { return start_; }

  private:
    std::vector<Cents> multiplier_;
    Cents unit_, start_, floor_, target_;
};

}  // namespace corvane::exact
