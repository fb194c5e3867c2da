// Set-up of a live run: the refused casino, the options, the state and the table.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>

#include "../../common/os_path.h"
#include "corvane/live_defaults.h"
#include "host_calls.h"
#include "live_run.h"

namespace corvane::live {

namespace {

// The message box's text: "The Corvane strategy does not work on Stake_us yet."
std::string refusal_text() {
    return std::string("The ") + host_names::kStrategyName + " strategy does not work on " +
           host_names::kRefusedCasino + " yet.";
}

// Tells the user why nothing will happen, then ends the whole process at once.
void refuse_casino() {
    py::object root = call(py::getattr(lookup("tk"), "Tk"));
    call(py::getattr(root, "withdraw"));
    call(py::getattr(root, "attributes"), "-topmost", true);
    const std::string text = refusal_text();
    call(py::getattr(lookup("messagebox"), "showerror"), host_names::kStrategyName, text,
         py::arg("parent") = root);
    pause(1);
    call(py::getattr(root, "destroy"));
    call(py::getattr(lookup("os"), "_exit"), 0);
}

// A fresh list of the default progression, the first 50 Fibonacci numbers.
py::list default_progression_list() {
    py::list progression;
    for (const std::uint64_t multiplier : live_defaults::kProgression)
        progression.append(multiplier);
    return progression;
}

// The field counts as left empty (equality tests, in this order).
bool left_empty(const py::object& value) {
    return value.equal(py::bool_(false)) || value.equal(py::str(" ")) || value.equal(py::str("")) ||
           value.equal(py::none());
}

py::object progression_from_text(const py::object& text) {
    if (text.equal(py::str("Fibonacci")) || text.equal(py::str("fibonacci")) || left_empty(text)) {
        return default_progression_list();
    }
    py::object pieces = call(py::getattr(text, "split"), ",");
    py::list progression;
    for (py::handle piece : pieces) progression.append(call(lookup("int"), piece));
    return progression;
}

py::object whole_number_or(const py::object& text, py::object when_empty) {
    return left_empty(text) ? when_empty : call(lookup("int"), text);
}

// Waits for the host's options file, empties it so that the options serve this run only,
// and interprets the five fields as the list a caller may pass in `number`.
py::list options_from_file() {
    // os.path.join(os.environ["APPDATA"], "Ostrel_Roulette"): the join is fetched before the
    // variable.
    py::object os = lookup("os");
    py::object join = os_path(os, "join");
    py::object appdata = py::getattr(os, "environ")[py::str(host_names::kUserDataVariable)];
    py::object user_data_path = call(join, appdata, host_names::kHostFolder);
    call(py::getattr(os, "makedirs"), user_data_path, py::arg("exist_ok") = true);
    py::object join_file = os_path(os, "join");
    py::object file_path = call(join_file, user_data_path, host_names::kOptionsFile);

    py::object data = call(lookup("read_data_from_file"), file_path);
    py::object emptied = call(lookup("open"), file_path, "w");
    call(py::getattr(emptied, "close"));
    // The host writes the file when the user saves the form; poll until it has.
    while (data.equal(py::none())) data = call(lookup("read_data_from_file"), file_path);

    auto field = [&](int position) -> py::object {
        py::object options = call(lookup("process_data"), data);
        return options[py::int_(position)];
    };
    py::object progression = progression_from_text(field(0));
    py::object option = field(3);
    py::object center = option;
    if (option.not_equal(py::str(host_names::kMovingSection))) {
        py::object to_int = lookup("int");
        py::object center_text = field(1);
        center = call(to_int, center_text);
    }
    py::object scan_times = whole_number_or(field(2), py::int_(0));
    py::object reset = whole_number_or(field(4), py::int_(live_defaults::kNoReset));

    py::list number;
    for (const py::object& value : {progression, center, scan_times, option, reset}) {
        number.append(value);
    }
    return number;
}

[[noreturn]] void bad_value(const char* what, py::handle value, const char* requirement) {
    PyErr_Format(PyExc_ValueError, "%s %R is not %s", what, value.ptr(), requirement);
    throw py::error_already_set();
}

bool is_whole_number(py::handle value) { return PyLong_Check(value.ptr()) != 0; }

// A multiplier below 1 would stake nothing or a negative amount, and a centre outside the
// wheel has no section: either would leave the tracked balance meaningless, so the run
// refuses them before touching the table.
void check_options(const RunOptions& options, const py::object& center) {
    for (py::handle multiplier : options.prog) {
        if (!is_whole_number(multiplier) ||
            py::reinterpret_borrow<py::object>(multiplier) < py::int_(1)) {
            bad_value("progression multiplier", multiplier, "a whole number of at least 1");
        }
    }
    if (!options.moving_section() &&
        (!is_whole_number(center) || center < py::int_(0) || center > py::int_(36))) {
        bad_value("section centre", center, "a whole number from 0 to 36");
    }
}

void prepare_table(const HostTable& host) {
    call_host("adjust_length_section", host.casino, host.table, 13);
    bool mute_called = false;
    bool message_told = false;
    while (truthy(call_host("is_light", host.casino, host.table))) {
        if (!mute_called) {
            call_host("mute", host.casino, host.table);
            mute_called = true;
        }
        if (!message_told) {
            call_host("speak_message");
            pause(7);
            call_host("speak_message");
            message_told = true;
        }
    }
}

void open_live_graph(LiveRun& run) {
    run.live_graph =
        call(py::getattr(lookup("Live_Graph"), "LiveGraph"), host_names::kLiveStatsTitle,
             host_names::kStrategyName, "assets/Mossgate_logo.ico", run.stakes.initial_balance);
    py::list first_spin, first_balance;
    first_spin.append(0);
    first_balance.append(run.stakes.initial_balance);
    run.show_on_graph(first_spin, first_balance, [] { return py::int_(0); });
}

}  // namespace

std::optional<LiveRun> set_up(const HostTable& host, const RunRequest& request) {
    if (is_stake_us(host.casino)) {
        refuse_casino();
        return std::nullopt;  // only when os._exit has been replaced and came back
    }
    py::object number = request.number;
    if (number.equal(py::int_(0))) number = options_from_file();

    LiveRun run;
    run.host = host;
    RunOptions& options = run.options;
    options.base_unit = request.base_unit;
    options.to_addr = request.to_addr;
    options.live_stats = request.live_stats;

    options.prog = number[py::int_(0)];
    py::object option = number[py::int_(3)];
    run.center = option.not_equal(py::str(host_names::kMovingSection))
                     ? py::object(number[py::int_(1)])
                     : option;
    options.scan_times = number[py::int_(2)];
    options.reset = number[py::int_(4)];
    options.original_choice = run.center;
    check_options(options, run.center);

    run.start = call(py::getattr(lookup("time"), "time"));
    run.stakes.initial_balance = interpreter_round2(request.initial_balance);
    run.stakes.balance = interpreter_round2(run.stakes.initial_balance);
    options.max_loss = interpreter_round2(request.max_loss);
    options.goal = interpreter_round2(request.goal);
    // ((13 * base_unit) * prog[0]), in that order.
    py::object thirteen_units = py::int_(13) * options.base_unit;
    py::object first_multiplier = options.prog[py::int_(0)];
    run.bet_amount = interpreter_round2(thirteen_units * first_multiplier);

    prepare_table(run.host);
    if (options.shows_live_stats()) open_live_graph(run);
    return run;
}

}  // namespace corvane::live
