// The hook on the C++ runtime's throw, in a file of its own: it includes nothing that could throw
// or declare the runtime's functions, so its definition of __cxa_throw meets no other declaration
// (g++ declares the function implicitly, with a void* type argument, at the first throw it compiles).

#include <dlfcn.h>

#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INVERTIA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define INVERTIA_ASAN 1
#endif
#if defined(INVERTIA_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace inv::stacktrace_hook {
void recordThrow(void* object, const void* thrower) noexcept; // in Stacktrace.cpp

// Called from Stacktrace.cpp so that this file is always linked in: were it only reached through
// __cxa_throw, a library that defines that name earlier in the link (the sanitizer's runtime) would
// satisfy it and the hook would be left out of the program.
bool hookLinked() noexcept { return true; }
} // namespace inv::stacktrace_hook

// Every exception thrown in this program, by our code or a library's, notes the stack it was thrown
// from, so a handler's report names the frame that threw (two calls deep in an update, a line inside a
// routine) rather than the one that caught it. It costs one walk of the stack per throw, into a kept
// buffer; the frames' names are read only when a trace is shown. The runtime's own __cxa_throw (or the
// sanitizer's hook on it) is the next definition in the search order.
extern "C" {
[[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*)) {
    using Throw = void (*)(void*, void*, void (*)(void*));
    static const Throw next = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    // The return address is in the thrower, whatever the compiler made of the frames in between.
    inv::stacktrace_hook::recordThrow(object, __builtin_return_address(0));
#if defined(INVERTIA_ASAN)
    // Under clang the sanitizer's own hook on this function lives in the program and is shadowed by
    // this one: do what it does, so the frames about to be unwound are not left poisoned.
    __asan_handle_no_return();
#endif
    if (!next) std::abort();
    next(object, type, destructor);
    __builtin_unreachable();
}
}
