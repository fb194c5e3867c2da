// Starting balances whose run chains are one chain shifted: a run's rules compare amounts
// relative to its start (goal, loss floor, stakes), so two starts give the same chain
// except where the rounding of those comparisons to doubles falls differently, which can
// only happen on an exact tie in cents. Pure C++: no Python here.
#pragma once

#include <string>

#include "corvane/live_chain.h"

namespace corvane::exact {

// The rules' decisions of the run from `start` at every tie a balance on its grid can meet
// (and one grid step either side): two starts with equal keys have chains that are the
// same up to the shift by their difference, state for state and chance for chance. Past
// amounts where doubles could round a whole cent away, the key is the start itself.
std::string shift_key(const RunConfig& config, Cents start);

}  // namespace corvane::exact
