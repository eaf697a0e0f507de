#include "platform/core/Stacktrace.h"

#include <boost/stacktrace.hpp>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace inv {

namespace {
// Deep enough to reach from a handler down to the frame loop; the frames past
// that (start-up, libc) tell nobody anything.
constexpr std::size_t kMaxFrames = RawStackTrace::kMaxFrames;

// Frames into `raw`, leaving out `skip` frames above the caller of this function.
[[gnu::noinline]] void collectFrames(RawStackTrace& raw, std::size_t skip) noexcept {
    void* buffer[kMaxFrames + 1];
    // safe_dump_to leaves out its own frames; one more leaves out this function.
    const std::size_t n = boost::stacktrace::safe_dump_to(skip + 1, buffer, sizeof buffer);
    raw.count = n > 0 ? n - 1 : 0; // the last entry is the terminating null
    std::memcpy(raw.frames, buffer, raw.count * sizeof(void*));
}

// The last throws of this thread, by the thrown object's address: an exception is reported
// soon after it is thrown, within a handful of other throws at most. Plain arrays, so a throw
// takes no lock and asks the heap for nothing.
struct ThrowRecord {
    const void* object = nullptr;
    RawStackTrace trace;
};
constexpr std::size_t kRememberedThrows = 8;
thread_local ThrowRecord t_throws[kRememberedThrows];
thread_local std::size_t t_nextThrow = 0;

const RawStackTrace* traceOfThrow(const void* object) noexcept {
    if (!object) return nullptr;
    // Newest first: an address can come back for a later exception.
    for (std::size_t i = 0; i < kRememberedThrows; ++i) {
        const ThrowRecord& r = t_throws[(t_nextThrow + kRememberedThrows - 1 - i) % kRememberedThrows];
        if (r.object == object) return &r.trace;
    }
    return nullptr;
}

// The thrown object of the exception being handled. Both C++ runtimes of this platform (libstdc++
// and libc++) keep exactly that address as the one member of std::exception_ptr.
const void* currentThrownObject() noexcept {
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    std::exception_ptr current = std::current_exception();
    const void* object = nullptr;
    std::memcpy(&object, static_cast<const void*>(&current), sizeof object);
    return object;
}

} // namespace

namespace stacktrace_hook {
[[gnu::noinline]] void recordThrow(void* object) noexcept {
    ThrowRecord& r = t_throws[t_nextThrow];
    t_nextThrow = (t_nextThrow + 1) % kRememberedThrows;
    r.object = object;
    // Leaves out this function and the runtime hook above it: the first line is the thrower.
    collectFrames(r.trace, 2);
}
} // namespace stacktrace_hook

std::string RawStackTrace::text() const {
    try {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            // "function at file:line" with the libbacktrace backend, "function in
            // module" when a frame has no debug information.
            // Each address is where a call returns to; the call itself is the byte before. After a call
            // that never returns (the throw) the next byte may already belong to the following line.
            const auto* returnAddress = static_cast<const char*>(frames[i]);
            out += boost::stacktrace::to_string(boost::stacktrace::frame(returnAddress ? returnAddress - 1 : nullptr));
            out += '\n';
        }
        return out;
    } catch (...) {
        return {};
    }
}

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
            out += boost::stacktrace::to_string(frame);
            out += '\n';
        }
        return out;
    } catch (...) {
        return {};
    }
}

void warmUpStackTraces() {
    // The first trace reads the executable's debug information (a few hundred ms, tens of MB):
    // pay it at start-up, not at the first message in the middle of a run. Once per process.
    static const bool warm = [] {
        (void)captureStackTrace();
        return true;
    }();
    (void)warm;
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

[[gnu::noinline]] std::string stackTraceOfCurrentException(int skip) {
    try {
        try {
            throw;
        } catch (const PlatformError& e) {
            if (!e.stackTrace().empty()) return e.stackTrace();
        } catch (...) {
        }
        if (stacktrace_hook::hookLinked())
            if (const RawStackTrace* raw = traceOfThrow(currentThrownObject()); raw && raw->count > 0) return raw->text();
    } catch (...) {
    }
    return captureStackTrace(skip + 1);
}

PlatformError::PlatformError(const std::string& what) : std::runtime_error(what) {
    try {
        raw_ = std::make_shared<RawStackTrace>();
        collectFrames(*raw_, 1); // leaves out this constructor
        text_ = std::make_shared<std::string>();
    } catch (...) {
        raw_.reset();
    }
}

const std::string& PlatformError::stackTrace() const {
    static const std::string none;
    if (!raw_ || !text_) return none;
    if (text_->empty() && raw_->count > 0) *text_ = raw_->text();
    return *text_;
}

} // namespace inv
