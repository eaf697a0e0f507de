// The log console's cost in the first level, headless, at the sizes a long session reaches.
// Times are CPU time of the main thread; memory is the process's resident size (each case runs
// in a process of its own, so peak_rss_mb is that case's peak; --case runs one in this process).
//
//   console_bench [--frames N] [--records N,N,...] [--hold N] [--notify BYTES,...] [--songs N]
//                 [--log N] [--case NAME]
//
// Cases (one line each):
//   frame        the frame with no console in the scene, with the console closed and empty, closed
//                with 10,000 records and open with their rows
//   open         for each --records size (1,000, 10,000 and 100,000): opening the console, hiding and
//                showing a kind with its filter button, an idle frame open and closed, and the bytes
//                of the rows' label textures while open
//   hold         F4 held with the console open for --hold frames (120,000: past the 100,000-record cap
//                twice): the dearest frame, the frames that dropped the oldest records, peak memory
//   notify       the frame that shows a message of --notify bytes (1 MiB) in the closed console's
//                notification
//   songs        a song list of --songs records (1,000) logged whole, as the music player logs it
//   log          --log messages (200,000) logged, then the headless report: its log entries and bytes

#include "app/GameRegistration.h"
#include "console/Tallyglass.h"
#include "platform/core/Log.h"
#include "platform/session/Session.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double statusMb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size()) / 1024.0;
    return 0;
}
double rssMb() { return statusMb("VmRSS:"); }
double peakRssMb() { return statusMb("VmHWM:"); }

Tallyglass* findConsole(inv::Engine& e) {
    for (const auto& o : e.objects())
        if (auto* t = o->getComponent<Tallyglass>()) return t;
    return nullptr;
}

inv::Button* button(Tallyglass& console, const std::string& path) {
    inv::Transform* t = console.sceneObject().transform().find(path);
    return t ? t->sceneObject().getComponent<inv::Button>() : nullptr;
}

// CPU milliseconds per frame over `frames` frames.
double msPerFrame(inv::Session& s, int frames) {
    const double t0 = cpuMs();
    s.stepFrames(frames);
    return (cpuMs() - t0) / frames;
}

double timed(const std::function<void()>& f) {
    const double t0 = cpuMs();
    f();
    return cpuMs() - t0;
}

// Every label's texture bytes: what the rows (and the rest of the interface) hold for drawing.
std::size_t labelTextureBytes(inv::Engine& e) {
    std::size_t bytes = 0;
    for (const auto& o : e.objects())
        for (inv::Text* t : o->getComponents<inv::Text>()) bytes += t->textureBytes();
    return bytes;
}

// A trace of the length the game's own traces have (about 0.6 KB).
const std::string kTrace =
    "TallyglassTestScript::onFrame() at console/TallyglassTestScript.cpp:14\n"
    "inv::Engine::callHandler<inv::Engine::frame(double)::{lambda()#3}>(inv::Component&, char const*, "
    "inv::Engine::frame(double)::{lambda()#3}&&) at platform/core/Engine.h:172\n"
    "inv::Engine::frame(double) at platform/core/Engine.cpp:205\n"
    "inv::Session::step(double) at platform/session/Session.cpp:311\n"
    "inv::Session::stepFrames(long) at platform/session/Session.cpp:330\n"
    "inv::runHeadless(inv::RunOptions const&) at platform/session/Session.cpp:418\n"
    "main at app/main.cpp:27\n"
    "__libc_start_call_main at ../sysdeps/nptl/libc_start_call_main.h:58\n"
    "__libc_start_main_impl at ../csu/libc-start.c:360\n"
    "_start at ??:?\n";

struct Options {
    int frames = 3000;
    std::vector<long> records{1000, 10000, 100000};
    long hold = 120000;
    std::vector<long> notify{1 << 20};
    long songs = 1000;
    long log = 200000;
    std::string only;
};

std::vector<long> numbers(const char* text) {
    std::vector<long> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) out.push_back(std::atol(item.c_str()));
    return out;
}

