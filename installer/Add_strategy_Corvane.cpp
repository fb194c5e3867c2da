// The installer module: patches the host's page files when it is imported.
#include <pybind11/pybind11.h>

#include "../common/single_init_module.h"

namespace py = pybind11;

namespace {

void init_installer_module(py::module_ &m) {
    m.attr("os") = py::module_::import("os");
    m.attr("sys") = py::module_::import("sys");
}

}  // namespace

SINGLE_INIT_MODULE(Add_strategy_Corvane, init_installer_module)
