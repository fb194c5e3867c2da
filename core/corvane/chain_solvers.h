// The live chain's expected visits, solved by the cheapest method that converges.
//
//     v = e_start + P^T v,
// because every figure is a sum over the states of v times something local to the state's
// streak: the chance of each stopping state, the expected spins. The states are ordered by
// balance, and four methods are tried in this order:
//   - no edge leads to a lower balance: the system is triangular and one pass in
//     increasing balance order solves it (the simulator's Fibonacci run, for example);
//   - Gauss-Seidel sweeps in increasing balance order: each sweep carries the mass
//     exactly along every upward edge and one step further along the downward ones, so it
//     converges fast when restarts and losing landings are rare;
//   - when the sweeps' observed contraction says they would take many more, BiCGSTAB
//     preconditioned by that same triangular pass: a few dozen steps where the sweeps
//     would take thousands (a reset after 8 losses over 14,000 balances: 16 steps
//     against about 1,500 sweeps);
//   - when that does not converge within the work of a factorisation (or the
//     factorisation costs fewer steps than a Krylov solve takes at least), a banded LU
//     factorisation without pivoting (I - P^T is a column diagonally dominant M-matrix,
//     so no pivot is needed and none grows). Its cost is the number of states times the
//     widths of the band below and above the diagonal, small for short jumps (a flat
//     progression) and large for long ones (a restart after many losses).
// A BiCGSTAB that gets nowhere ends early rather than using up its steps: stalled (its
// explicit residual stuck just above the tolerance by the rounding of large visits) or
// without progress (its recurred residual not halving in hundreds of steps). A stalled
// result whose residual is within the rounding allowance of the bound is taken (the bound
// allows for that much anyway); anything else goes on to the factorisation where the band
// fits, and is refused at once where it does not.
//
// Error bound. Whatever the method, the residual rho = e_start + P^T v~ - v~ of the
// computed v~ is formed afterwards. For any set A of stopping states, with c_A the
// one-streak chance of stopping in A, P(A) = c_A^T v and so
//     P(A) - c_A^T v~ = c_A^T (I - P^T)^{-1} rho = h_A^T rho,
// where h_A = (I - P)^{-1} c_A is the chance of ending in A from each state, in [0, 1].
// Hence |error| <= ||rho||_1 for every probability the figures report. Added to it is
// an allowance for rounding: of the weights q^k p (relative K eps, K the longest streak),
// of forming rho, and of the final sums.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/exact_chain.h"
#include "corvane/live_chain.h"
#include "corvane/streak_chain.h"

namespace corvane::exact::streaks {

struct Solution {
    std::vector<double> visits;
    Method method = Method::Triangular;
    std::uint64_t sweeps = 0;
    // residual_norm of the visits where the solve formed it for them; negative elsewhere
    double residual = -1.0;
};

// The expected visits of every state of the chain, the sweeps starting from `guess` (one
// visit count a state; empty: none). Throws StateSpaceTooLarge when no method converges
// within its limits.
Solution solve(const Chain& chain, const Progress& progress, const std::vector<double>& guess = {});

}  // namespace corvane::exact::streaks
