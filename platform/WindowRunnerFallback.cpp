// Until the window backend exists, the game runs headless when asked for a window.
#include "WindowRunner.h"

#include <iostream>

namespace inv {
int runWindowed(const RunOptions& options) {
    std::cerr << "invertia: no window backend in this build; running headless\n";
    RunOptions o = options;
    o.headless = true;
    return runHeadless(o);
}
} // namespace inv
