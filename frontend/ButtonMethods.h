#pragma once
// The handlers of the menu, pause and game-over buttons, bound to them in the scene data.
// In the main menu its start carries the stored sound settings into the mixer and the toggle
// icons; in every other scene it probes the network once and hides the online-only layout
// when the probe address can't be reached.

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"

#include <cstdint>
#include <functional>

namespace inv {
class Image;
class Text;
} // namespace inv

class ButtonMethods : public inv::Component {
public:
    // The first ButtonMethods that started while it was empty; emptied when any of them goes.
    static inline inv::Ref<ButtonMethods> instance;

    inv::AudioMixer audioMixer;
    inv::Ref<inv::Image> sfxVolume;
    inv::Ref<inv::Text> sfxOffText;
    inv::Ref<inv::Image> musicVolume;
    inv::Ref<inv::Text> musicOffText;
    inv::Ref<inv::SceneObject> pauseMenu;
    inv::Ref<inv::SceneObject> doubleCoinsButton;
    inv::Ref<inv::SceneObject> horizontalLayout;
    inv::Ref<inv::SceneObject> toolTip;

    void onStart() override;
    void onDestroy() override;

    void StartGame(int level);
    void LoadMainMenu();
    void DoubleCoins();
    void PlaySound();
    void PlaySongAnimation();
    void ContinuePlaying();
    void TogglePause();
    void ToggleMusicVolume();
    void ToggleFXVolume();
    void CheckLevel();

    static void describe(inv::ComponentTypeBuilder<ButtonMethods>& type);

private:
    inv::Routine checkInternetConnection(std::function<void(bool)> action);
    void restoreSoundSetting(const std::string& name, inv::SceneObject* icon, inv::SceneObject* offText);
    void showSoundSetting(const std::string& name, inv::SceneObject* icon, inv::SceneObject* offText);

    inv::Ref<inv::AudioSource> audioSource;
};
