// corvane_exact's sampled and replayed live runs: SampleFigures, sample_runs, replay_runs.
#include <vector>

#include "exact_bindings.h"

namespace corvane::exact_module {

namespace {

// How many runs to sample, from which seed, reporting to whom, within how many expected spins.
struct Sampling {
    std::uint64_t runs, seed;
    const py::object& progress;
    double max_spins;
    std::size_t jobs;  // 0: one thread per core
};

exact::SectionPlay section_play(bool moving, int center, int scan) {
    exact::SectionPlay section;
    section.moving = moving;
    section.center = center;
    section.scan_times = scan;
    return section;
}

exact::SampleFigures sample_runs(const RunArguments& arguments, const exact::SectionPlay& section,
                                 const Sampling& sampling) {
    const exact::RunConfig config = run_config(arguments);
    const exact::Progress report = progress_through(sampling.progress);
    const exact::Pulse pulse = signal_checks();
    py::gil_scoped_release released;
    return exact::sample_runs(config, section, sampling.runs, sampling.seed, report, pulse,
                              sampling.max_spins, sampling.jobs);
}

py::list replay_runs(const RunArguments& arguments, const exact::SectionPlay& section,
                     const py::object& numbers) {
    const exact::RunConfig config = run_config(arguments);
    std::vector<std::int64_t> results;
    for (py::handle number : numbers) results.push_back(whole_number(number, "winning number"));
    std::vector<exact::RunRecord> runs;
    {
        const exact::Pulse pulse = signal_checks();
        py::gil_scoped_release released;
        runs = exact::replay_runs(config, section, results, pulse);
    }
    py::list rows;
    for (const exact::RunRecord& run : runs) rows.append(run_row(run));
    return rows;
}

}  // namespace

py::dict run_row(const exact::RunRecord& run) {
    py::dict row;
    row["outcome"] = run.finished
                         ? py::object(py::str(exact::kOutcomeWords[static_cast<int>(run.outcome)]))
                         : py::object(py::none());
    row["finished"] = run.finished;
    row["final_balance"] = in_currency(run.final_balance);
    row["drawdown"] = in_currency(run.drawdown);
    row["bets"] = run.bets;
    row["spins"] = run.spins;
    return row;
}

void bind_sampler(py::module_& m) {
    py::class_<exact::SampleFigures> figures(
        m, "SampleFigures", "Figures of sampled live runs; money in currency units.");
    figures.def_property_readonly("runs", [](const exact::SampleFigures& f) { return f.runs; })
        .def_property_readonly(
            "outcomes", [](const exact::SampleFigures& f) { return by_outcome_word(f.outcomes); },
            "runs that ended with each outcome word")
        .def_property_readonly(
            "below_start", [](const exact::SampleFigures& f) { return f.below_start; },
            "runs that ended below the starting balance");
    def_money(figures, "mean_final_balance", &exact::SampleFigures::mean_final_balance);
    figures
        .def_property_readonly("mean_bets",
                               [](const exact::SampleFigures& f) { return f.mean_bets; })
        .def_property_readonly(
            "mean_spins", [](const exact::SampleFigures& f) { return f.mean_spins; },
            "spins at the table per run, the waited ones included");
    def_money(figures, "drawdown_median", &exact::SampleFigures::drawdown_median);
    def_money(figures, "drawdown_p95", &exact::SampleFigures::drawdown_p95);
    figures
        .def_property_readonly("spins_median",
                               [](const exact::SampleFigures& f) { return f.spins_median; })
        .def_property_readonly("spins_p95",
                               [](const exact::SampleFigures& f) { return f.spins_p95; });

    // The keyword API takes the options one by one; they are gathered into the run, the
    // section play and the sampling here.
    m.def(
        "sample_runs",
        [](double base_unit, double initial_balance, double goal, double max_loss,
           const ProgressionArgument& progression, const WholeOrNone& reset,
           const AmountOrNone& table_limit, bool moving, int center, int scan, std::uint64_t runs,
           std::uint64_t seed, const ProgressArgument& progress, double max_spins,
           const WholeOrNone& jobs) {
            const RunArguments run{
                {base_unit, initial_balance, goal, max_loss}, progression, reset, table_limit};
            return sample_runs(run, section_play(moving, center, scan),
                               {runs, seed, progress, max_spins, thread_count(jobs)});
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"),
        py::kw_only(), py::arg("progression") = py::none(), py::arg("reset") = py::none(),
        py::arg("table_limit") = py::none(), py::arg("moving") = false, py::arg("center") = 0,
        py::arg("scan") = 0, py::arg("runs") = 100000, py::arg("seed") = 1,
        py::arg("progress") = py::none(), py::arg("max_spins") = exact::kMostSampledSpins,
        py::arg("jobs") = py::none(),
        "`runs` live runs in blocks, each on its own wheel seeded from `seed` (the same seed\n"
        "gives the same figures on every platform and any number of `jobs`, None: one per\n"
        "core): outcome counts, the largest fall from a peak, and the spins at the table\n"
        "with the waits for `scan` consecutive misses of a fixed or `moving` section. Raises\n"
        "WorkTooLarge, before any run, when the runs' expected spins (the first wait of each,\n"
        "at least) are above `max_spins` (MAX_SAMPLED_SPINS) or the runs above\n"
        "MAX_SAMPLED_RUNS.");
    m.def(
        "replay_runs",
        [](double base_unit, double initial_balance, double goal, double max_loss,
           const NumbersArgument& numbers, const ProgressionArgument& progression,
           const WholeOrNone& reset, const AmountOrNone& table_limit, bool moving, int center,
           int scan) {
            const RunArguments run{
                {base_unit, initial_balance, goal, max_loss}, progression, reset, table_limit};
            return replay_runs(run, section_play(moving, center, scan), numbers);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"),
        py::arg("numbers"), py::kw_only(), py::arg("progression") = py::none(),
        py::arg("reset") = py::none(), py::arg("table_limit") = py::none(),
        py::arg("moving") = false, py::arg("center") = 0, py::arg("scan") = 0,
        "Run after run on recorded winning numbers (the first 30 are the history the table\n"
        "shows): one dict per run; the last one is unfinished when the numbers run out.");
}

}  // namespace corvane::exact_module
