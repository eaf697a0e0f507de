/*
 * Starts sounds on an audio backend, keeps a list of the live voices and passes later changes of
 * loudness and pause on to them. Each voice remembers the gain and pause state last sent, and
 * sync() recomputes both from the source, the mixer and the global pauses, sending only what
 * differs. A frame begins with a sync, then the backend advances and finished voices are dropped;
 * it ends with another sync. The list is kept in order of the ids the backend hands out.
 */
#include "platform/audio/AudioModule.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace inv {

namespace {


bool forcedSilent() {
    const char* v = std::getenv("INVERTIA_AUDIO");
    return v && std::string(v) == "silent";
}

MixerState loadMixer(const std::filesystem::path& resourceDir) {
    const auto file = resourceDir / "Audio" / "Mixer.json";
    // The error_code overload reports an unreadable path as false instead of throwing, so it is
    // treated like an absent file: defaults, with nothing logged.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return MixerState::defaults();
    try {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return MixerState::fromJson(Json::parse(text.str()), file.string());
    } catch (const std::exception& e) {
        // The engine can't refuse to start over it; the default mixer keeps the game audible.
        Log::error(std::string("audio mixer: ") + e.what() + "; using Master, Music and SFX");
        return MixerState::defaults();
    }
}

} // namespace

// The note is written only when opening the device was tried and failed; a headless or forced
// silent run leaves it empty, and the constructor then logs nothing.
std::unique_ptr<AudioBackend> AudioModule::chooseBackend(bool headless, std::string* note) {
    if (headless || forcedSilent()) return makeSilentAudioBackend();
    std::string error;
    if (auto device = openSdlAudioBackend(&error)) return device;
    if (note) *note = "audio: the sound device can't be opened (" + error + "); the game runs silent";
    return makeSilentAudioBackend();
}

AudioModule::AudioModule(Engine& engine) : engine_(engine), mixer_(loadMixer(engine.config().resourceDir)) {
    std::string note;
    backend_ = chooseBackend(engine.config().headless, &note);
    if (!note.empty()) Log::info(note);
}

AudioModule::~AudioModule() {
    voices_.clear();
    if (backend_) backend_->stopAll();
}

AudioModule* AudioModule::current() {
    Engine* e = Engine::currentOrNull();
    return e ? e->module<AudioModule>() : nullptr;
}

void AudioModule::useBackend(std::unique_ptr<AudioBackend> backend) {
    if (!backend) return;
    // The listed ids belong to the old backend and mean nothing to the new one, so its sounds are
    // stopped and the list emptied before the swap. Playing sounds do not carry over.
    backend_->stopAll();
    voices_.clear();
    backend_ = std::move(backend);
}

void AudioModule::setListenerPaused(bool paused) {
    if (listenerPaused_ == paused) return;
    listenerPaused_ = paused;
    // Applied at once, without waiting for the next frame boundary.
    sync();
}

// Volume is limited to 0..1 but scale only from below, so a scale of 2 can lift a quiet source.
// Volume 0.5, scale 0.5 and a group at -20 dB give 0.5 * 0.5 * 0.1 = 0.025.
float AudioModule::gainOf(const Voice& v) const {
    const AudioSource* s = v.source.get();
    if (!s) return 0;
    // Written so that NaN volumes count as silence instead of poisoning every later comparison.
    const float volume = s->volume > 0 ? std::min(s->volume, 1.0f) : 0.0f;
    const float scale = v.scale > 0 ? v.scale : 0.0f;
    return volume * scale * mixer_.gain(s->outputGroup);
}

// Suspension holds every voice, even one whose source ignores the listener pause. A voice whose
// source is gone counts as not ignoring it.
bool AudioModule::pausedOf(const Voice& v) const {
    const AudioSource* s = v.source.get();
    return suspended_ || (listenerPaused_ && !(s && s->ignoreListenerPause));
}

void AudioModule::setSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    sync();
}

// Returns the backend's id, or 0 when the backend refuses the clip. The clip must not be null,
// since its name is read. The play is recorded and counted before the backend is asked, so refused
// plays appear in the history too.
std::uint64_t AudioModule::startVoice(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float scale,
                                      bool oneShot) {
    Voice v;
    v.source = &source;
    // Kept beside the reference for matching only: it is compared with a source's address and
    // never followed.
    v.sourceAddress = &source;
    v.clip = clip;
    v.sourceName = source.name();
    v.scale = scale;
    v.oneShot = oneShot;
    v.loop = !oneShot && source.loop; // a one-shot plays once, whatever the source's loop
    // These are the values the backend starts with, so the next sync sends nothing unless
    // something has changed.
    v.appliedGain = gainOf(v);
    v.appliedPaused = pausedOf(v);

    // Filled in place: the ring's slot keeps the room its strings had.
    AudioPlay& play = plays_.record();
    play.clip = clip->name();
    play.source = v.sourceName;
    play.group = source.outputGroup;
    // The requested loudness, as opposed to the effective one. A one-shot of scale 0.8 on a source
    // at 0.5, with its groups at 0 dB, records 0.8 here and 0.4 below.
    play.volume = oneShot ? scale : source.volume;
    play.effectiveVolume = v.appliedGain;
    play.oneShot = oneShot;
    play.loop = v.loop;
    play.startedPaused = v.appliedPaused;
    play.frame = engine_.clock().frameCount;
    play.time = engine_.clock().unscaledTime;
    ++playCount_;

    const AudioBackend::VoiceId id = backend_->start({clip, v.loop, v.appliedGain, v.appliedPaused});
    if (id == 0) {
        Log::warning("audio: '" + clip->name() + "' on '" + v.sourceName +
                     "' was not played: the sound device has no free channel or can't take the clip");
        return 0;
    }
    // Inserting at the lower bound keeps the list ascending by id, whatever order the ids arrive
    // in.
    auto at = std::lower_bound(voices_.begin(), voices_.end(), id, [](const auto& e, std::uint64_t i) { return e.first < i; });
    if (at == voices_.end() || at->first != id) voices_.emplace(at, id, std::move(v));
    return id;
}

