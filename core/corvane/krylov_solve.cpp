#include "corvane/krylov_solve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace corvane::exact::streaks {

namespace {

// BiCGSTAB is taken to have stalled when its explicit residual, checked at every step
// once the recurred one is below the tolerance, finds no new low (by 1 %) this many times
// in a row: rounding in the visits keeps it there. And to make no progress when its
// recurred residual has not halved for this many steps.
constexpr int kIdleChecks = 16;
constexpr std::uint64_t kPlateauSteps = 500;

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
        if (as_taps()) return;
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
        double rho_next = dot(r0, r);
        for (used = 0; used < most; ++used) {
            if (rho_next == 0.0 || omega == 0.0) break;
            const double beta = (rho_next / rho) * (alpha / omega);
            rho = rho_next;
            for (std::size_t i = 0; i < n_; ++i) p[i] = r[i] + beta * (p[i] - omega * q[i]);
            precondition(p, p_hat);
            apply_preconditioned(p, p_hat, q);
            const double r0q = dot(r0, q);
            if (r0q == 0.0) break;
            alpha = rho / r0q;
            for (std::size_t i = 0; i < n_; ++i) s[i] = r[i] - alpha * q[i];
            precondition(s, s_hat);
            apply_preconditioned(s, s_hat, t);
            Lanes tt, ts;
            for (std::size_t i = 0; i < n_; ++i) {
                tt.add(i, t[i] * t[i]);
                ts.add(i, t[i] * s[i]);
            }
            omega = tt.total() > 0.0 ? ts.total() / tt.total() : 0.0;
            Lanes norm_lanes, rho_lanes;  // |r| and r0.r of the new r, in the pass that makes it
            for (std::size_t i = 0; i < n_; ++i) {
                v[i] += alpha * p_hat[i] + omega * s_hat[i];
                r[i] = s[i] - omega * t[i];
                norm_lanes.add(i, std::fabs(r[i]));
                rho_lanes.add(i, r0[i] * r[i]);
            }
            const double norm = norm_lanes.total();
            rho_next = rho_lanes.total();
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
    // A sum over the states kept as four partial sums, term i into lane i % 4, added at
    // the end: each addition no longer waits for the one before, so a pass runs at the
    // speed of its loads rather than of one long chain of additions.
    struct Lanes {
        double lane[4] = {0.0, 0.0, 0.0, 0.0};
        void add(std::size_t i, double term) { lane[i % 4] += term; }
        double total() const { return (lane[0] + lane[1]) + (lane[2] + lane[3]); }
    };

    static double dot(const std::vector<double>& a, const std::vector<double>& b) {
        Lanes sum;
        for (std::size_t i = 0; i < a.size(); ++i) sum.add(i, a[i] * b[i]);
        return sum.total();
    }

    // Where the states lie evenly spaced in balance, every edge of a spin moves its source
    // the same number of states: the edges into the states are taps at fixed distances,
    // each taken by the sources that play that far (`needs` spins; the restart's `needs`
    // is the restart count, which only a restarting streak plays). A source's balance
    // decides how far its streak goes, so those sources are one stretch of states. Taken
    // in the order of their sources, as the rows are, the taps give each product the same
    // sums in the same order, as runs over contiguous states in place of an index and a
    // weight for every edge.
    static constexpr std::size_t kWidestBlock = 64;  // states substituted side by side

    struct Tap {
        std::ptrdiff_t distance;  // target minus source, in states
        double weight;
        std::uint32_t needs;
        std::size_t first = 0, last = 0;  // the sources that take it: first .. last - 1
    };

    bool as_taps() {
        const std::vector<Cents>& balance = chain_.balance;
        if (n_ < 2) return false;
        const Cents step = balance[1] - balance[0];
        for (std::size_t i = 1; i + 1 < n_; ++i) {
            if (balance[i + 1] - balance[i] != step) return false;
        }
        const auto add = [&](Cents offset, double weight, std::size_t needs) {
            if (offset == 0) return true;  // in `self`
            if (offset % step != 0) return false;
            taps_.push_back({static_cast<std::ptrdiff_t>(offset / step), weight,
                             static_cast<std::uint32_t>(needs)});
            return true;
        };
        for (std::size_t k = 0; k < chain_.win_offset.size(); ++k) {
            if (!add(chain_.win_offset[k], chain_.win_weight[k], k + 1)) return false;
        }
        if (chain_.longest == chain_.restart_after &&
            !add(chain_.restart_offset, chain_.restart_weight, chain_.restart_after))
            return false;
        for (Tap& tap : taps_) {
            const std::vector<std::uint32_t>& played = chain_.played;
            std::size_t s = 0;
            while (s < n_ && played[s] < tap.needs) ++s;
            tap.first = s;
            while (s < n_ && played[s] >= tap.needs) ++s;
            tap.last = s;
            while (s < n_ && played[s] < tap.needs) ++s;
            if (s < n_) return false;  // not one stretch
        }
        // By source, lowest first; one source's edges in the order its streak makes them.
        std::stable_sort(taps_.begin(), taps_.end(),
                         [](const Tap& a, const Tap& b) { return a.distance > b.distance; });
        upward_taps_ = static_cast<std::size_t>(std::count_if(
            taps_.begin(), taps_.end(), [](const Tap& tap) { return tap.distance > 0; }));
        block_ = kWidestBlock;
        for (std::size_t j = 0; j < upward_taps_; ++j)
            block_ = std::min(block_, static_cast<std::size_t>(taps_[j].distance));
        tapped_ = true;
        return true;
    }

    // out less the taps `begin` .. `end` - 1 applied to x; `out` is not `x`.
    void subtract_taps(std::size_t begin, std::size_t end, const std::vector<double>& x,
                       std::vector<double>& out) const {
        for (std::size_t j = begin; j < end; ++j) {
            const Tap& tap = taps_[j];
            // unsigned arithmetic: the targets lie in the chain whatever the direction
            const auto distance = static_cast<std::size_t>(tap.distance);
            const std::size_t from = tap.first + distance, to = tap.last + distance;
            const double weight = tap.weight;
            for (std::size_t t = from; t < to; ++t) out[t] -= weight * x[t - distance];
        }
    }

    // out = (I - P^T) x; `out` is not `x`.
    void apply(const std::vector<double>& x, std::vector<double>& out) const {
        if (tapped_) {
            for (std::size_t t = 0; t < n_; ++t) out[t] = (1.0 - chain_.self[t]) * x[t];
            subtract_taps(0, taps_.size(), x, out);
            return;
        }
        for (std::size_t t = 0; t < n_; ++t) {
            double sum = (1.0 - chain_.self[t]) * x[t];
            for (std::uint32_t e = into_row_[t]; e < into_row_[t + 1]; ++e)
                sum -= into_weight_[e] * x[into_from_[e]];
            out[t] = sum;
        }
    }

    // out = (I - P^T) x_hat for x_hat = M^{-1} x (M as in precondition): I - P^T is M less
    // the downward edges, so out = x less the downward edges applied to x_hat, which
    // spares the product the upward edges and the diagonal; `out` is neither input.
    void apply_preconditioned(const std::vector<double>& x, const std::vector<double>& x_hat,
                              std::vector<double>& out) const {
        std::copy(x.begin(), x.end(), out.begin());
        if (tapped_) {
            subtract_taps(upward_taps_, taps_.size(), x_hat, out);
            return;
        }
        for (std::size_t t = 0; t < n_; ++t) {
            double sum = out[t];
            for (std::uint32_t e = upward_end_[t]; e < into_row_[t + 1]; ++e)
                sum -= into_weight_[e] * x_hat[into_from_[e]];
            out[t] = sum;
        }
    }

    // out = M^{-1} x, M the diagonal and the upward edges of I - P^T: forward substitution
    // in increasing balance order; `out` is not `x`.
    void precondition(const std::vector<double>& x, std::vector<double>& out) const {
        if (tapped_) {
            // A block no wider than the shortest upward tap reads only states before it.
            double sum[kWidestBlock];
            for (std::size_t t = 0; t < n_; t += block_) {
                const std::size_t end = std::min(t + block_, n_);
                for (std::size_t i = t; i < end; ++i) sum[i - t] = x[i];
                for (std::size_t j = 0; j < upward_taps_; ++j) {
                    const Tap& tap = taps_[j];
                    const auto distance = static_cast<std::size_t>(tap.distance);
                    const std::size_t from = std::max(t, tap.first + distance),
                                      to = std::min(end, tap.last + distance);
                    const double weight = tap.weight;
                    for (std::size_t i = from; i < to; ++i)
                        sum[i - t] += weight * out[i - distance];
                }
                for (std::size_t i = t; i < end; ++i) out[i] = sum[i - t] / (1.0 - chain_.self[i]);
            }
            return;
        }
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
    bool tapped_ = false;
    std::vector<Tap> taps_;
    std::size_t upward_taps_ = 0;  // the taps from lower balances come first
    std::size_t block_ = 0;
};

}  // namespace

KrylovEnd solve_krylov(const Chain& chain, std::vector<double>& v, std::uint64_t most,
                       double tolerance, std::uint64_t& used, double& residual,
                       const Progress& progress) {
    return Krylov(chain).solve(v, most, tolerance, used, residual, progress);
}

}  // namespace corvane::exact::streaks
