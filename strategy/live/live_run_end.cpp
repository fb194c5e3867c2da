// The end of a live run: the outcome word, the records, the e-mail and the graph's loop.
#include <pybind11/pybind11.h>

#include "host_calls.h"
#include "live_run.h"
#include "sender_address.h"

namespace corvane::live {

namespace {

// The outcome by the balance the run ended with; s is one per-number stake of the bet the
// run would have placed next.
py::str outcome(const LiveRun &run) {
    py::object multiplier = run.prog[py::int_(run.bet_sequence_index)];
    py::object s = round2(multiplier * run.base_unit);
    if (run.balance >= run.initial_balance + run.goal) return py::str("Won");
    if (run.balance < (run.initial_balance - run.max_loss) + s &&
        run.balance.not_equal(run.initial_balance)) {
        return py::str("Lost");
    }
    if (s > table_limit(run.casino, run.table)) return py::str("Table Limit");
    return py::str("Tied");
}

}  // namespace

void finish(LiveRun &run) {
    run.spins.append(py::int_(run.spin + 1));
    run.balances.append(run.balance);
    if (run.live_stats) run.show_on_graph(run.spins, run.balances, py::int_(0));
    run.result = outcome(run);

    py::object end = lookup("time").attr("time")();
    py::object total_time = call_host("format_time", lookup("int")(end - run.start));
    py::object current_date = lookup("datetime").attr("now")().attr("date")();
    py::object formatted_date = current_date.attr("strftime")("%d/%m/%Y");

    call_host("save_balance", run.spins);
    call_host("save_balance", run.balances);
    py::list record;
    for (const py::object &value :
         {formatted_date, run.casino, py::object(py::str(LiveRun::kStrategyName)), run.base_unit,
          run.initial_balance, run.goal, run.balance, run.result, total_time}) {
        record.append(value);
    }
    call_host("save_data", record);
    call_host("send_email", run.casino, run.table, run.to_addr, run.result, run.currency,
              run.base_unit, run.initial_balance, run.balance, run.goal, total_time,
              LiveRun::kStrategyName, py::arg("from_addr") = sender_address());
    if (run.live_stats) run.live_graph.attr("run")();
}

}  // namespace corvane::live
