// Module definition shared by both extension modules: multi-phase initialisation whose exec
// step runs once per process and makes the module's state. The host loads each module into
// its one interpreter; a second interpreter or a second exec (re-import after removal from
// sys.modules, importlib.reload) is refused with ImportError instead of building a second
// copy whose functions would share the first copy's state.
//
// pybind11's own PYBIND11_MODULE cannot be used: its definition has no room for a state
// (m_size 0, no m_free) and it lets a second exec succeed with the cached module.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>

#include "module_state.h"

namespace corvane::single_init {

namespace py = pybind11;

using InitFunction = void (*)(py::module_&);

// The module's slot holds a pointer to its state, so that the state can be a C++ object
// with members that release their references when it is destroyed.
inline corvane::ModuleState** state_slot(PyObject* module) {
    return static_cast<corvane::ModuleState**>(PyModule_GetState(module));
}

// Makes the state of the fresh module object `pm` and runs `init` on it, at most once
// successfully per process. Errors raised by `init` (a host module that fails to import,
// say) reach the importer unchanged, so a missing module is reported by the interpreter's
// own error naming it.
template <class State>
int exec_once(PyObject* pm, const char* name, bool& initialised, InitFunction init) {
    if (initialised) {
        PyErr_Format(PyExc_ImportError,
                     "%s is already initialised in this process and cannot be initialised again",
                     name);
        return -1;
    }
    try {
        auto m = py::reinterpret_borrow<py::module_>(pm);
        corvane::ModuleState* state = new State();
        *state_slot(pm) = state;
        state->namespace_dict = m.attr("__dict__");
        corvane::loaded_module_state = state;
        init(m);
        initialised = true;
        return 0;
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    // The failed module object is freed by the importer, and its state with it.
    corvane::loaded_module_state = nullptr;
    return -1;
}

inline int traverse_state(PyObject* module, visitproc visit, void* arg) {
    corvane::ModuleState** slot = state_slot(module);
    return slot != nullptr && *slot != nullptr ? (*slot)->traverse(visit, arg) : 0;
}

// Breaks the reference cycles through the state when the collector frees the module: the
// state goes with every reference it holds, and a function of the module called later
// finds no state (RuntimeError) rather than a half-cleared one.
inline int clear_state(PyObject* module) {
    corvane::ModuleState** slot = state_slot(module);
    if (slot == nullptr || *slot == nullptr) return 0;
    if (corvane::loaded_module_state == *slot) corvane::loaded_module_state = nullptr;
    delete *slot;
    *slot = nullptr;
    return 0;
}

inline void free_state(void* module) { clear_state(static_cast<PyObject*>(module)); }

}  // namespace corvane::single_init

// Defines PyInit_<name> with an exec slot that makes a `State` (derived from
// corvane::ModuleState) and calls `init_function(py::module_&)`, a slot that keeps the
// module out of sub-interpreters, and the state's traverse, clear and free beside them.
#define SINGLE_INIT_MODULE(name, State, init_function)                                  \
    static bool name##_initialised = false;                                             \
    static int name##_exec(PyObject* pm) {                                              \
        return ::corvane::single_init::exec_once<State>(pm, #name, name##_initialised,  \
                                                        init_function);                 \
    }                                                                                   \
    extern "C" PYBIND11_EXPORT PyObject* PyInit_##name() {                              \
        static PyModuleDef_Slot slots[] = {                                             \
            {Py_mod_exec, reinterpret_cast<void*>(&name##_exec)},                       \
            {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED}, \
            {0, nullptr}};                                                              \
        static PyModuleDef def = {                                                      \
            .m_base = PyModuleDef_HEAD_INIT,                                            \
            .m_name = #name,                                                            \
            .m_doc = nullptr,                                                           \
            .m_size = sizeof(::corvane::ModuleState*),                                  \
            .m_methods = nullptr,                                                       \
            .m_slots = slots,                                                           \
            .m_traverse = &::corvane::single_init::traverse_state,                      \
            .m_clear = &::corvane::single_init::clear_state,                            \
            .m_free = &::corvane::single_init::free_state,                              \
        };                                                                              \
        return PyModuleDef_Init(&def);                                                  \
    }