class Bench {
public:
    explicit Bench(Options options) : opt_(std::move(options)) {
        dir_ = std::filesystem::temp_directory_path() / ("console_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    ~Bench() { std::filesystem::remove_all(dir_); }

    inv::RunOptions options(const std::filesystem::path& file) const {
        inv::RunOptions o;
        o.headless = true;
        o.sceneFile = file;
        o.prefs = dir_ / "prefs.sqlite";
        o.seed = 1;
        // Each level start probes the network: refused at once here, so no figure waits on it.
        o.settings = {{"connectivityProbeUrl", "http://127.0.0.1:1/"}};
        return o;
    }
    static std::filesystem::path level() { return inv::resourceRoot() / "Scenes" / "Level 1.json"; }

    // A level with a closed console holding `records` records (the sign-in's few messages among them).
    std::unique_ptr<inv::Session> levelWith(long records) const {
        auto s = std::make_unique<inv::Session>(options(level()));
        s->stepFrames(60);
        const long present = static_cast<long>(findConsole(s->engine())->recordCount());
        for (long i = present; i < records; ++i)
            inv::Log::write(static_cast<inv::LogType>(i % 3), "message " + std::to_string(i), kTrace);
        inv::Log::clearHistory();
        s->stepFrames(2);
        return s;
    }

    void frameCase() const {
        // The level as it was before the console came into it: the same file without its include line.
        std::stringstream ss;
        ss << std::ifstream(level()).rdbuf();
        std::string text = ss.str();
        const std::string include = ",\n  { \"prefab\": \"Prefabs/Console\" }";
        if (auto at = text.find(include); at != std::string::npos) text.erase(at, include.size());
        const auto bare = dir_ / "Level 1.json"; // a scene file keeps its scene's name
        std::ofstream(bare) << text;
        {
            inv::Session s(options(bare));
            s.stepFrames(60);
            std::printf("case=no_console ms_per_frame=%.5f\n", msPerFrame(s, opt_.frames));
        }
        inv::Session s(options(level()));
        s.stepFrames(60);
        std::printf("case=console_closed_empty ms_per_frame=%.5f\n", msPerFrame(s, opt_.frames));
        Tallyglass* console = findConsole(s.engine());
        const double before = rssMb();
        for (int i = 0; i < 10000; ++i)
            inv::Log::write(static_cast<inv::LogType>(i % 3), "message " + std::to_string(i), kTrace);
        inv::Log::clearHistory();
        const double records = rssMb();
        std::printf("case=console_closed_10000 ms_per_frame=%.5f records=%zu records_rss_mb=%.1f\n", msPerFrame(s, opt_.frames),
                    console->recordCount(), records - before);
        button(*console, "Canvas/ToggleButton")->press();
        s.stepFrames(2);
        const double rows = rssMb();
        std::printf("case=console_open_10000 ms_per_frame=%.5f rows_rss_mb=%.1f pool=%zu\n", msPerFrame(s, opt_.frames),
                    rows - records, console->pool()->pooledObjects().size());
    }

    void openCase(long records) const {
        auto s = levelWith(records);
        Tallyglass& console = *findConsole(s->engine());
        const int frames = std::max(60, opt_.frames / 10);
        const double closed = msPerFrame(*s, frames);
        const double rssClosed = rssMb();
        const double open = timed([&] { button(console, "Canvas/ToggleButton")->press(); });
        const double firstFrame = timed([&] { s->stepFrames(1); });
        s->stepFrames(2);
        const double idleOpen = msPerFrame(*s, frames);
        const std::size_t textures = labelTextureBytes(s->engine());
        const double rssOpen = rssMb();
        const std::string filter = "Canvas/Console/TopBar/FirstTopBar/ToggleInfoButton";
        const double hide = timed([&] { button(console, filter)->press(); });
        s->stepFrames(2);
        const double show = timed([&] { button(console, filter)->press(); });
        s->stepFrames(2);
        std::printf("case=open records=%zu open_ms=%.1f first_frame_ms=%.2f filter_hide_ms=%.1f filter_show_ms=%.1f "
                    "idle_closed_ms_per_frame=%.4f idle_open_ms_per_frame=%.4f label_texture_bytes=%zu "
                    "rss_closed_mb=%.1f rss_open_mb=%.1f\n",
                    console.recordCount(), open, firstFrame, hide, show, closed, idleOpen, textures, rssClosed, rssOpen);
    }

    void holdCase() const {
        inv::Session s(options(level()));
        s.stepFrames(60);
        Tallyglass& console = *findConsole(s.engine());
        button(console, "Canvas/ToggleButton")->press();
        s.stepFrames(2);
        s.addScriptedEvents({{s.framesRun() + 1, inv::ScriptedEvent::Kind::Key, {0, 0}, inv::Key::F4}});
        double dearest = 0, dropFrames = 0, total = 0;
        int drops = 0;
        std::size_t textures = 0;
        for (long f = 0; f < opt_.hold; ++f) {
            const std::size_t before = console.recordCount();
            const double ms = timed([&] { s.stepFrames(1); });
            total += ms;
            dearest = std::max(dearest, ms);
            if (console.recordCount() < before) {
                ++drops;
                dropFrames = std::max(dropFrames, ms);
            }
            if (f % 1000 == 0) inv::Log::clearHistory();
            if (f == opt_.hold - 1) textures = labelTextureBytes(s.engine());
        }
        std::printf("case=hold frames=%ld records=%zu ms_per_frame=%.4f dearest_frame_ms=%.1f drops=%d "
                    "dearest_drop_frame_ms=%.1f label_texture_bytes=%zu rss_mb=%.1f peak_rss_mb=%.1f\n",
                    opt_.hold, console.recordCount(), total / static_cast<double>(opt_.hold), dearest, drops, dropFrames,
                    textures, rssMb(), peakRssMb());
    }

    // A message of `bytes` bytes of words, the way a long text arrives.
    static std::string words(std::size_t bytes) {
        static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
        std::string out;
        out.reserve(bytes + 16);
        for (std::size_t i = 0; out.size() < bytes; ++i) {
            out += kWords[i % 8];
            out += ' ';
        }
        out.resize(bytes);
        return out;
    }

    void notifyCase(std::size_t bytes) const {
        auto s = levelWith(0);
        Tallyglass& console = *findConsole(s->engine());
        const std::string message = words(bytes);
        const double ms = timed([&] {
            inv::Log::warning(message);
            s->stepFrames(1);
        });
        const double next = timed([&] { s->stepFrames(1); });
        std::printf("case=notify bytes=%zu frame_ms=%.2f next_frame_ms=%.3f label_texture_bytes=%zu records=%zu\n", bytes, ms,
                    next, labelTextureBytes(s->engine()), console.recordCount());
    }

    void songsCase() const {
        auto s = levelWith(0);
        nlohmann::json items = nlohmann::json::array();
        for (long i = 0; i < opt_.songs; ++i) {
            const std::string n = std::to_string(10000 + i).substr(1);
            items.push_back({{"title", "Track " + n},
                             {"artist", "Artist " + n},
                             {"info", "A song of the list, number " + n},
                             {"url", "http://127.0.0.1:8000/Track%20" + n + ".mp3"}});
        }
        const std::string body = nlohmann::json{{"Items", items}}.dump(2);
        const double ms = timed([&] {
            inv::Log::info(body);
            s->stepFrames(1);
        });
        std::printf("case=songs records=%ld bytes=%zu frame_ms=%.2f label_texture_bytes=%zu\n", opt_.songs, body.size(), ms,
                    labelTextureBytes(s->engine()));
    }

    void logCase() const {
        auto s = levelWith(0);
        inv::Log::clearHistory();
        for (long i = 0; i < opt_.log; ++i) inv::Log::write(inv::LogType::Error, "holding F4", kTrace);
        const double rss = rssMb();
        const nlohmann::json report = s->report();
        const std::string text = report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        std::printf("case=log messages=%ld report_log_entries=%zu report_log_dropped=%s report_bytes=%zu history=%zu "
                    "rss_mb=%.1f\n",
                    opt_.log, report["log"].size(), report.contains("logDropped") ? report["logDropped"].dump().c_str() : "absent",
                    text.size(), inv::Log::history().size(), rss);
    }

    int run() {
        std::vector<std::pair<std::string, std::function<void()>>> cases;
        cases.emplace_back("frame", [this] { frameCase(); });
        for (long n : opt_.records) cases.emplace_back("open", [this, n] { openCase(n); });
        cases.emplace_back("hold", [this] { holdCase(); });
        for (long n : opt_.notify) cases.emplace_back("notify", [this, n] { notifyCase(static_cast<std::size_t>(n)); });
        cases.emplace_back("songs", [this] { songsCase(); });
        cases.emplace_back("log", [this] { logCase(); });
        int failures = 0;
        for (auto& [name, body] : cases) {
            if (!opt_.only.empty() && opt_.only != name) continue;
            if (!opt_.only.empty()) {
                // One case alone runs in this process, so a profiler sees it.
                body();
                continue;
            }
            std::fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
                body();
                std::fflush(stdout);
                std::_Exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::printf("case=%s failed (status %d)\n", name.c_str(), status);
                ++failures;
            }
        }
        return failures ? 1 : 0;
    }

private:
    Options opt_;
    std::filesystem::path dir_;
};

} // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--frames") opt.frames = std::atoi(value());
        else if (a == "--records") opt.records = numbers(value());
        else if (a == "--hold") opt.hold = std::atol(value());
        else if (a == "--notify") opt.notify = numbers(value());
        else if (a == "--songs") opt.songs = std::atol(value());
        else if (a == "--log") opt.log = std::atol(value());
        else if (a == "--case") opt.only = value();
        else {
            std::fprintf(stderr, "console_bench: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    registerGame();
    inv::Log::setEchoToStderr(false);
    return Bench(std::move(opt)).run();
}
