#include "interpreter_generator.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "../../common/names.h"

namespace corvane::offline {

namespace {

// Strong references, deliberately never released: the module lives as long as the
// interpreter. Null members mean the native draws are never used.
struct StockGenerator {
    PyObject *module = nullptr;    // the `random` module
    PyObject *randint = nullptr;   // its randint: a method bound to the instance below
    PyObject *instance = nullptr;  // the module's shared generator
    PyObject *type = nullptr;      // random.Random
    // What random.Random resolves on the way from randint to the generator's bits, in
    // the order of steps_on_the_way.
    std::array<PyObject *, 4> class_steps{};
    // The underlying generator's own state methods (no version tag, no gauss_next).
    PyObject *getstate = nullptr;
    PyObject *setstate = nullptr;
};

StockGenerator stock;

// The names on the way from randint to the generator's bits, in that order, made once.
const std::array<py::handle, 4> &steps_on_the_way() {
    static const std::array<py::handle, 4> names{interned("randint"), interned("randrange"),
                                                 interned("_randbelow"), interned("getrandbits")};
    return names;
}

PyObject *keep(py::object object) { return object.release().ptr(); }

py::object attribute_or_none(py::handle object, py::handle name) {
    PyObject *value = PyObject_GetAttr(object.ptr(), name.ptr());
    if (value == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
        return py::none();
    }
    return py::reinterpret_steal<py::object>(value);
}

bool class_steps_unchanged() {
    const auto &names = steps_on_the_way();
    for (std::size_t step = 0; step < names.size(); ++step)
        if (attribute_or_none(py::handle(stock.type), names[step]).ptr() != stock.class_steps[step])
            return false;
    return true;
}

// An attribute set on the instance itself would shadow the class's method.
bool instance_shadows_nothing() {
    auto dict = py::reinterpret_steal<py::object>(PyObject_GenericGetDict(stock.instance, nullptr));
    if (!dict) throw py::error_already_set();
    for (py::handle name : steps_on_the_way()) {
        if (PyDict_GetItemWithError(dict.ptr(), name.ptr()) != nullptr) return false;
        if (PyErr_Occurred()) throw py::error_already_set();
    }
    return true;
}

}  // namespace

void remember_stock_generator(py::module_ &m) {
    py::object random = m.attr("random");
    py::object randint = random.attr("randint");
    py::object type = random.attr("Random");
    py::object instance = py::getattr(randint, "__self__", py::none());
    if (Py_TYPE(instance.ptr()) != reinterpret_cast<PyTypeObject *>(type.ptr())) return;
    py::object base = type.attr("__base__");
    const auto &names = steps_on_the_way();
    for (std::size_t step = 0; step < names.size(); ++step)
        stock.class_steps[step] = keep(attribute_or_none(type, names[step]));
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
        static const py::handle random = interned("random");
        if (lookup(random).ptr() != stock.module) return nullptr;
        if (attribute_or_none(py::handle(stock.module), steps_on_the_way()[0]).ptr() != stock.randint)
            return nullptr;
        if (Py_TYPE(stock.instance) != reinterpret_cast<PyTypeObject *>(stock.type)) return nullptr;
        if (!class_steps_unchanged() || !instance_shadows_nothing()) return nullptr;
    } catch (py::error_already_set &) {
        return nullptr;  // a missing name: let the interpreter-backed path report it
    }
    return stock.instance;
}

