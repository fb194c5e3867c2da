// Spins drawn natively from the interpreter's generator, a block's kept draws at a time.
//
// The draws work on the generator's own words in place (or on a copy where their place
// in the object is unknown) and keep its position to themselves meanwhile. Before any
// Python code can run (a signal handler, every so many refills) the position is written
// back to where drawing one number at a time would have left it, and afterwards the
// state is read again, so a handler sees the true state and what it does to it holds.
// When a handler has replaced anything on the way to the generator, every further spin
// is drawn through the interpreter instead.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "corvane/generator_block.h"
#include "corvane/mersenne_twister.h"

namespace corvane::offline {

namespace py = pybind11;

class NativeDraws {
  public:
    // `instance`: the stock generator (see stock_generator_instance). `interpreter_draw`
    // draws one spin through the interpreter's names and says whether it won.
    NativeDraws(PyObject* instance, bool (*interpreter_draw)())
        : instance_(instance), interpreter_draw_(interpreter_draw) {}

    NativeDraws(const NativeDraws&) = delete;
    NativeDraws& operator=(const NativeDraws&) = delete;

    // The win flags (0 or 1) not drawn yet, and taking some of them.
    const std::uint8_t* flags() const { return flags_.data() + cursor_; }
    std::size_t available() const { return count_ - cursor_; }
    void use(std::size_t drawn) { cursor_ += drawn; }

    bool next_is_win() {
        if (cursor_ == count_) refill();
        return flags_[cursor_++] != 0;
    }

    // Makes new flags available; call only when every flag has been drawn. May run
    // Python code (and raise what it raises).
    void refill();

    // Whether Python code may have run since the last time this was asked.
    bool python_ran() {
        const bool ran = python_ran_;
        python_ran_ = false;
        return ran;
    }

    // Leaves the interpreter's generator exactly where drawing through it would have:
    // call at the end, also after a failure.
    void write_back();

  private:
    static constexpr std::size_t kWords = MersenneTwister::kWords;
    // About 23,000 spins: signals act within a tenth of a millisecond, and the checks
    // (with the look-ups that follow them) cost nothing to speak of.
    static constexpr unsigned kRefillsBetweenSignalChecks = 64;

    void read_state();
    void let_signals_act();
    std::size_t settled_position() const;

    PyObject* instance_;
    bool (*interpreter_draw_)();
    bool started_ = false;          // the state has been read
    bool native_ = true;            // false once something on the way was replaced
    bool state_in_object_ = false;  // the object holds the current state, nothing to write
    bool python_ran_ = false;
    std::uint32_t* words_ = nullptr;              // the object's own words, or copy_
    std::int32_t* position_in_object_ = nullptr;  // null when working on copy_
    MersenneTwister::Words copy_;
    std::size_t position_ = 0;   // the next word, as of the start of the flags
    std::size_t from_ = 0;       // the word the flags start from
    std::size_t last_kept_ = 0;  // the word of the last flag
    std::size_t count_ = 0;
    std::size_t cursor_ = 0;
    unsigned refills_until_check_ = kRefillsBetweenSignalChecks;
    std::array<std::uint8_t, kDrawRoom> flags_;
};

}  // namespace corvane::offline