// Id 0 is never listed, so the result of a refused start finds nothing, and stopping or querying
// it is harmless.
AudioModule::VoiceList::iterator AudioModule::findVoice(std::uint64_t id) {
    return std::find_if(voices_.begin(), voices_.end(), [id](const auto& e) { return e.first == id; });
}

AudioModule::VoiceList::const_iterator AudioModule::findVoice(std::uint64_t id) const {
    return std::find_if(voices_.begin(), voices_.end(), [id](const auto& e) { return e.first == id; });
}

void AudioModule::stopVoice(std::uint64_t voice) {
    const auto it = findVoice(voice);
    if (it == voices_.end()) return;
    voices_.erase(it);
    backend_->stop(voice);
}

void AudioModule::stopVoicesOf(const AudioSource& source) {
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (it->second.sourceAddress == &source) {
            backend_->stop(it->first);
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
}

bool AudioModule::voicePlaying(std::uint64_t voice) const {
    // Both tests matter: a finished voice stays listed until the next beginFrame(), and the
    // backend is not asked about ids that are no longer listed.
    return findVoice(voice) != voices_.end() && backend_->playing(voice);
}

bool AudioModule::anyVoicePlaying(const AudioSource& source) const {
    for (const auto& [id, v] : voices_)
        if (v.sourceAddress == &source && backend_->playing(id)) return true;
    return false;
}

double AudioModule::voiceTime(std::uint64_t voice) const {
    return findVoice(voice) != voices_.end() ? backend_->position(voice) : 0.0;
}

void AudioModule::beginFrame() {
    // Changes made between frames (a source's flags, its volume) apply before time moves on.
    sync();
    // Unscaled time, so slowing or stopping game time does not slow the sounds.
    backend_->advance(engine_.clock().unscaledDeltaTime);
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (backend_->playing(it->first)) {
            ++it;
        } else {
            it = voices_.erase(it);
        }
    }
}

// Lets changes made during the frame reach the backend before the frame is over.
void AudioModule::endFrame() { sync(); }

void AudioModule::sync() {
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        if (!v.source) {
            // Its source went without saying goodbye; nothing may sound for an object that is gone.
            backend_->stop(it->first);
            it = voices_.erase(it);
            continue;
        }
        const float gain = gainOf(v);
        const bool paused = pausedOf(v);
        // Comparing with the last sent value spares the backend a call for every unchanged voice
        // on every sync.
        if (gain != v.appliedGain) {
            backend_->setGain(it->first, gain);
            v.appliedGain = gain;
        }
        if (paused != v.appliedPaused) {
            backend_->setPaused(it->first, paused);
            v.appliedPaused = paused;
        }
        ++it;
    }
}

std::vector<AudioVoiceInfo> AudioModule::voices() const {
    std::vector<AudioVoiceInfo> out;
    for (const auto& [id, v] : voices_) {
        if (!backend_->playing(id)) continue;
        AudioVoiceInfo info;
        info.clip = v.clip->name();
        info.source = v.sourceName;
        const AudioSource* s = v.source.get();
        info.group = s ? s->outputGroup : std::string();
        // Recomputed instead of taken from the applied values, so a change made since the last
        // sync already shows.
        info.effectiveVolume = gainOf(v);
        info.time = backend_->position(id);
        info.paused = pausedOf(v);
        info.oneShot = v.oneShot;
        info.loop = v.loop;
        out.push_back(std::move(info));
    }
    return out;
}

void AudioModule::reportState(Json& state) const {
    Json audio;
    audio["backend"] = backend_->name();
    audio["listenerPaused"] = listenerPaused_;
    Json mixer = Json::object();
    for (const auto& p : mixer_.parameters()) {
        float v = 0;
        mixer_.get(p.name, v);
        mixer[p.name] = v;
    }
    audio["mixer"] = std::move(mixer);
    Json playing = Json::array();
    for (const AudioVoiceInfo& v : voices()) {
        // Voices come in id order, so when the limit cuts the list, those with the highest ids are
        // left out.
        if (playing.size() == kReportedPlays) break;
        playing.push_back({{"clip", v.clip}, {"source", v.source}, {"group", v.group}, {"volume", v.effectiveVolume},
                           {"time", v.time}, {"paused", v.paused}});
    }
    audio["playing"] = std::move(playing);
    Json recent = Json::array();
    // The newest plays are kept: with 50 recorded and a limit of 20, the loop would start at 30.
    // The size test comes first because the unsigned subtraction would wrap for a short history.
    const std::size_t from = plays_.size() > kReportedPlays ? plays_.size() - kReportedPlays : 0;
    for (std::size_t i = from; i < plays_.size(); ++i) {
        const AudioPlay& p = plays_[i];
        recent.push_back({{"frame", p.frame}, {"clip", p.clip}, {"source", p.source}, {"group", p.group},
                          {"volume", p.effectiveVolume}, {"oneShot", p.oneShot}});
    }
    audio["recentPlays"] = std::move(recent);
    audio["playCount"] = playCount_;
    state["audio"] = std::move(audio);
}

// Called once by the subsystem's registration.
void registerAudioModule() { Engine::registerModuleFactory(600, [](Engine& e) { return std::make_unique<AudioModule>(e); }); }

} // namespace inv
