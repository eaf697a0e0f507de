/*
 * Copies entries of the shared text table into a play scene's labels once, on waking. As in the
 * main menu, the table must already be in the device's language, which the early wake order of
 * LanguageStrings provides.
 */
#include "platform/core/FieldReflection.h"
#include "frontend/PlaySceneLanguageSetup.h"

#include "frontend/LanguageStrings.h"
#include "frontend/LabelSetup.h"

namespace {
const char* const kSetup = "the play scene's language set-up";
} // namespace

// All nine labels are required: an unset one throws, and those below it keep their scene text.
void PlaySceneLanguageSetup::onWake() {
    // The field and the table entry differ in name here: the starting label shows the "Tap to
    // Flip" hint.
    showLabelText(startingText, kSetup, "startingText", LanguageStrings::tutorialText);
    showLabelText(gameOverText, kSetup, "gameOverText", LanguageStrings::gameOverText);
    showLabelText(retryText, kSetup, "retryText", LanguageStrings::retryText);
    // The game-over panel and the other main menu label share one table entry, so they can't be
    // worded differently.
    showLabelText(gameOverMainMenuText, kSetup, "gameOverMainMenuText", LanguageStrings::mainMenuText);
    showLabelText(mainMenuText, kSetup, "mainMenuText", LanguageStrings::mainMenuText);
    showLabelText(playText, kSetup, "playText", LanguageStrings::playText);
    // Only the prefix "Score: " is written, without a number.
    showLabelText(scoreText, kSetup, "scoreText", LanguageStrings::scoreText);
    showLabelText(continueText, kSetup, "continueText", LanguageStrings::continueText);
    showLabelText(songText, kSetup, "songText", LanguageStrings::songText);
}

void PlaySceneLanguageSetup::describe(inv::ComponentTypeBuilder<PlaySceneLanguageSetup>& type) {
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

