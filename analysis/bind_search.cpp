// corvane_exact's batches of configured runs, solved on every core without the interpreter
// lock: analyse_runs (any list of runs) and search_runs (the best run for the amounts).
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/run_search.h"
#include "exact_bindings.h"

namespace corvane::exact_module {

namespace {

std::vector<exact::Solved> analyse_runs(const py::iterable& runs, std::uint64_t max_states,
                                        const py::object& jobs, bool keep_distribution,
                                        const py::object& progress) {
    exact::BatchOptions options;
    options.max_states = max_states;
    options.keep_distribution = keep_distribution;
    options.jobs = thread_count(jobs);
    // A run whose options the live run refuses is refused on its own, as a solve would.
    std::vector<exact::Solved> results;
    std::vector<exact::RunConfig> configs;
    std::vector<std::size_t> solved_at;
    for (py::handle run : runs) {
        results.emplace_back();
        try {
            configs.push_back(run_of(run));
            solved_at.push_back(results.size() - 1);
        } catch (const exact::AmountError& error) {
            results.back().refusal = exact::Refusal::Amount;
            results.back().reason = error.what();
        } catch (const exact::ConfigError& error) {
            results.back().refusal = exact::Refusal::Config;
            results.back().reason = error.what();
        }
    }
    const exact::Progress report = progress_through(progress);
    std::vector<exact::Solved> solved;
    {
        py::gil_scoped_release released;
        solved = exact::analyse_runs(configs, options, report);
    }
    for (std::size_t i = 0; i < solved.size(); ++i) results[solved_at[i]] = std::move(solved[i]);
    return results;
}

// One configuration of a search as Python sees it.
struct SearchEntry {
    double chip;
    std::string family;
    std::vector<exact::Multiplier> progression;
    std::optional<std::int64_t> reset;  // None: never
    exact::Solved solved;
    bool admitted;
};

struct SearchAnswer {
    std::vector<SearchEntry> entries;
    std::size_t repeated;
    std::vector<std::size_t> ranking;
};

exact::Objective objective_of(const std::string& name) {
    for (std::size_t o = 0; o < exact::kObjectiveNames.size(); ++o) {
        if (name == exact::kObjectiveNames[o]) return static_cast<exact::Objective>(o);
    }
    throw exact::ConfigError("unknown objective " + py::repr(py::str(name)).cast<std::string>() +
                             "; choose \"won\" or \"profit\"");
}

std::optional<double> chance_bound(const std::optional<double>& bound, const char* name) {
    if (bound && !(*bound >= 0.0 && *bound <= 1.0))
        throw exact::ConfigError(std::string(name) + " must be a chance from 0 to 1");
    return bound;
}

struct SearchArguments {
    double initial_balance, goal, max_loss;
    py::object chips, progressions;
    std::size_t longest;
    py::object table_limit;
    std::optional<std::int64_t> reset;
};

SearchAnswer search_runs(const SearchArguments& arguments, const exact::Criteria& criteria,
                         std::uint64_t max_states, const py::object& jobs,
                         const py::object& progress) {
    exact::SearchSpace space;
    space.initial_balance = exact::to_cents(arguments.initial_balance, "initial_balance");
    space.goal = exact::to_cents(arguments.goal, "goal");
    space.max_loss = exact::to_cents(arguments.max_loss, "max_loss");
    for (py::handle chip : arguments.chips)
        space.chips.push_back(exact::to_cents(chip.cast<double>(), "chip"));
    if (arguments.longest < 1 || arguments.longest > exact::kLongestSearched) {
        throw exact::ConfigError("longest must be 1 to " + std::to_string(exact::kLongestSearched));
    }
    if (arguments.progressions.is_none()) {
        space.progressions = exact::standard_progressions(arguments.longest);
    } else {
        for (py::handle list : arguments.progressions) {
            std::vector<exact::Multiplier> multipliers;
            if (py::isinstance<py::str>(list))
                throw exact::ConfigError(
                    "each progression must be a list of whole numbers, not a text");
            for (py::handle m : list)
                multipliers.push_back(whole_number(m, "progression multiplier"));
            space.progressions.push_back({"own", std::move(multipliers)});
        }
    }
    if (!arguments.table_limit.is_none()) space.table_limit = arguments.table_limit.cast<double>();
    if (arguments.reset && *arguments.reset < 1)
        throw exact::ConfigError("reset must be at least 1 (None: every reset)");
    space.reset = arguments.reset;
    exact::BatchOptions options;
    options.max_states = max_states;
    options.jobs = thread_count(jobs);

    const exact::Progress report = progress_through(progress);
    exact::SearchResult result;
    {
        py::gil_scoped_release released;
        result = exact::search_runs(space, criteria, options, report);
    }
    SearchAnswer answer;
    answer.ranking = std::move(result.ranking);
    answer.repeated = result.repeated;
    answer.entries.reserve(result.candidates.size());
    for (std::size_t i = 0; i < result.candidates.size(); ++i) {
        const exact::Candidate& candidate = result.candidates[i];
        exact::Solved& solved = result.solved[i];
        const bool admitted = solved.figures && exact::admitted(*solved.figures, criteria);
        answer.entries.push_back(
            {in_currency(space.chips[candidate.chip]),
             space.progressions[candidate.progression].family, candidate.config.progression,
             candidate.config.reset >= 1 ? std::optional<std::int64_t>(candidate.config.reset)
                                         : std::nullopt,
             std::move(solved), admitted});
    }
    return answer;
}

}  // namespace

void bind_search(py::module_& m) {
    py::class_<exact::Solved>(m, "Solved", "One run of a batch: its figures, or why not.")
        .def_property_readonly(
            "figures",
            [](const exact::Solved& s) -> std::optional<exact::RunFigures> { return s.figures; },
            "RunFigures, or None when refused")
        .def_property_readonly(
            "refusal",
            [](const exact::Solved& s) -> std::optional<std::string> {
                if (s.refusal == exact::Refusal::None) return std::nullopt;
                return exact::kRefusalNames[static_cast<int>(s.refusal)];
            },
            "why the run was not solved, in a few words (None: solved)")
        .def_property_readonly(
            "reason", [](const exact::Solved& s) { return s.reason; },
            "the refusal's full reason (empty when solved)");

    m.def(
        "analyse_runs",
        [](const py::typing::Iterable<RunMapping>& runs, std::uint64_t max_states,
           const WholeOrNone& jobs, bool keep_distribution, const ProgressArgument& progress) {
            return analyse_runs(runs, max_states, jobs, keep_distribution, progress);
        },
        py::arg("runs"), py::kw_only(), py::arg("max_states") = exact::kDefaultMaxStates,
        py::arg("jobs") = py::none(), py::arg("keep_distribution") = true,
        py::arg("progress") = py::none(),
        "Every run of `runs` (mappings with analyse_run's arguments by name) solved exactly,\n"
        "`jobs` at a time (None: every core) without the interpreter lock: a list of Solved\n"
        "in the order given, the same for every number of jobs. A run that cannot be solved\n"
        "is refused on its own with the reason; `progress(done, total)` runs on the calling\n"
        "thread, and Ctrl-C stops the batch. Without `keep_distribution` each run's final\n"
        "balance distribution is dropped as soon as it is solved (a batch's memory).");

    py::class_<SearchEntry>(m, "SearchEntry", "One configuration of a search and its figures.")
        .def_readonly("chip", &SearchEntry::chip, "base unit")
        .def_readonly("family", &SearchEntry::family,
                      "the progression's family: Fibonacci, doubling, flat, +1 steps or own")
        .def_readonly("progression", &SearchEntry::progression)
        .def_readonly("reset", &SearchEntry::reset, "losses in a row that restart (None: never)")
        .def_property_readonly(
            "figures",
            [](const SearchEntry& e) -> std::optional<exact::RunFigures> {
                return e.solved.figures;
            },
            "RunFigures (without the distribution), or None when refused")
        .def_property_readonly("refusal",
                               [](const SearchEntry& e) -> std::optional<std::string> {
                                   if (e.solved.refusal == exact::Refusal::None)
                                       return std::nullopt;
                                   return exact::kRefusalNames[static_cast<int>(e.solved.refusal)];
                               })
        .def_property_readonly("reason", [](const SearchEntry& e) { return e.solved.reason; })
        .def_readonly("admitted", &SearchEntry::admitted, "solved and within the bounds");
    py::class_<SearchAnswer>(m, "SearchResult", "Every configuration searched, and the ranking.")
        .def_readonly("entries", &SearchAnswer::entries, "every configuration, in search order")
        .def_readonly("ranking", &SearchAnswer::ranking,
                      "indices of the admitted entries, best first (ties in search order)")
        .def_readonly("repeated", &SearchAnswer::repeated,
                      "configurations not searched: the same run as an entry (a reset of r\n"
                      "plays the first r multipliers; a cut past the table limit's reach\n"
                      "plays as the shortest such cut)");

    m.attr("LONGEST_SEARCHED") = exact::kLongestSearched;
    m.attr("RANKING_RESOLUTION") = exact::kRankingResolution;
    m.def(
        "search_runs",
        [](double initial_balance, double goal, double max_loss,
           const py::typing::Iterable<py::float_>& chips, const ProgressionsArgument& progressions,
           std::size_t longest, const AmountOrNone& table_limit, const std::string& objective,
           const std::optional<double>& max_below_start, const std::optional<double>& max_lost,
           std::uint64_t max_states, const WholeOrNone& jobs, const ProgressArgument& progress,
           const std::optional<std::int64_t>& reset) {
            exact::Criteria criteria;
            criteria.objective = objective_of(objective);
            criteria.max_below_start = chance_bound(max_below_start, "max_below_start");
            criteria.max_lost = chance_bound(max_lost, "max_lost");
            const SearchArguments arguments{initial_balance, goal,    max_loss,    chips,
                                            progressions,    longest, table_limit, reset};
            return search_runs(arguments, criteria, max_states, jobs, progress);
        },
        py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::kw_only(),
        py::arg("chips"), py::arg("progressions") = py::none(), py::arg("longest") = 20,
        py::arg("table_limit") = py::none(), py::arg("objective") = "won",
        py::arg("max_below_start") = py::none(), py::arg("max_lost") = py::none(),
        py::arg("max_states") = exact::kDefaultMaxStates, py::arg("jobs") = py::none(),
        py::arg("progress") = py::none(), py::arg("reset") = py::none(),
        "The configured live runs for the amounts over `chips`, the `progressions` (None:\n"
        "the Fibonacci, doubling, flat and +1 steps families cut at every length up to\n"
        "`longest`) and every reset, each run once (see SearchResult.repeated), solved\n"
        "exactly, `jobs` at a time (None: every core) without the interpreter lock, and\n"
        "ranked by `objective` (\"won\": the chance of \"Won\"; \"profit\": the expected\n"
        "profit) among those whose chance of ending below the start and of \"Lost\" are at\n"
        "most `max_below_start` and `max_lost` (chances 0 to 1; None: no bound). A run whose\n"
        "first bet cannot be placed, or whose chain is too large, is refused with the reason.\n"
        "With `reset` (at least 1) only that reset is searched, kept as given for a list no\n"
        "longer than it (such a list restarts at its end).");
}

}  // namespace corvane::exact_module
