#include "platform/core/Stacktrace.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace inv {

namespace {
// Frames of the capturing machinery itself that may lie above the first frame kept.
constexpr std::size_t kOwnFrames = 8;

// ---- taking a stack: return addresses only --------------------------------------------------

struct Unwound {
    void** out;
    std::size_t capacity;
    std::size_t count;
};

_Unwind_Reason_Code noteFrame(_Unwind_Context* context, void* arg) {
    auto* u = static_cast<Unwound*>(arg);
    if (u->count == u->capacity) return _URC_END_OF_STACK;
    const _Unwind_Ptr ip = _Unwind_GetIP(context);
    if (ip == 0) return _URC_END_OF_STACK;
    u->out[u->count++] = reinterpret_cast<void*>(ip);
    return _URC_NO_REASON;
}

// ---- reading the debug information ----------------------------------------------------------

void ignoreError(void*, const char*, int) {}

// libbacktrace's view of this process: made once, safe to use from any thread.
backtrace_state* debugState() {
    static backtrace_state* const state = backtrace_create_state(nullptr, /*threaded*/ 1, ignoreError, nullptr);
    return state;
}

std::once_flag g_readOnce; // constant-initialised
std::atomic<bool> g_ready{false};
std::atomic<bool> g_warmUpStarted{false};

int noteNothing(void*, std::uintptr_t, const char*, int, const char*) { return 0; }

// Set while this thread has libbacktrace read the debug information (see dl_iterate_phdr below).
thread_local bool t_readingOwnTables = false;

// libbacktrace reads the executable's tables on its first lookup; two threads that start that at
// once would both read them. Whoever comes first reads, everybody else waits for it.
void readDebugInformation() {
    std::call_once(g_readOnce, [] {
        if (backtrace_state* state = debugState()) {
            t_readingOwnTables = true;
            backtrace_pcinfo(state, reinterpret_cast<std::uintptr_t>(&readDebugInformation), noteNothing, ignoreError,
                             nullptr);
            t_readingOwnTables = false;
        }
        g_ready.store(true, std::memory_order_release);
    });
}

std::string demangled(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : name;
    std::free(d);
    return out;
}

// The levels of one return address: each inlined call, innermost first, then the function that
// holds them.
struct Levels {
    struct Level {
        std::string function, file;
        int line = 0;
    };
    Level level[16];
    int count = 0;
};

int noteLevel(void* data, std::uintptr_t, const char* file, int line, const char* function) {
    auto* l = static_cast<Levels*>(data);
    if (!file && !function) return 0; // no debug information here
    if (l->count == 16) return 1;
    Levels::Level& out = l->level[l->count++];
    out.function = function ? demangled(function) : std::string("??");
    out.file = file ? file : "";
    out.line = line;
    return 0;
}

void noteSymbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
    if (symbol) *static_cast<std::string*>(data) = symbol;
}

// "function at file:line" for each level of one frame, or "function in module" without debug
// information there.
void describeFrame(const void* returnAddress, std::string& out) {
    // The call itself is the byte before the return address: after a call that never returns (the
    // throw) the next byte may already belong to the following line.
    const auto pc = reinterpret_cast<std::uintptr_t>(returnAddress) - 1;
    backtrace_state* state = debugState();
    Levels levels;
    std::string symbol;
    if (state) {
        backtrace_pcinfo(state, pc, noteLevel, ignoreError, &levels);
        backtrace_syminfo(state, pc, noteSymbol, ignoreError, &symbol);
    }
    Dl_info module{};
    const bool inModule = dladdr(reinterpret_cast<void*>(pc), &module) != 0;
    if (symbol.empty() && inModule && module.dli_sname) symbol = module.dli_sname;
    for (int i = 0; i < levels.count; ++i) {
        const Levels::Level& l = levels.level[i];
        // The outermost level is the function of the frame: its symbol says which copy of it ran
        // (a "[clone .cold]" part), as a profiler would name it.
        const bool outermost = i == levels.count - 1;
        out += outermost && !symbol.empty() ? demangled(symbol.c_str()) : l.function;
        if (!l.file.empty()) {
            out += " at ";
            out += l.file;
            out += ':';
            out += std::to_string(l.line);
        }
        out += '\n';
    }
    if (levels.count > 0) return;
    if (!symbol.empty()) {
        out += demangled(symbol.c_str());
    } else {
        char address[32];
        std::snprintf(address, sizeof address, "0x%zx", static_cast<std::size_t>(pc));
        out += address;
    }
    if (inModule && module.dli_fname && *module.dli_fname) {
        out += " in ";
        out += module.dli_fname;
    }
    out += '\n';
}

