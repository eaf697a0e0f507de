#pragma once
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

} // namespace inv
