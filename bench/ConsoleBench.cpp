// The log console's cost in the first level, headless: the frame with no console in the scene,
// with the console closed and 10,000 records stored, and open with their 10,000 rows; and the
// memory the records and the rows take (resident size before and after).
//
//   console_bench [frames]      prints one line per case: ms_per_frame and rss_mb

#include "app/GameRegistration.h"
#include "console/Tallyglass.h"
#include "platform/core/Log.h"
#include "platform/session/Session.h"
#include "platform/ui/Button.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

double rssMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

Tallyglass* findConsole(inv::Engine& e) {
    for (const auto& o : e.objects())
        if (auto* t = o->getComponent<Tallyglass>()) return t;
    return nullptr;
}

double msPerFrame(inv::Session& s, int frames) {
    const auto t0 = std::chrono::steady_clock::now();
    s.stepFrames(frames);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count() / frames;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
    registerGame();
    inv::Log::setEchoToStderr(false);
    const auto dir = std::filesystem::temp_directory_path() / ("console_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    // The level as it was before the console came into it: the same file without its include line.
    const auto level = inv::resourceRoot() / "Scenes" / "Level 1.json";
    std::stringstream ss;
    ss << std::ifstream(level).rdbuf();
    std::string text = ss.str();
    const std::string include = ",\n  { \"prefab\": \"Prefabs/Console\" }";
    if (auto at = text.find(include); at != std::string::npos) text.erase(at, include.size());
    const auto bare = dir / "Level 1.json"; // a scene file keeps its scene's name
    std::ofstream(bare) << text;

    auto options = [&](const std::filesystem::path& file) {
        inv::RunOptions o;
        o.headless = true;
        o.sceneFile = file;
        o.prefs = dir / "prefs.sqlite";
        o.seed = 1;
        // Each level start probes the network: refused at once here, so no figure waits on it.
        o.settings = {{"connectivityProbeUrl", "http://127.0.0.1:1/"}};
        return o;
    };
    {
        inv::Session s(options(bare));
        s.stepFrames(60);
        std::printf("case=no_console ms_per_frame=%.5f\n", msPerFrame(s, frames));
    }
    {
        inv::Session s(options(level));
        s.stepFrames(60);
        std::printf("case=console_closed_empty ms_per_frame=%.5f\n", msPerFrame(s, frames));
        Tallyglass* console = findConsole(s.engine());
        const double before = rssMb();
        for (int i = 0; i < 10000; ++i)
            inv::Log::write(static_cast<inv::LogType>(i % 3), "message " + std::to_string(i),
                            "Spawner::onFrame() at run/Spawner.cpp:42\ninv::Engine::frame(double) at platform/core/Engine.cpp:185\n");
        inv::Log::clearHistory();
        const double records = rssMb();
        std::printf("case=console_closed_10000 ms_per_frame=%.5f records=%zu records_rss_mb=%.1f\n", msPerFrame(s, frames),
                    console->recordCount(), records - before);
        console->sceneObject().transform().find("Canvas/ToggleButton")->sceneObject().getComponent<inv::Button>()->press();
        s.stepFrames(2);
        const double rows = rssMb();
        std::printf("case=console_open_10000 ms_per_frame=%.5f rows_rss_mb=%.1f pool=%zu\n", msPerFrame(s, frames / 10),
                    rows - records, console->pool()->pooledObjects().size());
    }
    std::filesystem::remove_all(dir);
    return 0;
}
