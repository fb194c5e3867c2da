// The stock generator remembered at load, the check that it is still what the module's
// names lead to, and the choice between the two ways to its state.
#include "interpreter_generator.h"

#include <utility>

#include "../../common/names.h"
#include "../strategy_state.h"

namespace corvane::offline {

namespace {

OfflineState& offline_state() { return module_state<StrategyState>().offline; }

py::object attribute_or_none(py::handle object, py::handle name) {
    PyObject* value = PyObject_GetAttr(object.ptr(), name.ptr());
    if (value == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
        return py::none();
    }
    return py::reinterpret_steal<py::object>(value);
}

bool class_steps_unchanged(const OfflineState& state) {
    const auto& names = state.steps_on_the_way;
    for (std::size_t step = 0; step < names.size(); ++step)
        if (attribute_or_none(state.stock.type, names[step]).ptr() !=
            state.stock.class_steps[step].ptr())
            return false;
    return true;
}

// An attribute set on the instance itself would shadow the class's method.
bool instance_shadows_nothing(const OfflineState& state) {
    auto dict = py::reinterpret_steal<py::object>(
        PyObject_GenericGetDict(state.stock.instance.ptr(), nullptr));
    if (!dict) throw py::error_already_set();
    for (const py::object& name : state.steps_on_the_way) {
        if (PyDict_GetItemWithError(dict.ptr(), name.ptr()) != nullptr) return false;
        if (PyErr_Occurred()) throw py::error_already_set();
    }
    return true;
}

// Test switch: whether a layout found in the object is used.
bool layout_used = true;

}  // namespace

int StockGenerator::traverse(visitproc visit, void* arg) const {
    for (const py::object* object : {&module, &randint, &instance, &type}) Py_VISIT(object->ptr());
    for (const py::object& step : class_steps) Py_VISIT(step.ptr());
    return tuple ? tuple->traverse(visit, arg) : 0;
}

void remember_stock_generator(py::module_& m) {
    OfflineState& state = offline_state();
    py::object random = m.attr("random");
    py::object randint = random.attr("randint");
    py::object type = random.attr("Random");
    py::object instance = py::getattr(randint, "__self__", py::none());
    if (Py_TYPE(instance.ptr()) != reinterpret_cast<PyTypeObject*>(type.ptr())) return;
    py::object base = type.attr("__base__");
    StockGenerator& stock = state.stock;
    const auto& names = state.steps_on_the_way;
    for (std::size_t step = 0; step < names.size(); ++step)
        stock.class_steps[step] = attribute_or_none(type, names[step]);
    stock.tuple.emplace(base.attr("getstate"), base.attr("setstate"));
    stock.module = std::move(random);
    stock.randint = std::move(randint);
    stock.instance = std::move(instance);
    stock.type = std::move(type);
}

PyObject* stock_generator_instance() {
    const OfflineState& state = offline_state();
    const StockGenerator& stock = state.stock;
    if (!stock.module) return nullptr;
    try {
        if (lookup(state.random).ptr() != stock.module.ptr()) return nullptr;
        if (attribute_or_none(stock.module, state.steps_on_the_way[0]).ptr() != stock.randint.ptr())
            return nullptr;
        if (Py_TYPE(stock.instance.ptr()) != reinterpret_cast<PyTypeObject*>(stock.type.ptr()))
            return nullptr;
        if (!class_steps_unchanged(state) || !instance_shadows_nothing(state)) return nullptr;
    } catch (py::error_already_set&) {
        return nullptr;  // a missing name: let the interpreter-backed path report it
    }
    return stock.instance.ptr();
}

// Only the instance remembered at load is ever read in place, and only while its type is
// still the stock one (see stock_generator_instance).
const GeneratorAccess& generator_access(PyObject* instance) {
    StockGenerator& stock = offline_state().stock;
    // Reached only through stock_generator_instance, which answers only once the stock
    // generator was remembered, and with it its state tuple.
    if (!stock.probed) {
        stock.in_place = InPlaceAccess::probe(
            instance, *stock.tuple);  // NOLINT(bugprone-unchecked-optional-access)
        stock.probed = true;
    }
    if (layout_used && stock.in_place) return *stock.in_place;
    return *stock.tuple;  // NOLINT(bugprone-unchecked-optional-access)
}

bool known_layout_used() { return layout_used; }
void use_known_layout(bool use) { layout_used = use; }

}  // namespace corvane::offline
