#pragma once
// The game services' own leaderboard screen: a dimmed overlay over the game
// listing the best scores, closed by its close button or a tap beside the panel.

#include "platform/services/GameServices.h"

namespace inv {

class LeaderboardScreen {
public:
    // Builds the overlay in the current scene; it goes with the scene.
    static SceneObject& open(const std::string& title, const std::vector<LeaderboardEntry>& entries,
                            std::function<void()> onClose);
};

} // namespace inv
