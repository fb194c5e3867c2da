// The generator's state through its own getstate and setstate: a tuple of 625 ints each way.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>

#include "corvane/mersenne_twister.h"
#include "generator_access.h"

namespace corvane::offline {

namespace py = pybind11;

class StateTupleAccess final : public GeneratorAccess {
  public:
    // The underlying generator type's own state methods (no version tag, no gauss_next).
    StateTupleAccess(py::object getstate, py::object setstate)
        : getstate_(std::move(getstate)), setstate_(std::move(setstate)) {}

    std::optional<GeneratorMemory> memory(PyObject*) const override { return std::nullopt; }
    MersenneTwister read(PyObject* instance) const override;
    void write(PyObject* instance, const MersenneTwister& generator) const override;

    // Sets the words and a position of the caller's choosing.
    void set(PyObject* instance, const MersenneTwister::Words& words, std::size_t position) const;

    int traverse(visitproc visit, void* arg) const {
        Py_VISIT(getstate_.ptr());
        Py_VISIT(setstate_.ptr());
        return 0;
    }

  private:
    py::object getstate_;
    py::object setstate_;
};

}  // namespace corvane::offline
