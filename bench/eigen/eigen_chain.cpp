// The bench grid's chains (bench/parallel_solves.py's search: 2,145 configurations)
// solved three ways on one thread: our solver (sweeps, BiCGSTAB on the stencil, banded
// LU), Eigen's BiCGSTAB preconditioned by IncompleteLUT, and Eigen's SparseLU; each
// result's residual (1-norm) set against 1e-12, BiCGSTAB's tolerance in our solver.
// Eigen's times include assembling its matrix from the chain. `make eigen-bench` runs it
// on every 50th chain (the first argument; 1 for all, which takes hours).
//
// Measured here (Eigen 3.4 from Debian, GCC -O3, load about 9, every 50th chain: 43 of
// 2,145, 36 of them on our BiCGSTAB):
//   ours                                  2.1 ms a chain, worst residual 2.9e-12 (a
//                                         banded LU, its residual inside its bound)
//   Eigen BiCGSTAB + IncompleteLUT(1e-3, 2) 81 ms a chain, 4 above 1e-12, 1 diverged
//   Eigen BiCGSTAB + IncompleteLUT(defaults) 2.4 s a chain (every 100th chain)
//   Eigen SparseLU                        4.7 s a chain, 3 above 1e-12
// The restart edges reach thousands of states down, so an incomplete factor either
// keeps most of the fill (seconds) or too little to converge well, and the full sparse
// factor fills in; our solver works on the chain's stencil without forming a matrix.
// Eigen is slower by 40 times and more, so the modules do not use it.
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "corvane/chain_solvers.h"
#include "corvane/run_search.h"
#include "corvane/streak_chain.h"

namespace exact = corvane::exact;
namespace streaks = corvane::exact::streaks;

namespace {

constexpr double kBound = 1e-12;  // the largest residual (1-norm) taken as solved
// IncompleteLUT's settings: Eigen's defaults (1e-12 and 10) keep so much of the factor on
// these chains that it costs seconds a chain; these keep it sparse.
constexpr double kDropTolerance = 1e-3;
constexpr int kFillFactor = 2;

using Matrix = Eigen::SparseMatrix<double>;
using Clock = std::chrono::steady_clock;

// The search of bench/parallel_solves.py, in cents.
exact::SearchSpace bench_grid() {
    exact::SearchSpace space;
    space.initial_balance = 100000;
    space.goal = 20000;
    space.max_loss = 90000;
    for (exact::Cents chip = 10; chip <= 250; chip += 10) space.chips.push_back(chip);
    space.progressions = exact::standard_progressions(100);
    space.table_limit = 100.0;
    return space;
}

// I - P^T of the chain.
Matrix system_of(const streaks::Chain& chain) {
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(chain.to.size() + chain.size());
    for (std::uint32_t s = 0; s < chain.size(); ++s) {
        entries.emplace_back(s, s, 1.0 - chain.self[s]);
        for (std::uint32_t e = chain.row[s]; e < chain.row[s + 1]; ++e)
            entries.emplace_back(chain.to[e], s, -chain.weight[e]);
    }
    const auto n = static_cast<Eigen::Index>(chain.size());
    Matrix matrix(n, n);
    matrix.setFromTriplets(entries.begin(), entries.end());
    return matrix;
}

Eigen::VectorXd start_of(const streaks::Chain& chain) {
    Eigen::VectorXd b = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(chain.size()));
    b[chain.start] = 1.0;
    return b;
}

std::vector<double> as_visits(const Eigen::VectorXd& x) { return {x.data(), x.data() + x.size()}; }

struct Tally {
    const char* name;
    double seconds = 0, worst = 0;
    int over = 0;  // results whose residual exceeds the bound
    void add(double spent, const streaks::Chain& chain, const std::vector<double>& visits) {
        seconds += spent;
        const double left = streaks::residual_norm(chain, visits);
        worst = std::max(worst, std::isfinite(left) ? left : INFINITY);
        over += !(left <= kBound);
    }
};

double since(Clock::time_point started) {
    return std::chrono::duration<double>(Clock::now() - started).count();
}

}  // namespace

// Every `stride`-th chain of the grid (the first argument; 1: all of them).
int main(int argc, char** argv) {
    const std::size_t stride = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
    const exact::Candidates found = exact::candidates(bench_grid());
    Tally ours{"ours"}, iterative{"Eigen BiCGSTAB + IncompleteLUT"}, direct{"Eigen SparseLU"};
    std::array<int, 4> by_method{};
    std::size_t measured = 0;
    for (std::size_t c = 0; c < found.searched.size(); c += std::max<std::size_t>(stride, 1)) {
        const exact::Candidate& candidate = found.searched[c];
        ++measured;
        const streaks::Chain chain =
            streaks::build_chain(exact::LiveRules(candidate.config), exact::kDefaultMaxStates, {});
        auto started = Clock::now();
        const streaks::Solution solution = streaks::solve(chain, {});
        ours.add(since(started), chain, solution.visits);
        ++by_method[static_cast<int>(solution.method)];

        started = Clock::now();
        {
            const Matrix a = system_of(chain);
            Eigen::BiCGSTAB<Matrix, Eigen::IncompleteLUT<double>> solver;
            solver.setTolerance(kBound / std::sqrt(static_cast<double>(chain.size())));
            solver.preconditioner().setDroptol(kDropTolerance);
            solver.preconditioner().setFillfactor(kFillFactor);
            solver.compute(a);
            const Eigen::VectorXd x = solver.solve(start_of(chain));
            iterative.add(since(started), chain, as_visits(x));
        }
        started = Clock::now();
        {
            const Matrix a = system_of(chain);
            Eigen::SparseLU<Matrix> solver;
            solver.compute(a);
            const Eigen::VectorXd x = solver.solve(start_of(chain));
            direct.add(since(started), chain, as_visits(x));
        }
    }
    std::printf(
        "%zu chains of %zu: %d triangular, %d Gauss-Seidel, %d banded LU, %d BiCGSTAB (ours)\n",
        measured, found.searched.size(), by_method[0], by_method[1], by_method[2], by_method[3]);
    for (const Tally* tally : {&ours, &iterative, &direct}) {
        std::printf("  %-32s %7.3f s, %6.3f ms a chain, worst residual %.1e, %d above %.0e\n",
                    tally->name, tally->seconds,
                    1000 * tally->seconds / static_cast<double>(measured), tally->worst,
                    tally->over, kBound);
    }
    return 0;
}
