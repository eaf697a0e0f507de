// play_level: plays the first level headless the way a steady player would and
// prints what each frame costs.
//
// The runner taps away from the interface at a steady beat; after each death it
// waits a second and taps the game-over panel's retry button, which reloads the
// level. Every Session::step() is timed with the thread's CPU clock, and every
// heap allocation made inside it is counted. "Steady play" leaves out the frames
// that load a scene (the reload and the start pass that follows it) and the
// frames that add objects to the scene (a new pool copy, a start-floor copy):
// those build things on purpose. Steady play still holds the deaths and the
// game-over panel, whose labels render when it first shows; "running" frames are
// the steady ones with the runner alive before and after, which should allocate
// nothing at all once a run has warmed up.
//
//   play_level [--frames N] [--beat N] [--seed S] [--trace FILE] [--sites N]
//   play_level --render [--frames N] [--unpaced] [--scene NAME]... [--window WxH]... [--path P]...
//
// --render draws the Main Menu (left alone) and both levels (played the same way) in a real window
// (run it under xvfb-run, or on a desktop) of 1152x648 (a 1280x720 desktop's fitted window) and of
// 1280x720, each through the renderer the game chooses on its own, through our own rasteriser and
// through SDL's OpenGL renderer, and prints for each the process's CPU time (user plus system, every
// thread: a software GL draws on helper threads) and the main thread's per frame, the wall time of a
// frame's step and present, and how many frames took longer than 1/60 s. The logical screen stays
// 1280x720. Frames are paced at 60 per second as the game runs (--unpaced: back to back); --frames
// defaults to 600. --scene, --window and --path (repeatable) pick fewer cases.
//
// --trace writes one line per frame: frame, CPU microseconds, allocations, and
// whether the frame counted as steady play. --sites N prints the N call stacks
// that allocated most often in steady frames (slow: every allocation is traced).

#include "app/GameRegistration.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Stacktrace.h"
#include "platform/render/RenderModule.h"
#include "platform/session/Session.h"
#include "platform/window/SdlWindow.h"
#include "run/Player.h"

#include <SDL.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <new>
#include <string>
#include <vector>

namespace {
// Every thread's allocations: work a frame hands to a helper thread still counts.
std::atomic<std::uint64_t> g_allocations{0};

// --sites: the stacks of the main thread's allocations in the running frame, kept in
// fixed storage (taking them must not allocate) until the frame is known to be steady.
constexpr std::size_t kSiteDepth = 24;
constexpr std::size_t kSitesPerFrame = 4096;
struct Site {
    std::size_t depth = 0;
    void* frames[kSiteDepth];
};
bool g_tracing = false;
thread_local bool t_mainThread = false;
thread_local bool t_inTrace = false;
Site g_sites[kSitesPerFrame];
std::size_t g_siteCount = 0;

[[gnu::noinline]] void traceSite() {
    if (!g_tracing || !t_mainThread || t_inTrace || g_siteCount == kSitesPerFrame) return;
    t_inTrace = true;
    Site& s = g_sites[g_siteCount++];
    inv::RawStackTrace raw;
    raw.capture(nullptr, 2); // from the caller of operator new: counting leaves out countedAlloc and operator new
    s.depth = std::min(raw.count, kSiteDepth);
    std::copy(raw.frames, raw.frames + s.depth, s.frames);
    t_inTrace = false;
}

[[gnu::noinline]] void* countedAlloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    traceSite();
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void* countedAlignedAlloc(std::size_t size, std::align_val_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    traceSite();
    const std::size_t a = std::max(static_cast<std::size_t>(align), sizeof(void*));
    void* p = nullptr;
    if (posix_memalign(&p, a, size ? size : 1) != 0) return nullptr;
    return p;
}
} // namespace

// g++ takes the malloc inside these for a mismatch with the free below; they are a matched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (void* p = countedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = countedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = countedAlignedAlloc(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    if (void* p = countedAlignedAlloc(size, align)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Every level start probes the network; a refused loopback address keeps the figures off it.
constexpr const char* kNoNetwork = "http://127.0.0.1:1/";

struct Options {
    std::int64_t frames = 36000;
    std::int64_t beat = 36;      // frames between taps on the track
    std::uint64_t seed = 1;
    std::string trace;
    std::int64_t sites = 0;
    bool render = false;
    bool paced = true;
    bool framesGiven = false;
    std::vector<std::string> scenes;             // --render: the scenes drawn (default all three)
    std::vector<std::pair<int, int>> sizes;      // --render: the window sizes (default 1152x648 and 1280x720)
    std::vector<std::string> paths;              // --render: chosen, software, opengl (default all)
};

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr, "play_level: %s\nusage: play_level [--frames N] [--beat N] [--seed S] [--trace FILE] [--sites N]\n"
                         "       play_level --render [--frames N] [--unpaced] [--scene NAME]... [--window WxH]... "
                         "[--path chosen|software|opengl]...\n",
                 problem.c_str());
    std::exit(2);
}

