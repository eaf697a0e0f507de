#pragma once
// The game services' own leaderboard screen: a dimmed overlay over the game listing the best
// scores on an opaque panel, closed by its close button or a tap beside the panel. Its texts
// follow the device language, as a platform's own screens do.

#include "platform/services/GameServices.h"

namespace inv {

class LeaderboardScreen {
public:
    // Builds the overlay in the current scene; it goes with the scene.
    static SceneObject& open(const std::vector<LeaderboardEntry>& entries, std::function<void()> onClose);

    // The screen's texts in a language ("en", "es"; any other reads English).
    struct Texts {
        const char* title;
        const char* empty;
    };
    static Texts textsFor(const std::string& language);
};

} // namespace inv
