// The interpreter's random generator as the native draws use it: whether
// random.randint(0, 36), as the module's functions would call it now, still runs the
// stock code on the stock generator; and its Mersenne Twister state, read out and
// written back so that the interpreter sees the same state it would have reached.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

#include "mersenne_twister.h"

namespace corvane::offline {

namespace py = pybind11;

// Remembers the generator objects bound when the module loads (its `random` name).
void remember_stock_generator(py::module_ &m);

// The generator instance (borrowed) when nothing on the way from the module's `random`
// name to the generator's bits has been replaced since load; nullptr otherwise, and
// also when a name is missing (the interpreter-backed path then raises as it should).
PyObject *stock_generator_instance();

// The generator's own words and position, where their place in the object is known:
// drawing can then work on them in place, writing nothing but the position back.
struct GeneratorMemory {
    std::uint32_t *words;    // 624 of them
    std::int32_t *position;  // 0 to 624
};
std::optional<GeneratorMemory> generator_memory(PyObject *instance);

// Whether the layout found in the object is used (the default) or ignored, as if it had
// not been found: then every state goes through the state tuple.
bool known_layout_used();
void use_known_layout(bool use);

// Copies of the state, through the object's memory or else its state tuple.
MersenneTwister read_generator(PyObject *instance);
void write_generator(PyObject *instance, const MersenneTwister &generator);

}  // namespace corvane::offline
