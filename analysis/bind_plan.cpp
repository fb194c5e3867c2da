// corvane_exact's plan of a configured run played several times in a row: PlanFigures,
// plan_runs and sample_plan.
#include <string>
#include <vector>

#include "corvane/plan_sampler.h"
#include "corvane/run_plan.h"
#include "exact_bindings.h"

namespace corvane::exact_module {

namespace {

exact::PlanMode plan_mode(const std::string& name) {
    for (std::size_t m = 0; m < exact::kPlanModeNames.size(); ++m)
        if (name == exact::kPlanModeNames[m]) return static_cast<exact::PlanMode>(m);
    throw exact::ConfigError(
        "the plan's mode must be \"same\" (the same amounts each run) or "
        "\"carry\" (each run from the balance the last ended at), not \"" +
        name + "\"");
}

struct PlanArguments {
    py::object runs;
    std::string mode;
    exact::PlanLimits limits;
};

exact::PlanFigures plan_runs(const RunArguments& arguments, const PlanArguments& plan,
                             const py::object& progress) {
    const exact::RunConfig config = run_config(arguments);
    const std::int64_t runs = whole_number(plan.runs, "runs");
    const exact::PlanMode mode = plan_mode(plan.mode);
    const exact::Progress report = progress_through(progress);
    py::gil_scoped_release released;
    return exact::plan_runs(config, runs, mode, plan.limits, report);
}

py::dict sample_plan(const RunArguments& arguments, const PlanArguments& plan,
                     std::uint64_t sequences, std::uint64_t seed, const py::object& progress) {
    const exact::RunConfig config = run_config(arguments);
    const std::int64_t runs = whole_number(plan.runs, "runs");
    const exact::PlanMode mode = plan_mode(plan.mode);
    const exact::Progress report = progress_through(progress);
    const exact::Pulse pulse = signal_checks();
    exact::PlanSamples samples;
    {
        py::gil_scoped_release released;
        samples = exact::sample_plan(config, runs, mode, sequences, seed, report, pulse,
                                     plan.limits.jobs);
    }
    py::dict balances, played;
    for (const auto& [cents, count] : samples.final_balances)
        balances[py::float_(in_currency(cents))] = py::int_(count);
    for (const auto& [runs_played, count] : samples.played)
        played[py::int_(runs_played)] = py::int_(count);
    py::dict out;
    out["final_balance"] = balances;
    out["played"] = played;
    return out;
}

// Dicts of share, value and the range [low, high] the true quantile lies in, each value
// as `shown` gives it.
template <class Quantile, class Shown>
py::list quantile_rows(const std::vector<Quantile>& quantiles, Shown shown) {
    py::list rows;
    for (const Quantile& q : quantiles) {
        py::dict row;
        row["share"] = q.share;
        row["value"] = shown(q.value);
        row["low"] = shown(q.low);
        row["high"] = shown(q.high);
        rows.append(row);
    }
    return rows;
}

py::list bankroll_quantiles(const exact::PlanFigures& f) {
    return quantile_rows(f.quantiles, [](exact::Cents cents) { return in_currency(cents); });
}

// A total of spins, None for one beyond the spins pushed.
py::object spin_count(std::int64_t spins) {
    return spins < 0 ? py::object(py::none()) : py::object(py::int_(spins));
}

py::dict spins_of(const exact::PlanFigures& f) {
    const exact::PlanSpins& spins = f.spins;
    py::dict out;
    out["mean"] = spins.mean;
    out["mean_error"] = spins.mean_error;
    py::list distribution;
    for (const auto& [count, chance] : spins.distribution)
        distribution.append(py::make_tuple(count, chance));
    out["quantiles"] = quantile_rows(spins.quantiles, spin_count);
    out["distribution"] = distribution;
    out["error_bound"] = spins.error_bound;
    return out;
}

}  // namespace

void bind_plan(py::module_& m) {
    m.attr("DEFAULT_MAX_SUPPORT") = exact::kDefaultMaxSupport;
    m.attr("DEFAULT_MAX_CHAINS") = exact::kDefaultMaxChains;
    m.attr("DEFAULT_MAX_WORK") = exact::kDefaultMaxWork;
    py::tuple modes(exact::kPlanModeNames.size());
    for (std::size_t i = 0; i < exact::kPlanModeNames.size(); ++i)
        modes[i] = py::str(exact::kPlanModeNames[i]);
    m.attr("PLAN_MODES") = modes;
    py::tuple shares(exact::kPlanQuantiles.size());
    for (std::size_t i = 0; i < exact::kPlanQuantiles.size(); ++i)
        shares[i] = exact::kPlanQuantiles[i];
    m.attr("PLAN_QUANTILES") = shares;
    py::tuple spin_shares(exact::kSpinQuantiles.size());
    for (std::size_t i = 0; i < exact::kSpinQuantiles.size(); ++i)
        spin_shares[i] = exact::kSpinQuantiles[i];
    m.attr("PLAN_SPIN_QUANTILES") = spin_shares;

    py::class_<exact::PlanFigures> figures(
        m, "PlanFigures",
        "Exact figures of a configured run played several times in a row; money in currency "
        "units.");
    figures
        .def_property_readonly("mode",
                               [](const exact::PlanFigures& f) {
                                   return exact::kPlanModeNames[static_cast<int>(f.mode)];
                               })
        .def_property_readonly("runs", [](const exact::PlanFigures& f) { return f.runs; })
        .def_property_readonly(
            "distribution", [](const exact::PlanFigures& f) { return money_rows(f.distribution); },
            "(bankroll after the runs, probability) pairs in increasing order")
        .def_property_readonly(
            "quantiles", bankroll_quantiles,
            "dicts of share, value and the range [low, high] the true quantile lies in")
        .def_property_readonly(
            "ahead", [](const exact::PlanFigures& f) { return f.ahead; },
            "chance that the bankroll ends above the starting balance")
        .def_property_readonly(
            "ruined_by",
            [](const exact::PlanFigures& f) {
                py::typing::List<double> chances;
                for (const double chance : f.ruined_by) chances.append(chance);
                return chances;
            },
            "[k - 1]: chance of being ruined by the end of run k")
        .def_property_readonly("expected_runs",
                               [](const exact::PlanFigures& f) { return f.expected_runs; });
    def_money(figures, "expected_final_balance", &exact::PlanFigures::expected_final_balance);
    def_money(figures, "expected_balance_error", &exact::PlanFigures::expected_balance_error);
    figures
        .def_property_readonly(
            "error_bound", [](const exact::PlanFigures& f) { return f.error_bound; },
            "proven bound on the error of every probability above")
        .def_property_readonly("expected_runs_error",
                               [](const exact::PlanFigures& f) { return f.expected_runs_error; })
        .def_property_readonly(
            "run_error_bound", [](const exact::PlanFigures& f) { return f.run_error_bound; },
            "largest error bound of one run's chain")
        .def_property_readonly(
            "chains", [](const exact::PlanFigures& f) { return f.chains; },
            "run chains solved: distinct up to a shift")
        .def_property_readonly(
            "starts", [](const exact::PlanFigures& f) { return f.starts; },
            "distinct starting balances the runs start from")
        .def_property_readonly(
            "spins", spins_of,
            "the settled spins of all the runs: dict of mean and mean_error (the error the plan\n"
            "adds to the runs' expected spins), and with the same amounts each run the\n"
            "distribution as (spins, probability) pairs, quantiles (dicts of share, value, low,\n"
            "high; None beyond the spins pushed) and error_bound on the chance of every set;\n"
            "carried over those are empty");

    m.def(
        "plan_runs",
        [](double base_unit, double initial_balance, double goal, double max_loss,
           const WholeArgument& runs, const std::string& mode,
           const ProgressionArgument& progression, const WholeOrNone& reset,
           const AmountOrNone& table_limit, std::uint64_t max_states, std::uint64_t max_support,
           std::uint64_t max_chains, double max_work, const WholeOrNone& jobs, bool one_by_one,
           const ProgressArgument& progress) {
            const RunArguments run{
                {base_unit, initial_balance, goal, max_loss}, progression, reset, table_limit};
            const PlanArguments plan{
                runs,
                mode,
                {max_states, max_support, max_chains, max_work, thread_count(jobs), one_by_one}};
            return plan_runs(run, plan, progress);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"),
        py::kw_only(), py::arg("runs"), py::arg("mode") = "same",
        py::arg("progression") = py::none(), py::arg("reset") = py::none(),
        py::arg("table_limit") = py::none(), py::arg("max_states") = exact::kDefaultMaxStates,
        py::arg("max_support") = exact::kDefaultMaxSupport,
        py::arg("max_chains") = exact::kDefaultMaxChains,
        py::arg("max_work") = exact::kDefaultMaxWork, py::arg("jobs") = py::none(),
        py::arg("one_by_one") = false, py::arg("progress") = py::none(),
        "Exact figures of the configured run (as analyse_run takes it) played `runs` times in\n"
        "a row: mode \"same\", the same amounts each run; \"carry\", each run from the balance\n"
        "the last ended at while it covers the loss limit. The chains are solved on `jobs`\n"
        "threads (None: one per core) without the interpreter lock; the figures are the same\n"
        "for every number of jobs. one_by_one: every run summed directly and every start\n"
        "solved, the plain method (slow). Raises ConfigError, AmountError, StateSpaceTooLarge.");
    m.def(
        "sample_plan",
        [](double base_unit, double initial_balance, double goal, double max_loss,
           const WholeArgument& runs, const std::string& mode,
           const ProgressionArgument& progression, const WholeOrNone& reset,
           const AmountOrNone& table_limit, std::uint64_t sequences, std::uint64_t seed,
           const WholeOrNone& jobs, const ProgressArgument& progress) {
            const RunArguments run{
                {base_unit, initial_balance, goal, max_loss}, progression, reset, table_limit};
            exact::PlanLimits limits;
            limits.jobs = thread_count(jobs);
            const PlanArguments plan{runs, mode, limits};
            return sample_plan(run, plan, sequences, seed, progress);
        },
        py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"),
        py::kw_only(), py::arg("runs"), py::arg("mode") = "same",
        py::arg("progression") = py::none(), py::arg("reset") = py::none(),
        py::arg("table_limit") = py::none(), py::arg("sequences") = 100000, py::arg("seed") = 1,
        py::arg("jobs") = py::none(), py::arg("progress") = py::none(),
        "`sequences` sampled sequences of up to `runs` live runs, played as plan_runs plays\n"
        "them, in blocks each on its own wheel seeded from `seed` (the same figures on any\n"
        "number of `jobs`): a dict of two dicts, how many sequences ended at each final\n"
        "bankroll and how many played each number of runs. Raises WorkTooLarge, before any\n"
        "run, past MAX_SAMPLED_RUNS runs in all.");
}

}  // namespace corvane::exact_module
