/*
 * Handles menu, pause and sound buttons, keeping the scene, the global time scale, the audio mixer
 * and the stored preferences in step. At start the main menu copies the stored sound settings into
 * the mixer, while other scenes read the mixer back to draw their toggles. A toggle press then
 * writes the new volume to both places, so it counts at once and again at the next main menu
 * start. Handlers throw when a scene object they need is unset, which ends that press with the
 * field's name.
 */
#include "platform/core/FieldReflection.h"
#include "frontend/ButtonMethods.h"

#include "platform/core/Prefs.h"
#include "platform/core/Settings.h"
#include "platform/core/Time.h"
#include "platform/services/Http.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "run/Player.h"
#include "run/PreferenceKeys.h"
#include "services/AdvertisementManager.h"

#include <stdexcept>
#include <string>

namespace {

// This is the scene's name, not its label: the translated text in LanguageStrings reads the same
// in English but must not be used to load the scene.
const std::string kMainMenu = "Main Menu";
// The same string names the mixer parameter and the preference key, so changing it loses the
// stored setting and the link to the mixer.
const std::string kMusicVolume = "MusicVolume";
const std::string kSfxVolume = "SFXVolume";
// Toggles compare with this value exactly, so a stored -80, or any other level such as -10, shows
// as off.
constexpr float kOn = 0.0f;
constexpr float kOff = -80.0f;

// A reference the scene data left unset ends the handler here, named in the log.
inv::SceneObject& required(inv::SceneObject* o, const char* field) {
    if (!o) throw std::runtime_error(std::string("ButtonMethods.") + field + " is not set");
    return *o;
}
// Goes from a component reference to the object that owns it, since the handlers show and hide
// whole objects.
template <class C>
inv::SceneObject& required(const inv::Ref<C>& ref, const char* field) {
    C* c = ref.get();
    if (!c) throw std::runtime_error(std::string("ButtonMethods.") + field + " is not set");
    return c->sceneObject();
}
inv::SceneObject& required(const inv::Ref<inv::SceneObject>& ref, const char* field) { return required(ref.get(), field); }

// Gives null instead of throwing, which leaves the decision to the caller: restoreSoundSetting
// treats a missing toggle as an error, showSoundSetting skips it.
template <class C>
inv::SceneObject* objectOf(const inv::Ref<C>& ref) {
    C* c = ref.get();
    return c ? &c->sceneObject() : nullptr;
}

} // namespace

void ButtonMethods::onStart() {
    if (!instance.get()) instance = this;
    // Every scene starts with sound running, whatever TogglePause last set.
    inv::AudioListener::setPause(false);
    if (inv::SceneLoader::activeSceneName() == kMainMenu) {
        inv::SceneObject* buttonAudio = inv::SceneObject::findWithTag("Button Audio");
        if (!buttonAudio) throw std::runtime_error("no active object tagged 'Button Audio' in the main menu");
        inv::AudioSource* click = buttonAudio->getComponent<inv::AudioSource>();
        if (!click) throw std::runtime_error("'" + buttonAudio->name() + "' has no audio source");
        audioSource = click;
        // Lets the click be heard even while the listener is paused.
        click->ignoreListenerPause = true;
        restoreSoundSetting(kMusicVolume, objectOf(musicVolume), objectOf(musicOffText));
        restoreSoundSetting(kSfxVolume, objectOf(sfxVolume), objectOf(sfxOffText));
        return;
    }
    // A play scene reaches the stored settings only through the mixer, which the main menu
    // filled: its toggles show what the mixer plays, so the first press is never a silent one.
    showSoundSetting(kMusicVolume, objectOf(musicVolume), objectOf(musicOffText));
    showSoundSetting(kSfxVolume, objectOf(sfxVolume), objectOf(sfxOffText));
    startRoutine(checkInternetConnection([this](bool connected) {
        if (!connected) required(horizontalLayout, "horizontalLayout").setActive(false);
    }));
}

void ButtonMethods::restoreSoundSetting(const std::string& name, inv::SceneObject* icon, inv::SceneObject* offText) {
    // With nothing stored yet, the setting is recorded as on, and the mixer and icons stay as the
    // scene has them.
    if (!inv::Prefs::hasKey(name)) {
        inv::Prefs::setFloat(name, kOn);
        return;
    }
    const float v = inv::Prefs::getFloat(name, kOn);
    audioMixer.setFloat(name, v);
    // The icon and the off text are always set to opposite states: a stored 0 shows the icon, a
    // stored -80 shows the text. The name is compared only to put the right field in the error.
    required(icon, name == kMusicVolume ? "musicVolume" : "sfxVolume").setActive(v == kOn);
    required(offText, name == kMusicVolume ? "musicOffText" : "sfxOffText").setActive(v != kOn);
}

void ButtonMethods::showSoundSetting(const std::string& name, inv::SceneObject* icon, inv::SceneObject* offText) {
    float v = kOn;
    if (!icon || !offText || !audioMixer.getFloat(name, v)) return; // a scene without that toggle
    icon->setActive(v == kOn);
    offText->setActive(v != kOn);
}

void ButtonMethods::onDestroy() {
    // Any ButtonMethods going empties it, as a scene change must leave no stale one behind.
    instance = nullptr;
}

