#include "corvane/krylov_solve.h"

#include <algorithm>
#include <cmath>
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

}  // namespace

KrylovEnd solve_krylov(const Chain& chain, std::vector<double>& v, std::uint64_t most,
                       double tolerance, std::uint64_t& used, double& residual,
                       const Progress& progress) {
    return Krylov(chain).solve(v, most, tolerance, used, residual, progress);
}

}  // namespace corvane::exact::streaks
