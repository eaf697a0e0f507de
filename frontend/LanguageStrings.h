#pragma once
// The interface texts, English until a LanguageStrings component wakes on a
// Spanish device, then Spanish for the rest of the process. Components of this
// class wake before every other component of their scene, so the scene's
// label set-ups read the switched table.

#include "platform/core/Engine.h"

#include <string>

class LanguageStrings : public inv::Component {
public:
    static inline std::string tutorialText = "Tap to Flip";
    static inline std::string songText = "Song";
    static inline std::string scoreText = "Score: ";
    static inline std::string bestScoreText = "Best Score: ";
    static inline std::string continueText = "Continue";
    static inline std::string musicText = "Music";
    static inline std::string offText = "Off";
    static inline std::string levelsTitleText = "Levels";
    static inline std::string characterSelectText = "Character Select";
    static inline std::string coinsText = "Coins: ";
    static inline std::string coinsCollectedText = "Coins Collected: ";
    static inline std::string gameOverText = "Game Over";
    static inline std::string retryText = "Retry";
    static inline std::string mainMenuText = "Main Menu";
    static inline std::string playText = "Play";
    static inline std::string priceText = "Price: ";
    static inline std::string updateTitleText = "New Update!";
    static inline std::string backText = "Back";
    static inline std::string newVersionText = ", you can update to ";
    static inline std::string currentVersionText = "You have version ";

    void onWake() override;

    // The wake order that puts the table ahead of its readers.
    static constexpr int kWakeOrder = -1000;
    static void describe(inv::ComponentTypeBuilder<LanguageStrings>& type) { type.wakeOrder(kWakeOrder); }
};
