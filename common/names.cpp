#include "names.h"

namespace corvane {

namespace {
// Strong reference, deliberately never released: the module is initialised once per
// process and lives as long as the interpreter.
PyObject *module_namespace = nullptr;
}  // namespace

void bind_namespace(py::module_ &module) {
    py::dict ns = module.attr("__dict__");
    module_namespace = ns.release().ptr();
}

py::object lookup(const char *name) {
    if (PyObject *value = PyDict_GetItemString(module_namespace, name)) {
        return py::reinterpret_borrow<py::object>(value);
    }
    if (PyObject *builtins = PyEval_GetBuiltins()) {
        if (PyObject *value = PyDict_GetItemString(builtins, name)) {
            return py::reinterpret_borrow<py::object>(value);
        }
    }
    PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
    throw py::error_already_set();
}

}  // namespace corvane
