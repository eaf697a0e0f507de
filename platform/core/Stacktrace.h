#pragma once
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace inv {

// "function at file:line" lines of the calling thread's stack, innermost first,
// leaving out `skip` frames above the caller. The first call reads debug
// information (about 100 ms): warmUpStackTraces() pays that at start-up.
std::string captureStackTrace(int skip = 0);
void warmUpStackTraces();

// What the exception being handled says (its what(), or "unknown exception"); call it only
// inside a catch block.
std::string currentExceptionText() noexcept;

// Return addresses of a stack, innermost first: cheap to take (no debug information is read),
// turned into text only when somebody reads it.
struct RawStackTrace {
    static constexpr std::size_t kMaxFrames = 64;
    std::size_t count = 0;
    void* frames[kMaxFrames] = {};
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
// Called by the hook on the runtime's throw; notes the stack for the thrown object.
void recordThrow(void* object) noexcept;
bool hookLinked() noexcept; // in ThrowHook.cpp
} // namespace stacktrace_hook

} // namespace inv
