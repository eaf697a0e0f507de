#pragma once
// The one set-up of the tests that run scenes: a fresh launch (the class-wide values as the
// process began, the log quiet and cleared), a temporary folder for the preference store, and a
// headless session on a scene of the test fixtures (tests/fixtures) or of the game (resources/).
//
//   harness::TestSession s{"Physics"};                         // a fixture scene
//   harness::TestSession level{harness::game("Level 1")};      // a scene of the game
//   level.tap({640, 400}); level.step(30); level.label("Score Text")->text();

#include "tests/support/TempDir.h"

#include "platform/core/Clipboard.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/session/Session.h"
#include "platform/ui/Text.h"
#include "run/ClassWideValues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace harness {

inline std::filesystem::path fixtures() { return INVERTIA_TEST_FIXTURES; }

// The log quiet and cleared and every class-wide value of the game as at launch.
inline void freshLaunch() {
    inv::Log::setEchoToStderr(false);
    inv::Log::clearHistory();
    resetToFreshLaunch();
    inv::Clipboard::reset();
}

struct Options {
    Options(std::string sceneName = {}) : scene(std::move(sceneName)) {}
    std::string scene;
    bool gameResources = false;   // resources/ instead of tests/fixtures
    std::string lang;             // empty: English
    std::uint64_t seed = 0;       // 0: the session's default
    std::vector<std::pair<std::string, std::string>> settings; // as --set KEY=VALUE
    std::function<void(inv::PreferenceStore&)> preset; // writes the store before the game opens it
    bool freshLaunch = true;      // false: the class-wide values stay as earlier sessions left them
    std::filesystem::path resourceDir; // a resources folder of the test's own, over both of the above
    int width = 1280, height = 720;    // the logical screen, as --size gives it
};

// Run options for a headless session on a fixture scene with its store in `dir`, for tests
// that make the session themselves.
inline inv::RunOptions fixtureOptions(const TempDir& dir, const std::string& scene) {
    inv::RunOptions o;
    o.headless = true;
    o.scene = scene;
    o.prefs = dir / "prefs.sqlite";
    o.resourceDir = fixtures();
    return o;
}

// An address on which nothing listens: a request there is refused at once.
inline const char* kRefusedUrl = "http://127.0.0.1:1/";

// The game's own settings probe a public site when a level starts: a test reaches no network
// unless it names an address of its own.
inline void keepOffTheNetwork(std::vector<std::pair<std::string, std::string>>& settings) {
    for (const auto& [key, value] : settings)
        if (key == "connectivityProbeUrl") return;
    settings.insert(settings.begin(), {"connectivityProbeUrl", kRefusedUrl});
}

inline Options game(const std::string& scene) {
    Options o;
    o.scene = scene;
    o.gameResources = true;
    return o;
}

class TestSession {
public:
    explicit TestSession(const std::string& fixtureScene) : TestSession(Options{fixtureScene}) {}
    explicit TestSession(const Options& options) {
        if (options.preset) {
            inv::PreferenceStore store(dir / "prefs.sqlite");
            options.preset(store);
        }
        if (options.freshLaunch) harness::freshLaunch();
        else {
            inv::Log::setEchoToStderr(false);
            inv::Log::clearHistory();
        }
        inv::RunOptions o = fixtureOptions(dir, options.scene);
        if (options.gameResources) o.resourceDir.clear();
        if (!options.resourceDir.empty()) o.resourceDir = options.resourceDir;
        o.lang = options.lang;
        o.seed = options.seed;
        o.settings = options.settings;
        o.width = options.width;
        o.height = options.height;
        if (options.gameResources) keepOffTheNetwork(o.settings);
        session = std::make_unique<inv::Session>(o);
    }
    virtual ~TestSession() { session.reset(); }

    inv::Engine& engine() { return session->engine(); }
    std::int64_t frame() const { return session->framesRun(); }
    virtual void step(int frames = 1) { session->stepFrames(frames); }
    // A touch that begins in the next frame and ends two frames later.
    void tap(inv::Vec2 at) {
        const std::int64_t f = frame() + 1;
        session->addScriptedEvents({{f, inv::ScriptedEvent::Kind::Down, at, inv::Key::Unknown},
                                    {f + 2, inv::ScriptedEvent::Kind::Up, at, inv::Key::Unknown}});
    }
    // Any object of the live scene by name, active or not.
    inv::SceneObject* anyObject(const std::string& name) {
        for (const auto& o : engine().objects())
            if (o->name() == name) return o.get();
        return nullptr;
    }
    inv::Text* label(const std::string& objectName) {
        inv::SceneObject* o = anyObject(objectName);
        return o ? o->getComponent<inv::Text>() : nullptr;
    }

    TempDir dir;
    std::unique_ptr<inv::Session> session;
};

// The name the engine tests have always used.
using FixtureSession = TestSession;

// The error and exception lines of the log since the fresh launch, one a line; empty when none.
inline std::string errorsInLog() {
    std::string out;
    for (const auto& r : inv::Log::history())
        if (r.type == inv::LogType::Error || r.type == inv::LogType::Exception) out += r.message + "\n";
    return out;
}

// Any object of the live scene by name, active or not.
inline inv::SceneObject* anyObject(inv::Engine& engine, const std::string& name) {
    for (const auto& o : engine.objects())
        if (o->name() == name) return o.get();
    return nullptr;
}

} // namespace harness
