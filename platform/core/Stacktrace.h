#pragma once
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace inv {

// "function at file:line" lines of the calling thread's stack, innermost first, the caller of
// this function first, leaving out `skip` frames above it. A call the compiler inlined is a line
// of its own above the function it was inlined into, so a small thrower still shows where it is.
// A frame without debug information reads "function in module".
//
// The executable's debug information is read once per process, when the first trace is turned
// into text, unless warmUpStackTraces() has started reading it already on a thread of its own; a
// trace asked for while that read is under way waits for it, never reads it a second time.
std::string captureStackTrace(int skip = 0);
// Starts reading the debug information beside the caller (once per process; later calls do
// nothing), so the first message of a session does not pay for it.
void warmUpStackTraces();
// True once the debug information has been read (tests and benchmarks).
bool stackTracesReady();

// What the exception being handled says (its what(), or "unknown exception"); call it only
// inside a catch block.
std::string currentExceptionText() noexcept;

// Return addresses of a stack, innermost first: cheap to take (no debug information is read),
// turned into text only when somebody reads it.
struct RawStackTrace {
    // Deep enough to reach from a handler down to the frame loop; the frames past that (start-up,
    // libc) tell nobody anything.
    static constexpr std::size_t kMaxFrames = 64;
    std::size_t count = 0;
    void* frames[kMaxFrames] = {};
    // The stack of the caller of the function that calls this, from the frame that returns to
    // `from` (its caller's return address) outwards, or, when that is not on the stack, leaving
    // out `skip` frames. Takes no lock and asks the heap for nothing.
    void capture(const void* from, std::size_t skip) noexcept;
    std::string text() const; // the lines of captureStackTrace()
};

// The trace of the exception now being handled, taken where it was thrown: from a PlatformError,
// else from the hook on the runtime's throw. Inside a catch block only; falls back to the
// caller's own stack (leaving out `skip` frames above the caller) when the throw was not seen.
std::string stackTraceOfCurrentException(int skip = 0);

// An error of the engine that carries the stack where it was made, so a report shows the
// frame that raised it and not the one that caught it.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& what);
    const std::string& stackTrace() const;

private:
    std::shared_ptr<RawStackTrace> raw_;
    std::shared_ptr<std::string> text_; // filled on first read
};

namespace stacktrace_hook {
// Called by the hook on the runtime's throw with the hook's own return address (in the
// thrower); notes the stack from there for the thrown object.
void recordThrow(void* object, const void* thrower) noexcept;
bool hookLinked() noexcept; // in ThrowHook.cpp
} // namespace stacktrace_hook

} // namespace inv
