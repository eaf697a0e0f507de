// startup: how long the game takes from launch to its first frame, and the most memory it holds,
// headless and in a window.
//
//   startup [--runs N] [--frames N] [--scene NAME] [--headless-only]
//
// Each run launches the real `invertia` executable as a player would (the environment as it is,
// a preference store of its own in a temporary folder) and times from just before the launch to
// the arrival of the report the game writes after its first frame (`--report-every 1` into a
// FIFO: the report of the first scene costs well under a millisecond to write). The peak memory is
// the game's own peak resident set (VmHWM, read while it runs) over a run of --frames frames (default
// 300: five seconds in a window). Modes: headless; a window with the renderer the game chooses; a
// window with our rasteriser forced (SDL_RENDER_DRIVER=software). The window modes need a display
// (run under xvfb-run -a -s "-screen 0 1280x720x24"); without DISPLAY they are left out.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Options {
    int runs = 5;
    long frames = 300;
    std::string scene;
    bool headlessOnly = false;
};

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr, "startup: %s\nusage: startup [--runs N] [--frames N] [--scene NAME] [--headless-only]\n",
                 problem.c_str());
    std::exit(2);
}

long wholeArg(const std::string& text, const std::string& what) {
    long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < 1)
        usage(what + " wants a whole number of at least 1, not '" + text + "'");
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--runs") o.runs = static_cast<int>(wholeArg(value(), "--runs"));
        else if (arg == "--frames") o.frames = wholeArg(value(), "--frames");
        else if (arg == "--scene") o.scene = value();
        else if (arg == "--headless-only") o.headlessOnly = true;
        else usage("unknown option '" + arg + "'");
    }
    return o;
}

struct Mode {
    const char* name;
    bool headless;
    const char* renderDriver; // null: as the environment has it
};

// The environment of this process with SDL_RENDER_DRIVER set or left alone.
std::vector<std::string> environmentFor(const Mode& mode) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (mode.renderDriver && std::strncmp(*e, "SDL_RENDER_DRIVER=", 18) == 0) continue;
        env.emplace_back(*e);
    }
    if (mode.renderDriver) env.push_back(std::string("SDL_RENDER_DRIVER=") + mode.renderDriver);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

pid_t launch(const Mode& mode, const Options& opt, const std::filesystem::path& dir, long frames, const std::string& report) {
    std::vector<std::string> args = {INVERTIA_GAME, "--frames", std::to_string(frames), "--prefs", (dir / "prefs.sqlite").string()};
    if (mode.headless) args.emplace_back("--headless");
    if (!opt.scene.empty()) {
        args.emplace_back("--scene");
        args.push_back(opt.scene);
    }
    if (!report.empty()) {
        args.insert(args.end(), {"--report", report, "--report-every", "1"});
    }
    std::vector<std::string> env = environmentFor(mode);
    auto argv = pointers(args);
    auto envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, INVERTIA_GAME, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "startup: cannot launch %s: %s\n", INVERTIA_GAME, std::strerror(rc));
        std::exit(1);
    }
    return pid;
}

void failedRun(const std::filesystem::path& dir, int status) {
    std::fprintf(stderr, "startup: the game failed (status %d); its standard error:\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (FILE* f = std::fopen((dir / "stderr.txt").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) std::fwrite(buf, 1, n, stderr);
        std::fclose(f);
    }
    std::exit(1);
}

// Milliseconds from the launch to the first byte of the first frame's report.
double timeToFirstFrame(const Mode& mode, const Options& opt, const std::filesystem::path& dir) {
    const auto fifo = dir / "report.fifo";
    std::filesystem::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        std::perror("startup: mkfifo");
        std::exit(1);
    }
    // Open for reading first (without waiting for a writer), so the game's open for writing finds a reader.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = launch(mode, opt, dir, 1, fifo.string());
    double firstMs = -1;
    int status = 0;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 5);
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0 && firstMs < 0)
            firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (n > 0) continue;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    while (read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || firstMs < 0) failedRun(dir, status);
    return firstMs;
}

// The game's own peak resident memory in MiB over a run of `frames` frames: its VmHWM, read while it
// runs (wait4's figure would also count the largest of its own children, such as the renderer probe).
double peakMemory(const Mode& mode, const Options& opt, const std::filesystem::path& dir) {
    const pid_t pid = launch(mode, opt, dir, opt.frames, "");
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    long peakKiB = 0;
    int exitStatus = 0;
    for (;;) {
        if (FILE* f = std::fopen(status.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, "VmHWM:", 6) == 0) peakKiB = std::max(peakKiB, std::strtol(line + 6, nullptr, 10));
            std::fclose(f);
        }
        if (waitpid(pid, &exitStatus, WNOHANG) == pid) break;
        usleep(2000);
    }
    if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0) failedRun(dir, exitStatus);
    return static_cast<double>(peakKiB) / 1024.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const Options opt = parse(argc, argv);
    const auto dir = std::filesystem::temp_directory_path() / ("invertia-startup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<Mode> modes = {{"headless", true, nullptr}};
    const char* display = std::getenv("DISPLAY");
    if (!opt.headlessOnly && display && *display) {
        modes.push_back({"window", false, nullptr});
        modes.push_back({"window-software", false, "software"});
    } else if (!opt.headlessOnly) {
        std::fprintf(stderr, "startup: no DISPLAY: the window runs are left out (run under xvfb-run)\n");
    }
    for (const Mode& mode : modes) {
        std::vector<double> times, peaks;
        for (int r = 0; r < opt.runs; ++r) times.push_back(timeToFirstFrame(mode, opt, dir));
        for (int r = 0; r < std::min(opt.runs, 3); ++r) peaks.push_back(peakMemory(mode, opt, dir));
        std::printf("startup mode=%s runs=%d first_frame_ms_min=%.1f first_frame_ms_median=%.1f first_frame_ms_max=%.1f "
                    "frames=%ld peak_rss_mb_median=%.1f peak_rss_mb_max=%.1f\n",
                    mode.name, opt.runs, *std::min_element(times.begin(), times.end()), median(times),
                    *std::max_element(times.begin(), times.end()), opt.frames, median(peaks),
                    *std::max_element(peaks.begin(), peaks.end()));
        std::fflush(stdout);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
