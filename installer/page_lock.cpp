// The page file's lock across processes, taken with the operating system's own locking.
#include "page_lock.h"

#include <optional>

#include "../common/in_order.h"
#include "../common/interpreter_tests.h"
#include "../common/names.h"
#include "../common/os_path.h"

namespace corvane::installer {

namespace {

constexpr double kPollSeconds = 0.01;

bool on_windows(const py::object &os) { return py::str(os.attr("name")).equal(py::str("nt")); }

py::object lock_path_of(const py::object &os, py::handle file_path) {
    py::object target = call(os_path(os, "realpath"), file_path);
    py::object page_name = call(os_path(os, "basename"), target);
    py::object name = py::str(".{}.lock").format(page_name);
    py::object folder = call(os_path(os, "dirname"), target);
    return call(os_path(os, "join"), folder, name);
}

// One non-blocking attempt; false while another process holds the lock.
bool try_lock(const py::object &descriptor, bool windows) {
    try {
        if (windows) {
            py::object msvcrt = py::module_::import("msvcrt");
            py::object locking = py::getattr(msvcrt, "locking");
            py::object non_blocking = msvcrt.attr("LK_NBLCK");
            call(locking, descriptor, non_blocking, 1);
        } else {
            py::object fcntl = py::module_::import("fcntl");
            py::object flock = py::getattr(fcntl, "flock");
            py::object lock_exclusive = fcntl.attr("LOCK_EX");
            py::object lock_non_blocking = fcntl.attr("LOCK_NB");
            py::object exclusive = lock_exclusive | lock_non_blocking;
            call(flock, descriptor, exclusive);
        }
        return true;
    } catch (py::error_already_set &error) {
        // msvcrt reports a held range as a plain OSError, flock as BlockingIOError.
        if (!error.matches(windows ? PyExc_OSError : PyExc_BlockingIOError)) throw;
        return false;
    }
}

void unlock(const py::object &descriptor, bool windows) {
    if (windows) {
        py::object msvcrt = py::module_::import("msvcrt");
        py::object locking = py::getattr(msvcrt, "locking");
        py::object unlocked = msvcrt.attr("LK_UNLCK");
        call(locking, descriptor, unlocked, 1);
    }  // flock goes with the descriptor when it is closed
}

bool try_unlink(const py::object &os, const py::object &path) {
    try {
        call(py::getattr(os, "unlink"), path);
        return true;
    } catch (py::error_already_set &error) {
        if (!error.matches(PyExc_OSError)) throw;
        return false;
    }
}

// The lock file at `path` is still the one `descriptor` has open: the holder before us
// removes it on leaving, and a lock on a removed file keeps nobody out.
bool still_the_lock_file(const py::object &os, const py::object &descriptor,
                         const py::object &path) {
    py::object held = call(py::getattr(os, "fstat"), descriptor);
    py::object named;
    try {
        named = call(py::getattr(os, "stat"), path);
    } catch (py::error_already_set &error) {
        if (!error.matches(PyExc_FileNotFoundError)) throw;
        return false;
    }
    return corvane::truthy(call(os_path(os, "samestat"), held, named));
}

struct HeldLock {
    py::object path;
    py::object descriptor;
    bool windows;
};

// The lock file's descriptor; no value when `may_fail` and the file cannot be opened.
std::optional<py::object> open_lock_file(const py::object &os, const py::object &path,
                                         bool may_fail) {
    py::object open = py::getattr(os, "open");
    py::object read_write = os.attr("O_RDWR");
    py::object create = os.attr("O_CREAT");
    py::object flags = read_write | create;
    try {
        return call(open, path, flags, 0666);
    } catch (py::error_already_set &error) {
        if (!may_fail || !error.matches(PyExc_OSError)) throw;
        return std::nullopt;
    }
}

std::optional<HeldLock> take_lock(py::handle file_path) {
    py::object os = lookup("os");
    const bool windows = on_windows(os);
    py::object path = lock_path_of(os, file_path);
    py::object time = py::module_::import("time");
    py::object started = call(py::getattr(time, "monotonic"));
    py::object deadline = started + py::float_(kPageLockWaitSeconds);
    for (bool first = true;; first = false) {
        std::optional<py::object> descriptor = open_lock_file(os, path, first);
        if (!descriptor) return std::nullopt;
        try {
            for (;;) {
                if (try_lock(*descriptor, windows)) {
                    if (still_the_lock_file(os, *descriptor, path)) {
                        return HeldLock{path, *descriptor, windows};
                    }
                    break;  // taken over a removed file: open the new one
                }
                py::object now = call(py::getattr(time, "monotonic"));
                if (now >= deadline) {
                    py::str message =
                        py::str(
                            "another installer is changing {}: its lock file {} was not free "
                            "within {:g} seconds")
                            .format(file_path, path, kPageLockWaitSeconds);
                    PyErr_SetObject(PyExc_TimeoutError, message.ptr());
                    throw py::error_already_set();
                }
                call(py::getattr(time, "sleep"), kPollSeconds);
            }
        } catch (...) {
            call(py::getattr(os, "close"), *descriptor);
            throw;
        }
        call(py::getattr(os, "close"), *descriptor);
    }
}

// The file goes while the lock is still held, so that no process can take a lock on a file
// that is about to vanish. Windows refuses to remove a file that is open, ours included:
// there it goes after closing, unless another installer has it open and will remove it.
void release(const HeldLock &lock) {
    py::object os = lookup("os");
    const bool removed = try_unlink(os, lock.path);
    unlock(lock.descriptor, lock.windows);
    call(py::getattr(os, "close"), lock.descriptor);
    if (!removed && lock.windows) try_unlink(os, lock.path);
}

}  // namespace

void with_page_lock(py::handle file_path, const std::function<void()> &body) {
    std::optional<HeldLock> lock = take_lock(file_path);
    if (!lock) {
        body();
        return;
    }
    try {
        body();
    } catch (...) {
        release(*lock);
        throw;
    }
    release(*lock);
}

}  // namespace corvane::installer