std::int64_t wholeArg(const std::string& text, const std::string& what, std::int64_t least) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || text.empty() || v < least)
        usage(what + " wants a whole number of at least " + std::to_string(least) + ", not '" + text + "'");
    return v;
}

std::pair<int, int> sizeArg(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) usage("--window wants WxH, not '" + text + "'");
    return {static_cast<int>(wholeArg(text.substr(0, x), "--window", 160)),
            static_cast<int>(wholeArg(text.substr(x + 1), "--window", 90))};
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--frames") {
            o.frames = wholeArg(value(), "--frames", 1);
            o.framesGiven = true;
        }
        else if (arg == "--render") o.render = true;
        else if (arg == "--unpaced") o.paced = false;
        else if (arg == "--scene") o.scenes.push_back(value());
        else if (arg == "--window") o.sizes.push_back(sizeArg(value()));
        else if (arg == "--path") {
            const std::string p = value();
            if (p != "chosen" && p != "software" && p != "opengl") usage("--path is chosen, software or opengl, not '" + p + "'");
            o.paths.push_back(p);
        }
        else if (arg == "--beat") o.beat = wholeArg(value(), "--beat", 4);
        else if (arg == "--seed") o.seed = static_cast<std::uint64_t>(wholeArg(value(), "--seed", 0));
        else if (arg == "--trace") o.trace = value();
        else if (arg == "--sites") o.sites = wholeArg(value(), "--sites", 1);
        else usage("unknown option '" + arg + "'");
    }
    return o;
}

double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// A tap: down on one frame, up two frames later at the same place.
void tap(inv::Session& session, std::int64_t frame, inv::Vec2 at) {
    inv::ScriptedEvent down;
    down.frame = frame;
    down.kind = inv::ScriptedEvent::Kind::Down;
    down.position = at;
    inv::ScriptedEvent up = down;
    up.frame = frame + 2;
    up.kind = inv::ScriptedEvent::Kind::Up;
    session.addScriptedEvents({down, up});
}

// The player both runs stand for: a tap every `beat` frames while the run is live, and a tap on
// the game-over panel's retry a second after each death (again should it not take). Called
// before each frame with what the last frame left.
struct SteadyPlayer {
    static constexpr inv::Vec2 kTrackSpot{640, 400}; // open track, clear of every button
    static constexpr inv::Vec2 kRetrySpot{640, 470}; // the game-over panel's retry button
    static constexpr std::int64_t kRetryWait = 60;

    explicit SteadyPlayer(std::int64_t beatFrames) : beat(beatFrames), nextBeat(beatFrames) {}

    void beforeFrame(inv::Session& session, std::int64_t f) {
        if (Player::alive) {
            retryAt = -1;
            if (f >= nextBeat) {
                tap(session, f, kTrackSpot);
                nextBeat = f + beat;
            }
        } else {
            if (wasAlive) {
                ++deaths;
                retryAt = f + kRetryWait;
            }
            if (f == retryAt) {
                tap(session, f, kRetrySpot);
                retryAt = f + 2 * kRetryWait;
                nextBeat = f + beat;
            }
        }
        wasAlive = Player::alive;
    }

    std::int64_t beat, nextBeat;
    std::int64_t retryAt = -1;
    bool wasAlive = false; // the runner comes alive in the first frame's start pass
    std::int64_t deaths = 0;
};

struct FrameRecord {
    float micros = 0;
    std::uint32_t allocations = 0;
    bool steady = false;
    bool running = false; // steady, and the runner alive before and after: no death, no game-over panel
};

using Stack = std::vector<void*>;

void printSites(const std::map<Stack, std::uint64_t>& tally, std::int64_t count, std::uint64_t steadyFrames) {
    std::vector<std::pair<std::uint64_t, const Stack*>> sorted;
    for (const auto& [stack, n] : tally) sorted.emplace_back(n, &stack);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (sorted.size() > static_cast<std::size_t>(count)) sorted.resize(static_cast<std::size_t>(count));
    for (const auto& [n, stack] : sorted) {
        std::printf("\n%llu allocations in steady frames (%.4f per frame) from:\n", static_cast<unsigned long long>(n),
                    steadyFrames ? static_cast<double>(n) / static_cast<double>(steadyFrames) : 0.0);
        inv::RawStackTrace raw;
        raw.count = std::min(stack->size(), inv::RawStackTrace::kMaxFrames);
        std::copy(stack->begin(), stack->begin() + static_cast<std::ptrdiff_t>(raw.count), raw.frames);
        std::istringstream lines(raw.text());
        for (std::string line; std::getline(lines, line);) std::printf("    %s\n", line.c_str());
    }
}

