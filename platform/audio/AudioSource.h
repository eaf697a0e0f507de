#pragma once
// "AudioSource": plays clips from a scene object.
//
// Scene fields: "clip" ("Sounds/FX/Click"), "volume" (0..1, default 1), "loop" (false),
// "playOnWake" (false: a source plays when asked, so a scene never clicks as it loads),
// "ignoreListenerPause" (false), "outputGroup" (a mixer group such as "Music" or "SFX";
// empty: Master).
//
// play() starts `clip` from its beginning (one already playing starts over); one-shots
// play alongside it and don't interrupt each other. stop(), and disabling or destroying
// the source, end everything it plays. Loudness is volume x group gain (x the one-shot's
// own volume), followed live: a mixer change or a new `volume` is heard from the next frame.

#include "platform/audio/AudioClip.h"
#include "platform/core/Registry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace inv {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    bool loop = false;
    bool playOnWake = false;
    bool ignoreListenerPause = false;
    std::string outputGroup;

    void play();
    void stop();
    // Plays `oneShotClip` once at `volumeScale` times the source's volume; an empty clip plays nothing.
    void playOneShot(const std::shared_ptr<AudioClip>& oneShotClip, float volumeScale = 1);
    // True while Play's clip or a one-shot still sounds; a paused sound counts as playing.
    bool isPlaying() const;
    // Seconds into Play's clip; 0 when it is not playing.
    float time() const;

    void onEnable() override;
    void onDisable() override;
    static void describe(ComponentTypeBuilder<AudioSource>& type);

private:
    bool canPlay() const;
    std::uint64_t mainVoice_ = 0;
};

} // namespace inv
