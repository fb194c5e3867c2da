// Drawing natively: reading the generator's state, refilling the win flags, writing back.
#include "native_draws.h"

#include "interpreter_generator.h"

namespace corvane::offline {

void NativeDraws::read_state() {
    const GeneratorAccess& access = generator_access(instance_);
    if (const auto memory = access.memory(instance_)) {
        const std::int32_t position = *memory->position;
        if (position >= 0 && position <= static_cast<std::int32_t>(kWords)) {
            words_ = memory->words;
            position_in_object_ = memory->position;
            position_ = static_cast<std::size_t>(position);
            return;
        }
    }
    const MersenneTwister state = access.read(instance_);
    copy_ = state.words();
    words_ = copy_.data();
    position_in_object_ = nullptr;
    position_ = state.position();
}

std::size_t NativeDraws::settled_position() const {
    if (cursor_ == count_) return last_kept_ + 1;
    if (cursor_ == 0) return from_;
    return position_after_draws(words_, from_, cursor_);
}

void NativeDraws::write_back() {
    if (!started_ || !native_ || state_in_object_) return;
    const std::size_t position = settled_position();
    if (position_in_object_ != nullptr)
        *position_in_object_ = static_cast<std::int32_t>(position);
    else
        generator_access(instance_).write(instance_, MersenneTwister(copy_, position));
    state_in_object_ = true;
}

void NativeDraws::let_signals_act() {
    write_back();
    python_ran_ = true;
    if (PyErr_CheckSignals() < 0) throw py::error_already_set();
    if (stock_generator_instance() != instance_) {
        native_ = false;  // the state stays the interpreter's from here on
        return;
    }
    read_state();
    state_in_object_ = false;
}

void NativeDraws::refill() {
    if (!started_) {
        read_state();
        started_ = true;
    } else if (native_) {
        position_ = last_kept_ + 1;  // every flag has been drawn
        from_ = position_;
        count_ = cursor_ = 0;
        if (--refills_until_check_ == 0) {
            refills_until_check_ = kRefillsBetweenSignalChecks;
            let_signals_act();
        }
    }
    if (!native_) {
        python_ran_ = true;
        flags_[0] = interpreter_draw_() ? 1 : 0;
        count_ = 1;
        cursor_ = 0;
        return;
    }
    // The words left in a block may all be rejected: a draw then goes on into the next.
    for (;;) {
        if (position_ >= kWords) {
            position_ = from_ = 0;
            count_ = twist_and_keep(words_, flags_.data(), last_kept_);
        } else {
            from_ = position_;
            count_ = kept_draws(words_, from_, flags_.data(), last_kept_);
        }
        if (count_ > 0) break;
        position_ = kWords;
    }
    cursor_ = 0;
}

}  // namespace corvane::offline
