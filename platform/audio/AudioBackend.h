#pragma once
// What the audio module asks of a sound output. Two implementations, one file each:
//   AudioBackendSdl.cpp     SDL_mixer channels on the sound device (the window)
//   AudioBackendSilent.cpp  no device: playback is a clock advanced by the frame's
//                           real (unscaled) time (headless runs, tests, no device)
// The module owns the policy (pause, mixer gains, what was played); a backend only
// starts, stops, pauses and sets the loudness of voices, and says where they are.

#include "platform/audio/AudioClip.h"

#include <cstdint>
#include <memory>
#include <string>

namespace inv {

class AudioBackend {
public:
    using VoiceId = std::uint64_t; // 0 is never a voice

    struct Start {
        std::shared_ptr<AudioClip> clip; // never null
        bool loop = false;
        float gain = 1;      // 0..1, the product of every volume that applies
        bool paused = false; // starts paused (the listener pause is on)
    };

    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    // 0 when the voice can't be started (the device has no channel left).
    virtual VoiceId start(const Start& start) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual void setGain(VoiceId voice, float gain) = 0;
    virtual void setPaused(VoiceId voice, bool paused) = 0;
    // False once the voice has ended (a clip that doesn't loop plays out) or was stopped.
    virtual bool playing(VoiceId voice) const = 0;
    // Seconds into the clip; 0 when the voice is not playing.
    virtual double position(VoiceId voice) const = 0;
    // Once per frame with the frame's real seconds; ended voices are let go here.
    virtual void advance(double unscaledSeconds) = 0;
    virtual void stopAll() = 0;
};

std::unique_ptr<AudioBackend> makeSilentAudioBackend();
// Opens the sound device through SDL_mixer. Null, with the reason in `error`, when there is
// no device (no sound card and no SDL_AUDIODRIVER=dummy) or the build has no SDL_mixer.
std::unique_ptr<AudioBackend> openSdlAudioBackend(std::string* error);

} // namespace inv
