// How the live run's chain is solved.
//
// A state is (balance b, progression index i). Within a losing streak started at index 0
// the path is fixed: after k losses the balance is b - L_k (L_k the stakes of spins
// 0..k-1), and the streak ends in one of three ways: a win at spin k lands on
// (b - L_{k+1} + 36 m_k u, 0); the guard fails before spin k, and the run stops at
// (b - L_k, k); or the k-th loss restarts the progression (the reset count, or the end
// of the list), landing on (b - L_k, 0). Eliminating the in-streak states leaves a chain
// over the index-0 states in which each state has at most one edge per spin of its
// streak. Unlike the simulator's Fibonacci run, a general progression can land a won
// streak below where it began, and a restart always lands below, so this chain has
// cycles.
//
// What is solved is the expected number of visits v of every index-0 state,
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
//   - when that does not converge within the work of a factorisation, a banded LU
//     factorisation without pivoting (I - P^T is a column diagonally dominant M-matrix,
//     so no pivot is needed and none grows). Its cost is the number of states times the
//     widths of the band below and above the diagonal, small for short jumps (a flat
//     progression) and large for long ones (a restart after many losses).
// A BiCGSTAB that gets nowhere ends early rather than using up its steps: stalled (its
// explicit residual stuck just above the tolerance by the rounding of large visits) or
// without progress (its recurred residual not halving in hundreds of steps). Then the
// factorisation where the band fits; where it does not, a stalled result whose residual
// is within the rounding allowance of the bound is taken, anything else refused at once.
//
// Error bound. Whatever the method, the residual rho = e_start + P^T v~ - v~ of the
// computed v~ is formed afterwards. For any set A of stopping states, with c_A the
// one-streak chance of stopping in A, P(A) = c_A^T v and so
//     P(A) - c_A^T v~ = c_A^T (I - P^T)^{-1} rho = h_A^T rho,
// where h_A = (I - P)^{-1} c_A is the chance of ending in A from each state, in [0, 1].
// Hence |error| <= ||rho||_1 for every probability the figures report. Added to it is
// an allowance for rounding: of the weights q^k p (relative K eps, K the longest streak),
// of forming rho, and of the final sums.
#include "corvane/live_chain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <unordered_map>

#include "corvane/live_defaults.h"

namespace corvane::exact {

namespace {

constexpr double kWin = 13.0 / 37.0;
constexpr double kLoss = 24.0 / 37.0;
// Stakes beyond this many cents are never played (no balance reaches them); saturating
// there keeps every product of the rules inside 64 bits.
constexpr Cents kHugeStake = Cents{1} << 61;
// The sweeps stop once the residual is this small; rounding stays far below it.
constexpr double kTolerance = 1e-14;
// Largest band factorisation the fall-back accepts, in stored doubles.
constexpr std::uint64_t kLargestBand = 60'000'000;
constexpr std::uint64_t kProgressTotal = 1000;
// Sweeps worth making before a Krylov solve takes over, and its limits.
constexpr double kQuickSweeps = 60;
constexpr std::uint64_t kMostKrylovSteps = 20'000;
constexpr double kKrylovTolerance = 1e-12;
// BiCGSTAB is taken to have stalled when its explicit residual, checked at every step
// once the recurred one is below the tolerance, finds no new low (by 1 %) this many times
// in a row: rounding in the visits keeps it there. And to make no progress when its
// recurred residual has not halved for this many steps.
constexpr int kIdleChecks = 16;
constexpr std::uint64_t kPlateauSteps = 500;

// The streak of losses from an index-0 state: what each of its ends leads to.
struct StreakTable {
    std::vector<Cents> lost_before;  // L_k: stakes of spins 0..k-1
    std::vector<double> reach;       // q^k
    std::vector<double> spins_upto;  // 1 + q + ... + q^{k-1}

