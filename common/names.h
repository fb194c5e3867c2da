// Module-level name lookup, used by both extension modules: the strategy and the
// installer each link their own copy, bound to their own namespace.
//
// Every function of a module resolves the names it uses (Mossgate, time, random, json,
// os, the module's own functions, builtins such as print, round and open) at the moment
// it runs, exactly as a Python function reads its globals. The host and the tests rely
// on this: replacing Corvane.Mossgate or Corvane.time redirects every later call.
#pragma once

#include <pybind11/pybind11.h>

#include "module_state.h"

namespace corvane {

namespace py = pybind11;

// The value bound to `name` in the module's namespace (held by its state), else the builtin of that
// name; NameError, worded as the interpreter words it, when neither exists.
py::object lookup(const char* name);

// The same for a name made by interned() below: nothing is created or hashed anew.
py::object lookup(py::handle name);

// The interpreter's interned copy of `text`, for a module's state to hold. Look-ups by it
// reuse its hash and match the namespace's own key by identity, and type attribute
// look-ups by it hit the interpreter's method cache.
py::object interned(const char* text);

// The host's main module as currently bound in the strategy's namespace (the installer
// binds none).
inline py::object host() { return lookup("Mossgate"); }

}  // namespace corvane
