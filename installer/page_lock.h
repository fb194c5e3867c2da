// The lock that lets one installer at a time check and rewrite a page file, across
// processes: a host that starts several copies of itself imports the installer in each,
// and two of them patching one page at once would insert a fragment twice. The page
// commands of corvane_tools (install, uninstall) take the same lock the same way.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>

namespace corvane::installer {

namespace py = pybind11;

// Seconds an installer waits for another one to finish with the same page file.
inline constexpr double kPageLockWaitSeconds = 10.0;

// Runs `body` while holding the lock of `file_path`: the operating system's own lock
// (fcntl.flock, or msvcrt.locking of its first byte on Windows) on a lock file beside the
// page, ".<name>.lock", made by the holder and removed when it leaves; a holder counts the
// lock as its own only while that path is still the file it locked. The page commands of
// corvane_tools keep the same rule and wait (corvane_tools/host/page_lock.py, held together
// by a test). A holder killed midway leaves the file for the next one. Holding the lock, it first
// removes the temporary files (".<name>.*.tmp") that a rewrite killed midway left behind:
// they are made only under this lock. TimeoutError when the lock is not free within the
// wait; the page is then left as it is. A folder where no lock file can be made is one
// where the rewrite cannot make its temporary file either: `body` then runs unlocked, so
// that the page's own error is the one reported.
void with_page_lock(py::handle file_path, const std::function<void()>& body);

}  // namespace corvane::installer
