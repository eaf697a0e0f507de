// locked_store: the first level played headless while another process holds the preference
// store's write lock, with the wall-clock time of every frame.
//
// A child process opens the store and takes its write lock (BEGIN IMMEDIATE), as a backup tool
// or a second program might, and holds it for --hold-ms (default: the whole run). The game
// meanwhile plays the level with a tap every --beat frames and a tap on retry after each death;
// each coin picked up writes the balance. Every Session::step() is timed with the wall clock
// (a frame that waits for a lock sleeps, so CPU time would not show it) and with the thread's
// CPU clock. After the run the lock goes, the session ends, and what is on disk is compared
// with what the game showed: every key and value.
//
//   locked_store [--frames N] [--hold-ms MS] [--beat N] [--seed S]
//
// Prints: frames, the frames that wrote the balance, total wall time, the mean and largest
// frame (wall and CPU), the frames over 4 ms, the longest a frame slept (wall minus CPU), and
// whether the disk holds what the game showed (exit status 1 when not).

#include "app/GameRegistration.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/session/Session.h"
#include "run/Player.h"

#include <sqlite3.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::int64_t frames = 3000;
    std::int64_t holdMs = -1; // the whole run
    std::int64_t beat = 36;
    std::uint64_t seed = 1;
};

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr, "locked_store: %s\nusage: locked_store [--frames N] [--hold-ms MS] [--beat N] [--seed S]\n",
                 problem.c_str());
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    if (argc % 2 == 0) usage("every option takes a value");
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(argv[i + 1], &end, 10);
        const bool whole = *argv[i + 1] && !*end && errno == 0 && v >= 0;
        if (whole && name == "--frames" && v >= 1) o.frames = v;
        else if (whole && name == "--hold-ms") o.holdMs = v;
        else if (whole && name == "--beat" && v >= 4) o.beat = v;
        else if (whole && name == "--seed") o.seed = static_cast<std::uint64_t>(v);
        else usage("no option '" + name + "' with the value '" + argv[i + 1] + "'");
    }
    return o;
}

double threadCpuMillis() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The other process: takes the write lock, says so on `ready`, and lets go after `holdMs`
// or, for the whole run, once the parent closes `release`.
[[noreturn]] void holdLock(const std::filesystem::path& store, std::int64_t holdMs, int ready, int release) {
    sqlite3* db = nullptr;
    if (sqlite3_open(store.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "locked_store: the other process could not take the lock: %s\n", sqlite3_errmsg(db));
        _exit(1);
    }
    const char held = 'h';
    if (::write(ready, &held, 1) != 1) _exit(1);
    if (holdMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    } else {
        char byte;
        while (::read(release, &byte, 1) > 0) {
        }
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(0);
}

std::string describe(const inv::PreferenceStore::Entry& e) {
    using Kind = inv::PreferenceStore::Entry::Kind;
    const std::string value = e.kind == Kind::Int ? std::to_string(e.i) : e.kind == Kind::Float ? std::to_string(e.f) : e.s;
    return e.key + "=" + value;
}

} // namespace