[[gnu::noinline]] std::string traceFrom(const void* from, std::size_t skip) {
    // Called on error paths: a trace that can't be had is an empty one, never a second error.
    try {
        RawStackTrace raw;
        raw.capture(from, skip);
        return raw.text();
    } catch (...) {
        return {};
    }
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

// noinline: when `from` is not on the stack, the frames left out are counted from this one.
[[gnu::noinline]] void RawStackTrace::capture(const void* from, std::size_t skip) noexcept {
    void* buffer[kMaxFrames + kOwnFrames];
    Unwound u{buffer, kMaxFrames + kOwnFrames, 0};
    _Unwind_Backtrace(noteFrame, &u);
    // Found by address, not counted: the compiler may fold the capturing calls into one another
    // (a call in tail position leaves no frame of its own), which would shift a count.
    std::size_t first = 2; // this function, its caller, then the frame that would return to `from`
    for (std::size_t i = 0; i < u.count && i < kOwnFrames; ++i) {
        if (buffer[i] == from) {
            first = i;
            break;
        }
    }
    first += skip;
    count = first < u.count ? std::min(kMaxFrames, u.count - first) : 0;
    if (count > 0) std::memcpy(frames, buffer + first, count * sizeof(void*));
}

namespace stacktrace_hook {
void recordThrow(void* object, const void* thrower) noexcept {
    ThrowRecord& r = t_throws[t_nextThrow];
    t_nextThrow = (t_nextThrow + 1) % kRememberedThrows;
    r.object = object;
    // From the thrower on: the hook's own frames are left out.
    r.trace.capture(thrower, 0);
}
} // namespace stacktrace_hook

std::string RawStackTrace::text() const {
    try {
        readDebugInformation();
        std::string out;
        for (std::size_t i = 0; i < count; ++i) describeFrame(frames[i], out);
        return out;
    } catch (...) {
        return {};
    }
}

[[gnu::noinline]] std::string captureStackTrace(int skip) {
    return traceFrom(__builtin_return_address(0), static_cast<std::size_t>(skip > 0 ? skip : 0));
}

void warmUpStackTraces() {
    if (g_warmUpStarted.exchange(true)) return;
    try {
        std::thread(readDebugInformation).detach();
    } catch (...) {
        // No thread to be had: the first trace reads it instead.
    }
}

bool stackTracesReady() { return g_ready.load(std::memory_order_acquire); }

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
    const void* caller = __builtin_return_address(0);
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
    return traceFrom(caller, static_cast<std::size_t>(skip > 0 ? skip : 0));
}

[[gnu::noinline]] PlatformError::PlatformError(const std::string& what) : std::runtime_error(what) {
    const void* maker = __builtin_return_address(0);
    try {
        raw_ = std::make_shared<RawStackTrace>();
        raw_->capture(maker, 0);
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

// libbacktrace reads the tables of every module that dl_iterate_phdr reports when it sets up. The
// shared libraries' are worth little in a trace (a library frame is named from its exported symbol
// instead, as dladdr gives it) and cost ten times the executable's own where the C library's
// separate debug files are installed: 100 ms and 20 MB against 8 ms. While this thread has it read
// the debug information, the one library linked into the executable that asks (libbacktrace) sees
// the executable alone. Hidden: the shared libraries (the unwinder among them) keep the C
// library's own.
extern "C" [[gnu::visibility("hidden")]] int dl_iterate_phdr(int (*callback)(dl_phdr_info*, std::size_t, void*),
                                                             void* data) {
    using Iterate = int (*)(int (*)(dl_phdr_info*, std::size_t, void*), void*);
    static const Iterate next = reinterpret_cast<Iterate>(dlsym(RTLD_NEXT, "dl_iterate_phdr"));
    if (!next) return 0;
    if (!inv::t_readingOwnTables) return next(callback, data);
    struct Forward {
        int (*callback)(dl_phdr_info*, std::size_t, void*);
        void* data;
    } forward{callback, data};
    // The executable is the module without a name.
    return next(
        [](dl_phdr_info* info, std::size_t size, void* f) -> int {
            if (info->dlpi_name && info->dlpi_name[0]) return 0;
            auto* to = static_cast<Forward*>(f);
            return to->callback(info, size, to->data);
        },
        &forward);
}
