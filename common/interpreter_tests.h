// The interpreter's own truth and membership tests, raising what they raise.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane {

namespace py = pybind11;

// `bool(value)`; an exception from __bool__ or __len__ propagates.
inline bool truthy(py::handle value) {
    const int answer = PyObject_IsTrue(value.ptr());
    if (answer < 0) throw py::error_already_set();
    return answer != 0;
}

// `item in container`.
inline bool contains(py::handle container, py::handle item) {
    const int answer = PySequence_Contains(container.ptr(), item.ptr());
    if (answer < 0) throw py::error_already_set();
    return answer != 0;
}

}  // namespace corvane
