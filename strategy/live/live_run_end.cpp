// The end of a live run: the outcome word, the records, the e-mail and the graph's loop.
#include <pybind11/pybind11.h>

#include "host_calls.h"
#include "live_run.h"
#include "sender_address.h"

namespace corvane::live {

namespace {

// The outcome by the balance the run ended with; s is one per-number stake of the bet the
// run would have placed next.
py::str outcome(const LiveRun& run) {
    const RunOptions& options = run.options;
    const Stakes& stakes = run.stakes;
    py::object multiplier = options.prog[py::int_(run.bet_sequence_index)];
    py::object s = interpreter_round2(multiplier * options.base_unit);
    if (stakes.balance >= stakes.initial_balance + options.goal) return py::str("Won");
    if (stakes.balance < (stakes.initial_balance - options.max_loss) + s &&
        stakes.balance.not_equal(stakes.initial_balance)) {
        return py::str("Lost");
    }
    if (s > table_limit(run.host.casino, run.host.table)) return py::str("Table Limit");
    return py::str("Tied");
}

}  // namespace

void finish(LiveRun& run) {
    run.spins.append(py::int_(run.spin + 1));
    run.balances.append(run.stakes.balance);
    if (run.options.shows_live_stats()) {
        run.show_on_graph(run.spins, run.balances, [] { return py::int_(0); });
    }
    run.result = outcome(run);

    py::object end = call(py::getattr(lookup("time"), "time"));
    // Mossgate.format_time(int(end - start)): the host function is fetched first.
    py::object format_time = host_function("format_time");
    py::object elapsed = end - run.start;
    py::object seconds = call(lookup("int"), elapsed);
    py::object total_time = call(format_time, seconds);
    py::object now = call(py::getattr(lookup("datetime"), "now"));
    py::object current_date = call(py::getattr(now, "date"));
    py::object formatted_date = call(py::getattr(current_date, "strftime"), "%d/%m/%Y");

    const HostTable& host = run.host;
    const RunOptions& options = run.options;
    const Stakes& stakes = run.stakes;
    call_host("save_balance", run.spins);
    call_host("save_balance", run.balances);
    py::list record;
    for (const py::object& value :
         {formatted_date, host.casino, py::object(py::str(host_names::kStrategyName)),
          options.base_unit, stakes.initial_balance, options.goal, stakes.balance, run.result,
          total_time}) {
        record.append(value);
    }
    call_host("save_data", record);
    py::object send_email = host_function("send_email");
    py::object from_addr = sender_address();
    call(send_email, host.casino, host.table, options.to_addr, run.result, host.currency,
         options.base_unit, stakes.initial_balance, stakes.balance, options.goal, total_time,
         host_names::kStrategyName, py::arg("from_addr") = from_addr);
    if (options.shows_live_stats()) call(py::getattr(run.live_graph, "run"));
}

}  // namespace corvane::live
