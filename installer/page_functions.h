// The installer's insertion and removal functions, bound as module-level functions.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::installer {

namespace py = pybind11;

void bind_insertion_functions(py::module_& m);
void bind_removal_functions(py::module_& m);

}  // namespace corvane::installer
