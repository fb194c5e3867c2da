// corvane_exact's constants and exceptions.
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "corvane/host_names.h"
#include "corvane/live_defaults.h"
#include "corvane/parallel.h"
#include "corvane/wheel.h"
#include "exact_bindings.h"

namespace corvane::exact_module {

namespace {

// A read-only mapping (types.MappingProxyType) of the names, in the order given.
py::object read_only(std::initializer_list<std::pair<const char*, const char*>> names) {
    py::dict mapping;
    for (const auto& [key, value] : names) mapping[py::str(key)] = py::str(value);
    return py::module_::import("types").attr("MappingProxyType")(mapping);
}

}  // namespace

void bind_errors(py::module_& m) {
    py::register_exception<exact::AmountError>(m, "AmountError", PyExc_ValueError);
    py::register_exception<exact::StateSpaceTooLarge>(m, "StateSpaceTooLarge", PyExc_ValueError);
    py::register_exception<exact::ConfigError>(m, "ConfigError", PyExc_ValueError);
    py::register_exception<exact::WorkTooLarge>(m, "WorkTooLarge", PyExc_ValueError);
    // Refused like too large a count: the command line answers it with one error line.
    py::register_exception<parallel::ThreadsUnavailable>(m, "ThreadsUnavailable", PyExc_ValueError);
}

void bind_constants(py::module_& m) {
    m.attr("DEFAULT_MAX_STATES") = exact::kDefaultMaxStates;
    m.attr("LARGEST_AMOUNT") = exact::kLargestAmount;
    m.attr("MAX_SAMPLED_SPINS") = exact::kMostSampledSpins;
    m.attr("MAX_SAMPLED_RUNS") = exact::kMostSampledRuns;
    py::tuple words(exact::kOutcomeWords.size());
    for (std::size_t w = 0; w < exact::kOutcomeWords.size(); ++w)
        words[w] = py::str(exact::kOutcomeWords[w]);
    m.attr("OUTCOMES") = words;
    m.attr("SHOWN_HISTORY") = exact::kShownHistory;

    // The wheel, so the command line's figures and messages use the core's numbers.
    py::dict wheel;
    wheel["pockets"] = wheel::kPockets;
    wheel["section_length"] = wheel::kSectionLength;
    wheel["paid_back"] = wheel::kPaidBack;
    m.attr("WHEEL") = py::module_::import("types").attr("MappingProxyType")(wheel);

    // The live run's own defaults, for the command line: the strategy module is built from
    // the same definitions but keeps its namespace to what the host knows.
    namespace live_defaults = corvane::live_defaults;
    py::tuple progression(live_defaults::kProgression.size());
    for (std::size_t i = 0; i < live_defaults::kProgression.size(); ++i) {
        progression[i] = py::int_(live_defaults::kProgression[i]);
    }
    m.attr("DEFAULT_PROGRESSION") = progression;
    m.attr("NO_RESET") = live_defaults::kNoReset;

    // The host's names and the saved form's keys, read-only, for the same reason.
    namespace host_names = corvane::host_names;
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
}

}  // namespace corvane::exact_module
