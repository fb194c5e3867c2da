// corvane_exact's course of a run as distributions: Spread and run_spread (how many spins
// it lasts, how deep it falls, the most it stakes at once).
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/parallel.h"
#include "corvane/run_spread.h"
#include "exact_bindings.h"

namespace corvane::exact_module {

namespace {

// A push abandoned because the batch was interrupted; the interruption itself leaves.
struct Stopped {};

// The index in kMeasureNames becomes the enum value, so the table must stay in the order of
// exact::Measure. Names must match exactly.
exact::Measure measure_of(const std::string& name) {
    for (std::size_t m = 0; m < exact::kMeasureNames.size(); ++m)
        if (name == exact::kMeasureNames[m]) return static_cast<exact::Measure>(m);
    throw exact::ConfigError("unknown measure \"" + name +
                             "\"; choose \"spins\", \"drawdown\" or \"peak_stake\"");
}

// Filled by position in bind_spread. It holds Python objects, so it stays with the calling thread
// and the worker threads use only core values taken from it.
struct SpreadArguments {
    RunArguments run;
    bool simulator;
    py::iterable measures;
    exact::PushLimits limits;
    py::object jobs, progress;
};

// Checks all arguments with the interpreter lock held, pushes each measure as a separate task with
// the lock released, and builds the dict once the lock is back. Two callbacks connect the tasks
// with Python: report goes to the loop over the measures, watch into each push. Either one can end
// the batch through the shared stopped flag.
py::typing::Dict<py::str, exact::Spread> run_spread(const SpreadArguments& arguments) {
    const RunArguments& run = arguments.run;
    // One given option is enough. Together with simulator it is refused, so that a caller does not
    // get figures which silently ignore the option.
    const bool configured =
        !run.progression.is_none() || !run.reset.is_none() || !run.table_limit.is_none();
    if (arguments.simulator && configured)
        throw exact::ConfigError("the simulator's run takes no progression, reset or table limit");
    // Whether config is set decides later which kind of run is pushed. Exactly one of config and
    // amounts is filled; for a configured run amounts stays zeroed and is not read.
    std::optional<exact::RunConfig> config;
    exact::Amounts amounts{};
    if (arguments.simulator)
        amounts = amounts_of(run.amounts);
    else
        config = run_config(run);
    std::vector<exact::Measure> measures;
    // py::str turns any object into text first, so a number among the names ends as an unknown
    // measure.
    for (py::handle name : arguments.measures) measures.push_back(measure_of(py::str(name)));
    // Both ends are excluded, and the negated form also refuses NaN, for which every comparison is
    // false.
    if (!(arguments.limits.tolerance > 0.0 && arguments.limits.tolerance < 1.0))
        throw exact::ConfigError("tolerance must be between 0 and 1");
    const std::size_t jobs = thread_count(arguments.jobs);
    // Ctrl-C is seen on the calling thread: by a push running there at each of its reports,
    // by the others through `stopped` at their next one, within milliseconds.
    const exact::Progress through = progress_through(arguments.progress);
    // Shared by all the threads, hence atomic. The callbacks below capture it by reference, so it
    // must outlive the parallel loop.
    std::atomic<bool> stopped{false};
    const exact::Progress report = [&](std::uint64_t done, std::uint64_t total) {
        try {
            through(done, total);
        } catch (...) {
            // Set before the exception goes on, so that pushes running on other threads give up at
            // their next report instead of working on to their end.
            stopped.store(true);
            throw;
        }
    };
    // Taken here, on the thread that called from Python, to tell it apart from the workers inside
    // watch.
    const std::thread::id caller = std::this_thread::get_id();
    const exact::Pulse check_signals = signal_checks();
    // The counts of a single push are ignored: the callback serves only to stop it, and the
    // caller's progress comes from report.
    const exact::Progress watch = [&](std::uint64_t, std::uint64_t) {
        // Only the calling thread asks Python for signals, which needs the interpreter lock; the
        // workers just read the flag and do not compete for the lock.
        if (std::this_thread::get_id() == caller) {
            try {
                check_signals();
            } catch (...) {
                stopped.store(true);
                throw;
            }
        }
        // A token, not an error: caught where the pushes are joined.
        if (stopped.load()) throw Stopped{};  // NOLINT(bugprone-std-exception-baseclass)
    };
    // Sized in advance, so each task writes only its own element and the threads need no lock for
    // the results.
    std::vector<exact::Spread> spreads(measures.size());
    {
        py::gil_scoped_release released;
        parallel::for_each_index(
            measures.size(), jobs,
            [&](std::size_t i) {
                spreads[i] =
                    config ? exact::run_spread(*config, measures[i], arguments.limits, watch)
                           : exact::simulator_spread(amounts, measures[i], arguments.limits, watch);
            },
            report);
    }
    // Python objects may be made again from here on. The keys follow the order of the measures
    // given; a measure named twice is pushed twice but leaves one key.
    py::typing::Dict<py::str, exact::Spread> out;
    for (std::size_t i = 0; i < measures.size(); ++i)
        out[py::str(exact::kMeasureNames[static_cast<int>(measures[i])])] = spreads[i];
    return out;
}

}  // namespace

void bind_spread(py::module_& m) {
    // Built from the core's table, so MEASURES lists the names measure_of accepts, in the order of
    // the enum.
    py::tuple names(exact::kMeasureNames.size());
    for (std::size_t i = 0; i < exact::kMeasureNames.size(); ++i)
        names[i] = py::str(exact::kMeasureNames[i]);
    m.attr("MEASURES") = names;
    m.attr("DEFAULT_TOLERANCE") = exact::kDefaultTolerance;
    m.attr("DEFAULT_MAX_WORK") = exact::kDefaultMaxWork;

    py::class_<exact::Spread>(m, "Spread",
                              "One measure of a run's course as an exact distribution.")
        .def_property_readonly("measure",
                               [](const exact::Spread& s) {
                                   return exact::kMeasureNames[static_cast<int>(s.measure)];
                               })
        .def_property_readonly(
            "distribution",
            [](const exact::Spread& s) {
                // The values stay whole numbers as the core holds them: a drawdown of 250 cents is
                // given as 250, not as 2.5 the way money_rows would.
                py::typing::List<py::typing::Tuple<std::int64_t, double>> rows;
                for (const auto& [value, chance] : s.distribution)
                    rows.append(py::make_tuple(value, chance));
                return rows;
            },
            "(value, probability) pairs in increasing order: spins, or cents")
        .def_readonly("under_way", &exact::Spread::under_way,
                      "chance not yet ended when the push stopped")
        .def_readonly("error_bound", &exact::Spread::error_bound,
                      "proven bound on the error of the chance of any set of values")
        .def_readonly("spins", &exact::Spread::spins, "spins pushed")
        .def_readonly("states", &exact::Spread::states,
                      "states reached, the running figure included")
        .def("__repr__", [](const exact::Spread& s) {
            // The bound is printed with six decimals, so one of 0.000000001 reads as 0.000000;
            // error_bound has the full value.
            return "<Spread " + std::string(exact::kMeasureNames[static_cast<int>(s.measure)]) +
                   " values=" + std::to_string(s.distribution.size()) +
                   " bound=" + std::to_string(s.error_bound) + ">";
        });

    // pybind11 matches the py::arg entries to the lambda's parameters by position, so a new
    // parameter needs its entry at the same place in both lists.
    m.def(
        "run_spread",
        [](double base_unit, double initial_balance, double goal, double max_loss,
           const ProgressionArgument& progression, const WholeOrNone& reset,
           const AmountOrNone& table_limit, bool simulator,
           const py::typing::Iterable<py::str>& measures, std::uint64_t max_states,
           double tolerance, std::uint64_t max_work, const WholeOrNone& jobs,
           const ProgressArgument& progress) {
            // The nested braces follow the field order of RunArguments, SpreadArguments and
            // PushLimits. Neighbours of the same type, such as goal and max_loss, could be swapped
            // without a compile error.
            const SpreadArguments arguments{
                {{base_unit, initial_balance, goal, max_loss}, progression, reset, table_limit},
                simulator,
                measures,
                {max_states, tolerance, max_work},
                jobs,
                progress};
            return run_spread(arguments);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"),
        py::kw_only(), py::arg("progression") = py::none(), py::arg("reset") = py::none(),
        py::arg("table_limit") = py::none(), py::arg("simulator") = false,
        py::arg("measures") = py::make_tuple("spins", "drawdown", "peak_stake"),
        py::arg("max_states") = exact::kDefaultMaxStates,
        py::arg("tolerance") = exact::kDefaultTolerance,
        py::arg("max_work") = exact::kDefaultMaxWork, py::arg("jobs") = py::none(),
        py::arg("progress") = py::none(),
        "The distributions of the run's `measures` (\"spins\": settled spins with a bet;\n"
        "\"drawdown\": the start minus the lowest balance after a settled spin, in cents;\n"
        "\"peak_stake\": the largest total stake of one spin, in cents) as a dict of Spread by\n"
        "measure: the live run as analyse_run takes it, or with `simulator` the simulator's\n"
        "run. Found by pushing the probability mass spin by spin until less than `tolerance`\n"
        "is under way (or `max_work` state-spins are done: the rest is in the bound), the measures "
        "on `jobs` threads (None: every core) without the\n"
        "interpreter lock. Raises AmountError, ConfigError, StateSpaceTooLarge.");
}

}  // namespace corvane::exact_module
