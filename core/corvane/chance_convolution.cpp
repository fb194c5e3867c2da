// Convolutions of chance vectors and their error bounds.
//
// Write x~, y~ for the computed inputs (1-norm errors Ex, Ey against the true x, y) and c~
// for the computed x~ * y~. Then
//     ||c~ - x * y||_1 <= ||c~ - x~ * y~||_1 + Ex ||y~||_1 + (||x~||_1 + Ex) Ey,
// the rounding of this product plus what the inputs carry. The direct sum rounds each
// entry, a sum of at most n = min(len x, len y) products, by gamma_n sum |x_i y_j|, so its
// 1-norm is at most gamma_n ||x~||_1 ||y~||_1. The transform is bounded in the 2-norm
// (see transform_rounding) and the 1-norm over the M kept entries is at most sqrt(M)
// times that. Raising a negative result to 0 and clearing an entry the sum cannot reach
// only brings the mass nearer the true chances, which are non-negative there and zero
// outside the reachable indices.
#include "corvane/chance_convolution.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "corvane/fourier_transform.h"

namespace corvane::exact {

namespace {

constexpr double kEps = DBL_EPSILON;
constexpr double kUnit = DBL_EPSILON / 2;

double rounded_up(double value, std::size_t terms) {
    return value * (1.0 + static_cast<double>(terms + 4) * kEps);
}

struct Norms {
    double one = 0, two = 0;
};

Norms norms_of(const std::vector<double>& values) {
    double one = 0, squares = 0;
    for (const double v : values) {
        one += std::fabs(v);
        squares += v * v;
    }
    return {rounded_up(one, values.size()),
            rounded_up(std::sqrt(rounded_up(squares, values.size())), 2)};
}

Chances direct(const Chances& a, const Chances& b, Chances out) {
    for (std::size_t i = 0; i < a.mass.size(); ++i) {
        if (!a.possible[i]) continue;
        const double m = a.mass[i];
        for (std::size_t j = 0; j < b.mass.size(); ++j) {
            if (!b.possible[j]) continue;
            out.mass[i + j] += m * b.mass[j];
            out.possible[i + j] = 1;
        }
    }
    const Norms na = norms_of(a.mass), nb = norms_of(b.mass);
    const std::size_t terms = std::min(a.mass.size(), b.mass.size());
    out.error = static_cast<double>(terms + 1) * kEps * na.one * nb.one;
    return out;
}

fourier::Values spectrum_of(const std::vector<double>& values, const fourier::Twiddles& twiddles) {
    fourier::Values spectrum{std::vector<double>(twiddles.size(), 0.0),
                             std::vector<double>(twiddles.size(), 0.0)};
    std::copy(values.begin(), values.end(), spectrum.re.begin());
    fourier::forward(spectrum, twiddles);
    return spectrum;
}

// The real parts of the inverse transform of the product of the two spectra, first `length`.
std::vector<double> product_of(fourier::Values x, const fourier::Values& y,
                               const fourier::Twiddles& twiddles, std::size_t length) {
    for (std::size_t k = 0; k < x.re.size(); ++k) {
        const double pr = x.re[k], pi = x.im[k], qr = y.re[k], qi = y.im[k];
        x.re[k] = pr * qr - pi * qi;
        x.im[k] = pr * qi + pi * qr;
    }
    fourier::inverse(x, twiddles);
    std::vector<double> out(length);
    const double scale = 1.0 / static_cast<double>(x.re.size());  // a power of two: exact
    for (std::size_t i = 0; i < length; ++i) out[i] = x.re[i] * scale;
    return out;
}

std::vector<double> transform_product(const std::vector<double>& x, const std::vector<double>& y,
                                      bool same, const fourier::Twiddles& twiddles,
                                      std::size_t length) {
    const fourier::Values sx = spectrum_of(x, twiddles);
    if (same) return product_of(sx, sx, twiddles, length);
    return product_of(sx, spectrum_of(y, twiddles), twiddles, length);
}

std::vector<double> indicator(const std::vector<char>& possible) {
    return {possible.begin(), possible.end()};
}

// The reachable indices as runs [begin, end) of consecutive ones.
std::vector<std::pair<std::size_t, std::size_t>> runs_of(const std::vector<char>& possible) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < possible.size(); ++i) {
        if (!possible[i]) continue;
        if (!runs.empty() && runs.back().second == i)
            ++runs.back().second;
        else
            runs.emplace_back(i, i + 1);
    }
    return runs;
}

// The reachable sums, exactly: by the runs when they are few (a sum of two runs is a run),
// else by the counts of pairs through the transform, exact to well within one half (the
// bound of the chances, on vectors of ones).
std::vector<char> reachable_sums(const Chances& a, const Chances& b, bool same,
                                 const fourier::Twiddles& twiddles, std::size_t length) {
    const auto ra = runs_of(a.possible), rb = same ? ra : runs_of(b.possible);
    std::vector<char> out(length, 0);
    if (static_cast<double>(ra.size()) * static_cast<double>(rb.size()) <=
        64.0 * static_cast<double>(length)) {
        std::vector<std::int64_t> starts(length + 1, 0);
        for (const auto& [b1, e1] : ra)
            for (const auto& [b2, e2] : rb) {
                ++starts[b1 + b2];
                --starts[e1 + e2 - 1];
            }
        std::int64_t open = 0;
        for (std::size_t i = 0; i < length; ++i) out[i] = (open += starts[i]) > 0 ? 1 : 0;
        return out;
    }
    const std::vector<double> ia = indicator(a.possible), ib = same ? ia : indicator(b.possible);
    const std::vector<double> counts = transform_product(ia, ib, same, twiddles, length);
    const Norms ca = norms_of(ia), cb = norms_of(ib);
    const double count_error =
        transform_rounding(ia.size(), ib.size(), ca.one, ca.two, cb.one, cb.two) /
        std::sqrt(static_cast<double>(length));  // the 2-norm, which bounds every entry
    if (!(count_error < 0.25))
        throw std::logic_error("a transform too large to count reachable sums");
    for (std::size_t i = 0; i < length; ++i) out[i] = counts[i] > 0.5 ? 1 : 0;
    return out;
}

