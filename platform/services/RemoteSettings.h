#pragma once
// Remote settings: numbers the studio can change after release, read by key with a default.
//
// A value comes from, in this order: the answer of the configured address (the setting
// "remoteSettings.url", fetched once per launch over the HTTP layer when the first frame
// begins: a JSON object of numbers such as {"Version": 1.3}); the settings of the build
// ("remote.<key>" in resources/Settings.json or --set); the caller's default. An answer
// arrives a few frames after launch, so a scene that woke before it reads the build's value
// and the next scene load sees the fetched one. A failed fetch, an error status or a body
// that is not an object of numbers is logged and leaves the build's values in force. A number,
// fetched or of the build, that is not finite or lies beyond a float's range (1e39, 1e308,
// "inf", "nan") is ignored with one warning: the fetched one leaves the build's value, the
// build's one the caller's default.

#include "platform/core/Engine.h"
#include "platform/services/Http.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace inv {

class RemoteSettings {
public:
    static float getFloat(const std::string& key, float defaultValue = 0.0f);
    // Whether the launch's fetch has ended (answered or failed); true when no address is set.
    static bool fetchDone();
};

// The engine module that fetches the answer and holds it for the engine's life.
class RemoteSettingsModule final : public EngineModule {
public:
    const char* moduleName() const override { return "remote settings"; }
    static RemoteSettingsModule* current();
    void beginFrame() override;
    void reportState(Json& state) const override;

    std::optional<float> fetched(const std::string& key) const;
    bool done() const { return done_; }
    // True the first time a key is asked about: a bad value is logged once per launch, not per read.
    bool firstWarning(const std::string& key) const;

private:
    void take(const HttpRequest& request);
    bool started_ = false;
    bool done_ = false;
    HttpRequest request_;
    std::map<std::string, float> values_;
    mutable std::set<std::string> warned_;
};

} // namespace inv
