#pragma once
// Shared set-up for engine tests: a temporary folder for the preference store
// and a session on the fixture scenes.

#include "platform/core/Log.h"
#include "platform/session/Session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace harness {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("invertia-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::filesystem::path fixtures() { return INVERTIA_TEST_FIXTURES; }

inline inv::RunOptions fixtureOptions(const TempDir& dir, const std::string& scene) {
    inv::RunOptions o;
    o.headless = true;
    o.scene = scene;
    o.prefs = dir / "prefs.sqlite";
    o.resourceDir = fixtures();
    return o;
}

// A session on a fixture scene, with the log quiet and cleared.
struct FixtureSession {
    TempDir dir;
    std::unique_ptr<inv::Session> session;
    explicit FixtureSession(const std::string& scene) {
        inv::Log::setEchoToStderr(false);
        inv::Log::clearHistory();
        session = std::make_unique<inv::Session>(fixtureOptions(dir, scene));
    }
    inv::Engine& engine() { return session->engine(); }
    void step(int frames = 1) { session->stepFrames(frames); }
};

// Any object of the live scene by name, active or not.
inline inv::SceneObject* anyObject(inv::Engine& engine, const std::string& name) {
    for (const auto& o : engine.objects())
        if (o->name() == name) return o.get();
    return nullptr;
}

} // namespace harness
