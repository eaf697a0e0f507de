#pragma once
// A session on the first level with a store of its own, and an autopilot that
// flips away from what is ahead on the runner's surface, as a careful player would.

#include "platform/audio/AudioModule.h"
#include "platform/core/Log.h"
#include "platform/physics/Physics.h"
#include "platform/core/Prefs.h"
#include "platform/session/Session.h"
#include "platform/ui/Text.h"
#include "run/Player.h"
#include "services/GameServicesManager.h"

#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace playlevel {

inline const inv::Vec2 kOpenScreen{640, 400};  // no interface element there
inline const inv::Vec2 kRetryButton{640, 470};
inline const inv::Vec2 kPauseButton{1224, 52};
inline const inv::Vec2 kResumeButton{640, 320};        // the pause panel's play button
inline const inv::Vec2 kPanelMainMenuButton{640, 430}; // the pause panel's main-menu button
inline const inv::Vec2 kMusicToggle{370, 375};
inline const inv::Vec2 kSoundToggle{910, 375};
inline const inv::Vec2 kContinueButton{450, 360};      // the game-over panel's
inline const inv::Vec2 kDoubleCoinsButton{830, 360};
inline const inv::Vec2 kGameOverMainMenuButton{640, 552};

// A label of the scene by its object's name, active or not.
inline inv::Text* label(const std::string& name) {
    for (const auto& o : inv::Engine::current().objects())
        if (o->name() == name) return o->getComponent<inv::Text>();
    return nullptr;
}

class Level : public harness::TestSession {
public:
    explicit Level(const std::string& lang = "en", std::function<void(inv::PreferenceStore&)> preset = {},
                   std::vector<std::pair<std::string, std::string>> settings = {})
        : TestSession(options(lang, std::move(preset), std::move(settings))) {}
    static harness::Options options(const std::string& lang, std::function<void(inv::PreferenceStore&)> preset,
                                    std::vector<std::pair<std::string, std::string>> settings = {}) {
        harness::Options o = harness::game("Level 1");
        o.lang = lang;
        o.seed = 7;
        o.preset = std::move(preset);
        o.settings = std::move(settings);
        return o;
    }

    inv::Session& session() { return *TestSession::session; }
    void step(int n = 1) override {
        for (int i = 0; i < n; ++i) {
            if (autopilot_) drive();
            TestSession::session->step();
        }
    }
    void tap(inv::Vec2 at = kOpenScreen) { TestSession::tap(at); }
    void setAutopilot(bool on) { autopilot_ = on; }

    inv::SceneObject& runner() { return *inv::SceneObject::findWithTag("Player"); }
    Player& player() { return *runner().getComponent<Player>(); }
    inv::RigidBody& body() { return *runner().getComponent<inv::RigidBody>(); }
    inv::Vec3 runnerAt() { return runner().transform().position(); }
    bool standing() { return std::abs(std::abs(runnerAt().y) - 4.5f) < 0.05f; }

    int plays(const std::string& clip, float volume = -1) {
        int n = 0;
        for (const auto& p : engine().module<inv::AudioModule>()->plays())
            if (p.clip == clip && (volume < 0 || std::abs(p.volume - volume) < 1e-6f)) ++n;
        return n;
    }

    // What lies ahead on the runner's own surface, within the distance a flip needs.
    bool dangerAhead() {
        const inv::Vec3 r = runnerAt();
        const float lookahead = 0.4f * (player().currentSpeed() + 4.0f) + 1.0f;
        for (inv::SceneObject* o : inv::SceneObject::findAllWithTag("Obstacle")) {
            if (o->name().rfind("Deadly", 0) == 0) continue;
            const inv::Vec3 p = o->transform().position();
            if (p.x > r.x - 1.0f && p.x < r.x + lookahead && std::abs(p.y - r.y) < 1.2f) return true;
        }
        return false;
    }

private:
    void drive() {
        if (Player::alive && Player::flip && !pendingTap_ && dangerAhead()) {
            tap();
            pendingTap_ = 3;
        }
        if (pendingTap_ > 0) --pendingTap_;
    }

    bool autopilot_ = false;
    int pendingTap_ = 0;
};

} // namespace playlevel
