// Radix-2 transforms: the forward one by decimation in frequency, the inverse by
// decimation in time, each log2 n rounds of butterflies with one twiddle product each.
#include "corvane/fourier_transform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace corvane::exact::fourier {

namespace {

constexpr double kUnit = DBL_EPSILON / 2;  // unit roundoff
constexpr double kTwoPi = 6.283185307179586476925286766559;
// The twiddles' error: the angle 2 pi (k / n) is off by at most 2 units of its size (the
// constant and the product each rounded; k / n is exact), under 4 pi u; cos and sin add an
// ulp each; the complex error is at most sqrt 2 times that. 32 u holds it with room.
constexpr double kTwiddleError = 32 * kUnit;

}  // namespace

Twiddles::Twiddles(std::size_t size) : size_(size) {
    const std::size_t slots = std::max<std::size_t>(size, 1);
    by_round_.re.assign(slots, 0.0);
    by_round_.im.assign(slots, 0.0);
    std::vector<double> cosines(size / 2), sines(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k) {
        const double angle = kTwoPi * (static_cast<double>(k) / static_cast<double>(size));
        cosines[k] = std::cos(angle);
        sines[k] = -std::sin(angle);
    }
    // Copies of the same factors, one run per round, read in sequence rather than a stride
    // apart.
    for (std::size_t half = 1; half < size; half <<= 1) {
        const std::size_t stride = size / (2 * half);
        for (std::size_t k = 0; k < half; ++k) {
            by_round_.re[half + k] = cosines[k * stride];
            by_round_.im[half + k] = sines[k * stride];
        }
    }
}

namespace {

// One round: `butterfly(u_re, u_im, v_re, v_im, w_re, w_im)` on each pair half apart with
// its twiddle factor.
template <class Butterfly>
void round_of(Values& values, const Twiddles& twiddles, std::size_t half, Butterfly butterfly) {
    const std::size_t n = values.re.size();
    const double* wr = twiddles.by_round().re.data() + half;
    const double* wi = twiddles.by_round().im.data() + half;
    for (std::size_t start = 0; start < n; start += 2 * half) {
        double* ur = values.re.data() + start;
        double* ui = values.im.data() + start;
        double* vr = ur + half;
        double* vi = ui + half;
        for (std::size_t k = 0; k < half; ++k) butterfly(ur[k], ui[k], vr[k], vi[k], wr[k], wi[k]);
    }
}

}  // namespace

void forward(Values& values, const Twiddles& twiddles) {
    for (std::size_t half = values.re.size() / 2; half >= 1; half >>= 1) {
        round_of(values, twiddles, half,
                 [](double& ur, double& ui, double& vr, double& vi, double wr, double wi) {
                     const double dr = ur - vr, di = ui - vi;
                     ur += vr;
                     ui += vi;
                     vr = wr * dr - wi * di;
                     vi = wr * di + wi * dr;
                 });
    }
}

void inverse(Values& values, const Twiddles& twiddles) {
    for (std::size_t half = 1; half < values.re.size(); half <<= 1) {
        round_of(values, twiddles, half,
                 [](double& ur, double& ui, double& vr, double& vi, double wr, double wi) {
                     // The conjugate factor.
                     const double tr = wr * vr + wi * vi, ti = wr * vi - wi * vr;
                     vr = ur - tr;
                     vi = ui - ti;
                     ur += tr;
                     ui += ti;
                 });
    }
}

double relative_error(std::size_t size) {
    double rounds = 0;
    for (std::size_t s = size; s > 1; s >>= 1) ++rounds;
    const double gamma4 = 4 * kUnit / (1 - 4 * kUnit);
    const double eta = kTwiddleError + gamma4 * (std::sqrt(2.0) + kTwiddleError);
    return rounds * eta / (1 - rounds * eta);
}

std::size_t size_for(std::size_t length) {
    std::size_t size = 1;
    while (size < length) size <<= 1;
    return size;
}

}  // namespace corvane::exact::fourier