    explicit StreakTable(const LiveRules& rules) {
        Cents staked = 0;
        double power = 1.0, spins = 0.0;
        for (std::size_t k = 0; k <= rules.restart_after(); ++k) {
            lost_before.push_back(staked);
            reach.push_back(power);
            spins_upto.push_back(spins);
            if (k == rules.restart_after()) break;
            staked = std::min(staked + rules.stake(k), kHugeStake);
            spins += power;
            power *= kLoss;
        }
    }
};

// One index-0 state's streak, walked by the rules.
struct Walk {
    std::size_t played = 0;  // spins the streak may play
    bool restarted = false;  // all of them lost and the progression restarted
};

template <class OnWin>
Walk walk_streak(const LiveRules& rules, const StreakTable& table, Cents balance, OnWin&& on_win) {
    Walk walk;
    const std::size_t longest = rules.restart_after();
    while (walk.played < longest) {
        const std::size_t k = walk.played;
        const Cents here = balance - table.lost_before[k];
        if (!rules.may_bet(here, k)) return walk;
        on_win(here - rules.stake(k) + rules.payout(k), table.reach[k] * kWin);
        ++walk.played;
    }
    walk.restarted = true;
    return walk;
}

std::uint64_t in_streak_states(const Walk& walk) {
    if (walk.played == 0) return 0;
    return walk.restarted ? walk.played - 1 : walk.played;
}

// A figure for a message, to three significant digits.
std::string short_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

void check_bound(std::uint64_t states, std::uint64_t max_states) {
    if (states > max_states) {
        throw StateSpaceTooLarge("the run reaches more than " + std::to_string(max_states) +
                                 " states (the limit); choose a larger base unit, smaller "
                                 "amounts or a higher --max-states");
    }
}

// The index-0 chain in increasing balance order, as compressed rows of out-edges.
struct Chain {
    std::vector<Cents> balance;
    std::vector<std::uint32_t> row;  // edges of state s: row[s] .. row[s + 1]
    std::vector<std::uint32_t> to;
    std::vector<double> weight;
    std::vector<double> self;         // chance of landing back on the same state
    std::vector<double> spins;        // expected spins of the state's streak
    std::vector<Cents> stop_balance;  // where the streak stops (when it can)
    std::vector<std::uint32_t> stop_index;
    std::vector<double> stop_weight;
    std::uint32_t start = 0;
    std::size_t longest = 0;  // longest streak played
    std::uint64_t states = 0;
    bool triangular = true;  // no edge leads to a lower balance

