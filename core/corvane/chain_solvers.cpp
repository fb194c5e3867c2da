#include "corvane/chain_solvers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <string>

#include "corvane/banded_solve.h"
#include "corvane/krylov_solve.h"

namespace corvane::exact::streaks {

namespace {

// The sweeps stop once the residual is this small; rounding stays far below it.
constexpr double kTolerance = 1e-14;
// Largest band factorisation the fall-back accepts, in stored doubles.
constexpr std::uint64_t kLargestBand = 60'000'000;
// Sweeps worth making before a Krylov solve takes over, and its limits.
constexpr double kQuickSweeps = 60;
constexpr std::uint64_t kMostKrylovSteps = 20'000;
// A Krylov solve over a chain whose sweeps are slow takes some dozens of steps at least (a
// reset after a few losses over 11,000 balances: 40 to 60), so where the factorisation
// costs fewer than this many steps it is made at once.
constexpr std::uint64_t kFewestKrylovSteps = 32;
constexpr double kKrylovTolerance = 1e-12;

// A figure for a message, to three significant digits.
std::string short_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// One sweep in increasing balance order; `from_above` holds the mass that higher states
// sent down in the previous sweep and is replaced by this sweep's. Returns the 1-norm of
// the change in that downward mass: the residual of the new visits.
double sweep(const Chain& chain, std::vector<double>& visits, std::vector<double>& from_above,
             std::vector<double>& from_below, std::vector<double>& next_above) {
    std::fill(from_below.begin(), from_below.end(), 0.0);
    std::fill(next_above.begin(), next_above.end(), 0.0);
    for (std::size_t s = 0; s < chain.size(); ++s) {
        const double arriving = (s == chain.start ? 1.0 : 0.0) + from_below[s] + from_above[s];
        const double v = arriving / (1.0 - chain.self[s]);
        visits[s] = v;
        for (std::uint32_t e = chain.row[s]; e < chain.row[s + 1]; ++e) {
            const std::uint32_t t = chain.to[e];
            (t > s ? from_below : next_above)[t] += chain.weight[e] * v;
        }
    }
    double change = 0.0;
    for (std::size_t s = 0; s < chain.size(); ++s)
        change += std::fabs(next_above[s] - from_above[s]);
    from_above.swap(next_above);
    return change;
}

}  // namespace

Solution solve(const Chain& chain, const Progress& progress, const std::vector<double>& guess) {
    const std::size_t n = chain.size();
    Solution solution;
    solution.visits.assign(n, 0.0);
    std::vector<double> from_above(n, 0.0), from_below(n, 0.0), next_above(n, 0.0);
    // The first sweep from the guess: the mass its visits send down.
    if (guess.size() == n) {
        for (std::size_t s = 0; s < n; ++s) {
            for (std::uint32_t e = chain.row[s]; e < chain.row[s + 1]; ++e) {
                if (chain.to[e] < s) from_above[chain.to[e]] += chain.weight[e] * guess[s];
            }
        }
    }
    double residual = sweep(chain, solution.visits, from_above, from_below, next_above);
    solution.sweeps = 1;
    if (chain.triangular) return solution;

    solution.method = Method::GaussSeidel;
    const Band band = band_of(chain);
    const double band_work =
        static_cast<double>(n) * static_cast<double>(band.below) * static_cast<double>(band.above);
    const double sweep_work = static_cast<double>(chain.to.size() + n);
    const bool band_fits = band.cells(n) <= kLargestBand;
    const double first = std::max(residual, kTolerance);
    double previous = residual;
    while (residual > kTolerance) {
        residual = sweep(chain, solution.visits, from_above, from_below, next_above);
        ++solution.sweeps;
        const double ratio = residual / previous;
        previous = residual;
        if (residual <= kTolerance) break;
        // How many more sweeps this contraction needs, against one factorisation.
        const double more = ratio < 1.0 ? std::log(kTolerance / residual) / std::log(ratio)
                                        : std::numeric_limits<double>::infinity();
        if (solution.sweeps >= 3 && more > kQuickSweeps) {
            // Slow sweeps: a Krylov solve from here, as long as it costs less than the
            // factorisation; the factorisation when it does not converge in that time.
            const double krylov_work = 6.0 * sweep_work;
            const auto most = static_cast<std::uint64_t>(std::min(
                band_fits ? band_work / krylov_work : 1e9, static_cast<double>(kMostKrylovSteps)));
            if (band_fits && most < kFewestKrylovSteps) {
                solution.visits = solve_banded(chain, band, progress);
                solution.method = Method::BandedLU;
                return solution;
            }
            std::uint64_t used = 0;
            double left = 0.0;
            const KrylovEnd end =
                solve_krylov(chain, solution.visits, most, kKrylovTolerance, used, left, progress);
            // Stalled at the rounding the error bound allows for anyway: as good as it gets.
            const bool good_enough =
                end == KrylovEnd::stalled &&
                left <= rounding_allowance(chain, std::accumulate(solution.visits.begin(),
                                                                  solution.visits.end(), 0.0));
            if (end == KrylovEnd::converged || good_enough) {
                solution.method = Method::Krylov;
                solution.sweeps += used;
                solution.residual = left;
                return solution;
            }
            if (!band_fits) {
                throw StateSpaceTooLarge(
                    "the solve over " + std::to_string(n) + " states does not converge (BiCGSTAB " +
                    "left a residual of " + short_number(left) + " after " + std::to_string(used) +
                    " steps) and the states are too spread out to factorise (a band of " +
                    short_number(static_cast<double>(band.cells(n))) + " doubles, the limit " +
                    short_number(static_cast<double>(kLargestBand)) +
                    "); no limit can be raised for it: choose a larger base unit or a smaller "
                    "goal or loss limit");
            }
            solution.visits = solve_banded(chain, band, progress);
            solution.method = Method::BandedLU;
            return solution;
        }
        if ((!std::isfinite(more) && solution.sweeps > 1000) || solution.sweeps > 1'000'000) {
            throw StateSpaceTooLarge(
                "the sweeps over " + std::to_string(n) +
                " states do not converge and the states are too spread "
                "out to factorise; no limit can be raised for it: choose a larger base unit "
                "or a smaller goal or loss limit");
        }
        if (progress && solution.sweeps % 16 == 0) {
            const double done = std::log(first / residual) / std::log(first / kTolerance);
            progress(kProgressTotal / 5 + static_cast<std::uint64_t>(done * 0.7 * kProgressTotal),
                     kProgressTotal);
        }
    }
    return solution;
}

}  // namespace corvane::exact::streaks
