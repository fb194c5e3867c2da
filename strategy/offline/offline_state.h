// What the offline estimates keep in the strategy module's state: the names they look up on
// every call, their constants, the module's own functions as bound at load and the stock
// generator.
#pragma once

#include <pybind11/pybind11.h>

#include <array>

#include "../../common/names.h"
#include "interpreter_generator.h"

namespace corvane::offline {

namespace py = pybind11;

struct OfflineState {
    // Interned once, when the module's state is made.
    py::object random = interned("random");
    py::object randint = interned("randint");
    py::object print = interned("print");
    py::object max = interned("max");
    py::object yes = interned("yes");  // the texts a run returns
    py::object no = interned("no");
    py::object simulator_name = interned("Corvane_Simulator");
    py::object percentage_name = interned("Corvane_Percentage");
    // The names on the way from randint to the generator's bits, in that order.
    std::array<py::object, 4> steps_on_the_way{interned("randint"), interned("randrange"),
                                               interned("_randbelow"), interned("getrandbits")};

    py::object zero = py::int_(0);
    py::object one = py::int_(1);
    py::object thirteen = py::int_(13);
    py::object thirty_six = py::int_(36);

    // This module's own functions as bound at load.
    py::object loaded_simulator;
    py::object loaded_percentage;

    StockGenerator stock;

    int traverse(visitproc visit, void* arg) const {
        for (const py::object* object :
             {&random, &randint, &print, &max, &yes, &no, &simulator_name, &percentage_name, &zero,
              &one, &thirteen, &thirty_six, &loaded_simulator, &loaded_percentage})
            Py_VISIT(object->ptr());
        for (const py::object& step : steps_on_the_way) Py_VISIT(step.ptr());
        return stock.traverse(visit, arg);
    }
};

}  // namespace corvane::offline
