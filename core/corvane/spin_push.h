// The course of a run as distributions, by pushing its probability mass forward spin by
// spin over its states: how many spins it lasts, how far below its start it falls, the
// largest stake it places. Pure C++: no Python here.
//
// A state is (balance, progression index, one running figure): the running figure is
// nothing for the spins (the spin count is the push's own clock), the lowest balance after
// a settled spin for the drawdown, the largest stake so far for the peak stake. Every
// state the run reaches is found first (refused beyond `max_states`), each with its two
// successors; then the mass on the start is pushed one spin at a time. Mass on a state
// whose guard refuses the next bet has ended there: the run settled that many spins, with
// that running figure. The push stops once the mass still under way is below the
// tolerance, or once its work reaches `max_work` state-spins.
//
// Error bound. Each chance is a sum of products of at most T + 1 factors (T the spins
// pushed), each of the 13/37 or 24/37 of one spin, formed in doubles: a relative error of
// at most (2T + 2) eps on each path's mass, and T more additions where one value collects
// the mass of many spins. So the chance of any set of values is off by at most the mass
// still under way (it may end anywhere) plus (3T + 8) eps.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/exact_chain.h"

namespace corvane::exact {

// What the push measures, in this order everywhere.
enum class Measure : int { Spins = 0, Drawdown = 1, PeakStake = 2 };
inline constexpr std::array<const char*, 3> kMeasureNames = {"spins", "drawdown", "peak_stake"};

// The push stops once the mass under way is below this.
inline constexpr double kDefaultTolerance = 1e-12;
// State-spins the push may work through (about a minute on one core) before it stops with
// the mass under way in its bound.
inline constexpr std::uint64_t kDefaultMaxWork = 20'000'000'000;

struct PushLimits {
    std::uint64_t max_states = kDefaultMaxStates;
    double tolerance = kDefaultTolerance;
    std::uint64_t max_work = kDefaultMaxWork;
};

struct Spread {
    Measure measure = Measure::Spins;
    // The value (spins, or cents) with its chance, in increasing value order.
    std::vector<std::pair<std::int64_t, double>> distribution;
    double under_way = 0;  // mass not ended when the push stopped
    // Proven bound on the error of the chance of any set of values.
    double error_bound = 0;
    std::uint64_t spins = 0;   // spins pushed
    std::uint64_t states = 0;  // states reached, the running figure included
};

}  // namespace corvane::exact
