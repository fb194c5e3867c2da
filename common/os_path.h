// `os.path.<name>` of a module's `os`: the function a caller fetches before it evaluates the
// arguments of the call, as the interpreter does for `os.path.join(folder, name)`. Fetched
// anew each time, so that an `os` or `os.path` replaced in the meantime is the one used.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane {

namespace py = pybind11;

inline py::object os_path(const py::object& os, const char* name) {
    return py::getattr(py::getattr(os, "path"), name);
}

}  // namespace corvane
