/*
 * Sets a level button up as locked or unlocked from the stored best score, changing its colour,
 * glow, padlock and click action together. onStart gathers the button's parts and original colour,
 * then CheckLevel applies the state and records the listeners it adds, which onDestroy takes off
 * again.
 */
#include "platform/core/FieldReflection.h"
#include "frontend/LevelButton.h"

#include "frontend/ButtonMethods.h"
#include "frontend/Glow.h"
#include "frontend/Tooltip.h"
#include "platform/core/Prefs.h"
#include "platform/ui/Button.h"
#include "run/PreferenceKeys.h"

#include <stdexcept>

namespace {
// The score itself is enough: 499 is locked, 500 unlocked. ButtonMethods::CheckLevel tests the
// same limit as 499 or less.
constexpr int kUnlockScore = 500;
int storedBestScore() { return inv::Prefs::getInt(PreferenceKeys::bestScore, 0); }
} // namespace

void LevelButton::onStart() {
    inv::Button* b = getComponent<inv::Button>();
    if (!b) throw std::runtime_error("the level button '" + sceneObject().name() + "' has no button");
    button = b;
    colorBlock = b->colors();
    // Saved before CheckLevel can put disabledColor into the block.
    startColor = colorBlock.normalColor;
    glow = getComponent<Glow>();
    // A locked button needs a Glow too, because it has to be switched off here; only CheckLevel
    // switches it on again.
    if (storedBestScore() < kUnlockScore) {
        Glow* g = glow.get();
        if (!g) throw std::runtime_error("the level button '" + sceneObject().name() + "' has no glow");
        g->setEnabled(false);
    }
    CheckLevel();
}

// Works only after onStart has found the button, and throws if called earlier.
void LevelButton::CheckLevel() {
    inv::Button* b = button.get();
    if (!b) throw std::runtime_error("the level button '" + sceneObject().name() + "' has not started");
    const bool unlocked = storedBestScore() >= kUnlockScore;
    // The padlock is optional, so a button without one is no error.
    if (inv::SceneObject* padlock = lockImage.get()) padlock->setActive(!unlocked);
    if (unlocked) {
        Glow* g = glow.get();
        if (!g) throw std::runtime_error("the level button '" + sceneObject().name() + "' has no glow");
        g->setEnabled(true);
        // Copied so that the listener carries the number itself and doesn't reach into this
        // component when clicked.
        const int target = level;
        added_.push_back(b->onClick.addListener([target] {
            // Looked up at the click, not at set-up, so it doesn't matter which component started
            // first.
            ButtonMethods* menu = ButtonMethods::instance.get();
            if (!menu) throw std::runtime_error("no ButtonMethods in this scene to start level " + std::to_string(target));
            menu->StartGame(target);
            // Through the instance again: the load only runs at the end of the frame.
            ButtonMethods* still = ButtonMethods::instance.get();
            if (!still) throw std::runtime_error("no ButtonMethods in this scene to play the click");
            still->PlaySound();
        }));
        colorBlock.normalColor = startColor;
        b->setColors(colorBlock);
        return;
    }
    colorBlock.normalColor = disabledColor;
    b->setColors(colorBlock);
    added_.push_back(b->onClick.addListener([] {
        Tooltip* hint = Tooltip::instance.get();
        if (!hint) throw std::runtime_error("no lock hint in this scene");
        hint->sceneObject().setActive(true);
    }));
}

void LevelButton::onDestroy() {
    // The button may already be gone, and its listeners with it. Otherwise only the listeners
    // added here are removed.
    if (inv::Button* b = button.get())
        for (auto id : added_) b->onClick.removeListener(id);
    added_.clear();
}

void LevelButton::describe(inv::ComponentTypeBuilder<LevelButton>& type) {
    type.field("level", &LevelButton::level)
        .field("disabledColor", &LevelButton::disabledColor)
        .field("lockImage", &LevelButton::lockImage)
        .method("CheckLevel", &LevelButton::CheckLevel);
}
