// Distributions of sums of independent whole-number steps: chance vectors convolved, by
// the direct sum or by a fast Fourier transform, each with a proven bound on its error.
// Pure C++: no Python here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace corvane::exact {

// Chances over the consecutive indices [lowest, lowest + mass.size()), with the indices the
// true distribution can hold marked in `possible` (same size) and a bound on the 1-norm of
// the error of `mass` (computed against true). Outside `possible` the mass is exactly 0.
struct Chances {
    std::vector<double> mass;
    std::vector<char> possible;
    std::int64_t lowest = 0;
    double error = 0;
};

// The distribution of the sum of independent a and b. Small products are summed directly;
// large ones go through a transform whose rounding is bounded from the 2-norms of the
// inputs. Negative results of the rounding are raised to 0, which only brings them nearer
// the true chance.
Chances convolve(const Chances& a, const Chances& b);

// The distribution of the sum of `times` (at least 1) independent copies of `one`, by
// repeated squaring (each product's bound carried into the next); `between` runs after each
// convolution and may throw to abandon it.
Chances convolution_power(const Chances& one, std::uint64_t times,
                          const std::function<void()>& between = {});

// Bound on the 1-norm of the rounding of the transform convolution of vectors with these
// lengths and norms (the product's own error aside), exposed for the tests.
double transform_rounding(std::size_t length_a, std::size_t length_b, double norm1_a,
                          double norm2_a, double norm1_b, double norm2_b);

}  // namespace corvane::exact
