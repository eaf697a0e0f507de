// The window runner as a user meets it: no display means a plain refusal, not a game running
// unseen; a minimised window stops the game and its sound and comes back where it was.

#include "tests/support/Harness.h"

#include "platform/audio/AudioModule.h"
#include "platform/audio/AudioSource.h"
#include "platform/window/WindowInput.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace inv;

namespace {

// The status stays -1 when there is no normal exit, which matches neither expected code, 0 or 1.
struct Outcome {
    int status = -1;
    std::string err;
};

// The environment text goes unquoted into a shell command, right after env, because its -u options
// must precede the assignments. Only stderr is captured, in a file inside dir, so dir has to
// outlive the call.
Outcome runWindowed(const std::string& environment, const harness::TempDir& dir) {
    // Mesa's GL leaves a few KB unfreed at exit; the sanitizer build would count that as our leak.
    const std::string cmd = "env " + environment + " ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy INVERTIA_RESOURCES=" +
                            INVERTIA_TEST_FIXTURES + " " +
                            INVERTIA_BINARY_DIR + "/invertia --scene-file " + INVERTIA_TEST_FIXTURES +
                            "/Scenes/RenderShot.json --size 320x180 --frames 3 2> " + (dir / "err.txt").string();
    // The call blocks until the command ends, so err.txt is complete when read. It returns a wait
    // status, not an exit code: on Linux exit code 1 arrives as 256 and needs WEXITSTATUS.
    const int status = std::system(cmd.c_str());
    std::ifstream in(dir / "err.txt");
    std::ostringstream ss;
    ss << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ss.str()};
}

TEST(WindowRunner, WithoutADisplayItRefusesUnlessAnInvisibleDriverIsAskedForByName) {
    struct Case {
        const char* environment;
        int status;
        const char* says;
    };
    // The first case also unsets SDL_VIDEODRIVER, otherwise a driver set on the machine running
    // the tests would count as asked for by name.
    const Case cases[] = {
        {"-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", 1, "no display: set DISPLAY, or use --headless"},
        {"-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", 0, "window: offscreen video"},
        {"-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy", 0, "window: dummy video"},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps one run's messages from satisfying the next.
        harness::TempDir dir;
        const Outcome o = runWindowed(c.environment, dir);
        EXPECT_EQ(o.status, c.status) << c.environment << "\n" << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.environment << "\n" << o.err;
    }
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

TEST(WindowRunner, AMinimisedWindowIsAwayAndItsFirstFrameBackIsAnOrdinaryFrame) {
    // The watch keeps the last clock reading between calls, so the order of the calls below
    // matters.
    ForegroundWatch watch;
    const double tick = 1000.0; // ticks per second
    // With no earlier reading to subtract, the first frame counts as a sixtieth of a second. The
    // next is (5020 - 5000) / 1000 = 0.020.
    EXPECT_DOUBLE_EQ(watch.frameSeconds(5000, tick), 1.0 / 60.0) << "the first frame";
    EXPECT_DOUBLE_EQ(watch.frameSeconds(5020, tick), 0.020);
    // The second round starts 16 ticks before the last reading of the first, so 1/60 can only come
    // from dropping the old reading on return, not from a difference.
    for (Uint8 away : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN}) {
        EXPECT_TRUE(watch.handle(windowEvent(away)));
        EXPECT_TRUE(watch.away());
        EXPECT_TRUE(watch.handle(windowEvent(SDL_WINDOWEVENT_RESTORED)));
        EXPECT_FALSE(watch.away());
        // An hour away is not an hour of game time.
        EXPECT_DOUBLE_EQ(watch.frameSeconds(5020 + 3'600'000, tick), 1.0 / 60.0);
        // Normal measuring resumes at once: 16 ticks at 1000 per second.
        EXPECT_DOUBLE_EQ(watch.frameSeconds(5020 + 3'600'016, tick), 0.016);
    }
    EXPECT_FALSE(watch.handle(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED))) << "not a foreground event";
}

TEST(WindowRunner, SoundHoldsWhileAwayWithoutTouchingTheGamesOwnPause) {
    harness::TestSession s{"Audio"};
    s.step(2);
    AudioModule& audio = *s.engine().module<AudioModule>();
    auto allPaused = [&] {
        // An empty voice list counts as not paused, so the checks below cannot pass merely because
        // nothing is playing.
        bool all = !audio.voices().empty();
        for (const auto& v : audio.voices()) all = all && v.paused;
        return all;
    };
    ASSERT_FALSE(allPaused()) << "the music plays";
    // Adds a second voice, the one that ignores the listener pause, so suspending has to reach
    // further than that pause does.
    s.anyObject("Button Audio")->getComponent<AudioSource>()->play();
    s.step();
    audio.setSuspended(true);
    EXPECT_TRUE(allPaused()) << "even the source that ignores the listener pause holds";
    EXPECT_FALSE(audio.listenerPaused());
    // Paused flags alone would not prove silence, so the playing position is compared as well and
    // must not move over 30 frames.
    const double musicAt = audio.voices().front().time;
    s.step(30);
    EXPECT_DOUBLE_EQ(audio.voices().front().time, musicAt);
    audio.setSuspended(false);
    EXPECT_FALSE(allPaused());
}

} // namespace
