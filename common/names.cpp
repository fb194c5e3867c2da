// Module-level name lookup: the module's namespace, then the builtins, as Python reads globals.
#include "names.h"

namespace corvane {

py::object lookup(const char* name) {
    auto text = py::reinterpret_steal<py::object>(PyUnicode_FromString(name));
    if (!text) throw py::error_already_set();
    return lookup(text);
}

py::object lookup(py::handle name) {
    if (PyObject* value = PyDict_GetItemWithError(module_state().namespace_dict.ptr(), name.ptr()))
        return py::reinterpret_borrow<py::object>(value);
    if (PyErr_Occurred()) throw py::error_already_set();
    if (PyObject* builtins = PyEval_GetBuiltins()) {
        if (PyObject* value = PyDict_GetItemWithError(builtins, name.ptr()))
            return py::reinterpret_borrow<py::object>(value);
        if (PyErr_Occurred()) throw py::error_already_set();
    }
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name.ptr());
    throw py::error_already_set();
}

py::object interned(const char* text) {
    auto name = py::reinterpret_steal<py::object>(PyUnicode_InternFromString(text));
    if (!name) throw py::error_already_set();
    return name;
}

}  // namespace corvane
