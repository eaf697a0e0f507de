/*
 * Copies entries of the shared text table into the main menu's labels once, on waking. It relies
 * on LanguageStrings having woken first, since a later switch of the table would not reach the
 * labels.
 */
#include "platform/core/FieldReflection.h"
#include "frontend/MainMenuLanguageSetup.h"

#include "frontend/LanguageStrings.h"
#include "frontend/LabelSetup.h"

namespace {
// Opens the error for an unset label, so the log tells which set-up failed.
const char* const kSetup = "the main menu's language set-up";
} // namespace

void MainMenuLanguageSetup::onWake() {
    // Labels are filled in order and the first unset one throws, leaving those after it with their
    // scene text.
    showLabelText(levelsText, kSetup, "levelsText", LanguageStrings::levelsTitleText);
    showLabelText(characterSelectText, kSetup, "characterSelectText", LanguageStrings::characterSelectText);
    showLabelText(musicText, kSetup, "musicText", LanguageStrings::musicText);
    // Writes only the prefix "Coins: "; the label with the amount is UICoins' work.
    showLabelText(coinsText, kSetup, "coinsText", LanguageStrings::coinsText);
    showLabelText(backText, kSetup, "backText", LanguageStrings::backText);
    showLabelText(updateTitleText, kSetup, "updateTitleText", LanguageStrings::updateTitleText);
}

void MainMenuLanguageSetup::describe(inv::ComponentTypeBuilder<MainMenuLanguageSetup>& type) {
    type.field("levelsText", &MainMenuLanguageSetup::levelsText)
        .field("characterSelectText", &MainMenuLanguageSetup::characterSelectText)
        .field("musicText", &MainMenuLanguageSetup::musicText)
        .field("coinsText", &MainMenuLanguageSetup::coinsText)
        .field("backText", &MainMenuLanguageSetup::backText)
        .field("updateTitleText", &MainMenuLanguageSetup::updateTitleText);
}

