#include "frontend/PlaySceneLanguageSetup.h"

#include "frontend/LanguageStrings.h"
#include "platform/UiText.h"

#include <stdexcept>

namespace {
void show(inv::Ref<inv::Text>& label, const char* field, const std::string& text) {
    if (!label) throw std::runtime_error(std::string("the play scene's language set-up has no '") + field + "' label");
    label->setText(text);
}
} // namespace

void PlaySceneLanguageSetup::Awake() {
    show(startingText, "startingText", LanguageStrings::tutorialText);
    show(gameOverText, "gameOverText", LanguageStrings::gameOverText);
    show(retryText, "retryText", LanguageStrings::retryText);
    show(gameOverMainMenuText, "gameOverMainMenuText", LanguageStrings::mainMenuText);
    show(mainMenuText, "mainMenuText", LanguageStrings::mainMenuText);
    show(playText, "playText", LanguageStrings::playText);
    show(scoreText, "scoreText", LanguageStrings::scoreText);
    show(continueText, "continueText", LanguageStrings::continueText);
    show(songText, "songText", LanguageStrings::songText);
}

void PlaySceneLanguageSetup::Register(inv::ComponentTypeBuilder<PlaySceneLanguageSetup>& type) {
    type.field("startingText", &PlaySceneLanguageSetup::startingText)
        .field("gameOverText", &PlaySceneLanguageSetup::gameOverText)
        .field("retryText", &PlaySceneLanguageSetup::retryText)
        .field("gameOverMainMenuText", &PlaySceneLanguageSetup::gameOverMainMenuText)
        .field("mainMenuText", &PlaySceneLanguageSetup::mainMenuText)
        .field("playText", &PlaySceneLanguageSetup::playText)
        .field("scoreText", &PlaySceneLanguageSetup::scoreText)
        .field("continueText", &PlaySceneLanguageSetup::continueText)
        .field("songText", &PlaySceneLanguageSetup::songText);
}

INV_REGISTER_COMPONENT(PlaySceneLanguageSetup)
