/*
 * Solves (I - P^T) x = b directly, where P holds the chain's transition weights and b is 1 at the
 * start state and 0 elsewhere, so x is the expected number of visits to each state. solve_banded
 * takes the band that band_of measures, fills a band matrix, eliminates below the diagonal while
 * updating x, then substitutes backwards. The band must cover every edge of the same chain, since
 * cells are addressed by it without a check.
 */
#include "corvane/banded_solve.h"

#include <algorithm>

namespace corvane::exact::streaks {

Band band_of(const Chain& chain) {
    Band band;
    for (std::size_t s = 0; s < chain.size(); ++s) {
        for (std::uint32_t e = chain.row[s]; e < chain.row[s + 1]; ++e) {
            // An edge 2 -> 5 lands in row 5, column 2 and needs below >= 3; an edge 5 -> 2 needs
            // above >= 3.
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

namespace {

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
            // Subtracting instead of assigning lets several edges to the same state add up.
            for (std::uint32_t e = chain.row[s]; e < chain.row[s + 1]; ++e)
                at(chain.to[e], s) -= chain.weight[e];
        }
    }

    // The diagonal sits at offset `below` of each row. With below 2 and above 1 the width is 4,
    // and at(3, 2) is cell 3 * 4 + 1 = 13. Adding below before subtracting i keeps the unsigned
    // offset from wrapping.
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
        // With no row swaps, row i changes only up to column k + above, which lies inside its own
        // band as i > k, so no fill falls outside the storage.
        for (std::size_t i = k + 1; i <= last_row; ++i) {
            double& lead = a.at(i, k);
            if (lead == 0.0) continue;
            const double factor = lead / pivot;
            lead = 0.0;
            x[i] -= factor * x[k];
            // Starts at column k + 1, as pivot_row does, so equal offsets mean equal columns.
            rows.push_back(&lead + 1);
            factors.push_back(factor);
        }
        subtract_pivot_row(pivot_row, span, rows, factors);
        // Reports run from 20% towards 90% of the total: halfway through, 20 + 35 = 55%. An
        // exception from progress abandons the solve.
        if (progress && k % 4096 == 0)
            progress(kProgressTotal / 5 + (k * 7 * kProgressTotal / 10) / n, kProgressTotal);
    }
}

// Solves the upper triangular system in place.
void back_substitute(BandMatrix& a, std::vector<double>& x) {
    const std::size_t n = a.size();
    // Goes upwards from the last row, so each x[j] with j > i is already solved. Testing before
    // the decrement lets the unsigned index reach row 0 and stop.
    for (std::size_t i = n; i-- > 0;) {
        double sum = x[i];
        const std::size_t last_col = std::min(n - 1, i + a.band().above);
        for (std::size_t j = i + 1; j <= last_col; ++j) sum -= a.at(i, j) * x[j];
        x[i] = sum / a.at(i, i);
    }
}

}  // namespace

std::vector<double> solve_banded(const Chain& chain, const Band& band, const Progress& progress) {
    BandMatrix a(chain, band);
    std::vector<double> x(chain.size(), 0.0);
    x[chain.start] = 1.0;
    eliminate(a, x, progress);
    back_substitute(a, x);
    return x;
}

}  // namespace corvane::exact::streaks
