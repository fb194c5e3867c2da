// How long a run lasts, how deep it falls and the most it stakes at once, as exact
// distributions (see spin_push.h for how they are found and bounded). Pure C++: no Python
// here.
//
// - spins: the number of settled spins with a bet; its mean is the chain's expected number
//   of bets (the simulator's expected spins).
// - drawdown: the start minus the lowest balance after a settled spin, 0 when the balance
//   never fell below the start, in cents.
// - peak stake: the largest total stake (13 numbers) of one spin, 0 when no bet is placed,
//   in cents.
#pragma once

#include "corvane/live_chain.h"
#include "corvane/spin_push.h"

namespace corvane::exact {

// The live run as configured. Throws AmountError, ConfigError, and StateSpaceTooLarge as
// soon as more than `limits.max_states` states are reached; `progress` may throw to stop.
Spread run_spread(const RunConfig& config, Measure measure, const PushLimits& limits = {},
                  const Progress& progress = {});

// The simulator's run for `amounts`, the same way.
Spread simulator_spread(const Amounts& amounts, Measure measure, const PushLimits& limits = {},
                        const Progress& progress = {});

}  // namespace corvane::exact
