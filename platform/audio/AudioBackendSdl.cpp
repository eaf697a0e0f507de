// The sound device through SDL_mixer. Every voice, short or long, is a chunk on a
// channel of its own: one playback path, per-voice loudness and pause, and a
// position that the mixing thread counts for us. Clips are converted to the
// device's format once, on their first play, and let go when the clip is gone.

#include "platform/audio/AudioBackend.h"

#if __has_include(<SDL.h>) && __has_include(<SDL_mixer.h>)
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <unordered_map>
#include <utility>
#include <vector>

namespace inv {

namespace {

constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 256;

// Bytes the mixer has taken from each channel since its voice started; written on the
// audio thread by an effect, read on the main thread for AudioSource::time().
std::array<std::atomic<std::uint64_t>, kMaxChannels> g_channelBytes;

void countBytes(int, void*, int len, void* counter) {
    static_cast<std::atomic<std::uint64_t>*>(counter)->fetch_add(static_cast<std::uint64_t>(len),
                                                                 std::memory_order_relaxed);
}

// Conversion to the device's format. A long clip (a music track) takes tens of
// milliseconds per half minute, too long for a frame, so it is converted on a worker
// thread and its voice starts when it is ready; a sound effect converts at once.
constexpr double kConvertInBackgroundSeconds = 2.0;

std::vector<Uint8> convertClip(const AudioClip& clip, Uint16 format, int channels, int frequency) {
    std::vector<Uint8> out;
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(clip.channels()), clip.frequency(),
                                                 format, static_cast<Uint8>(channels), frequency);
    if (!stream) return out;
    const auto& samples = clip.samples();
    if (SDL_AudioStreamPut(stream, samples.data(), static_cast<int>(samples.size() * sizeof(std::int16_t))) == 0 &&
        SDL_AudioStreamFlush(stream) == 0) {
        out.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
        const int got = SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size()));
        out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    SDL_FreeAudioStream(stream);
    return out;
}

class SdlAudioBackend final : public AudioBackend {
public:
    SdlAudioBackend(int frequency, Uint16 format, int channels)
        : frequency_(frequency), format_(format), channels_(channels),
          bytesPerFrame_(SDL_AUDIO_BITSIZE(format) / 8 * channels) {
        channelCount_ = Mix_AllocateChannels(kFirstChannels);
        owner_.assign(kMaxChannels, 0);
    }

