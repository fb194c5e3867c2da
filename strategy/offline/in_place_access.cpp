// The layout probe and the in-place reads and writes of the generator's state.
#include "in_place_access.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace corvane::offline {

namespace {

unsigned char* bytes_of(PyObject* instance) { return reinterpret_cast<unsigned char*>(instance); }

std::int32_t int_at(PyObject* instance, std::size_t offset) {
    std::int32_t value;
    std::memcpy(&value, bytes_of(instance) + offset, sizeof value);
    return value;
}

}  // namespace

std::optional<InPlaceAccess> InPlaceAccess::probe(PyObject* instance,
                                                  const StateTupleAccess& tuple) {
    const MersenneTwister current = tuple.read(instance);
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
    for (std::size_t at = sizeof(PyObject); at + sizeof(std::int32_t) <= size;
         at += alignof(std::int32_t)) {
        const bool inside_words =
            at + sizeof(std::int32_t) > *words_offset && at < *words_offset + kBytes;
        if (!inside_words && int_at(instance, at) == static_cast<std::int32_t>(current.position()))
            candidates.push_back(at);
    }
    const std::size_t other = current.position() == 311 ? 312 : 311;
    try {
        tuple.set(instance, current.words(), other);
        std::erase_if(candidates, [&](std::size_t at) {
            return int_at(instance, at) != static_cast<std::int32_t>(other);
        });
    } catch (...) {
        // Whatever failed, the generator goes back to where its user left it.
        tuple.set(instance, current.words(), current.position());
        throw;
    }
    tuple.set(instance, current.words(), current.position());
    if (candidates.size() != 1) return std::nullopt;
    return InPlaceAccess(tuple, *words_offset, candidates.front());
}

std::optional<GeneratorMemory> InPlaceAccess::memory(PyObject* instance) const {
    unsigned char* bytes = bytes_of(instance);
    return GeneratorMemory{reinterpret_cast<std::uint32_t*>(bytes + words_offset_),
                           reinterpret_cast<std::int32_t*>(bytes + position_offset_)};
}

MersenneTwister InPlaceAccess::read(PyObject* instance) const {
    MersenneTwister::Words words;
    std::memcpy(words.data(), bytes_of(instance) + words_offset_, sizeof words);
    const std::int32_t position = int_at(instance, position_offset_);
    if (position < 0 || position > static_cast<std::int32_t>(MersenneTwister::kWords))
        return tuple_->read(instance);
    return MersenneTwister(words, static_cast<std::size_t>(position));
}

void InPlaceAccess::write(PyObject* instance, const MersenneTwister& generator) const {
    unsigned char* bytes = bytes_of(instance);
    std::memcpy(bytes + words_offset_, generator.words().data(), sizeof(MersenneTwister::Words));
    const auto position = static_cast<std::int32_t>(generator.position());
    std::memcpy(bytes + position_offset_, &position, sizeof position);
}

}  // namespace corvane::offline
