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

bool on_windows(const py::object& os) { return py::str(os.attr("name")).equal(py::str("nt")); }

// The page's folder and name, and its lock file's path: the page's own, through any link.
struct LockedPage {
    py::object folder;
    py::object name;
    py::object lock_path;
};

LockedPage locked_page_of(const py::object& os, py::handle file_path) {
    py::object target = call(os_path(os, "realpath"), file_path);
    py::object page_name = call(os_path(os, "basename"), target);
    py::object name = py::str(".{}.lock").format(page_name);
    py::object folder = call(os_path(os, "dirname"), target);
    py::object lock_path = call(os_path(os, "join"), folder, name);
    return LockedPage{folder, page_name, lock_path};
}

// One non-blocking attempt; false while another process holds the lock.
bool try_lock(const py::object& descriptor, bool windows) {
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
    } catch (py::error_already_set& error) {
        // msvcrt reports a held range as a plain OSError, flock as BlockingIOError.
        if (!error.matches(windows ? PyExc_OSError : PyExc_BlockingIOError)) throw;
        return false;
    }
}

void unlock(const py::object& descriptor, bool windows) {
    if (windows) {
        py::object msvcrt = py::module_::import("msvcrt");
        py::object locking = py::getattr(msvcrt, "locking");
        py::object unlocked = msvcrt.attr("LK_UNLCK");
        call(locking, descriptor, unlocked, 1);
    }  // flock goes with the descriptor when it is closed
}

void try_unlink(const py::object& os, const py::object& path) {
    try {
        call(py::getattr(os, "unlink"), path);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError)) throw;
    }
}

// The lock file at `path` is still the one `descriptor` has open: a lock on a file that
// was removed meanwhile (by hand, or by an older installer that removed it on leaving)
// keeps nobody out.
bool still_the_lock_file(const py::object& os, const py::object& descriptor,
                         const py::object& path) {
    py::object held = call(py::getattr(os, "fstat"), descriptor);
    py::object named;
    try {
        named = call(py::getattr(os, "stat"), path);
    } catch (py::error_already_set& error) {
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
std::optional<py::object> open_lock_file(const py::object& os, const py::object& path,
                                         bool may_fail) {
    py::object open = py::getattr(os, "open");
    py::object read_write = os.attr("O_RDWR");
    py::object create = os.attr("O_CREAT");
    py::object flags = read_write | create;
    try {
        return call(open, path, flags, 0666);
    } catch (py::error_already_set& error) {
        if (!may_fail || !error.matches(PyExc_OSError)) throw;
        return std::nullopt;
    }
}

std::optional<HeldLock> take_lock(const py::object& os, py::handle file_path,
                                  const py::object& path) {
    const bool windows = on_windows(os);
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

// The lock file goes with its holder, so that the page's folder keeps only its own files.
// On POSIX it is removed while still locked: a process waiting on it then finds the path
// gone or another file there and opens that one (still_the_lock_file). On Windows a file
// that another process has open cannot be removed, so it is removed after closing it, and
// the removal fails harmlessly while another installer waits on it (that one removes it).
void release(const HeldLock& lock) {
    py::object os = lookup("os");
    if (lock.windows) {
        unlock(lock.descriptor, lock.windows);
        call(py::getattr(os, "close"), lock.descriptor);
        try_unlink(os, lock.path);
        return;
    }
    try_unlink(os, lock.path);
    call(py::getattr(os, "close"), lock.descriptor);
}

// Temporary files of the page's rewrites (".<name>.*.tmp") are made only under its lock;
// one that is there while we hold it was left by a process that ended mid-rewrite. One that
// cannot be removed (held open on Windows by a process that writes without the lock) stays,
// and a folder that cannot be listed is left to the rewrite to report.
void remove_left_temporaries(const py::object& os, const LockedPage& page) {
    py::object prefix = py::str(".{}.").format(page.name);
    py::object listdir = py::getattr(os, "listdir");
    py::object names;
    try {
        names = call(listdir, page.folder);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError)) throw;
        return;
    }
    for (py::handle entry : names) {
        py::object name = py::reinterpret_borrow<py::object>(entry);
        py::object starts = call(name.attr("startswith"), prefix);
        py::object ends = call(name.attr("endswith"), ".tmp");
        if (!corvane::truthy(starts) || !corvane::truthy(ends)) continue;
        py::object join = os_path(os, "join");
        py::object path = call(join, page.folder, name);
        try_unlink(os, path);
    }
}

}  // namespace

void with_page_lock(py::handle file_path, const std::function<void()>& body) {
    py::object os = lookup("os");
    const LockedPage page = locked_page_of(os, file_path);
    std::optional<HeldLock> lock = take_lock(os, file_path, page.lock_path);
    if (!lock) {
        body();
        return;
    }
    try {
        remove_left_temporaries(os, page);
        body();
    } catch (...) {
        release(*lock);
        throw;
    }
    release(*lock);
}

}  // namespace corvane::installer
