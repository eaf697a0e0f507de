#include "frontend/MainMenuLanguageSetup.h"

#include "frontend/LanguageStrings.h"
#include "platform/UiText.h"

#include <stdexcept>

namespace {
void show(inv::Ref<inv::Text>& label, const char* field, const std::string& text) {
    if (!label) throw std::runtime_error(std::string("the main menu's language set-up has no '") + field + "' label");
    label->setText(text);
}
} // namespace

void MainMenuLanguageSetup::Awake() {
    show(levelsText, "levelsText", LanguageStrings::levelsTitleText);
    show(characterSelectText, "characterSelectText", LanguageStrings::characterSelectText);
    show(musicText, "musicText", LanguageStrings::musicText);
    show(coinsText, "coinsText", LanguageStrings::coinsText);
    show(backText, "backText", LanguageStrings::backText);
    show(updateTitleText, "updateTitleText", LanguageStrings::updateTitleText);
}

void MainMenuLanguageSetup::Register(inv::ComponentTypeBuilder<MainMenuLanguageSetup>& type) {
    type.field("levelsText", &MainMenuLanguageSetup::levelsText)
        .field("characterSelectText", &MainMenuLanguageSetup::characterSelectText)
        .field("musicText", &MainMenuLanguageSetup::musicText)
        .field("coinsText", &MainMenuLanguageSetup::coinsText)
        .field("backText", &MainMenuLanguageSetup::backText)
        .field("updateTitleText", &MainMenuLanguageSetup::updateTitleText);
}

INV_REGISTER_COMPONENT(MainMenuLanguageSetup)
