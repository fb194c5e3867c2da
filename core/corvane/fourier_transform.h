// A radix-2 fast Fourier transform of complex doubles, with the bound on its rounding that
// the convolutions built on it carry. Pure C++: no Python here.
//
// The forward transform takes its values in natural order and leaves them in bit-reversed
// order; the inverse takes bit-reversed order back to natural order. A product of two
// spectra entry by entry does not care about the order, so a convolution never reorders.
#pragma once

#include <cstddef>
#include <vector>

namespace corvane::exact::fourier {

// Complex values as their real and imaginary parts apart (the loops run over each part in
// sequence).
struct Values {
    std::vector<double> re, im;
};

// The transform's twiddle factors for one size (a power of two): the round that joins
// transforms of `half` points reads exp(-2 pi i k / (2 half)), k < half, at [half, 2 half),
// each within kTwiddleError of the true value.
class Twiddles {
  public:
    explicit Twiddles(std::size_t size);
    std::size_t size() const { return size_; }
    const Values& by_round() const { return by_round_; }

  private:
    std::size_t size_;
    Values by_round_;
};

// y_k = sum_j x_j w^(jk), w = exp(-2 pi i / n), not normalised, in bit-reversed order.
void forward(Values& values, const Twiddles& twiddles);
// From bit-reversed order, x_j = sum_k y_k w^(-jk): the inverse transform times n.
void inverse(Values& values, const Twiddles& twiddles);

// A bound f on ||fl(F x) - F x||_2 / ||F x||_2 for this size (either direction), from the
// twiddles' error mu and the rounding of each butterfly: f = L eta / (1 - L eta),
// eta = mu + gamma_4 (sqrt 2 + mu), L = log2 n (the classical analysis of the radix-2
// transform, whose every round has two entries in each row).
double relative_error(std::size_t size);

// The smallest power of two at least `length`.
std::size_t size_for(std::size_t length);

}  // namespace corvane::exact::fourier