int run(const Options& opt) {
    inv::Log::setEchoToStderr(false);
    t_mainThread = true;
    std::map<Stack, std::uint64_t> siteTally;
    const auto dir = std::filesystem::temp_directory_path() / ("invertia-play-level-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    inv::RunOptions ro;
    ro.headless = true;
    ro.scene = "Level 1";
    ro.seed = opt.seed;
    ro.prefs = dir / "prefs.sqlite";
    ro.settings = {{"connectivityProbeUrl", kNoNetwork}};

    constexpr std::int64_t kLoadSettle = 2; // the load itself and the start pass after it

    std::vector<FrameRecord> records(static_cast<std::size_t>(opt.frames));
    std::int64_t deaths = 0, restarts = 0, copyFrames = 0;
    std::uint64_t totalAllocations = 0;
    double startupMicros = 0;
    {
        const double t0 = threadCpuMicros();
        inv::Session session(ro);
        startupMicros = threadCpuMicros() - t0;
        inv::Engine& engine = session.engine();

        std::int64_t loadedAt = 0; // the frame whose end loaded a scene (0: the session loaded it before frame 1)
        const auto listener = engine.addSceneLoadedListener([&](const std::string&) {
            loadedAt = session.framesRun() + 1;
            ++restarts;
        });

        SteadyPlayer player(opt.beat);
        for (std::int64_t f = 1; f <= opt.frames; ++f) {
            player.beforeFrame(session, f); // input for this frame, decided from what the last frame left

            const bool aliveBefore = Player::alive;
            const std::size_t objectsBefore = engine.objects().size();
            const std::uint64_t a0 = g_allocations.load(std::memory_order_relaxed);
            g_siteCount = 0;
            g_tracing = opt.sites > 0;
            const double t0 = threadCpuMicros();
            session.step();
            const double t1 = threadCpuMicros();
            g_tracing = false;
            const std::uint64_t a1 = g_allocations.load(std::memory_order_relaxed);

            const bool loading = f >= loadedAt && f < loadedAt + kLoadSettle;
            const bool copied = !loading && engine.objects().size() > objectsBefore;
            if (copied) ++copyFrames;
            FrameRecord& r = records[static_cast<std::size_t>(f - 1)];
            r.micros = static_cast<float>(t1 - t0);
            r.allocations = static_cast<std::uint32_t>(a1 - a0);
            r.steady = !loading && !copied;
            r.running = r.steady && aliveBefore && Player::alive;
            totalAllocations += a1 - a0;
            if (r.steady)
                for (std::size_t i = 0; i < g_siteCount; ++i)
                    ++siteTally[Stack(g_sites[i].frames, g_sites[i].frames + g_sites[i].depth)];
        }
        deaths = player.deaths;
        engine.removeSceneLoadedListener(listener);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    std::vector<float> times;
    times.reserve(records.size());
    double sum = 0;
    std::uint64_t steadyFrames = 0, steadyAllocations = 0, steadyFramesAllocating = 0;
    std::uint64_t runningFrames = 0, runningAllocations = 0;
    for (const FrameRecord& r : records) {
        times.push_back(r.micros);
        sum += r.micros;
        if (r.running) {
            ++runningFrames;
            runningAllocations += r.allocations;
        }
        if (!r.steady) continue;
        ++steadyFrames;
        steadyAllocations += r.allocations;
        if (r.allocations) ++steadyFramesAllocating;
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double mean = sum / static_cast<double>(n);
    const double p99 = times[std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * 0.99))];
    const double maxTime = times.back();
    const double steadyPerFrame =
        steadyFrames ? static_cast<double>(steadyAllocations) / static_cast<double>(steadyFrames) : 0.0;
    const double runningPerFrame =
        runningFrames ? static_cast<double>(runningAllocations) / static_cast<double>(runningFrames) : 0.0;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux

    if (!opt.trace.empty()) {
        std::ofstream out(opt.trace);
        out << "# frame cpu_us allocations steady\n";
        for (std::size_t i = 0; i < records.size(); ++i)
            out << i + 1 << ' ' << records[i].micros << ' ' << records[i].allocations << ' ' << records[i].steady
                << '\n';
    }

    std::printf("frames=%lld deaths=%lld restarts=%lld mean_ms=%.4f p99_ms=%.4f max_ms=%.3f "
                "startup_ms=%.1f steady_frames=%llu copy_frames=%lld allocs_per_steady_frame=%.4f "
                "steady_frames_allocating=%llu steady_allocs=%llu running_frames=%llu allocs_per_running_frame=%.4f "
                "total_allocs=%llu peak_rss_mb=%.1f\n",
                static_cast<long long>(opt.frames), static_cast<long long>(deaths), static_cast<long long>(restarts),
                mean / 1000.0, p99 / 1000.0, maxTime / 1000.0, startupMicros / 1000.0,
                static_cast<unsigned long long>(steadyFrames), static_cast<long long>(copyFrames), steadyPerFrame,
                static_cast<unsigned long long>(steadyFramesAllocating),
                static_cast<unsigned long long>(steadyAllocations), static_cast<unsigned long long>(runningFrames),
                runningPerFrame, static_cast<unsigned long long>(totalAllocations), peakMiB);
    std::printf("Played %lld frames of Level 1 (%lld deaths, %lld restarts): %.1f us per frame on average, "
                "%.1f us at the 99th percentile; %.3f allocations per steady frame, %llu in all; peak memory %.1f MB.\n",
                static_cast<long long>(opt.frames), static_cast<long long>(deaths), static_cast<long long>(restarts),
                mean, p99, steadyPerFrame, static_cast<unsigned long long>(totalAllocations), peakMiB);
    if (opt.sites > 0) printSites(siteTally, opt.sites, steadyFrames);
    return 0;
}

double processCpuMillis() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct DrawnRun {
    std::string renderer;
    bool tookSoftware = false;
    double cpuMsPerFrame = 0;     // every thread of the process (a software GL draws on helper threads)
    double mainCpuMsPerFrame = 0; // the game's own thread
    double mainCpuMedianMs = 0;   // the same, the median frame: steadier on a busy machine
    double wallMsPerFrame = 0;    // one frame's step and present, the pacing left out
    double wallP99Ms = 0;
    double framesPerSecond = 0;   // as the run kept its pace
    std::int64_t slowFrames = 0;  // step and present together longer than a 60 Hz frame
    std::int64_t deaths = 0;
    int drawableWidth = 0, drawableHeight = 0; // the window's pixels, as the renderer saw them
};

struct DrawnCase {
    std::string scene;
    int width = 1280, height = 720; // the window; the game's logical screen stays 1280x720
};

// One drawn run of a scene. `driver`: the renderer SDL is asked for ("opengl", "software"), or
// empty to let the game choose as it does when it starts. The menu is left alone (a tap there
// starts a level); the levels are played by the steady player.
DrawnRun drawnRun(const Options& opt, const DrawnCase& c, const std::string& driver) {
    if (driver.empty()) unsetenv("SDL_RENDER_DRIVER");
    else setenv("SDL_RENDER_DRIVER", driver.c_str(), 1);
    const auto dir = std::filesystem::temp_directory_path() / ("invertia-play-level-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    DrawnRun out;
    {
        inv::WindowOptions w;
        w.title = "play_level --render";
        w.fitToDesktop = false;
        w.resizable = true;
        w.vsync = false;
        auto window = inv::SdlWindow::open(w);
        if (c.width != w.width || c.height != w.height) SDL_SetWindowSize(window->window(), c.width, c.height);
        window->pollQuit();
        SDL_GetRendererOutputSize(window->renderer(), &out.drawableWidth, &out.drawableHeight);
        out.renderer = window->rendererName();
        out.tookSoftware = window->softwareInsteadOfGl() || out.renderer == "software";

        inv::RunOptions ro;
        ro.headless = true; // the session's side; the window below does the drawing
        ro.scene = c.scene;
        ro.seed = opt.seed;
        ro.prefs = dir / "prefs.sqlite";
        ro.settings = {{"connectivityProbeUrl", kNoNetwork}};
        inv::Session session(ro);
        inv::RenderModule* renderer = session.engine().module<inv::RenderModule>();
        if (!renderer) throw std::runtime_error("this build has no renderer");
        window->attach(*renderer);

        const bool plays = c.scene != "Main Menu";
        SteadyPlayer player(opt.beat);
        std::vector<double> walls, cpus;
        walls.reserve(static_cast<std::size_t>(opt.frames));
        cpus.reserve(static_cast<std::size_t>(opt.frames));
        auto frameAt = std::chrono::steady_clock::now();
        // The first frames load textures and (with OpenGL) compile shaders: not what a frame costs.
        constexpr std::int64_t kWarmUp = 30;
        double cpu0 = 0, main0 = 0;
        auto wall0 = std::chrono::steady_clock::now();
        for (std::int64_t f = 1; f <= opt.frames + kWarmUp; ++f) {
            if (f == kWarmUp + 1) {
                cpu0 = processCpuMillis();
                main0 = threadCpuMicros();
                wall0 = std::chrono::steady_clock::now();
            }
            if (plays) player.beforeFrame(session, f);
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = threadCpuMicros();
            session.step();
            renderer->present();
            window->pollQuit();
            if (f > kWarmUp) {
                walls.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                cpus.push_back((threadCpuMicros() - c0) / 1000.0);
            }
            if (opt.paced) {
                frameAt += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(frameAt);
            }
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const auto n = static_cast<double>(opt.frames);
        out.cpuMsPerFrame = (processCpuMillis() - cpu0) / n;
        out.mainCpuMsPerFrame = (threadCpuMicros() - main0) / 1000.0 / n;
        double sum = 0;
        for (double t : walls) {
            sum += t;
            if (t > 1000.0 / 60.0) ++out.slowFrames;
        }
        out.wallMsPerFrame = sum / n;
        std::sort(walls.begin(), walls.end());
        out.wallP99Ms = walls[std::min(walls.size() - 1, static_cast<std::size_t>(n * 0.99))];
        out.framesPerSecond = elapsed > 0 ? n / elapsed : 0;
        std::sort(cpus.begin(), cpus.end());
        out.mainCpuMedianMs = cpus[cpus.size() / 2];
        out.deaths = player.deaths;
        window->detach(*renderer);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return out;
}

int runDrawn(Options opt) {
    inv::Log::setEchoToStderr(false);
    if (!opt.framesGiven) opt.frames = 600;
    if (opt.scenes.empty()) opt.scenes = {"Main Menu", "Level 1", "Level 2"};
    if (opt.sizes.empty()) opt.sizes = {{1152, 648}, {1280, 720}};
    if (opt.paths.empty()) opt.paths = {"chosen", "software", "opengl"};
    const char* before = std::getenv("SDL_RENDER_DRIVER");
    const std::string asked = before ? before : "";
    for (const std::string& scene : opt.scenes) {
        for (const auto& [width, height] : opt.sizes) {
            for (const std::string& path : opt.paths) {
                DrawnRun r;
                try {
                    r = drawnRun(opt, {scene, width, height}, path == "chosen" ? std::string() : path);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "play_level: no window to draw in (%s)\n", e.what());
                    return 3;
                }
                if (r.drawableWidth != width || r.drawableHeight != height)
                    std::fprintf(stderr, "play_level: asked for a %dx%d window, got %dx%d pixels\n", width, height,
                                 r.drawableWidth, r.drawableHeight);
                std::printf("render scene=\"%s\" window=%dx%d path=%s renderer=%s own_rasteriser=%s frames=%lld "
                            "cpu_ms_per_frame=%.3f main_cpu_ms_per_frame=%.3f main_cpu_ms_median=%.3f wall_ms_per_frame=%.3f wall_p99_ms=%.3f "
                            "slow_frames=%lld fps=%.1f deaths=%lld\n",
                            scene.c_str(), width, height, path.c_str(), r.renderer.c_str(), r.tookSoftware ? "yes" : "no",
                            static_cast<long long>(opt.frames), r.cpuMsPerFrame, r.mainCpuMsPerFrame, r.mainCpuMedianMs, r.wallMsPerFrame,
                            r.wallP99Ms, static_cast<long long>(r.slowFrames), r.framesPerSecond,
                            static_cast<long long>(r.deaths));
                std::fflush(stdout);
            }
        }
    }
    if (!asked.empty()) setenv("SDL_RENDER_DRIVER", asked.c_str(), 1);
    std::printf("Drew %lld frames of each scene in a window (logical screen 1280x720%s); cpu is every thread of the "
                "process, wall the frame's step and present; slow frames took longer than 1/60 s.\n",
                static_cast<long long>(opt.frames), opt.paced ? ", 60 frames per second" : ", back to back");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    registerGame();
    const Options opt = parse(argc, argv);
    try {
        if (opt.render) return runDrawn(opt);
        return run(opt);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "play_level: %s\n", e.what());
        return 1;
    }
}
