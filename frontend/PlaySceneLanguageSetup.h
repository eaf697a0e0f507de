#pragma once
#include "platform/core/Engine.h"

namespace inv {
class Text;
}

// Fills a play scene's fixed labels from the text table when the scene wakes.
class PlaySceneLanguageSetup : public inv::Component {
public:
    inv::Ref<inv::Text> startingText, gameOverText, retryText, gameOverMainMenuText, mainMenuText, playText, scoreText,
        continueText, songText;

    void onWake() override;
    static void describe(inv::ComponentTypeBuilder<PlaySceneLanguageSetup>& type);
};