int main(int argc, char** argv) {
    const Options opt = parse(argc, argv);
    inv::Log::setEchoToStderr(false);
    const auto dir = std::filesystem::temp_directory_path() / ("invertia-locked-store-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto store = dir / "prefs.sqlite";
    {
        inv::PreferenceStore fresh(store);
        fresh.setInt("Best Score", 0);
        fresh.setInt("Coins", 0);
    }

    // Forked before the game starts any thread of its own.
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return 1;
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        holdLock(store, opt.holdMs, ready[1], release[0]);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char held = 0;
    if (::read(ready[0], &held, 1) != 1) {
        std::fprintf(stderr, "locked_store: no lock was taken\n");
        return 1;
    }

    registerGame();
    inv::RunOptions ro;
    ro.headless = true;
    ro.scene = "Level 1";
    ro.seed = opt.seed;
    ro.prefs = store;

    std::vector<double> wall(static_cast<std::size_t>(opt.frames)), cpu(static_cast<std::size_t>(opt.frames));
    std::int64_t writes = 0;
    std::int32_t shown = 0;
    std::vector<std::string> shownEntries, diskEntries; // every key and value, as the game saw them and as saved
    double totalMs = 0;
    {
        inv::Session session(ro);
        constexpr inv::Vec2 kTrackSpot{640, 400}; // open track, clear of every button
        constexpr inv::Vec2 kRetrySpot{640, 470}; // the game-over panel's retry button
        std::int64_t nextTap = opt.beat;
        for (std::int64_t f = 1; f <= opt.frames; ++f) {
            if (f >= nextTap) {
                const inv::Vec2 at = Player::alive ? kTrackSpot : kRetrySpot;
                session.addScriptedEvents({{f, inv::ScriptedEvent::Kind::Down, at, inv::Key::Unknown},
                                           {f + 2, inv::ScriptedEvent::Kind::Up, at, inv::Key::Unknown}});
                nextTap = f + (Player::alive ? opt.beat : 60);
            }
            const std::int32_t before = inv::Prefs::getInt("Coins");
            const auto w0 = std::chrono::steady_clock::now();
            const double c0 = threadCpuMillis();
            session.step();
            const double c1 = threadCpuMillis();
            const auto w1 = std::chrono::steady_clock::now();
            wall[static_cast<std::size_t>(f - 1)] = std::chrono::duration<double, std::milli>(w1 - w0).count();
            cpu[static_cast<std::size_t>(f - 1)] = c1 - c0;
            totalMs += wall[static_cast<std::size_t>(f - 1)];
            if (inv::Prefs::getInt("Coins") != before) ++writes;
        }
        shown = inv::Prefs::getInt("Coins");
        for (const auto& e : session.prefs().entries()) shownEntries.push_back(describe(e));
        ::close(release[1]); // the other process lets go (if it still holds the lock)
        int status = 0;
        ::waitpid(holder, &status, 0);
    } // the session ends: what waited is saved

    std::int32_t onDisk = -1;
    {
        inv::PreferenceStore check(store);
        onDisk = check.getInt("Coins", -1);
        for (const auto& e : check.entries()) diskEntries.push_back(describe(e));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    const auto stats = [](const std::vector<double>& v) {
        double sum = 0, most = 0;
        for (double x : v) {
            sum += x;
            most = std::max(most, x);
        }
        return std::pair{sum / static_cast<double>(v.size()), most};
    };
    const auto [wallMean, wallMax] = stats(wall);
    const auto [cpuMean, cpuMax] = stats(cpu);
    const auto over4 = std::count_if(wall.begin(), wall.end(), [](double x) { return x > 4.0; });
    // Wall time beyond the thread's CPU time: what a frame spent asleep, waiting for the lock.
    double waitMax = 0;
    for (std::size_t i = 0; i < wall.size(); ++i) waitMax = std::max(waitMax, wall[i] - cpu[i]);
    std::printf("frames=%lld coin_writes=%lld total_wall_ms=%.1f\n", static_cast<long long>(opt.frames),
                static_cast<long long>(writes), totalMs);
    std::printf("frame_wall_ms mean=%.3f max=%.3f over_4ms=%lld\n", wallMean, wallMax, static_cast<long long>(over4));
    std::printf("frame_cpu_ms mean=%.3f max=%.3f\n", cpuMean, cpuMax);
    std::printf("frame_wait_ms max=%.3f\n", waitMax);
    const bool saved = shownEntries == diskEntries;
    std::printf("coins_shown=%d coins_on_disk=%d prefs_shown=%zu prefs_on_disk=%s\n", shown, onDisk,
                shownEntries.size(), saved ? "the same" : "DIFFERENT (changes lost)");
    return saved ? 0 : 1;
}
