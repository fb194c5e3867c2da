// The state an extension module owns: made in its exec step, reached through module_state(),
// released when the module object is freed.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane {

namespace py = pybind11;

// What every module's state holds; a module with more to keep derives from it.
struct ModuleState {
    ModuleState() = default;
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;
    virtual ~ModuleState() = default;

    // The namespace the module's functions read their names from when they run.
    py::dict namespace_dict;

    // Shows the garbage collector every object the state holds.
    virtual int traverse(visitproc visit, void* arg) const {
        Py_VISIT(namespace_dict.ptr());
        return 0;
    }
};

// The state of the one module object this binary has loaded (it is loaded once per process,
// into one interpreter); nullptr before its exec step and once the module is freed. Borrowed:
// the module owns the state. Read through module_state() only.
extern ModuleState* loaded_module_state;

// The one way to the module's state, as the module's own type of state.
template <class State = ModuleState>
State& module_state() {
    if (loaded_module_state == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "the module's state has been released with the module");
        throw py::error_already_set();
    }
    return static_cast<State&>(*loaded_module_state);
}

}  // namespace corvane
