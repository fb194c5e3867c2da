// corvane_exact's two runs on the same results: analyse_pair (the joint chain),
// sample_pairs (both on the same sampled spins) and replay_pairs (on recorded ones).
#include <string>
#include <utility>
#include <vector>

#include "corvane/joint_chain.h"
#include "exact_bindings.h"

namespace corvane::exact_module {

namespace {

// A side's section play from its mapping: "moving", "center" and "scan", each optional.
exact::SectionPlay section_of(const py::handle& run) {
    // A dict is used as it is and another mapping is converted to one, so the lookups below work
    // the same for both.
    const py::dict options = py::dict(py::reinterpret_borrow<py::object>(run));
    exact::SectionPlay section;
    const py::str moving("moving"), center("center"), scan("scan");
    // Takes the Python truth value, so 1 counts as moving and 0 as fixed. A key that is absent
    // leaves the default of SectionPlay in place, here and for the two below.
    if (options.contains(moving)) section.moving = py::bool_(options[moving]);
    if (options.contains(center))
        section.center = static_cast<int>(whole_number(options[center], "section centre"));
    if (options.contains(scan))
        section.scan_times = static_cast<int>(whole_number(options[scan], "wait"));
    return section;
}

// A mapping of the four outcome words to a mapping of the four again: A's word first.
template <typename Table>
py::dict joint_by_words(const Table& table) {
    // The table's first index is A's outcome and its second is B's. Both follow the order of
    // kOutcomeWords, so table[0][1] lands under A's first word and B's second. Reordering the
    // words without the table would mislabel the figures.
    py::dict rows;
    for (std::size_t w = 0; w < table.size(); ++w)
        rows[py::str(exact::kOutcomeWords[w])] = by_outcome_word(table[w]);
    return rows;
}

// Turns the solved joint chain into the dict that analyse_pair documents. Amounts of money pass
// through in_currency or money_rows, while chances and counts go out unchanged. Needs the
// interpreter lock, since it creates Python objects throughout.
py::dict joint_figures(const exact::JointFigures& f) {
    py::dict out;
    out["joint"] = joint_by_words(f.joint);
    out["a_ahead"] = f.a_ahead;
    out["equal"] = f.equal;
    out["b_ahead"] = f.b_ahead;
    out["mean_difference"] = in_currency(f.mean_difference);
    out["difference"] = money_rows(f.difference);
    py::list sides;
    // The list keeps the order of f.sides, so a reader tells the two runs apart by position only.
    for (const exact::SideFigures& side : f.sides) {
        py::dict figures;
        figures["outcomes"] = by_outcome_word(side.outcomes);
        figures["expected_final_balance"] = in_currency(side.expected_final_balance);
        sides.append(figures);
    }
    out["sides"] = sides;
    out["states"] = f.states;
    out["sweeps"] = f.sweeps;
    // This bound is on chances and has no unit, while the next one is on means of money and has to
    // be converted like the means themselves.
    out["bound"] = f.error_bound;
    out["mean_bound"] = in_currency(f.mean_bound);
    return out;
}

// The sampled counterpart of joint_figures, with the same key names where the figures match. Here
// the joint table and the three ahead or equal figures are counts of pairs, to be divided by
// `pairs` for a share.
py::dict pair_sample(const exact::PairSample& s) {
    py::dict out;
    out["pairs"] = s.pairs;
    out["joint"] = joint_by_words(s.joint);
    out["a_ahead"] = s.a_ahead;
    out["equal"] = s.equal;
    out["b_ahead"] = s.b_ahead;
    out["mean_difference"] = in_currency(s.mean_difference);
    // A variance of cents is in cents squared, so it is divided by 100 twice. A standard deviation
    // of 250 cents is a variance of 62500, which becomes 6.25, the square of 2.50.
    out["difference_variance"] = s.difference_variance / 10000.0;
    py::list rows;
    // Only the difference is converted; the second value is the number of sampled pairs that ended
    // with it.
    for (const auto& [cents, count] : s.difference)
        rows.append(py::make_tuple(in_currency(cents), count));
    out["difference"] = rows;
    return out;
}

// Reads both mappings completely, refuses what the joint chain cannot represent, then solves
// without the interpreter lock. Each mapping is read twice: run_of takes the run's amounts and
// options, section_of the section play.
py::dict analyse_pair(const RunArgument& a, const RunArgument& b, std::uint64_t max_states,
                      const ProgressArgument& progress) {
    const exact::RunConfig config_a = run_of(a);
    const exact::SectionPlay section_a = section_of(a);
    const exact::RunConfig config_b = run_of(b);
    const exact::SectionPlay section_b = section_of(b);
    // One side that moves or waits is enough to refuse the pair. The check comes before the solve
    // because only the two centres are passed on: a moving or waiting side would otherwise be
    // solved silently as a fixed one that bets at once.
    if (section_a.moving || section_b.moving || section_a.scan_times > 0 ||
        section_b.scan_times > 0) {
        throw exact::ConfigError(
            "the joint chain is exact for fixed sections without waits; sample runs that wait "
            "for misses or follow the results");
    }
    const exact::Progress report = progress_through(progress);
    exact::JointFigures figures;
    {
        // The inner block ends the release before joint_figures builds its dicts. `figures` is
        // declared outside so that it outlives the block.
        py::gil_scoped_release released;
        figures = exact::analyse_pair({config_a, section_a.center}, {config_b, section_b.center},
                                      max_states, report);
    }
    return joint_figures(figures);
}

// Unlike analyse_pair, accepts moving sections and waits, and so passes each whole SectionPlay on
// rather than just its centre.
py::dict sample_pairs(const RunArgument& a, const RunArgument& b, std::uint64_t pairs,
                      std::uint64_t seed, const WholeOrNone& jobs, double max_spins) {
    const exact::RunConfig config_a = run_of(a);
    const exact::SectionPlay section_a = section_of(a);
    const exact::RunConfig config_b = run_of(b);
    const exact::SectionPlay section_b = section_of(b);
    // `jobs` may be None, a Python object, so it is resolved to a plain number while the lock is
    // still held.
    const std::size_t threads = thread_count(jobs);
    const exact::Pulse pulse = signal_checks();
    exact::PairSample sample;
    {
        py::gil_scoped_release released;
        sample = exact::sample_pairs(config_a, section_a, config_b, section_b, pairs, seed, threads,
                                     pulse, max_spins);
    }
    return pair_sample(sample);
}

// Every number is converted before the first run is played, so one that cannot be converted stops
// the call without partial rows.
py::list replay_pairs(const RunArgument& a, const RunArgument& b, const NumbersArgument& numbers) {
    const exact::RunConfig config_a = run_of(a);
    const exact::SectionPlay section_a = section_of(a);
    const exact::RunConfig config_b = run_of(b);
    const exact::SectionPlay section_b = section_of(b);
    std::vector<std::int64_t> results;
    for (py::handle number : numbers) results.push_back(whole_number(number, "winning number"));
    std::vector<std::pair<exact::RunRecord, exact::RunRecord>> pairs;
    {
        // Declared before the release, so it is destroyed after the lock has been taken back.
        const exact::Pulse pulse = signal_checks();
        py::gil_scoped_release released;
        pairs = exact::replay_pairs(config_a, section_a, config_b, section_b, results, pulse);
    }
    py::list rows;
    // A's row comes first in each tuple. Both go through run_row, so they have the same keys as
    // the rows of replay_runs.
    for (const auto& [run_a, run_b] : pairs)
        rows.append(py::make_tuple(run_row(run_a), run_row(run_b)));
    return rows;
}

}  // namespace

void bind_compare(py::module_& m) {
    m.attr("DEFAULT_MAX_JOINT_STATES") = exact::kDefaultMaxJointStates;
    m.def(
        "overlap_classes",
        [](int center_a, int center_b) {
            // The order of the four counts is the only thing that labels them. When both centres
            // are the same, the two "alone" counts are 0.
            const std::array<int, 4> counts = exact::overlap_classes(center_a, center_b);
            return py::make_tuple(counts[0], counts[1], counts[2], counts[3]);
        },
        py::arg("center_a"), py::arg("center_b"),
        "Wheel numbers hit by both sections, by A's alone, by B's alone, by neither.");
    m.def("analyse_pair", &analyse_pair, py::arg("a"), py::arg("b"), py::kw_only(),
          py::arg("max_states") = exact::kDefaultMaxJointStates, py::arg("progress") = py::none(),
          "Two runs (mappings with analyse_run's arguments by name and \"center\") with fixed\n"
          "sections and no waits, played on the same results, solved by their joint chain: a\n"
          "dict with \"joint\" ({A's word: {B's word: chance}}), \"a_ahead\", \"equal\",\n"
          "\"b_ahead\" (A's profit above, equal to, below B's), \"mean_difference\" and\n"
          "\"difference\" (A's profit minus B's), \"sides\" (each run's own outcomes and\n"
          "expected final balance), \"states\", \"sweeps\", \"bound\" (on every chance) and\n"
          "\"mean_bound\" (on every mean). Raises StateSpaceTooLarge beyond `max_states`.");
    m.def("sample_pairs", &sample_pairs, py::arg("a"), py::arg("b"), py::kw_only(),
          py::arg("pairs") = 100000, py::arg("seed") = 1, py::arg("jobs") = py::none(),
          py::arg("max_spins") = exact::kMostSampledSpins,
          "`pairs` pairs of runs, both runs of a pair on the same seeded spins (each side's\n"
          "mapping may also give \"moving\" and \"scan\"), on `jobs` threads (None: every\n"
          "core) with the same figures for any number: counts by outcome words and by who\n"
          "ends ahead, the mean and variance of A's profit minus B's.");
    m.def("replay_pairs", &replay_pairs, py::arg("a"), py::arg("b"), py::arg("numbers"),
          "Pairs of runs on recorded winning numbers, both runs of a pair from the same spin\n"
          "(shown the 30 before it), the next pair from where the later run ended: a list of\n"
          "(A's row, B's row); the last pair is unfinished when the numbers run out.");
}

}  // namespace corvane::exact_module
