// Module definition shared by both extension modules: multi-phase initialisation
// whose exec step runs once per process. The host loads each module into its one
// interpreter; a second interpreter or a second exec (re-import after removal from
// sys.modules, importlib.reload) is refused with ImportError instead of building a
// second copy whose functions would share the first copy's process-wide state.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>

namespace single_init {

namespace py = pybind11;

using InitFunction = void (*)(py::module_ &);

// Runs `init` on the fresh module object `pm`, at most once successfully per process.
// Errors raised by `init` (a host module that fails to import, say) reach the importer
// unchanged, so a missing module is reported by the interpreter's own error naming it.
inline int exec_once(PyObject *pm, const char *name, bool &initialised, InitFunction init) {
    if (initialised) {
        PyErr_Format(PyExc_ImportError,
                     "%s is already initialised in this process and cannot be initialised again",
                     name);
        return -1;
    }
    try {
        pybind11::detail::get_internals();
        auto m = py::reinterpret_borrow<py::module_>(pm);
        init(m);
        initialised = true;
        return 0;
    } catch (py::error_already_set &e) {
        e.restore();
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    return -1;
}

}  // namespace single_init

// Defines PyInit_<name> with an exec slot that calls `init_function(py::module_&)` and a
// slot that keeps the module out of sub-interpreters.
#define SINGLE_INIT_MODULE(name, init_function)                                              \
    static bool name##_initialised = false;                                                  \
    static int name##_exec(PyObject *pm) {                                                   \
        return ::single_init::exec_once(pm, #name, name##_initialised, init_function);       \
    }                                                                                        \
    extern "C" PYBIND11_EXPORT PyObject *PyInit_##name() {                                   \
        static PyModuleDef_Slot slots[] = {                                                  \
            {Py_mod_exec, reinterpret_cast<void *>(&name##_exec)},                           \
            {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},      \
            {0, nullptr}};                                                                   \
        static PyModuleDef def = {PyModuleDef_HEAD_INIT, #name, nullptr, 0,      nullptr,     \
                                  slots,                 nullptr, nullptr, nullptr};           \
        return PyModuleDef_Init(&def);                                                       \
    }
