#pragma once
// The advertising service the game asks for rewarded videos: a local stand-in. Showing a
// placement puts a full-screen overlay over the game in place of the video: a countdown of
// "adverts.lengthSeconds" seconds of real time (the time scale does not slow it) with a skip
// button; the overlay takes every touch while it shows, then closes by itself. Test knobs:
// "adverts.failToShow" (true: a show brings nothing up) and "adverts.neverInitialise" (true:
// initialising is ignored, so nothing can be shown). Every show is recorded with its outcome.
// An online service could take its place behind the same four operations.

#include "platform/core/Engine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace inv {

class Text;

enum class AdvertOutcome {
    Showing,        // still on screen
    Watched,        // the countdown ran out
    Skipped,        // the skip button
    Failed,         // nothing came up ("adverts.failToShow")
    NotInitialised, // the service was not initialised
    Interrupted,    // its scene went away while it showed
};
const char* advertOutcomeName(AdvertOutcome outcome); // "showing", "watched", "skipped", ...

struct AdvertShow {
    std::string placement;
    AdvertOutcome outcome = AdvertOutcome::Showing;
    std::int64_t frame = 0; // the frame in which it was asked for
};

class AdvertService final : public EngineModule {
public:
    const char* moduleName() const override { return "adverts"; }
    static AdvertService& current(); // the running engine's; throws when there is none

    // ---- the four operations the game uses ----
    bool isInitialized() const { return initialised_; }
    // An empty game identifier leaves the service uninitialised, with a warning.
    void initialize(const std::string& gameId, bool testMode);
    void show(const std::string& placement);
    bool isShowing() const { return showingIndex_ >= 0; }

    // ---- for tests and the overlay ----
    const std::vector<AdvertShow>& shows() const { return shows_; }
    const std::string& gameId() const { return gameId_; }
    void skip();
    double secondsLeft() const;

    void beginFrame() override;
    void sceneUnloading() override;
    void reportState(Json& state) const override;

private:
    void close(AdvertOutcome outcome);

    bool initialised_ = false;
    bool testMode_ = false;
    std::string gameId_;
    std::vector<AdvertShow> shows_;
    int showingIndex_ = -1;
    double endsAt_ = 0; // unscaled seconds
    Ref<SceneObject> overlay_;
    Ref<Text> countdown_;
    int shownSeconds_ = -1;
};

} // namespace inv
