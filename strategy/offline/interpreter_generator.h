// The interpreter's random generator as the native draws use it: whether
// random.randint(0, 36), as the module's functions would call it now, still runs the
// stock code on the stock generator; and the way to its Mersenne Twister state.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <optional>

#include "generator_access.h"
#include "in_place_access.h"
#include "state_tuple_access.h"

namespace corvane::offline {

namespace py = pybind11;

// The generator objects bound when the module loads, kept in the module's state. Null
// members mean the native draws are never used.
struct StockGenerator {
    py::object module;    // the `random` module
    py::object randint;   // its randint: a method bound to the instance below
    py::object instance;  // the module's shared generator
    py::object type;      // random.Random
    // What random.Random resolves on the way from randint to the generator's bits, in the
    // order of the state's steps_on_the_way.
    std::array<py::object, 4> class_steps;
    std::optional<StateTupleAccess> tuple;
    // Probed at the first native draw (the probe moves the position and puts it back).
    bool probed = false;
    std::optional<InPlaceAccess> in_place;

    int traverse(visitproc visit, void* arg) const;
};

// Remembers the generator objects bound in the module's `random` name at load.
void remember_stock_generator(py::module_& m);

// The generator instance (borrowed) when nothing on the way from the module's `random`
// name to the generator's bits has been replaced since load; nullptr otherwise, and
// also when a name is missing (the interpreter-backed path then raises as it should).
PyObject* stock_generator_instance();

// The way to the state of the stock instance: in place where its layout was found and
// is used, else the state tuple.
const GeneratorAccess& generator_access(PyObject* instance);

// Whether the layout found in the object is used (the default) or ignored, as if it had
// not been found: then every state goes through the state tuple.
bool known_layout_used();
void use_known_layout(bool use);

}  // namespace corvane::offline
