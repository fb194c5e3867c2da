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
    auto text = py::reinterpret_steal<py::object>(PyUnicode_FromString(name));
    if (!text) throw py::error_already_set();
    return lookup(text);
}

py::object lookup(py::handle name) {
    if (PyObject *value = PyDict_GetItemWithError(module_namespace, name.ptr()))
        return py::reinterpret_borrow<py::object>(value);
    if (PyErr_Occurred()) throw py::error_already_set();
    if (PyObject *builtins = PyEval_GetBuiltins()) {
        if (PyObject *value = PyDict_GetItemWithError(builtins, name.ptr()))
            return py::reinterpret_borrow<py::object>(value);
        if (PyErr_Occurred()) throw py::error_already_set();
    }
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name.ptr());
    throw py::error_already_set();
}

py::handle interned(const char *text) {
    PyObject *name = PyUnicode_InternFromString(text);
    if (name == nullptr) throw py::error_already_set();
    return name;  // the reference is kept, never released
}

}  // namespace corvane
