#include "interpreter_generator.h"

#include "../names.h"

namespace corvane::offline {

namespace {

// Strong references, deliberately never released: the module lives as long as the
// interpreter. Null members mean the native draws are never used.
struct StockGenerator {
    PyObject *module = nullptr;    // the `random` module
    PyObject *randint = nullptr;   // its randint: a method bound to the instance below
    PyObject *instance = nullptr;  // the module's shared generator
    PyObject *type = nullptr;      // random.Random
    // What random.Random resolves on the way from randint to the generator's bits.
    PyObject *randint_function = nullptr;
    PyObject *randrange = nullptr;
    PyObject *randbelow = nullptr;
    PyObject *getrandbits = nullptr;
    // The underlying generator's own state methods (no version tag, no gauss_next).
    PyObject *getstate = nullptr;
    PyObject *setstate = nullptr;
};

StockGenerator stock;

constexpr const char *kStepsOnTheWay[] = {"randint", "randrange", "_randbelow", "getrandbits"};

PyObject *keep(py::object object) { return object.release().ptr(); }

py::object attribute_or_none(py::handle object, const char *name) {
    return py::getattr(object, name, py::none());
}

bool class_steps_unchanged() {
    py::handle type(stock.type);
    return attribute_or_none(type, "randint").ptr() == stock.randint_function &&
           attribute_or_none(type, "randrange").ptr() == stock.randrange &&
           attribute_or_none(type, "_randbelow").ptr() == stock.randbelow &&
           attribute_or_none(type, "getrandbits").ptr() == stock.getrandbits;
}

// An attribute set on the instance itself would shadow the class's method.
bool instance_shadows_nothing() {
    auto dict = py::reinterpret_steal<py::object>(PyObject_GenericGetDict(stock.instance, nullptr));
    if (!dict) throw py::error_already_set();
    for (const char *name : kStepsOnTheWay)
        if (PyDict_GetItemString(dict.ptr(), name) != nullptr) return false;
    return true;
}

}  // namespace

void remember_stock_generator(py::module_ &m) {
    py::object random = m.attr("random");
    py::object randint = random.attr("randint");
    py::object type = random.attr("Random");
    py::object instance = attribute_or_none(randint, "__self__");
    if (Py_TYPE(instance.ptr()) != reinterpret_cast<PyTypeObject *>(type.ptr())) return;
    py::object base = type.attr("__base__");
    stock.randint_function = keep(attribute_or_none(type, "randint"));
    stock.randrange = keep(attribute_or_none(type, "randrange"));
    stock.randbelow = keep(attribute_or_none(type, "_randbelow"));
    stock.getrandbits = keep(attribute_or_none(type, "getrandbits"));
    stock.getstate = keep(base.attr("getstate"));
    stock.setstate = keep(base.attr("setstate"));
    stock.module = keep(random);
    stock.randint = keep(randint);
    stock.instance = keep(instance);
    stock.type = keep(type);
}

PyObject *stock_generator_instance() {
    if (stock.module == nullptr) return nullptr;
    try {
        if (lookup("random").ptr() != stock.module) return nullptr;
        if (attribute_or_none(py::handle(stock.module), "randint").ptr() != stock.randint)
            return nullptr;
        if (Py_TYPE(stock.instance) != reinterpret_cast<PyTypeObject *>(stock.type)) return nullptr;
        if (!class_steps_unchanged() || !instance_shadows_nothing()) return nullptr;
    } catch (py::error_already_set &) {
        return nullptr;  // a missing name: let the interpreter-backed path report it
    }
    return stock.instance;
}

MersenneTwister read_generator(PyObject *instance) {
    py::object state = py::handle(stock.getstate)(py::handle(instance));
    if (!PyTuple_Check(state.ptr()) ||
        PyTuple_GET_SIZE(state.ptr()) != MersenneTwister::kWords + 1)
        throw py::value_error("unexpected state of the random generator");
    MersenneTwister::Words words{};
    for (std::size_t i = 0; i < MersenneTwister::kWords; ++i) {
        const unsigned long word = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(state.ptr(), i));
        if (word == static_cast<unsigned long>(-1) && PyErr_Occurred()) throw py::error_already_set();
        words[i] = static_cast<std::uint32_t>(word);
    }
    const Py_ssize_t position =
        PyLong_AsSsize_t(PyTuple_GET_ITEM(state.ptr(), MersenneTwister::kWords));
    if (position == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (position < 0 || position > static_cast<Py_ssize_t>(MersenneTwister::kWords))
        throw py::value_error("unexpected position in the random generator's state");
    return MersenneTwister(words, static_cast<std::size_t>(position));
}

void write_generator(PyObject *instance, const MersenneTwister &generator) {
    py::tuple state(MersenneTwister::kWords + 1);
    for (std::size_t i = 0; i < MersenneTwister::kWords; ++i)
        state[i] = py::int_(static_cast<unsigned long>(generator.words()[i]));
    state[MersenneTwister::kWords] = py::int_(generator.position());
    py::handle(stock.setstate)(py::handle(instance), state);
}

}  // namespace corvane::offline