// The callback is taken by value so that the coroutine keeps its own copy across the wait. It runs
// once the request has ended, with either result.
inv::Routine ButtonMethods::checkInternetConnection(std::function<void(bool)> action) {
    inv::HttpRequest request = inv::HttpRequest::get(inv::Settings::getString("connectivityProbeUrl"));
    co_await request;
    // An answer alone is not enough: status 204 or 302 counts as connected, 404 or 500 does not.
    const bool connected = request.outcome() == inv::HttpOutcome::Answered && request.statusCode() < 400;
    action(connected);
}

void ButtonMethods::StartGame(int level) { inv::SceneLoader::loadScene(level); }

void ButtonMethods::LoadMainMenu() {
    // Leaving from the pause menu finds the time scale at 0, so it goes back to 1 along with the
    // score, pause flag and sound before the menu loads.
    inv::Time::setTimeScale(1);
    Player::score = 0;
    Player::paused = false;
    inv::AudioListener::setPause(false);
    inv::SceneLoader::loadScene(kMainMenu);
}

void ButtonMethods::DoubleCoins() {
    startRoutine(AdvertisementManager::PlayAdPlacement("rewardedVideo", false));
    // Hidden as soon as the advert routine is started, so the button can't be pressed again to
    // start a second one.
    required(doubleCoinsButton, "doubleCoinsButton").setActive(false);
}

void ButtonMethods::PlaySound() {
    // Only a main menu start fills audioSource; in other scenes the press makes no sound.
    if (inv::AudioSource* source = audioSource.get()) source->play();
}

void ButtonMethods::PlaySongAnimation() {}

void ButtonMethods::ContinuePlaying() { AdvertisementManager::continuePlaying = true; }

// The time scale decides the direction: exactly 1 pauses to 0, anything else, such as 0 or 0.5,
// resumes at 1. The panel merely flips its own state, so it has to be hidden while the game runs
// for the two to agree.
void ButtonMethods::TogglePause() {
    const float t = inv::Time::timeScale();
    Player::paused = t == 1.0f;
    inv::Time::setTimeScale(t == 1.0f ? 0.0f : 1.0f);
    inv::SceneObject& panel = required(pauseMenu, "pauseMenu");
    panel.setActive(!panel.activeSelf());
    // Sound follows what is really visible: a panel under an inactive parent doesn't pause it.
    inv::AudioListener::setPause(panel.activeInHierarchy());
}

void ButtonMethods::ToggleMusicVolume() {
    inv::SceneObject& icon = required(musicVolume, "musicVolume");
    icon.setActive(!icon.activeSelf());
    inv::SceneObject& offText = required(musicOffText, "musicOffText");
    // Flipped on its own rather than derived from the icon, so this relies on the two starting out
    // opposite, as the start-up code leaves them.
    offText.setActive(!offText.activeSelf());
    const float v = icon.activeInHierarchy() ? kOn : kOff;
    audioMixer.setFloat(kMusicVolume, v);
    inv::Prefs::setFloat(kMusicVolume, v);
}

void ButtonMethods::ToggleFXVolume() {
    inv::SceneObject& icon = required(sfxVolume, "sfxVolume");
    icon.setActive(!icon.activeSelf());
    // Derived from the icon, so the text ends up opposite to it whatever state it was in before.
    required(sfxOffText, "sfxOffText").setActive(!icon.activeSelf());
    const float v = icon.activeInHierarchy() ? kOn : kOff;
    audioMixer.setFloat(kSfxVolume, v);
    inv::Prefs::setFloat(kSfxVolume, v);
}

void ButtonMethods::CheckLevel() {
    // A best score of 499 shows the hint and 500 does not, the same limit as kUnlockScore in
    // LevelButton.cpp; change them together. The hint is never hidden here.
    if (inv::Prefs::getInt(PreferenceKeys::bestScore, 0) <= 499) required(toolTip, "toolTip").setActive(true);
}

void ButtonMethods::describe(inv::ComponentTypeBuilder<ButtonMethods>& type) {
    type.field("audioMixer", &ButtonMethods::audioMixer)
        .field("sfxVolume", &ButtonMethods::sfxVolume)
        .field("sfxOffText", &ButtonMethods::sfxOffText)
        .field("musicVolume", &ButtonMethods::musicVolume)
        .field("musicOffText", &ButtonMethods::musicOffText)
        .field("pauseMenu", &ButtonMethods::pauseMenu)
        .field("doubleCoinsButton", &ButtonMethods::doubleCoinsButton)
        .field("horizontalLayout", &ButtonMethods::horizontalLayout)
        .field("toolTip", &ButtonMethods::toolTip)
        .method("StartGame", &ButtonMethods::StartGame)
        .method("LoadMainMenu", &ButtonMethods::LoadMainMenu)
        .method("DoubleCoins", &ButtonMethods::DoubleCoins)
        .method("PlaySound", &ButtonMethods::PlaySound)
        .method("PlaySongAnimation", &ButtonMethods::PlaySongAnimation)
        .method("ContinuePlaying", &ButtonMethods::ContinuePlaying)
        .method("TogglePause", &ButtonMethods::TogglePause)
        .method("ToggleMusicVolume", &ButtonMethods::ToggleMusicVolume)
        .method("ToggleFXVolume", &ButtonMethods::ToggleFXVolume)
        .method("CheckLevel", &ButtonMethods::CheckLevel);
}
