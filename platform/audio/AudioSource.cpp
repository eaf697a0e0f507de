/*
 * Turns play and stop requests on a component into voices of the running AudioModule. The source
 * remembers just the voice id of its latest play(), with 0 for none. One-shot ids are dropped, so
 * stop() and isPlaying() ask the module by source instead.
 */
#include "platform/core/FieldReflection.h"
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioModule.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/Log.h"

namespace inv {

void AudioSource::describe(ComponentTypeBuilder<AudioSource>& type) {
    type.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("loop", &AudioSource::loop)
        .field("playOnWake", &AudioSource::playOnWake)
        .field("ignoreListenerPause", &AudioSource::ignoreListenerPause)
        .field("outputGroup", &AudioSource::outputGroup)
        .method("Play", &AudioSource::play)
        .method("Stop", &AudioSource::stop);
}

// play() and playOneShot() use AudioModule::current() unchecked once this returns true. A missing
// module gives false without a warning.
bool AudioSource::canPlay() const {
    if (!isActiveAndEnabled()) {
        Log::warning("audio source of '" + name() + "' can't play: it is disabled or its object is inactive");
        return false;
    }
    return AudioModule::current() != nullptr;
}

// The old voice ends before the checks, so a play() refused for an empty clip or a disabled source
// still silences what play() started earlier.
void AudioSource::play() {
    AudioModule* audio = AudioModule::current();
    if (audio && mainVoice_) audio->stopVoice(mainVoice_);
    mainVoice_ = 0;
    if (!clip || !canPlay()) return;
    mainVoice_ = AudioModule::current()->startVoice(*this, clip, 1.0f, false);
}

void AudioSource::stop() {
    mainVoice_ = 0;
    if (AudioModule* audio = AudioModule::current()) audio->stopVoicesOf(*this);
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& oneShotClip, float volumeScale) {
    if (!oneShotClip || !canPlay()) return;
    AudioModule::current()->startVoice(*this, oneShotClip, volumeScale, true);
}

bool AudioSource::isPlaying() const {
    const AudioModule* audio = AudioModule::current();
    return audio && audio->anyVoicePlaying(*this);
}

float AudioSource::time() const {
    const AudioModule* audio = AudioModule::current();
    return audio && mainVoice_ ? static_cast<float>(audio->voiceTime(mainVoice_)) : 0.0f;
}

// Runs at every enabling, so with playOnWake the clip starts over after a disable and enable, not
// just at the first wake.
void AudioSource::onEnable() {
    if (!outputGroup.empty() && !AudioMixer::hasGroup(outputGroup))
        Log::warning("audio source of '" + name() + "': no mixer group \"" + outputGroup + "\"; it plays through Master");
    if (playOnWake) play();
}

void AudioSource::onDisable() { stop(); }

} // namespace inv

