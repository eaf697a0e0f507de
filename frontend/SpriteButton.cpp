/*
 * Runs the skin shop: each button shows one skin, sells it for stored coins and selects it, and
 * the coin label shows the balance. The sprite's name ties it together, serving as label text,
 * ownership key and texture name. DoAction either selects an owned skin or pays for it first, and
 * both ways end in selectSkin, which stores the choice and updates the preview. The balance,
 * ownership and choice live in the preferences, so the buttons and the coin label share them
 * without knowing each other.
 */
#include "platform/core/FieldReflection.h"
#include "frontend/SpriteButton.h"

#include "frontend/LanguageStrings.h"
#include "frontend/UICoins.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/render/Camera.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "run/PreferenceKeys.h"

#include <algorithm>
#include <stdexcept>

// The name becomes part of a path, so an empty one, or one with a slash, a backslash or "..",
// gives null, as does a missing texture. Callers must check for null.
std::shared_ptr<inv::Sprite> skinSprite(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        return nullptr;
    std::shared_ptr<inv::Texture> texture = inv::Texture::load("Sprites/" + name);
    if (!texture) return nullptr;
    return inv::Sprite::create(texture, texture->name() == "Square" ? 4.0f : 32.0f);
}

namespace {

// Sounds are optional in the shop: a clip that fails to load costs a warning and leaves null,
// which DoAction checks before playing.
std::shared_ptr<inv::AudioClip> clipOrNone(const std::string& path) {
    try {
        return inv::AudioClip::load(path);
    } catch (const std::exception& e) {
        inv::Log::warning(std::string("the shop goes on without '") + path + "': " + e.what());
        return nullptr;
    }
}

template <class C>
C& required(const inv::Ref<C>& ref, const std::string& what) {
    C* c = ref.get();
    if (!c) throw std::runtime_error(what);
    return *c;
}

} // namespace

void SpriteButton::onWake() {
    purchaseSuccess = clipOrNone("Sounds/FX/success");
    purchaseFailed = clipOrNone("Sounds/FX/failed");
}

void SpriteButton::onStart() {
    inv::SceneObject* buttonAudio = inv::SceneObject::findWithTag("Button Audio");
    if (!buttonAudio) throw std::runtime_error("no active object tagged 'Button Audio' for the shop");
    audioSource = buttonAudio->getComponent<inv::AudioSource>();
    inv::SceneObject* preview = inv::SceneObject::findWithTag("Player");
    if (!preview) throw std::runtime_error("no active object tagged 'Player' to preview skins");
    // An object without an image passes here, and only choosing a skin then throws.
    player = preview->getComponent<inv::Image>();
    image = getComponentInChildren<inv::Image>();
    text = getComponentInChildren<inv::Text>();
    inv::Image& picture = required(image, "the skin button '" + sceneObject().name() + "' has no image");
    if (!picture.sprite) throw std::runtime_error("the skin button '" + sceneObject().name() + "' shows no sprite");
    // Ownership is stored under this name, so renaming a sprite makes its owners lose the skin.
    spriteName = picture.sprite->name();
    // Only the button whose skin is the stored choice sets the preview; the others leave it alone.
    if (inv::Prefs::getShortString(PreferenceKeys::sprite, "") == spriteName)
        if (inv::Image* p = player.get()) p->sprite = picture.sprite;
    // A free skin is marked as owned before the label is drawn, so it shows its name instead of a
    // price of 0 and a press selects it directly.
    if (price == 0) inv::Prefs::setInt(spriteName, 1);
    showLabel();
}

void SpriteButton::showLabel() {
    inv::Text& label = required(text, "the skin button '" + sceneObject().name() + "' has no label");
    if (inv::Prefs::hasKey(spriteName) && inv::Prefs::getInt(spriteName, 0) != 0) label.setText(spriteName);
    else label.setText(LanguageStrings::priceText + std::to_string(price));
}

