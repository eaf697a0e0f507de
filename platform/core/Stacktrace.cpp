#include "platform/core/Stacktrace.h"

#include <boost/stacktrace.hpp>

#include <cstddef>

namespace inv {

namespace {
// Deep enough to reach from a handler down to the frame loop; the frames past
// that (start-up, libc) tell nobody anything.
constexpr std::size_t kMaxFrames = 64;
} // namespace

// noinline: the frame count skipped below assumes this function has a frame of its own.
[[gnu::noinline]] std::string captureStackTrace(int skip) {
    // Called on error paths: a trace that can't be had is an empty one, never a
    // second error.
    try {
        // The constructor is inlined here and skips its own helper; one more
        // leaves out this function, so the first line is the caller's.
        const std::size_t skipped = 1 + static_cast<std::size_t>(skip > 0 ? skip : 0);
        const boost::stacktrace::stacktrace trace(skipped, kMaxFrames);
        std::string out;
        for (const boost::stacktrace::frame& frame : trace) {
            // "function at file:line" with the libbacktrace backend, "function in
            // module" when a frame has no debug information.
            out += boost::stacktrace::to_string(frame);
            out += '\n';
        }
        return out;
    } catch (...) {
        return {};
    }
}

void warmUpStackTraces() {
    // The first trace reads the executable's debug information (about 100 ms):
    // pay it at start-up, not at the first error in the middle of a run.
    (void)captureStackTrace();
}

std::string currentExceptionText() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace inv
