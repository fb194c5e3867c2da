// BiCGSTAB on the live chain's linear system, for chains over which sweeps converge
// slowly.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/exact_chain.h"
#include "corvane/streak_chain.h"

namespace corvane::exact::streaks {

// How a Krylov solve ended: within its tolerance, stalled at the rounding of the visits
// (above it), or without progress or out of steps.
enum class KrylovEnd { converged, stalled, failed };

// BiCGSTAB on (I - P^T) v = e_start from the guess in `v`, preconditioned on the right by
// the upward (triangular) part: up to `most` iterations, converged when the explicit
// residual of the result is within `tolerance`; `used` counts the iterations, `residual` is
// the last explicit residual found.
KrylovEnd solve_krylov(const Chain& chain, std::vector<double>& v, std::uint64_t most,
                       double tolerance, std::uint64_t& used, double& residual,
                       const Progress& progress);

}  // namespace corvane::exact::streaks