    std::size_t size() const { return balance.size(); }
};

// The index-0 states reachable from the start, in the order they were found (the start
// first), each with its streak and its out-edges by that order.
struct Reached {
    std::vector<Cents> order;                  // balance of each state found
    std::vector<std::uint32_t> first_edge{0};  // edges of state n: first_edge[n] .. [n + 1]
    std::vector<std::uint32_t> edge_to;
    std::vector<double> edge_weight;
    std::vector<Walk> walks;
    std::uint64_t states = 0;  // index-0 and in-streak states together
};

// Breadth-first search from the start: every streak walked once, each landing an edge.
Reached explore(const LiveRules& rules, const StreakTable& table, std::uint64_t max_states,
                const Progress& progress) {
    Reached reached;
    reached.order.push_back(rules.start());
    std::unordered_map<Cents, std::uint32_t> found;
    found.emplace(rules.start(), 0);
    const auto id_of = [&](Cents balance) {
        const auto [it, fresh] =
            found.try_emplace(balance, static_cast<std::uint32_t>(reached.order.size()));
        if (fresh) reached.order.push_back(balance);
        return it->second;
    };
    for (std::size_t n = 0; n < reached.order.size(); ++n) {
        const Cents balance = reached.order[n];
        const Walk walk = walk_streak(rules, table, balance, [&](Cents landed, double chance) {
            reached.edge_to.push_back(id_of(landed));
            reached.edge_weight.push_back(chance);
        });
        if (walk.restarted) {
            reached.edge_to.push_back(id_of(balance - table.lost_before[walk.played]));
            reached.edge_weight.push_back(table.reach[walk.played]);
        }
        reached.first_edge.push_back(static_cast<std::uint32_t>(reached.edge_to.size()));
        reached.walks.push_back(walk);
        reached.states += 1 + in_streak_states(walk);
        check_bound(reached.states, max_states);
        if (progress && n % 8192 == 0) progress(kProgressTotal / 10, kProgressTotal);
    }
    return reached;
}

// The states found, renumbered in increasing balance order, as compressed rows.
Chain in_balance_order(const Reached& reached, const StreakTable& table) {
    const std::vector<Cents>& order = reached.order;
    const std::size_t size = order.size();
    std::vector<std::uint32_t> sorted(size);
    std::iota(sorted.begin(), sorted.end(), 0u);
    std::sort(sorted.begin(), sorted.end(),
              [&](std::uint32_t a, std::uint32_t b) { return order[a] < order[b]; });
    std::vector<std::uint32_t> position(size);
    for (std::uint32_t p = 0; p < size; ++p) position[sorted[p]] = p;

    Chain chain;
    chain.states = reached.states;
    chain.start = position[0];
    chain.balance.resize(size);
    chain.self.assign(size, 0.0);
    chain.spins.resize(size);
    chain.stop_balance.assign(size, 0);
    chain.stop_index.assign(size, 0);
    chain.stop_weight.assign(size, 0.0);
    chain.row.reserve(size + 1);
    chain.row.push_back(0);
    for (std::uint32_t p = 0; p < size; ++p) {
        const std::uint32_t id = sorted[p];
        const Walk& walk = reached.walks[id];
        chain.balance[p] = order[id];
        chain.spins[p] = table.spins_upto[walk.played];
        chain.longest = std::max(chain.longest, walk.played);
        if (!walk.restarted) {
            chain.stop_balance[p] = order[id] - table.lost_before[walk.played];
            chain.stop_index[p] = static_cast<std::uint32_t>(walk.played);
            chain.stop_weight[p] = table.reach[walk.played];
        }
        for (std::uint32_t e = reached.first_edge[id]; e < reached.first_edge[id + 1]; ++e) {
            const std::uint32_t target = position[reached.edge_to[e]];
            if (target == p) {
                chain.self[p] += reached.edge_weight[e];
                continue;
            }
            if (target < p) chain.triangular = false;
            chain.to.push_back(target);
            chain.weight.push_back(reached.edge_weight[e]);
        }
        chain.row.push_back(static_cast<std::uint32_t>(chain.to.size()));
    }
    return chain;
}

Chain build_chain(const LiveRules& rules, std::uint64_t max_states, const Progress& progress) {
    const StreakTable table(rules);
    return in_balance_order(explore(rules, table, max_states, progress), table);
}

// e_start + P^T v - v, its 1-norm.
double residual_norm(const Chain& chain, const std::vector<double>& visits) {
    std::vector<double> flow(chain.size(), 0.0);
    flow[chain.start] = 1.0;
    for (std::size_t s = 0; s < chain.size(); ++s) {
        flow[s] += chain.self[s] * visits[s];
        for (std::uint32_t e = chain.row[s]; e < chain.row[s + 1]; ++e)
            flow[chain.to[e]] += chain.weight[e] * visits[s];
    }
    double norm = 0.0;
    for (std::size_t s = 0; s < chain.size(); ++s) norm += std::fabs(flow[s] - visits[s]);
    return norm;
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

struct Band {
    std::size_t below = 0, above = 0;  // widths under and over the diagonal
    std::uint64_t cells(std::size_t size) const {
        return static_cast<std::uint64_t>(size) * (below + above + 1);
    }
};

Band band_of(const Chain& chain) {
    Band band;
    for (std::size_t s = 0; s < chain.size(); ++s) {
        for (std::uint32_t e = chain.row[s]; e < chain.row[s + 1]; ++e) {
            const std::size_t t = chain.to[e];
            // row t, column s of I - P^T
            if (t > s)
                band.below = std::max(band.below, t - s);
            else
                band.above = std::max(band.above, s - t);
        }
    }
    return band;
}

// I - P^T of the chain in band storage: row i keeps columns i - below .. i + above.
class BandMatrix {
  public:
    BandMatrix(const Chain& chain, const Band& band)
        : size_(chain.size()),
          band_(band),
          width_(band.below + band.above + 1),
          cells_(static_cast<std::size_t>(band.cells(chain.size())), 0.0) {
        for (std::size_t s = 0; s < size_; ++s) {
            at(s, s) = 1.0 - chain.self[s];
            for (std::uint32_t e = chain.row[s]; e < chain.row[s + 1]; ++e)
                at(chain.to[e], s) -= chain.weight[e];
        }
    }

    double& at(std::size_t i, std::size_t j) { return cells_[i * width_ + (j + band_.below - i)]; }
    std::size_t size() const { return size_; }
    const Band& band() const { return band_; }

  private:
    std::size_t size_;
    Band band_;
    std::size_t width_;
    std::vector<double> cells_;
};

// rows[r][j] -= factors[r] * pivot_row[j] for j < span. Four rows at a time share each load
// of the pivot row.
void subtract_pivot_row(const double* pivot_row, std::size_t span, const std::vector<double*>& rows,
                        const std::vector<double>& factors) {
    std::size_t r = 0;
    for (; r + 4 <= rows.size(); r += 4) {
        double *a0 = rows[r], *a1 = rows[r + 1], *a2 = rows[r + 2], *a3 = rows[r + 3];
        const double f0 = factors[r], f1 = factors[r + 1], f2 = factors[r + 2], f3 = factors[r + 3];
        for (std::size_t j = 0; j < span; ++j) {
            const double p = pivot_row[j];
            a0[j] -= f0 * p;
            a1[j] -= f1 * p;
            a2[j] -= f2 * p;
            a3[j] -= f3 * p;
        }
    }
    for (; r < rows.size(); ++r) {
        double* a = rows[r];
        const double f = factors[r];
        for (std::size_t j = 0; j < span; ++j) a[j] -= f * pivot_row[j];
    }
}

// Gaussian elimination without pivoting, the right-hand side `x` along: leaves the matrix
// upper triangular.
void eliminate(BandMatrix& a, std::vector<double>& x, const Progress& progress) {
    const std::size_t n = a.size();
    const Band& band = a.band();
    std::vector<double*> rows;
    std::vector<double> factors;
    for (std::size_t k = 0; k < n; ++k) {
        const double pivot = a.at(k, k);
        const std::size_t last_row = std::min(n - 1, k + band.below),
                          last_col = std::min(n - 1, k + band.above);
        const std::size_t span = last_col - k;  // columns k + 1 .. last_col
        const double* pivot_row = &a.at(k, k) + 1;
        rows.clear();
        factors.clear();
        for (std::size_t i = k + 1; i <= last_row; ++i) {
            double& lead = a.at(i, k);
            if (lead == 0.0) continue;
            const double factor = lead / pivot;
            lead = 0.0;
            x[i] -= factor * x[k];
            rows.push_back(&lead + 1);
            factors.push_back(factor);
        }
        subtract_pivot_row(pivot_row, span, rows, factors);
        if (progress && k % 4096 == 0)
            progress(kProgressTotal / 5 + (k * 7 * kProgressTotal / 10) / n, kProgressTotal);
    }
}

// Solves the upper triangular system in place.
void back_substitute(BandMatrix& a, std::vector<double>& x) {
    const std::size_t n = a.size();
    for (std::size_t i = n; i-- > 0;) {
        double sum = x[i];
        const std::size_t last_col = std::min(n - 1, i + a.band().above);
        for (std::size_t j = i + 1; j <= last_col; ++j) sum -= a.at(i, j) * x[j];
        x[i] = sum / a.at(i, i);
    }
}

// The expected visits of each state: (I - P^T) x = e_start, solved in band storage.
std::vector<double> solve_banded(const Chain& chain, const Band& band, const Progress& progress) {
    BandMatrix a(chain, band);
    std::vector<double> x(chain.size(), 0.0);
    x[chain.start] = 1.0;
    eliminate(a, x, progress);
    back_substitute(a, x);
    return x;
}

// How a Krylov solve ended: within its tolerance, stalled at the rounding of the visits
// (above it), or without progress or out of steps.
enum class KrylovEnd { converged, stalled, failed };

// Watches a Krylov solve for the two ways of going nowhere described at kIdleChecks.
class KrylovWatch {
  public:
    // An explicit residual checked; true once it has stalled.
    bool stalled(double explicit_norm) {
        if (explicit_norm < 0.99 * lowest_explicit_) {
            lowest_explicit_ = explicit_norm;
            idle_checks_ = 0;
            return false;
        }
        return ++idle_checks_ >= kIdleChecks;
    }

    // The recurred residual after `step`; true when it has not halved for kPlateauSteps.
    bool on_plateau(double norm, std::uint64_t step) {
        if (norm < milestone_ / 2) {
            milestone_ = norm;
            milestone_step_ = step;
            return false;
        }
        return step - milestone_step_ >= kPlateauSteps;
    }

  private:
    double lowest_explicit_ = std::numeric_limits<double>::infinity();
    int idle_checks_ = 0;
    double milestone_ = std::numeric_limits<double>::infinity();
    std::uint64_t milestone_step_ = 0;
};

// The Krylov stage: BiCGSTAB on (I - P^T) v = e_start, preconditioned on the right by the
// upward (triangular) part, whose solve is one pass in increasing balance order.
class Krylov {
  public:
    // The edges are kept a second time by their target, each target's in increasing order
    // of their source, so that each entry of a product is summed on its own, in the order
    // a pass over the sources would add to it: the same sums, without scattered writes.
    explicit Krylov(const Chain& chain)
        : chain_(chain), n_(chain.size()), into_row_(chain.size() + 1, 0), upward_end_(n_) {
        for (const std::uint32_t t : chain.to) ++into_row_[t + 1];
        for (std::size_t t = 0; t < n_; ++t) into_row_[t + 1] += into_row_[t];
        into_from_.resize(chain.to.size());
        into_weight_.resize(chain.to.size());
        std::vector<std::uint32_t> filled(into_row_.begin(), into_row_.end() - 1);
        for (std::uint32_t s = 0; s < n_; ++s) {
            for (std::uint32_t e = chain.row[s]; e < chain.row[s + 1]; ++e) {
                const std::uint32_t at = filled[chain.to[e]]++;
                into_from_[at] = s;
                into_weight_[at] = chain.weight[e];
            }
        }
        for (std::uint32_t t = 0; t < n_; ++t) {
            std::uint32_t e = into_row_[t];
            while (e < into_row_[t + 1] && into_from_[e] < t) ++e;
            upward_end_[t] = e;
        }
    }

    // Up to `most` iterations from `guess`: converged when the explicit residual of the
    // result is within `tolerance`; `residual` is the last explicit residual found.
    KrylovEnd solve(std::vector<double>& v, std::uint64_t most, double tolerance,
                    std::uint64_t& used, double& residual, const Progress& progress) const {
        std::vector<double> r(n_), r0(n_), p(n_, 0.0), q(n_, 0.0), p_hat(n_), s(n_), s_hat(n_),
            t(n_);
        apply(v, t);
        for (std::size_t i = 0; i < n_; ++i) r[i] = (i == chain_.start ? 1.0 : 0.0) - t[i];
        r0 = r;
        double rho = 1.0, alpha = 1.0, omega = 1.0;
        KrylovWatch watch;
        for (used = 0; used < most; ++used) {
            const double rho_next = dot(r0, r);
            if (rho_next == 0.0 || omega == 0.0) break;
            const double beta = (rho_next / rho) * (alpha / omega);
            rho = rho_next;
            for (std::size_t i = 0; i < n_; ++i) p[i] = r[i] + beta * (p[i] - omega * q[i]);
            precondition(p, p_hat);
            apply(p_hat, q);
            const double r0q = dot(r0, q);
            if (r0q == 0.0) break;
            alpha = rho / r0q;
            for (std::size_t i = 0; i < n_; ++i) s[i] = r[i] - alpha * q[i];
            precondition(s, s_hat);
            apply(s_hat, t);
            const double tt = dot(t, t);
            omega = tt > 0.0 ? dot(t, s) / tt : 0.0;
            double norm = 0.0;
            for (std::size_t i = 0; i < n_; ++i) {
                v[i] += alpha * p_hat[i] + omega * s_hat[i];
                r[i] = s[i] - omega * t[i];
                norm += std::fabs(r[i]);
            }
            if (norm <= tolerance / 4) {
                residual = residual_norm(chain_, v);
                if (residual <= tolerance) return KrylovEnd::converged;
                if (watch.stalled(residual)) return KrylovEnd::stalled;
            }
            if (watch.on_plateau(norm, used)) break;
            if (progress && used % 16 == 0) {
                progress(kProgressTotal / 5 +
                             (used * 7 * kProgressTotal / 10) / std::max<std::uint64_t>(most, 1),
                         kProgressTotal);
            }
        }
        residual = residual_norm(chain_, v);
        return residual <= tolerance ? KrylovEnd::converged : KrylovEnd::failed;
    }

  private:
    static double dot(const std::vector<double>& a, const std::vector<double>& b) {
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
        return sum;
    }

    // out = (I - P^T) x; `out` is not `x`.
    void apply(const std::vector<double>& x, std::vector<double>& out) const {
        for (std::size_t t = 0; t < n_; ++t) {
            double sum = (1.0 - chain_.self[t]) * x[t];
            for (std::uint32_t e = into_row_[t]; e < into_row_[t + 1]; ++e)
                sum -= into_weight_[e] * x[into_from_[e]];
            out[t] = sum;
        }
    }

    // out = M^{-1} x, M the diagonal and the upward edges of I - P^T: forward substitution
    // in increasing balance order; `out` is not `x`.
    void precondition(const std::vector<double>& x, std::vector<double>& out) const {
        for (std::size_t t = 0; t < n_; ++t) {
            double sum = x[t];
            for (std::uint32_t e = into_row_[t]; e < upward_end_[t]; ++e)
                sum += into_weight_[e] * out[into_from_[e]];
            out[t] = sum / (1.0 - chain_.self[t]);
        }
    }

    const Chain& chain_;
    std::size_t n_;
    std::vector<std::uint32_t> into_row_;  // edges into t: into_row_[t] .. into_row_[t + 1]
    std::vector<std::uint32_t> into_from_;
    std::vector<double> into_weight_;
    std::vector<std::uint32_t> upward_end_;  // the edges into t from below end here
};

// What rounding may add to every probability through the weights and the visits: part
// of the error bound, and the residual a stalled Krylov solve may be left with.
double rounding_allowance(const Chain& chain, double visits_total) {
    std::size_t widest = 0;
    for (std::size_t s = 0; s < chain.size(); ++s)
        widest = std::max<std::size_t>(widest, chain.row[s + 1] - chain.row[s]);
    return static_cast<double>(chain.longest + widest + 4) * DBL_EPSILON *
           (1.0 + 2.0 * visits_total);
}

struct Solution {
    std::vector<double> visits;
    Method method = Method::Triangular;
    std::uint64_t sweeps = 0;
};

Solution solve(const Chain& chain, const Progress& progress) {
    const std::size_t n = chain.size();
    Solution solution;
    solution.visits.assign(n, 0.0);
    std::vector<double> from_above(n, 0.0), from_below(n, 0.0), next_above(n, 0.0);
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
            std::uint64_t used = 0;
            double left = 0.0;
            const KrylovEnd end =
                Krylov(chain).solve(solution.visits, most, kKrylovTolerance, used, left, progress);
            // Stalled at the rounding the error bound allows for anyway: as good as it gets.
            const bool good_enough =
                end == KrylovEnd::stalled &&
                left <= rounding_allowance(chain, std::accumulate(solution.visits.begin(),
                                                                  solution.visits.end(), 0.0));
            if (end == KrylovEnd::converged || (!band_fits && good_enough)) {
                solution.method = Method::Krylov;
                solution.sweeps += used;
                return solution;
            }
            if (!band_fits) {
                throw StateSpaceTooLarge(
                    "the solve over " + std::to_string(n) + " states does not converge (BiCGSTAB " +
                    "left a residual of " + short_number(left) + " after " + std::to_string(used) +
                    " steps) and the states are too spread out to factorise (a band of " +
                    short_number(static_cast<double>(band.cells(n))) + " doubles, the limit " +
                    short_number(static_cast<double>(kLargestBand)) +
                    "); choose a larger base unit or smaller amounts");
            }
            solution.visits = solve_banded(chain, band, progress);
            solution.method = Method::BandedLU;
            return solution;
        }
        if ((!std::isfinite(more) && solution.sweeps > 1000) || solution.sweeps > 1'000'000) {
            throw StateSpaceTooLarge(
                "the sweeps over " + std::to_string(n) +
                " states do not converge and the states are too spread "
                "out to factorise; choose a larger base unit or smaller amounts");
        }
        if (progress && solution.sweeps % 16 == 0) {
            const double done = std::log(first / residual) / std::log(first / kTolerance);
            progress(kProgressTotal / 5 + static_cast<std::uint64_t>(done * 0.7 * kProgressTotal),
                     kProgressTotal);
        }
    }
    return solution;
}

}  // namespace