    ~SdlAudioBackend() override {
        Mix_HaltChannel(-1);
        voices_.clear();
        converted_.clear(); // waits for conversions still running, frees every chunk
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    const char* name() const override { return "sdl"; }

    VoiceId start(const Start& s) override {
        Converted* c = conversionFor(s.clip);
        if (!c) return 0;
        const VoiceId id = ++nextId_;
        Voice v;
        v.clip = s.clip;
        v.loop = s.loop;
        v.gain = s.gain;
        v.paused = s.paused;
        if (c->chunk && !launch(id, v, c->chunk)) return 0;
        voices_.emplace(id, std::move(v));
        return id;
    }

    void stop(VoiceId voice) override {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return;
        if (onChannel(it->first, it->second)) {
            Mix_HaltChannel(it->second.channel);
            owner_[static_cast<std::size_t>(it->second.channel)] = 0;
        }
        voices_.erase(it);
    }

    void setGain(VoiceId voice, float gain) override {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return;
        it->second.gain = gain;
        if (onChannel(it->first, it->second)) Mix_Volume(it->second.channel, toMixVolume(gain));
    }

    void setPaused(VoiceId voice, bool paused) override {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return;
        it->second.paused = paused;
        if (!onChannel(it->first, it->second)) return;
        if (paused) Mix_Pause(it->second.channel);
        else Mix_Resume(it->second.channel);
    }

    // A voice whose clip is still converting counts as playing, at its start.
    bool playing(VoiceId voice) const override {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return false;
        return it->second.channel < 0 || onChannel(it->first, it->second);
    }

    double position(VoiceId voice) const override {
        auto it = voices_.find(voice);
        if (it == voices_.end() || !onChannel(it->first, it->second) || it->second.chunkBytes == 0) return 0.0;
        // A looping chunk keeps counting: the position is where the count falls in the clip.
        const std::uint64_t bytes =
            g_channelBytes[static_cast<std::size_t>(it->second.channel)].load(std::memory_order_relaxed) %
            it->second.chunkBytes;
        return static_cast<double>(bytes / static_cast<std::uint64_t>(bytesPerFrame_)) / frequency_;
    }

    void advance(double) override {
        for (auto& [clip, c] : converted_) finishConversion(c);
        for (auto it = voices_.begin(); it != voices_.end();) {
            Voice& v = it->second;
            bool keep = true;
            if (v.channel < 0) {
                Converted& c = converted_.at(v.clip.get());
                if (c.chunk) keep = launch(it->first, v, c.chunk);
                else keep = c.pending.valid(); // a conversion that failed ends its voices
            } else if (!onChannel(it->first, v)) {
                if (owner_[static_cast<std::size_t>(v.channel)] == it->first) owner_[static_cast<std::size_t>(v.channel)] = 0;
                keep = false;
            }
            it = keep ? std::next(it) : voices_.erase(it);
        }
        // Conversions of clips that nobody holds any more (a downloaded track that was replaced).
        std::erase_if(converted_, [](const auto& entry) {
            return entry.second.clip.expired() && !entry.second.pending.valid();
        });
    }

    void stopAll() override {
        Mix_HaltChannel(-1);
        voices_.clear();
        std::fill(owner_.begin(), owner_.end(), 0);
    }

private:
    struct Voice {
        int channel = -1; // -1 while the clip converts
        std::shared_ptr<AudioClip> clip; // keeps the converted chunk alive while it plays
        Uint32 chunkBytes = 0;
        bool loop = false;
        float gain = 1;
        bool paused = false;
    };
    struct Converted {
        Converted() = default;
        Converted(Converted&& o) noexcept
            : clip(std::move(o.clip)), bytes(std::move(o.bytes)), chunk(std::exchange(o.chunk, nullptr)),
              pending(std::move(o.pending)) {}
        Converted& operator=(Converted&&) = delete;
        ~Converted() {
            if (pending.valid()) pending.wait();
            if (chunk) Mix_FreeChunk(chunk); // halts a channel still playing it, if any
        }
        std::weak_ptr<AudioClip> clip;
        std::vector<Uint8> bytes; // the chunk points into these
        Mix_Chunk* chunk = nullptr;
        std::future<std::vector<Uint8>> pending;
    };

    static int toMixVolume(float gain) {
        if (!(gain > 0)) return 0;
        return std::clamp(static_cast<int>(std::lround(gain * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME);
    }

    bool onChannel(VoiceId id, const Voice& v) const {
        return v.channel >= 0 && owner_[static_cast<std::size_t>(v.channel)] == id && Mix_Playing(v.channel);
    }

    int freeChannel() {
        for (;;) {
            for (int c = 0; c < channelCount_; ++c)
                if (!Mix_Playing(c)) return c;
            if (channelCount_ >= kMaxChannels) return -1;
            channelCount_ = Mix_AllocateChannels(std::min(channelCount_ * 2, kMaxChannels));
        }
    }

    bool launch(VoiceId id, Voice& v, Mix_Chunk* chunk) {
        const int channel = freeChannel();
        if (channel < 0) return false;
        const auto slot = static_cast<std::size_t>(channel);
        if (owner_[slot] != 0 && owner_[slot] != id) voices_.erase(owner_[slot]); // ended; nobody had asked yet
        // The counter goes on before the sound, so the first buffer the mixer takes is counted.
        // (SDL_mixer drops a channel's effects when its sound ends; this one is the only one.)
        Mix_UnregisterAllEffects(channel);
        g_channelBytes[slot].store(0);
        Mix_RegisterEffect(channel, countBytes, nullptr, &g_channelBytes[slot]);
        // Silent until the pause (if any) is on, so a voice born paused leaks nothing audible.
        Mix_Volume(channel, 0);
        if (Mix_PlayChannel(channel, chunk, v.loop ? -1 : 0) < 0) {
            Mix_UnregisterAllEffects(channel);
            return false;
        }
        if (v.paused) {
            Mix_Pause(channel);
            // Mix_Pause holds the mixer's lock, so no buffer is in flight now: a paused voice is at 0.
            g_channelBytes[slot].store(0);
        }
        Mix_Volume(channel, toMixVolume(v.gain));
        v.channel = channel;
        v.chunkBytes = chunk->alen;
        owner_[slot] = id;
        return true;
    }

    void finishConversion(Converted& c) {
        if (!c.pending.valid() || c.pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        c.bytes = c.pending.get();
        if (!c.bytes.empty()) c.chunk = Mix_QuickLoad_RAW(c.bytes.data(), static_cast<Uint32>(c.bytes.size()));
    }

    // The clip's conversion, started if need be; null when it can't be converted at all.
    Converted* conversionFor(const std::shared_ptr<AudioClip>& clip) {
        auto it = converted_.find(clip.get());
        if (it != converted_.end()) {
            if (it->second.clip.lock() == clip) {
                finishConversion(it->second);
                return it->second.chunk || it->second.pending.valid() ? &it->second : nullptr;
            }
            converted_.erase(it); // an old clip that lived at the same address
        }
        Converted c;
        c.clip = clip;
        if (clip->lengthSeconds() > kConvertInBackgroundSeconds) {
            c.pending = std::async(std::launch::async, [clip, format = format_, channels = channels_,
                                                        frequency = frequency_] {
                return convertClip(*clip, format, channels, frequency);
            });
        } else {
            c.bytes = convertClip(*clip, format_, channels_, frequency_);
            if (!c.bytes.empty()) c.chunk = Mix_QuickLoad_RAW(c.bytes.data(), static_cast<Uint32>(c.bytes.size()));
        }
        Converted& stored = converted_.emplace(clip.get(), std::move(c)).first->second;
        return stored.chunk || stored.pending.valid() ? &stored : nullptr;
    }

    int frequency_;
    Uint16 format_;
    int channels_;
    int bytesPerFrame_;
    int channelCount_ = 0;
    std::unordered_map<VoiceId, Voice> voices_;
    std::vector<VoiceId> owner_; // the voice on each channel, 0 for none
    std::unordered_map<const AudioClip*, Converted> converted_;
    VoiceId nextId_ = 0;
};

} // namespace

std::unique_ptr<AudioBackend> openSdlAudioBackend(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        if (error) *error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    return std::make_unique<SdlAudioBackend>(frequency, format, channels);
}

} // namespace inv

#else

namespace inv {
std::unique_ptr<AudioBackend> openSdlAudioBackend(std::string* error) {
    if (error) *error = "this build has no SDL_mixer";
    return nullptr;
}
} // namespace inv

#endif
