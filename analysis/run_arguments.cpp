// The callers' arguments turned into the core's: amounts in cents, the run's configuration,
// whole numbers, progress reports; and money back in currency units.
#include <optional>
#include <string>

#include "exact_bindings.h"

namespace corvane::exact_module {

MoneyRows money_rows(const std::vector<std::pair<exact::Cents, double>>& rows) {
    MoneyRows out;
    for (const auto& [cents, chance] : rows) out.append(py::make_tuple(in_currency(cents), chance));
    return out;
}

namespace {

// With the interpreter lock held: a KeyboardInterrupt (or whatever a handler raises) ends
// the computation.
void check_signals() {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

}  // namespace

exact::Pulse signal_checks() {
    return [] {
        py::gil_scoped_acquire gil;
        check_signals();
    };
}

std::size_t thread_count(const py::object& jobs) {
    if (jobs.is_none()) return 0;
    const std::int64_t count = whole_number(jobs, "jobs");
    if (count < 1)
        throw exact::ConfigError("jobs must be at least 1, or None for every core; got " +
                                 std::to_string(count));
    return static_cast<std::size_t>(count);
}

exact::Progress progress_through(const py::object& progress) {
    return [&progress](std::uint64_t done, std::uint64_t total) {
        py::gil_scoped_acquire gil;
        check_signals();
        if (!progress.is_none()) progress(done, total);
    };
}

exact::Amounts amounts_of(const AmountArguments& amounts) {
    return {exact::to_cents(amounts.base_unit, "base_unit"),
            exact::to_cents(amounts.initial_balance, "initial_balance"),
            exact::to_cents(amounts.goal, "goal"), exact::to_cents(amounts.max_loss, "max_loss")};
}

std::int64_t whole_number(py::handle value, const char* what) {
    if (PyLong_Check(value.ptr()) == 0 || PyBool_Check(value.ptr()) != 0) {
        throw exact::ConfigError(std::string(what) + " " + py::repr(value).cast<std::string>() +
                                 " is not a whole number");
    }
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0) {
        throw exact::ConfigError(std::string(what) + " " + py::repr(value).cast<std::string>() +
                                 " is too large");
    }
    return number;
}

exact::RunConfig run_config(const RunArguments& arguments) {
    exact::RunConfig config{amounts_of(arguments.amounts), {}, 0, std::nullopt};
    const py::object& progression = arguments.progression;
    if (progression.is_none()) {
        config.progression = exact::default_progression();
    } else {
        if (py::isinstance<py::str>(progression)) {
            throw exact::ConfigError("the progression must be a list of whole numbers, not a text");
        }
        for (py::handle multiplier : progression) {
            config.progression.push_back(whole_number(multiplier, "progression multiplier"));
        }
    }
    if (!arguments.reset.is_none()) config.reset = whole_number(arguments.reset, "reset");
    if (!arguments.table_limit.is_none()) config.table_limit = arguments.table_limit.cast<double>();
    return config;
}

exact::RunConfig run_of(const py::handle& run) {
    const py::dict options = py::dict(py::reinterpret_borrow<py::object>(run));
    auto get = [&options](const char* name) -> py::object {
        const py::str key(name);
        return options.contains(key) ? py::object(options[key]) : py::object(py::none());
    };
    auto amount = [&options](const char* name) {
        const py::str key(name);
        if (!options.contains(key)) throw py::key_error(std::string("the run has no ") + name);
        return options[key].cast<double>();
    };
    const AmountArguments amounts{amount("base_unit"), amount("initial_balance"), amount("goal"),
                                  amount("max_loss")};
    py::object progression = get("progression");
    py::object reset = get("reset");
    py::object table_limit = get("table_limit");
    return run_config({amounts, progression, reset, table_limit});
}

}  // namespace corvane::exact_module
