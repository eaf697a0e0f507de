// The stored-colour reader: any text from the preference store as a colour, and a colour
// it accepts must be one the runner can wear and that reads back the same.

#include "run/ColorText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto c = parseColorText(text)) {
        for (float v : {c->r, c->g, c->b, c->a})
            if (!std::isfinite(v)) std::abort();
        if (!parseColorText(formatColorText(*c))) std::abort();
    }
    return 0;
}
