#pragma once
#include "platform/core/Engine.h"

namespace inv {
class Text;
}

// Fills the main menu's fixed labels from the text table when the menu wakes.
class MainMenuLanguageSetup : public inv::Component {
public:
    inv::Ref<inv::Text> levelsText, characterSelectText, musicText, coinsText, backText, updateTitleText;

    void onWake() override;
    static void describe(inv::ComponentTypeBuilder<MainMenuLanguageSetup>& type);
};
