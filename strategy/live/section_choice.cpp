// Waiting for a run of results outside a section before the live run bets on it.
//
// Each pass follows one spin: wait for bets to be accepted, read the new result, and
// (except on Stake_us) put the smallest chip on black and take it back, which keeps the
// casino's session from timing out while nothing is staked; then wait for betting to close.
#include <pybind11/pybind11.h>

#include <utility>

#include "../bindings.h"
#include "host_calls.h"
#include "run_parameters.h"

namespace corvane {

namespace {

using live::call_host;
using live::HostTable;
using live::section_holds;
using live::Stakes;

// The casino and the caller's flag are compared anew on every pass of the wait, and the
// host's answers are asked for their truth only where the wait tests them: the host's
// identifiers and answers may be any objects, whose `==` and truth Python code can see.
class SpinWatch {
  public:
    SpinWatch(HostTable host, Stakes stakes, py::object scan_times, py::object categories,
              py::object just_start_flag)
        : host_(std::move(host)),
          stakes_(std::move(stakes)),
          scan_times_(std::move(scan_times)),
          categories_(std::move(categories)),
          just_start_(std::move(just_start_flag)) {}

    // Runs passes until the run of misses is exactly `scan_times` long. `read_step(difference)`
    // is the caller's read of the pass.
    template <typename ReadStep>
    void follow(ReadStep&& read_step) {
        call_host("save_last_results", host_.casino, host_.table);
        for (;;) {
            call_host("can_I_bet", host_.casino, host_.table);
            const py::object difference =
                call_host("is_there_a_difference", host_.casino, host_.table);
            if (stake_us() && live::truthy(difference)) {
                call_host("save_last_results", host_.casino, host_.table);
            }
            read_step(difference);
            if (py::int_(misses_).equal(scan_times_)) return;
            if (not_stake_us()) place_and_undo();
            call_host("bet_time_closed", host_.casino, host_.table);
        }
    }

    py::object result_back(py::object spins_back) {
        return call_host("result_check", host_.casino, host_.table, spins_back);
    }
    bool hit(py::handle centre, py::handle number) const {
        return section_holds(categories_, centre, number);
    }
    // A hit ends the run of misses; a miss lengthens it.
    void record(bool was_hit) { misses_ = was_hit ? 0 : misses_ + 1; }
    void record_miss() { ++misses_; }

    bool stake_us() const { return live::is_stake_us(host_.casino); }
    bool not_stake_us() const {
        return host_.casino.not_equal(py::str(host_names::kRefusedCasino));
    }
    const py::object& scan_times() const { return scan_times_; }

    // `just_start == True`, the caller's flag compared as given. The wait's first pass clears
    // it to False, so that later passes of the same wait read only the newest result.
    bool just_start() const { return just_start_.equal(py::bool_(true)); }
    void clear_just_start() { just_start_ = py::bool_(false); }

  private:
    void place_and_undo() {
        py::object chips = call_host("get_base_units", host_.casino, host_.table, host_.currency);
        // The smallest chip is an argument of click_at_base_unit: worked out after it.
        py::object click_at_base_unit = live::host_function("click_at_base_unit");
        py::object smallest = call(lookup("min"), chips);
        call(click_at_base_unit, host_.casino, host_.table, host_.currency, smallest,
             stakes_.balance, stakes_.initial_balance, host_.version);
        call_host("click_on_black", host_.casino, host_.table);
        live::pause(0.1);
        call_host("click_at_undo", host_.casino, host_.table, stakes_.balance,
                  stakes_.initial_balance);
    }

    HostTable host_;
    Stakes stakes_;
    py::object scan_times_, categories_, just_start_;
    Py_ssize_t misses_ = 0;
};

// Fixed section: returns once `scan_times` consecutive results missed the section of `center`.
py::object scan_n_numbers(py::object casino, py::object table, py::object currency,
                          py::object balance, py::object initial_balance, py::object version,
                          py::object center, py::object scan_times, py::object categories,
                          py::object just_start) {
    SpinWatch watch({casino, table, currency, version}, {balance, initial_balance}, scan_times,
                    categories, just_start);
    auto read_latest = [&] {
        py::object result = watch.result_back(py::int_(1));
        watch.record(watch.hit(center, result));
    };
    watch.follow([&](const py::object& difference) {
        if (watch.just_start() && watch.not_stake_us()) {
            // First scan: count the misses among the latest results, back to the latest hit.
            py::object last = watch.scan_times() + py::int_(1);
            py::object back = call(lookup("range"), 1, last);
            for (py::handle i : back) {
                py::object result = watch.result_back(py::reinterpret_borrow<py::object>(i));
                if (watch.hit(center, result)) break;
                watch.record_miss();
            }
            watch.clear_just_start();
        } else if (watch.stake_us()) {
            if (watch.just_start()) {
                read_latest();
                watch.clear_just_start();
            } else if (live::truthy(difference)) {
                read_latest();
            }
        } else {
            read_latest();
        }
    });
    return py::none();
}

// Moving section: each result is tested against the section around the result before it.
// Returns the newest result read once `scan_times` consecutive results missed that way; None
// when the wait ends before anything was read (Stake_us asked for no misses at all).
py::object scan_n_numbers_ftw(py::object casino, py::object table, py::object currency,
                              py::object balance, py::object initial_balance, py::object version,
                              py::object scan_times, py::object categories, py::object just_start) {
    SpinWatch watch({casino, table, currency, version}, {balance, initial_balance}, scan_times,
                    categories, just_start);
    py::object result = py::none();
    py::object previous;
    Py_ssize_t read = 0;
    auto read_one = [&] {
        previous = result;
        result = watch.result_back(py::int_(1));
        if (++read >= 2) watch.record(watch.hit(previous, result));
    };
    watch.follow([&](const py::object& difference) {
        // Three cases in the order the host's casino decides them; two read alike.
        if (!watch.stake_us()) {  // NOLINT(bugprone-branch-clone)
            read_one();
        } else if (watch.just_start()) {
            read_one();
            watch.clear_just_start();
        } else if (live::truthy(difference)) {
            read_one();
        }
    });
    return result;
}

}  // namespace

void bind_section_choice(py::module_& m) {
    m.def("scan_n_numbers", &scan_n_numbers, py::arg("casino"), py::arg("table"),
          py::arg("currency"), py::arg("balance"), py::arg("initial_balance"), py::arg("version"),
          py::arg("center"), py::arg("scan_times"), py::arg("categories"), py::arg("just_start"),
          "scan_n_numbers(casino, table, currency, balance, initial_balance, version, center, "
          "scan_times, categories, just_start)\n\n"
          "Follows the spins until scan_times consecutive results missed the section of center.");
    m.def("scan_n_numbers_ftw", &scan_n_numbers_ftw, py::arg("casino"), py::arg("table"),
          py::arg("currency"), py::arg("balance"), py::arg("initial_balance"), py::arg("version"),
          py::arg("scan_times"), py::arg("categories"), py::arg("just_start"),
          "scan_n_numbers_ftw(casino, table, currency, balance, initial_balance, version, "
          "scan_times, categories, just_start)\n\n"
          "Follows the spins until scan_times consecutive results missed the section around "
          "their predecessor; returns the newest result.");
}

}  // namespace corvane