std::vector<Multiplier> default_progression() {
    return {live_defaults::kProgression.begin(), live_defaults::kProgression.end()};
}

LiveRules::LiveRules(const RunConfig& config)
    : progression_(config.progression),
      unit_(config.amounts.base_unit),
      start_(config.amounts.initial_balance),
      limit_(config.table_limit) {
    if (unit_ <= 0) throw AmountError("base_unit must be greater than zero");
    if (progression_.empty()) throw ConfigError("the progression needs at least one multiplier");
    for (const Multiplier m : progression_) {
        if (m < 1)
            throw ConfigError("progression multiplier " + std::to_string(m) +
                              " is not a whole number of at least 1");
    }
    if (limit_ && std::isnan(*limit_))
        throw ConfigError("the table limit must be a number, not NaN");
    // The live run restarts when its loss count equals the reset, and at the latest when
    // the losses have used up the progression.
    restart_after_ = progression_.size();
    if (config.reset >= 1 && static_cast<std::uint64_t>(config.reset) < restart_after_) {
        restart_after_ = static_cast<std::size_t>(config.reset);
    }
    // Saturate each multiplier where its stake could not be played anyway; the stake per
    // number the outcome compares keeps the product the live run forms.
    const Cents most = kHugeStake / (36 * unit_) + 1;
    for (Multiplier& m : progression_) {
        per_number_.push_back(m < most ? amount_of(m * unit_)
                                       : static_cast<double>(m) * amount_of(unit_));
        m = std::min(m, most);
    }
    start_amount_ = amount_of(start_);
    floor_amount_ = start_amount_ - amount_of(config.amounts.max_loss);
    target_amount_ = start_amount_ + amount_of(config.amounts.goal);
}