// An owned skin is selected at no cost. Otherwise, with 120 coins and a price of 50, the purchase
// leaves 70; with 40 coins only the failure sound plays and nothing is stored. Coins equal to the
// price are enough.
void SpriteButton::DoAction() {
    if (inv::Prefs::getInt(spriteName, 0) == 1) {
        selectSkin();
        return;
    }
    const int coins = inv::Prefs::getInt(PreferenceKeys::coins, 0);
    if (coins < static_cast<int>(price)) {
        if (inv::AudioSource* source = audioSource.get(); source && purchaseFailed) source->playOneShot(purchaseFailed, 1);
        return;
    }
    // What is bought is stored first: a sound or an effect that fails afterwards can neither take
    // the coins without the skin nor hand out the skin for nothing. Balance, ownership and
    // selection go to disk in one transaction, so a crash at any point of the save leaves either
    // the coins and no skin or the skin and the coins paid.
    {
        // The block ends the transaction before the sound and the effect run.
        inv::Prefs::Transaction purchase;
        inv::Prefs::setInt(PreferenceKeys::coins,
                           std::max(0, inv::Prefs::getInt(PreferenceKeys::coins, 0) - static_cast<int>(price)));
        inv::Prefs::setInt(spriteName, 1);
        required(text, "the skin button '" + sceneObject().name() + "' has no label").setText(spriteName);
        selectSkin();
    }
    if (inv::AudioSource* source = audioSource.get(); source && purchaseSuccess) source->playOneShot(purchaseSuccess, 1);
    placePurchaseEffect();
}

// The preview is built from the value read back, not from spriteName, so it shows what a later
// start will find. The choice is stored before the texture is looked up, and a missing texture
// throws.
void SpriteButton::selectSkin() {
    inv::Prefs::setString(PreferenceKeys::sprite, spriteName);
    const std::string stored = inv::Prefs::getShortString(PreferenceKeys::sprite, "");
    std::shared_ptr<inv::Sprite> sprite = skinSprite(stored);
    if (!sprite) throw std::runtime_error("no skin texture 'Sprites/" + stored + "'");
    required(player, "no skin preview in this scene").sprite = sprite;
}

// The effect is optional, but once one is set a main camera is required.
void SpriteButton::placePurchaseEffect() {
    inv::SceneObject* effect = particleEffect.get();
    if (!effect) return;
    inv::Camera* camera = inv::Camera::main();
    if (!camera) throw std::runtime_error("no main camera to place the purchase effect");
    const inv::Vec2 pointer = inv::Input::mousePosition();
    inv::Vec3 at = camera->screenToWorldPoint({pointer.x, pointer.y, 0});
    inv::SceneObject& copy = inv::instantiate(*effect, at);
    inv::Vec3 p = copy.transform().position();
    // The point was taken at depth 0, so the copy is moved 10 along z: from -10 it ends at 0.
    p.z += 10;
    copy.transform().setPosition(p);
    // The copy's removal is arranged at once, so repeated purchases don't pile up effects.
    inv::destroy(&copy, 5);
}

void SpriteButton::describe(inv::ComponentTypeBuilder<SpriteButton>& type) {
    type.field("price", &SpriteButton::price)
        .field("particleEffect", &SpriteButton::particleEffect)
        .method("DoAction", &SpriteButton::DoAction);
}

void UICoins::onStart() {
    coinsText = getComponent<inv::Text>();
    UpdateCoinsText();
}

// Reads the stored balance anew on each call. DoAction doesn't call it, so after a purchase the
// label changes only when something else does, which is why describe exposes it by name.
void UICoins::UpdateCoinsText() {
    inv::Text* label = coinsText.get();
    if (!label) throw std::runtime_error("the coin label '" + sceneObject().name() + "' has no text");
    label->setText(LanguageStrings::coinsText + std::to_string(inv::Prefs::getInt(PreferenceKeys::coins, 0)));
}

void UICoins::describe(inv::ComponentTypeBuilder<UICoins>& type) { type.method("UpdateCoinsText", &UICoins::UpdateCoinsText); }
