#pragma once
// Signs the player in to the game services once per process, reports best
// scores to the game's one leaderboard and opens the leaderboard screen.

#include "platform/core/Engine.h"
#include "platform/services/GameServices.h"

#include <cstdint>

class GameServicesManager : public inv::Component {
public:
    static inline bool loggedIn = false;

    void onWake() override;
    // Bound to the leaderboard button.
    void ShowLeaderBoards();
    // Authenticates the local user on every call and, on success, reports the score.
    static void ReportHighScore(std::int32_t newHighScore);

    static void describe(inv::ComponentTypeBuilder<GameServicesManager>& type);

private:
    static void SignInCallBack(inv::SignInStatus status);
    void Login();
};