Chances transformed(const Chances& a, const Chances& b, bool same, Chances out) {
    const std::size_t length = out.mass.size();
    const fourier::Twiddles twiddles(fourier::size_for(length));
    out.possible = reachable_sums(a, b, same, twiddles, length);
    std::vector<double> mass = transform_product(a.mass, b.mass, same, twiddles, length);
    for (std::size_t i = 0; i < length; ++i) {
        out.mass[i] = out.possible[i] ? std::max(0.0, mass[i]) : 0.0;
    }
    const Norms na = norms_of(a.mass), nb = norms_of(b.mass);
    out.error = transform_rounding(a.mass.size(), b.mass.size(), na.one, na.two, nb.one, nb.two);
    return out;
}

}  // namespace

// The classical bounds: a transform of size N is off by at most f ||F x||_2 =
// f sqrt(N) ||x||_2 (fourier::relative_error), every coefficient of F x is at most ||x||_1,
// a complex product is off by at most sqrt 2 gamma_2 of its size, and the inverse divides
// by N (exact for a power of two). For the spectra X^, Y^ and their product P^:
//     ||X^ - X||_2 <= f sqrt(N) ||x||_2 =: dX,  ||Y^||_inf <= ||y||_1 + dY,
//     ||P^ - P||_2 <= dX ||Y^||_inf + ||x||_1 dY + sqrt2 gamma_2 (sqrt(N) ||x||_2 + dX) ||Y^||_inf,
//     ||c~ - x * y||_2 <= (||P^ - P||_2 + f (||x||_1 sqrt(N) ||y||_2 + ||P^ - P||_2)) / sqrt(N),
// and on the M = len x + len y - 1 entries kept, the 1-norm is at most sqrt(M) times that,
// plus the subnormal rounding of the division, at most M times the least subnormal.
double transform_rounding(std::size_t length_a, std::size_t length_b, double norm1_a,
                          double norm2_a, double norm1_b, double norm2_b) {
    const std::size_t kept = length_a + length_b - 1;
    const std::size_t size = fourier::size_for(kept);
    const double f = fourier::relative_error(size);
    const double root = std::sqrt(static_cast<double>(size));
    const double gamma2 = 2 * kUnit / (1 - 2 * kUnit);
    const double dx = f * root * norm2_a, dy = f * root * norm2_b;
    const double y_top = norm1_b + dy;
    const double dp =
        dx * y_top + norm1_a * dy + std::sqrt(2.0) * gamma2 * (root * norm2_a + dx) * y_top;
    const double two = (dp + f * (norm1_a * root * norm2_b + dp)) / root;
    const double one =
        std::sqrt(static_cast<double>(kept)) * two + static_cast<double>(kept) * DBL_TRUE_MIN;
    return rounded_up(one, 24);
}

Chances convolve(const Chances& a, const Chances& b) {
    if (a.mass.empty() || b.mass.empty()) throw std::logic_error("an empty chance vector");
    Chances out;
    const std::size_t length = a.mass.size() + b.mass.size() - 1;
    out.mass.assign(length, 0.0);
    out.possible.assign(length, 0);
    out.lowest = a.lowest + b.lowest;
    const bool same = &a == &b;
    // The direct sum costs a product per pair, the transforms (two, one more for a second
    // input) about n log2 n each.
    const double pairs = static_cast<double>(a.mass.size()) * static_cast<double>(b.mass.size());
    const auto size = static_cast<double>(fourier::size_for(length));
    const double transforms = (same ? 2.0 : 3.0) * size * std::log2(size);
    out = pairs <= transforms ? direct(a, b, std::move(out))
                              : transformed(a, b, same, std::move(out));
    const Norms na = norms_of(a.mass), nb = norms_of(b.mass);
    const double carried = a.error * nb.one + (na.one + a.error) * b.error;
    out.error = rounded_up(out.error + rounded_up(carried, 3), 2);
    return out;
}

Chances convolution_power(const Chances& one, std::uint64_t times,
                          const std::function<void()>& between) {
    if (times < 1) throw std::logic_error("a convolution power below 1");
    // From the highest bit down: square, then add one more copy where the bit is set. The
    // copies added are short, so every long product is a square, the cheaper kind.
    int top = 63;
    while (!((times >> top) & 1)) --top;
    Chances result = one;
    for (int bit = top - 1; bit >= 0; --bit) {
        result = convolve(result, result);
        if (between) between();
        if ((times >> bit) & 1) {
            result = convolve(result, one);
            if (between) between();
        }
    }
    return result;
}

}  // namespace corvane::exact