bool LiveRules::may_bet(Cents balance, std::size_t index) const {
    const double held = amount_of(balance);
    if (!(held >= floor_amount_ + amount_of(stake(index)))) return false;
    if (!(held < target_amount_)) return false;
    return !limit_ || per_number_[index] <= *limit_;
}

Outcome LiveRules::outcome(Cents balance, std::size_t index) const {
    const double held = amount_of(balance);
    const double per_number = per_number_[index];
    if (held >= target_amount_) return Outcome::Won;
    if (held < floor_amount_ + per_number && held != start_amount_) return Outcome::Lost;
    if (limit_ && per_number > *limit_) return Outcome::TableLimit;
    return Outcome::Tied;
}

RunFigures analyse_run(const RunConfig& config, std::uint64_t max_states, const Progress& report) {
    const LiveRules rules(config);
    // The stages estimate their share of the work; the caller sees it only grow.
    std::uint64_t shown = 0;
    const Progress progress =
        !report ? Progress{} : Progress([&](std::uint64_t done, std::uint64_t total) {
            shown = std::max(shown, done);
            report(shown, total);
        });
    if (progress) progress(0, kProgressTotal);
    const Chain chain = build_chain(rules, max_states, progress);
    if (progress) progress(kProgressTotal / 5, kProgressTotal);
    const Solution solution = solve(chain, progress);
    if (progress) progress(kProgressTotal * 9 / 10, kProgressTotal);

    RunFigures figures;
    figures.states = chain.states;
    figures.streak_starts = chain.size();
    figures.method = solution.method;
    figures.sweeps = solution.sweeps;

    std::map<Cents, long double> finals;
    std::array<long double, 4> outcomes{};
    long double below = 0, bets = 0, visits_total = 0;
    for (std::size_t s = 0; s < chain.size(); ++s) {
        const long double v = solution.visits[s];
        visits_total += v;
        bets += v * chain.spins[s];
        if (chain.stop_weight[s] == 0.0) continue;
        const long double mass = v * chain.stop_weight[s];
        const Cents balance = chain.stop_balance[s];
        finals[balance] += mass;
        outcomes[static_cast<int>(rules.outcome(balance, chain.stop_index[s]))] += mass;
        if (balance < rules.start()) below += mass;
    }
    long double mean = 0;
    figures.distribution.reserve(finals.size());
    for (const auto& [balance, mass] : finals) {
        mean += mass * static_cast<long double>(balance);
        figures.distribution.emplace_back(balance, static_cast<double>(mass));
    }
    for (int w = 0; w < 4; ++w) figures.outcomes[w] = static_cast<double>(outcomes[w]);
    figures.below_start = static_cast<double>(below);
    figures.expected_final_balance = static_cast<double>(mean);
    figures.expected_bets = static_cast<double>(bets);

    const double rounding =
        rounding_allowance(chain, static_cast<double>(visits_total)) +
        static_cast<double>(static_cast<long double>(chain.size() + finals.size()) * LDBL_EPSILON);
    figures.error_bound = residual_norm(chain, solution.visits) + rounding + DBL_EPSILON;
    if (progress) progress(kProgressTotal, kProgressTotal);
    return figures;
}

}  // namespace corvane::exact
