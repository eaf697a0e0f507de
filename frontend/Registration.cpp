/*
 * Makes the front end's component types known to the engine under their class names, once per
 * process however often it is called.
 */
#include "frontend/Registration.h"

#include "frontend/ButtonMethods.h"
#include "frontend/Glow.h"
#include "frontend/LevelButton.h"
#include "frontend/LocalizedText.h"
#include "frontend/SpriteButton.h"
#include "frontend/Tooltip.h"
#include "frontend/UIColorPicker.h"
#include "frontend/UICoins.h"
#include "frontend/UpdateManager.h"
#include "frontend/LanguageStrings.h"
#include "frontend/MainMenuLanguageSetup.h"
#include "frontend/PlaySceneLanguageSetup.h"
#include "platform/core/Registry.h"

void registerFrontend() {
    // The flag outlives the call, so a second call returns before it registers anything twice.
    static bool done = false;
    if (done) return;
    done = true;
    // A new component type needs a line here as well as its own describe. The order of the lines
    // doesn't put LanguageStrings ahead of its readers; the wake order in its describe does that.
    inv::registerComponentType<ButtonMethods>("ButtonMethods");
    inv::registerComponentType<LanguageStrings>("LanguageStrings");
    inv::registerComponentType<MainMenuLanguageSetup>("MainMenuLanguageSetup");
    inv::registerComponentType<PlaySceneLanguageSetup>("PlaySceneLanguageSetup");
    inv::registerComponentType<Glow>("Glow");
    inv::registerComponentType<LevelButton>("LevelButton");
    inv::registerComponentType<LocalizedText>("LocalizedText");
    inv::registerComponentType<SpriteButton>("SpriteButton");
    inv::registerComponentType<Tooltip>("Tooltip");
    inv::registerComponentType<UIColorPicker>("UIColorPicker");
    inv::registerComponentType<UICoins>("UICoins");
    inv::registerComponentType<UpdateManager>("UpdateManager");
}
