// invertia: the game in a window, or headless (--headless) for tests and tools.

#include "app/GameRegistration.h"
#include "platform/session/Session.h"
#include "platform/window/WindowRunner.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << inv::usageText();
            return 0;
        }
    }
    inv::RunOptions options;
    try {
        options = inv::parseOptions(args);
    } catch (const inv::UsageError& e) {
        std::cerr << "invertia: " << e.what() << '\n' << inv::usageText();
        return 2;
    }
    registerGame();
    return options.headless ? inv::runHeadless(options) : inv::runWindowed(options);
}
