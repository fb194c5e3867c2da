// One interface for reaching the interpreter's generator state, with two ways behind it:
// the state tuple (state_tuple_access.h) and the object's own memory (in_place_access.h).
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

#include "corvane/mersenne_twister.h"

namespace corvane::offline {

// The generator's own words and position inside its object: drawing can work on them in
// place, writing nothing but the position back.
struct GeneratorMemory {
    std::uint32_t* words;    // 624 of them
    std::int32_t* position;  // 0 to 624
};

class GeneratorAccess {
  public:
    virtual ~GeneratorAccess() = default;

    // The words and position in place, where this way reaches them; nullopt otherwise.
    virtual std::optional<GeneratorMemory> memory(PyObject* instance) const = 0;

    // Copies of the state, out of the generator and back into it.
    virtual MersenneTwister read(PyObject* instance) const = 0;
    virtual void write(PyObject* instance, const MersenneTwister& generator) const = 0;
};

}  // namespace corvane::offline
