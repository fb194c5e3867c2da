// The generator's state read and written in place, inside the generator object's memory.
//
// What it gains: the interpreter exposes the state only as a tuple of 625 ints, whose making
// costs more than a thousand short runs. Measured with bench/estimates.py's figures and the
// state forced through the tuple: one Corvane_Simulator(1, 100, 20, 50) takes 0.5 us in
// place against 25 us through the tuple, Corvane_Percentage(1, 100, 20, 50) 0.006 ms
// against 0.031 ms, Corvane_Percentage(0.1, 100, 20, 50) 0.048 ms against 0.10 ms.
//
// How it is verified: the place of the words and of the position is found once, by the
// probe below, against what getstate reports, and the position's place is confirmed by
// moving the position through setstate and putting it back; where either is not one place
// only, no layout is assumed and the tuple is used.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>

#include "corvane/mersenne_twister.h"
#include "generator_access.h"
#include "state_tuple_access.h"

namespace corvane::offline {

class InPlaceAccess final : public GeneratorAccess {
  public:
    // The layout of `instance` found and verified through `tuple`, which also serves where
    // the position read in place is out of range; nullopt when it cannot be established.
    static std::optional<InPlaceAccess> probe(PyObject* instance, const StateTupleAccess& tuple);

    std::optional<GeneratorMemory> memory(PyObject* instance) const override;
    MersenneTwister read(PyObject* instance) const override;
    void write(PyObject* instance, const MersenneTwister& generator) const override;

  private:
    InPlaceAccess(const StateTupleAccess& tuple, std::size_t words_offset,
                  std::size_t position_offset)
        : tuple_(&tuple), words_offset_(words_offset), position_offset_(position_offset) {}

    const StateTupleAccess* tuple_;
    std::size_t words_offset_;
    std::size_t position_offset_;
};

}  // namespace corvane::offline
