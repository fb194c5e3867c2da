// corvane_exact: the exact figures of the simulator's and the live run, for Python callers.
//
// A module of its own, so the strategy module's namespace stays as the host expects it.
#include <pybind11/pybind11.h>

#include <climits>
#include <initializer_list>
#include <optional>
#include <string>

#include "corvane/exact_chain.h"
#include "corvane/host_names.h"
#include "corvane/live_chain.h"
#include "corvane/live_defaults.h"
#include "corvane/live_sampler.h"

namespace py = pybind11;
namespace exact = corvane::exact;
namespace live_defaults = corvane::live_defaults;
namespace host_names = corvane::host_names;

namespace {

constexpr double kCent = 100.0;

exact::Progress progress_through(const py::object &progress) {
    // Progress reports take the interpreter lock back, pass the figures to the caller's
    // callable and let Ctrl-C end the computation.
    return [&progress](std::uint64_t done, std::uint64_t total) {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (!progress.is_none()) progress(done, total);
    };
}

// The four amounts in cents, checked in the order of the arguments.
exact::Amounts amounts_of(double base_unit, double initial_balance, double goal, double max_loss) {
    return {exact::to_cents(base_unit, "base_unit"),
            exact::to_cents(initial_balance, "initial_balance"), exact::to_cents(goal, "goal"),
            exact::to_cents(max_loss, "max_loss")};
}

exact::Figures analyse(double base_unit, double initial_balance, double goal, double max_loss,
                       std::uint64_t max_states, const py::object &progress) {
    const exact::Amounts amounts = amounts_of(base_unit, initial_balance, goal, max_loss);
    // The chain is solved without the interpreter lock.
    const exact::Progress report = progress_through(progress);
    py::gil_scoped_release released;
    return exact::analyse(amounts, max_states, report);
}

std::int64_t whole_number(py::handle value, const char *what) {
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

exact::RunConfig run_config(double base_unit, double initial_balance, double goal, double max_loss,
                            const py::object &progression, const py::object &reset,
                            const py::object &table_limit) {
    exact::RunConfig config{
        amounts_of(base_unit, initial_balance, goal, max_loss), {}, 0, std::nullopt};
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
    if (!reset.is_none()) config.reset = whole_number(reset, "reset");
    if (!table_limit.is_none()) config.table_limit = table_limit.cast<double>();
    return config;
}

exact::RunFigures analyse_run(double base_unit, double initial_balance, double goal,
                              double max_loss, const py::object &progression,
                              const py::object &reset, const py::object &table_limit,
                              std::uint64_t max_states, const py::object &progress) {
    const exact::RunConfig config =
        run_config(base_unit, initial_balance, goal, max_loss, progression, reset, table_limit);
    const exact::Progress report = progress_through(progress);
    py::gil_scoped_release released;
    return exact::analyse_run(config, max_states, report);
}

exact::SectionPlay section_play(bool moving, int center, int scan) {
    exact::SectionPlay section;
    section.moving = moving;
    section.center = center;
    section.scan_times = scan;
    return section;
}

exact::SampleFigures sample_runs(double base_unit, double initial_balance, double goal,
                                 double max_loss, const py::object &progression,
                                 const py::object &reset, const py::object &table_limit,
                                 bool moving, int center, int scan, std::uint64_t runs,
                                 std::uint64_t seed, const py::object &progress) {
    const exact::RunConfig config =
        run_config(base_unit, initial_balance, goal, max_loss, progression, reset, table_limit);
    const exact::SectionPlay section = section_play(moving, center, scan);
    const exact::Progress report = progress_through(progress);
    py::gil_scoped_release released;
    return exact::sample_runs(config, section, runs, seed, report);
}

py::list replay_runs(double base_unit, double initial_balance, double goal, double max_loss,
                     const py::object &numbers, const py::object &progression,
                     const py::object &reset, const py::object &table_limit, bool moving,
                     int center, int scan) {
    const exact::RunConfig config =
        run_config(base_unit, initial_balance, goal, max_loss, progression, reset, table_limit);
    std::vector<std::int64_t> results;
    for (py::handle number : numbers) results.push_back(whole_number(number, "winning number"));
    const std::vector<exact::RunRecord> runs =
        exact::replay_runs(config, section_play(moving, center, scan), results);
    py::list rows;
    for (const exact::RunRecord &run : runs) {
        py::dict row;
        row["outcome"] =
            run.finished ? py::object(py::str(exact::kOutcomeWords[static_cast<int>(run.outcome)]))
                         : py::object(py::none());
        row["finished"] = run.finished;
        row["final_balance"] = static_cast<double>(run.final_balance) / kCent;
        row["drawdown"] = static_cast<double>(run.drawdown) / kCent;
        row["bets"] = run.bets;
        row["spins"] = run.spins;
        rows.append(row);
    }
    return rows;
}

py::list money_rows(const std::vector<std::pair<exact::Cents, double>> &rows) {
    py::list out;
    for (const auto &[cents, chance] : rows)
        out.append(py::make_tuple(static_cast<double>(cents) / kCent, chance));
    return out;
}

// A figure for each of the four outcome words, keyed by the word.
template <typename Figures>
py::dict by_outcome_word(const Figures &figures) {
    py::dict by_word;
    for (std::size_t w = 0; w < figures.size(); ++w)
        by_word[py::str(exact::kOutcomeWords[w])] = figures[w];
    return by_word;
}

// A read-only mapping (types.MappingProxyType) of the names, in the order given.
py::object read_only(std::initializer_list<std::pair<const char *, const char *>> names) {
    py::dict mapping;
    for (const auto &[key, value] : names) mapping[py::str(key)] = py::str(value);
    return py::module_::import("types").attr("MappingProxyType")(mapping);
}

}  // namespace

PYBIND11_MODULE(corvane_exact, m) {
    m.doc() = "Exact success probability and risk figures of a simulated Corvane run.";
    m.attr("DEFAULT_MAX_STATES") = exact::kDefaultMaxStates;

    py::register_exception<exact::AmountError>(m, "AmountError", PyExc_ValueError);
    py::register_exception<exact::StateSpaceTooLarge>(m, "StateSpaceTooLarge", PyExc_ValueError);
    py::register_exception<exact::ConfigError>(m, "ConfigError", PyExc_ValueError);
    py::tuple words(exact::kOutcomeWords.size());
    for (std::size_t w = 0; w < exact::kOutcomeWords.size(); ++w)
        words[w] = py::str(exact::kOutcomeWords[w]);
    m.attr("OUTCOMES") = words;
    m.attr("SHOWN_HISTORY") = exact::kShownHistory;
    // The live run's own defaults, for the command line: the strategy module is built from
    // the same definitions but keeps its namespace to what the host knows.
    py::tuple progression(live_defaults::kProgression.size());
    for (std::size_t i = 0; i < live_defaults::kProgression.size(); ++i) {
        progression[i] = py::int_(live_defaults::kProgression[i]);
    }
    m.attr("DEFAULT_PROGRESSION") = progression;
    m.attr("NO_RESET") = live_defaults::kNoReset;
    // The host's names and the saved form's keys, read-only, for the same reason.
    m.attr("HOST_NAMES") = read_only({
        {"refused_casino", host_names::kRefusedCasino},
        {"moving_section", host_names::kMovingSection},
        {"fixed_section", host_names::kFixedSection},
        {"user_data_variable", host_names::kUserDataVariable},
        {"host_folder", host_names::kHostFolder},
        {"options_file", host_names::kOptionsFile},
        {"strategy_name", host_names::kStrategyName},
        {"live_stats_title", host_names::kLiveStatsTitle},
    });
    m.attr("FORM_KEYS") = read_only({
        {"progression", host_names::form_keys::kProgression},
        {"center", host_names::form_keys::kCenter},
        {"wait", host_names::form_keys::kWait},
        {"section_mode", host_names::form_keys::kSectionMode},
        {"reset", host_names::form_keys::kReset},
    });

    py::class_<exact::Figures>(m, "Figures", "Exact figures of one run; money in currency units.")
        .def_property_readonly(
            "probability", [](const exact::Figures &f) { return f.probability; },
            "chance that the run ends at or above the target")
        .def_property_readonly(
            "probability_forward", [](const exact::Figures &f) { return f.probability_forward; },
            "the same chance, computed independently by the forward pass")
        .def_property_readonly(
            "error_bound", [](const exact::Figures &f) { return f.error_bound; },
            "a priori bound on the rounding error of either probability")
        .def_property_readonly(
            "expected_final_balance",
            [](const exact::Figures &f) { return f.expected_final_balance / kCent; })
        .def_property_readonly("expected_spins",
                               [](const exact::Figures &f) { return f.expected_spins; })
        .def_property_readonly(
            "distribution",
            [](const exact::Figures &f) {
                py::list rows;
                for (const auto &[cents, chance] : f.distribution)
                    rows.append(py::make_tuple(static_cast<double>(cents) / kCent, chance));
                return rows;
            },
            "(final balance, probability) pairs in increasing balance order")
        .def_property_readonly(
            "states", [](const exact::Figures &f) { return f.states; },
            "reachable (balance, progression index) states")
        .def_property_readonly(
            "streak_starts", [](const exact::Figures &f) { return f.streak_starts; },
            "reachable states at the first multiplier below the target")
        .def("__repr__", [](const exact::Figures &f) {
            return "<Figures probability=" + std::to_string(f.probability) +
                   " states=" + std::to_string(f.states) + ">";
        });

    py::class_<exact::RunFigures>(
        m, "RunFigures", "Exact figures of a configured live run; money in currency units.")
        .def_property_readonly(
            "outcomes", [](const exact::RunFigures &f) { return by_outcome_word(f.outcomes); },
            "chance of each outcome word the live run names at its end")
        .def_property_readonly(
            "probability", [](const exact::RunFigures &f) { return f.outcomes[0]; },
            "chance of \"Won\"")
        .def_property_readonly(
            "below_start", [](const exact::RunFigures &f) { return f.below_start; },
            "chance that the run ends below its starting balance")
        .def_property_readonly(
            "expected_final_balance",
            [](const exact::RunFigures &f) { return f.expected_final_balance / kCent; })
        .def_property_readonly(
            "expected_bets", [](const exact::RunFigures &f) { return f.expected_bets; },
            "expected number of settled spins with a bet")
        .def_property_readonly(
            "distribution", [](const exact::RunFigures &f) { return money_rows(f.distribution); },
            "(final balance, probability) pairs in increasing balance order")
        .def_property_readonly(
            "states", [](const exact::RunFigures &f) { return f.states; },
            "reachable (balance, progression index) states")
        .def_property_readonly(
            "streak_starts", [](const exact::RunFigures &f) { return f.streak_starts; },
            "reachable states at the first multiplier")
        .def_property_readonly(
            "error_bound", [](const exact::RunFigures &f) { return f.error_bound; },
            "proven bound on the error of every probability above")
        .def_property_readonly(
            "method",
            [](const exact::RunFigures &f) {
                return exact::kMethodNames[static_cast<int>(f.method)];
            },
            "how the chain was solved")
        .def_property_readonly("sweeps", [](const exact::RunFigures &f) { return f.sweeps; })
        .def("__repr__", [](const exact::RunFigures &f) {
            return "<RunFigures Won=" + std::to_string(f.outcomes[0]) +
                   " states=" + std::to_string(f.states) + ">";
        });

    py::class_<exact::SampleFigures>(m, "SampleFigures",
                                     "Figures of sampled live runs; money in currency units.")
        .def_property_readonly("runs", [](const exact::SampleFigures &f) { return f.runs; })
        .def_property_readonly(
            "outcomes", [](const exact::SampleFigures &f) { return by_outcome_word(f.outcomes); },
            "runs that ended with each outcome word")
        .def_property_readonly(
            "below_start", [](const exact::SampleFigures &f) { return f.below_start; },
            "runs that ended below the starting balance")
        .def_property_readonly(
            "mean_final_balance",
            [](const exact::SampleFigures &f) { return f.mean_final_balance / kCent; })
        .def_property_readonly("mean_bets",
                               [](const exact::SampleFigures &f) { return f.mean_bets; })
        .def_property_readonly(
            "mean_spins", [](const exact::SampleFigures &f) { return f.mean_spins; },
            "spins at the table per run, the waited ones included")
        .def_property_readonly("drawdown_median",
                               [](const exact::SampleFigures &f) {
                                   return static_cast<double>(f.drawdown_median) / kCent;
                               })
        .def_property_readonly("drawdown_p95",
                               [](const exact::SampleFigures &f) {
                                   return static_cast<double>(f.drawdown_p95) / kCent;
                               })
        .def_property_readonly("spins_median",
                               [](const exact::SampleFigures &f) { return f.spins_median; })
        .def_property_readonly("spins_p95",
                               [](const exact::SampleFigures &f) { return f.spins_p95; });

    m.def("sample_runs", &sample_runs, py::arg("base_unit"), py::arg("initial_balance"),
          py::arg("goal"), py::arg("max_loss"), py::kw_only(), py::arg("progression") = py::none(),
          py::arg("reset") = py::none(), py::arg("table_limit") = py::none(),
          py::arg("moving") = false, py::arg("center") = 0, py::arg("scan") = 0,
          py::arg("runs") = 100000, py::arg("seed") = 1, py::arg("progress") = py::none(),
          "`runs` live runs on a seeded wheel (the same seed gives the same figures on every\n"
          "platform): outcome counts, the largest fall from a peak, and the spins at the table\n"
          "with the waits for `scan` consecutive misses of a fixed or `moving` section.");
    m.def("replay_runs", &replay_runs, py::arg("base_unit"), py::arg("initial_balance"),
          py::arg("goal"), py::arg("max_loss"), py::arg("numbers"), py::kw_only(),
          py::arg("progression") = py::none(), py::arg("reset") = py::none(),
          py::arg("table_limit") = py::none(), py::arg("moving") = false, py::arg("center") = 0,
          py::arg("scan") = 0,
          "Run after run on recorded winning numbers (the first 30 are the history the table\n"
          "shows): one dict per run; the last one is unfinished when the numbers run out.");

    m.def("analyse_run", &analyse_run, py::arg("base_unit"), py::arg("initial_balance"),
          py::arg("goal"), py::arg("max_loss"), py::kw_only(), py::arg("progression") = py::none(),
          py::arg("reset") = py::none(), py::arg("table_limit") = py::none(),
          py::arg("max_states") = exact::kDefaultMaxStates, py::arg("progress") = py::none(),
          "Exact figures of the live run as configured: `progression` a list of whole\n"
          "multipliers >= 1 (None: 50 Fibonacci numbers), `reset` the consecutive losses that\n"
          "restart it (None: never), `table_limit` the largest stake per number (None: no\n"
          "limit). Amounts in whole cents. Raises AmountError, ConfigError, StateSpaceTooLarge.");

    m.def("analyse", &analyse, py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"),
          py::arg("max_loss"), py::kw_only(), py::arg("max_states") = exact::kDefaultMaxStates,
          py::arg("progress") = py::none(),
          "Exact figures of the run for the amounts (whole cents). `progress`, when given, is\n"
          "called now and then with (done, total). Raises AmountError for amounts that are\n"
          "not whole cents or a base unit <= 0, StateSpaceTooLarge when more than\n"
          "`max_states` states are reachable.");
}
