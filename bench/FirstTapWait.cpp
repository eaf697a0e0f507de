// first_tap_wait: the first level left at its start, waiting for the first tap, headless.
//
//   first_tap_wait [--frames N] [--every N] [--scene NAME]
//
// Runs N frames (216,000 by default: an hour at 60 a second) with no input and prints, every
// --every frames (36,000 by default), the scene's object count, the objects under the obstacle
// holder, the runner's x, the CPU time per frame of the last 1,000 frames (the measuring thread's
// clock) and the process's peak memory so far. A waiting game should hold the same scene at the
// end of the hour as after its first minute.

#include "app/GameRegistration.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/session/Session.h"
#include "run/Player.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr, "first_tap_wait: %s\nusage: first_tap_wait [--frames N] [--every N] [--scene NAME]\n",
                 why.c_str());
    std::exit(2);
}

std::int64_t wholeArg(const std::string& text, const std::string& what) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < 1)
        usage(what + " wants a whole number of at least 1, not '" + text + "'");
    return v;
}

double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::size_t descendants(const inv::Transform& t) {
    std::size_t n = 0;
    for (const inv::Transform* child : t.children()) n += 1 + descendants(*child);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t frames = 216000, every = 36000;
    std::string scene = "Level 1";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) usage(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--frames") frames = wholeArg(value, arg);
        else if (arg == "--every") every = wholeArg(value, arg);
        else if (arg == "--scene") scene = value;
        else usage("unknown option '" + arg + "'");
    }
    registerGame();
    inv::Log::setEchoToStderr(false);
    const auto dir = std::filesystem::temp_directory_path() / ("invertia-first-tap-wait-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    inv::RunOptions ro;
    ro.headless = true;
    ro.scene = scene;
    ro.prefs = dir / "prefs.sqlite";
    {
        inv::Session session(ro);
        inv::Engine& engine = session.engine();
        std::printf("frame objects holder runner_x us_per_frame peak_mb\n");
        double windowMicros = 0;
        for (std::int64_t f = 1; f <= frames; ++f) {
            const double t0 = threadCpuMicros();
            session.step();
            const double spent = threadCpuMicros() - t0;
            if (f % every > every - 1000 || f % every == 0) windowMicros += spent;
            if (f % every == 0 || f == 1) {
                const inv::SceneObject* holder = inv::SceneObject::find("Obstacle Holder");
                const inv::Transform* runner = Player::playerTransform.get();
                const double perFrame = f == 1 ? spent : windowMicros / 1000.0;
                std::printf("%lld %zu %zu %.1f %.1f %.1f\n", static_cast<long long>(f), engine.objects().size(),
                            holder ? descendants(holder->transform()) : 0, runner ? runner->position().x : 0.0f,
                            perFrame, peakMegabytes());
                std::fflush(stdout);
                windowMicros = 0;
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
