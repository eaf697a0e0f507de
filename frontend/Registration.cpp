#include "frontend/Registration.h"

#include "frontend/ButtonMethods.h"
#include "frontend/LanguageStrings.h"
#include "frontend/MainMenuLanguageSetup.h"
#include "frontend/PlaySceneLanguageSetup.h"
#include "platform/core/Registry.h"

void registerFrontend() {
    static bool done = false;
    if (done) return;
    done = true;
    inv::registerComponentType<ButtonMethods>("ButtonMethods");
    inv::registerComponentType<LanguageStrings>("LanguageStrings");
    inv::registerComponentType<MainMenuLanguageSetup>("MainMenuLanguageSetup");
    inv::registerComponentType<PlaySceneLanguageSetup>("PlaySceneLanguageSetup");
}
