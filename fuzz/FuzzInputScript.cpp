// Input-script reader: any bytes as a script; errors must be clear and their text printable.

#include "platform/session/Session.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& e : inv::parseInputScript(text, "fuzz"))
            if (e.frame < 1) std::abort();
    } catch (const inv::UsageError& e) {
        const std::string what = e.what();
        if (what.size() > 1024) std::abort();
        for (unsigned char c : what)
            if (c < 0x20 || c >= 0x7f) std::abort(); // raw bytes would reach the terminal
    }
    return 0;
}