namespace {

// Where, inside the generator object, its words and its position are kept. The
// interpreter exposes the state only as a tuple of 625 ints, whose creation costs more
// than a thousand short runs; so the place of the same numbers in the object's own
// memory is found once (and verified by changing the position through setstate and
// putting it back), and then read and written directly. When that cannot be
// established, the tuple is used.
struct StateLayout {
    std::size_t words_offset;
    std::size_t position_offset;
};

MersenneTwister state_through_tuple(PyObject *instance) {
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

void set_state_through_tuple(PyObject *instance, const MersenneTwister::Words &words,
                             std::size_t position) {
    auto state = py::reinterpret_steal<py::object>(PyTuple_New(MersenneTwister::kWords + 1));
    if (!state) throw py::error_already_set();
    for (std::size_t i = 0; i <= MersenneTwister::kWords; ++i) {
        PyObject *item = i < MersenneTwister::kWords ? PyLong_FromUnsignedLong(words[i])
                                                     : PyLong_FromSize_t(position);
        if (item == nullptr) throw py::error_already_set();
        PyTuple_SET_ITEM(state.ptr(), i, item);
    }
    py::handle(stock.setstate)(py::handle(instance), state);
}

const unsigned char *bytes_of(PyObject *instance) {
    return reinterpret_cast<const unsigned char *>(instance);
}

std::int32_t int_at(PyObject *instance, std::size_t offset) {
    std::int32_t value;
    std::memcpy(&value, bytes_of(instance) + offset, sizeof value);
    return value;
}

std::optional<StateLayout> find_layout(PyObject *instance) {
    const MersenneTwister current = state_through_tuple(instance);
    const auto size = static_cast<std::size_t>(Py_TYPE(instance)->tp_base->tp_basicsize);
    constexpr std::size_t kBytes = sizeof(MersenneTwister::Words);
    std::optional<std::size_t> words_offset;
    for (std::size_t at = sizeof(PyObject); at + kBytes <= size; at += alignof(std::uint32_t)) {
        if (std::memcmp(bytes_of(instance) + at, current.words().data(), kBytes) != 0) continue;
        if (words_offset) return std::nullopt;  // not one place only: do not guess
        words_offset = at;
    }
    if (!words_offset) return std::nullopt;

    // The position: the one place outside the words that holds it now and follows a
    // change made through setstate.
    std::vector<std::size_t> candidates;
    for (std::size_t at = sizeof(PyObject); at + sizeof(std::int32_t) <= size; at += alignof(std::int32_t)) {
        const bool inside_words = at + sizeof(std::int32_t) > *words_offset && at < *words_offset + kBytes;
        if (!inside_words && int_at(instance, at) == static_cast<std::int32_t>(current.position()))
            candidates.push_back(at);
    }
    const std::size_t other = current.position() == 311 ? 312 : 311;
    try {
        set_state_through_tuple(instance, current.words(), other);
        std::erase_if(candidates, [&](std::size_t at) { return int_at(instance, at) != static_cast<std::int32_t>(other); });
    } catch (...) {
        // Whatever failed, the generator goes back to where its user left it.
        set_state_through_tuple(instance, current.words(), current.position());
        throw;
    }
    set_state_through_tuple(instance, current.words(), current.position());
    if (candidates.size() != 1) return std::nullopt;
    const std::size_t position_offset = candidates.front();
    return StateLayout{*words_offset, position_offset};
}

// Found at the first native draw; only the instance remembered at load is ever read this
// way, and only while its type is still the stock one (see stock_generator_instance).
bool layout_used = true;

const std::optional<StateLayout> &layout_of(PyObject *instance) {
    static const std::optional<StateLayout> layout = find_layout(instance);
    static const std::optional<StateLayout> none;
    return layout_used ? layout : none;
}

}  // namespace

bool known_layout_used() { return layout_used; }
void use_known_layout(bool use) { layout_used = use; }

std::optional<GeneratorMemory> generator_memory(PyObject *instance) {
    const auto &layout = layout_of(instance);
    if (!layout) return std::nullopt;
    auto *bytes = reinterpret_cast<unsigned char *>(instance);
    return GeneratorMemory{reinterpret_cast<std::uint32_t *>(bytes + layout->words_offset),
                           reinterpret_cast<std::int32_t *>(bytes + layout->position_offset)};
}

MersenneTwister read_generator(PyObject *instance) {
    const auto &layout = layout_of(instance);
    if (!layout) return state_through_tuple(instance);
    MersenneTwister::Words words;
    std::memcpy(words.data(), bytes_of(instance) + layout->words_offset, sizeof words);
    const std::int32_t position = int_at(instance, layout->position_offset);
    if (position < 0 || position > static_cast<std::int32_t>(MersenneTwister::kWords))
        return state_through_tuple(instance);
    return MersenneTwister(words, static_cast<std::size_t>(position));
}

void write_generator(PyObject *instance, const MersenneTwister &generator) {
    const auto &layout = layout_of(instance);
    if (!layout) return set_state_through_tuple(instance, generator.words(), generator.position());
    auto *bytes = reinterpret_cast<unsigned char *>(instance);
    std::memcpy(bytes + layout->words_offset, generator.words().data(), sizeof(MersenneTwister::Words));
    const auto position = static_cast<std::int32_t>(generator.position());
    std::memcpy(bytes + layout->position_offset, &position, sizeof position);
}

}  // namespace corvane::offline
