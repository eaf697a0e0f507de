// invertia_align: the authoring pass over scene and template files. Loads each file with the
// game's component types, calls every component's validation hook (EditMultipleTemplates lines
// up the first part of each child of its object) and writes the positions that moved back into
// the file. Nothing wakes or runs: this is the editor's side of the game, never the game.
//
//   invertia_align [--resources DIR] FILE...
//
// Templates that a file instantiates are looked up under DIR: by default the folder above the
// file's own when that is Scenes/ or Prefabs/, else the game's resources. Exit status 0 when every
// file was handled, 1 when one could not be read, loaded or written (it is then left as it was),
// 2 for a bad command line.

#include "app/GameRegistration.h"
#include "platform/core/Authoring.h"
#include "platform/core/Engine.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int usage(const std::string& problem) {
    std::fprintf(stderr, "invertia_align: %s\nusage: invertia_align [--resources DIR] FILE...\n", problem.c_str());
    return 2;
}

std::filesystem::path resourcesFor(const std::filesystem::path& file) {
    const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
    const std::string name = folder.filename().string();
    if (name == "Scenes" || name == "Prefabs") return folder.parent_path();
    return inv::resourceRoot();
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path resources;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--resources") {
            if (i + 1 >= argc) return usage("--resources needs a folder");
            resources = argv[++i];
            if (!std::filesystem::is_directory(resources))
                return usage("no folder '" + inv::Files::printable(resources.string(), 1024) + "'");
        } else if (arg == "--help" || arg == "-h") {
            return usage("runs the authoring validation over scene and template files");
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown option '" + inv::Files::printable(arg) + "'");
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) return usage("no file given");

    registerGame();
    inv::Log::setEchoToStderr(true);
    int status = 0;
    for (const auto& file : files) {
        try {
            inv::EngineConfig config;
            config.headless = true;
            config.resourceDir = resources.empty() ? resourcesFor(file) : resources;
            inv::Engine engine(config);
            const inv::Authoring::FileResult r = inv::Authoring::validateFile(file);
            std::printf("%s: %d objects validated, %d moved%s\n", file.string().c_str(), r.objects, r.moved,
                        r.moved ? " (written back)" : "");
        } catch (const std::exception& e) {
            // Paths and texts from the file may hold terminal escapes: shown as \xHH.
            std::fprintf(stderr, "invertia_align: %s\n", inv::Files::printable(e.what(), 4096).c_str());
            status = 1;
        }
    }
    return status;
}
