#include "corvane/simulator_rules.h"

#include <algorithm>
#include <utility>

namespace corvane::exact {

SimulatorRules::SimulatorRules(const Amounts& amounts)
    : unit_(amounts.base_unit),
      start_(amounts.initial_balance),
      floor_(amounts.initial_balance - amounts.max_loss),
      target_(amounts.initial_balance + amounts.goal) {
    if (unit_ <= 0) throw AmountError("base_unit must be greater than zero");
    // A streak from a balance below the target plays spin k only while the stakes of spins
    // 0..k fit within target - floor; the first multiplier past that ends the list.
    const Cents span = std::max<Cents>(target_ - floor_, 0);
    Cents current = 1, following = 1, staked = 0;
    do {
        multiplier_.push_back(current);
        staked += 13 * unit_ * current;
        current = std::exchange(following, current + following);
    } while (staked <= span);
}

}  // namespace corvane::exact
