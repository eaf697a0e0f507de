#pragma once
// Names of the preference keys shared across the game.

#include <string>

struct PreferenceKeys {
    static inline const std::string coins = "Coins";
    static inline const std::string bestScore = "Best Score";
    static inline const std::string color = "Color";
    static inline const std::string sprite = "Sprite";
    static inline const std::string boxValue = "Box Value";
};
