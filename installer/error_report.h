// The one line the installer prints for an error it does not let through.
#pragma once

#include <pybind11/pybind11.h>

#include "../common/in_order.h"
#include "../common/names.h"

namespace corvane::installer {

namespace py = pybind11;

// "An error occurred: " and the error's text as str() gives it, through the built-in print.
inline void report_error(const py::error_already_set& error) {
    py::object print = corvane::lookup("print");
    py::object message = py::str("An error occurred: {}").format(error.value());
    corvane::call(print, message);
}

}  // namespace corvane::installer
