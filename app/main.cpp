// invertia: the game in a window, or headless (--headless) for tests and tools.

#include "app/GameRegistration.h"
#include "platform/services/DeviceFacts.h"
#include "platform/session/Session.h"
#include "platform/window/WindowRunner.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The built game is <clone>/build/invertia beside <clone>/resources. Looked up from where the
// executable is now, so a clone moved or copied after the build still plays its own resources
// (the folder compiled in is only the fallback).
std::filesystem::path resourcesBesideTheExecutable() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    std::filesystem::path dir = exe.parent_path();
    for (int up = 0; up < 2 && !dir.empty(); ++up, dir = dir.parent_path()) {
        const std::filesystem::path candidate = dir / "resources";
        if (std::filesystem::is_regular_file(candidate / "Scenes" / "BuildList.json", ec)) return candidate;
    }
    return {};
}

} // namespace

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
    const char* named = std::getenv("INVERTIA_RESOURCES");
    if (options.resourceDir.empty() && !(named && *named)) options.resourceDir = resourcesBesideTheExecutable();
    // The device's number format, once, before anything shows a number.
    inv::DeviceFacts::numberFormat();
    registerGame();
    return options.headless ? inv::runHeadless(options) : inv::runWindowed(options);
}
