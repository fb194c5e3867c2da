// The live chain's linear system factorised in band storage: the fall-back solver for
// chains whose iterations converge slowly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/exact_chain.h"
#include "corvane/streak_chain.h"

namespace corvane::exact::streaks {

struct Band {
    std::size_t below = 0, above = 0;  // widths under and over the diagonal
    std::uint64_t cells(std::size_t size) const {
        return static_cast<std::uint64_t>(size) * (below + above + 1);
    }
};

// The widths of the chain's band.
Band band_of(const Chain& chain);

// The expected visits of each state: (I - P^T) x = e_start, solved by Gaussian
// elimination without pivoting (I - P^T is a column diagonally dominant M-matrix, so no
// pivot is needed and none grows).
std::vector<double> solve_banded(const Chain& chain, const Band& band, const Progress& progress);

}  // namespace corvane::exact::streaks
