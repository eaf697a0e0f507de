#pragma once
// The game-services service the game signs in to: a local one. The player's name
// and id come from settings ("gameServices.playerName", "gameServices.playerId"),
// the outcome of a sign-in from "gameServices.signIn" (success, canceled or
// internalerror) and arrives "gameServices.signInDelayFrames" frames later on the
// main thread, like an online service's callback. Reported scores are kept in a
// leaderboard table (SQLite) beside the preference store. An online service could
// take its place behind the same operations.

#include "platform/core/Engine.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace inv {

enum class SignInStatus { Success, Canceled, InternalError };
const char* signInStatusName(SignInStatus status); // "Success", "Canceled", "InternalError"

struct LeaderboardEntry {
    std::string playerName;
    std::string playerId;
    std::int64_t score = 0;
};

class GameServices final : public EngineModule {
public:
    explicit GameServices(std::filesystem::path leaderboardFile = {});
    // Where the leaderboard of a preference store lives: beside it, named after it
    // ("prefs.sqlite" keeps its board in "prefs.leaderboard.sqlite"), so two stores in one
    // folder keep two boards.
    static std::filesystem::path leaderboardFileFor(const std::filesystem::path& store);
    ~GameServices() override;
    const char* moduleName() const override { return "game services"; }

    static GameServices& current(); // the running engine's; throws when there is none

    // ---- the service's own client ----
    void setDebugLogging(bool on) { debugLog_ = on; }
    bool debugLogging() const { return debugLog_; }
    void activateAsSocialFront();
    bool activated() const { return activated_; }
    bool isSignedIn() const { return signedIn_; }
    // Automatic (no prompt) sign-in; the callback comes on a later frame.
    void authenticateAutomatically(std::function<void(SignInStatus)> callback);
    std::string playerId() const;
    std::string playerDisplayName() const;
    // The leaderboard screen, over the game until it is closed.
    void showLeaderboard(const std::string& leaderboardId);
    bool leaderboardShowing() const { return showing_; }
    const std::string& leaderboardShown() const { return shownBoard_; }
    void closeLeaderboard();

    // ---- the social front (reaches the service once activated) ----
    bool localUserAuthenticated() const { return activated_ && signedIn_; }
    void authenticateLocalUser(std::function<void(bool)> callback);
    void reportScore(std::int64_t score, const std::string& leaderboardId, std::function<void(bool)> callback);

    // Best reported scores of a leaderboard, highest first.
    std::vector<LeaderboardEntry> topScores(const std::string& leaderboardId, int limit = 10) const;
    std::int64_t requestCount() const { return requests_; } // sign-in requests made, for tests

    void beginFrame() override;
    void sceneUnloading() override;
    void reportState(Json& state) const override;
    std::vector<std::filesystem::path> keptFiles() const override;

private:
    // The board's screen with its best scores as they stand, in place of one already shown.
    void openScreen(const std::string& leaderboardId);
    void later(std::function<void()> fn);
    void debug(const std::string& message) const;
    void openStore();
    std::string playerSetting(const char* key, const char* fallback) const;

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    bool debugLog_ = false;
    bool activated_ = false;
    bool signedIn_ = false;
    bool showing_ = false;
    std::string shownBoard_;
    Ref<SceneObject> screen_;
    std::int64_t requests_ = 0;
    struct Pending {
        std::int64_t dueFrame;
        std::function<void()> fn;
    };
    std::vector<Pending> pending_;
    mutable bool longNameLogged_ = false;
};

} // namespace inv
