// The sound device through SDL_mixer. Every voice, short or long, is a chunk on a
// channel of its own: one playback path, per-voice loudness and pause, and a
// position that the mixing thread counts for us. Clips are converted to the
// device's format once, on their first play, and let go when the clip is gone.

#include "AudioBackend.h"

#if __has_include(<SDL.h>) && __has_include(<SDL_mixer.h>)
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <unordered_map>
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
        for (auto& [clip, c] : converted_) Mix_FreeChunk(c.chunk);
        converted_.clear();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    const char* name() const override { return "sdl"; }

    VoiceId start(const Start& s) override {
        Mix_Chunk* chunk = chunkFor(s.clip);
        if (!chunk) return 0;
        const int channel = freeChannel();
        if (channel < 0) return 0;
        if (owner_[channel] != 0) voices_.erase(owner_[channel]); // its voice ended and nobody asked yet
        g_channelBytes[channel].store(0);
        // Silent until the pause (if any) has been applied, so a voice born paused leaks nothing.
        Mix_Volume(channel, 0);
        if (Mix_PlayChannel(channel, chunk, s.loop ? -1 : 0) < 0) return 0;
        if (s.paused) Mix_Pause(channel);
        Mix_Volume(channel, toMixVolume(s.gain));
        Mix_UnregisterAllEffects(channel);
        Mix_RegisterEffect(channel, countBytes, nullptr, &g_channelBytes[channel]);
        const VoiceId id = ++nextId_;
        voices_[id] = Voice{channel, s.clip, chunk->alen};
        owner_[channel] = id;
        return id;
    }

    void stop(VoiceId voice) override {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return;
        if (owns(it->first, it->second)) {
            Mix_HaltChannel(it->second.channel);
            owner_[it->second.channel] = 0;
        }
        voices_.erase(it);
    }

    void setGain(VoiceId voice, float gain) override {
        if (const Voice* v = live(voice)) Mix_Volume(v->channel, toMixVolume(gain));
    }

    void setPaused(VoiceId voice, bool paused) override {
        const Voice* v = live(voice);
        if (!v) return;
        if (paused) Mix_Pause(v->channel);
        else Mix_Resume(v->channel);
    }

    bool playing(VoiceId voice) const override { return live(voice) != nullptr; }

    double position(VoiceId voice) const override {
        const Voice* v = live(voice);
        if (!v || v->chunkBytes == 0) return 0.0;
        // A looping chunk keeps counting: the position is where the count falls in the clip.
        const std::uint64_t bytes = g_channelBytes[v->channel].load(std::memory_order_relaxed) % v->chunkBytes;
        return static_cast<double>(bytes / static_cast<std::uint64_t>(bytesPerFrame_)) / frequency_;
    }

    void advance(double) override {
        for (auto it = voices_.begin(); it != voices_.end();) {
            if (live(it->first)) {
                ++it;
                continue;
            }
            if (owner_[it->second.channel] == it->first) owner_[it->second.channel] = 0;
            it = voices_.erase(it);
        }
        // Conversions of clips that nobody holds any more (a downloaded track that was replaced).
        for (auto it = converted_.begin(); it != converted_.end();) {
            if (it->second.clip.expired()) {
                Mix_FreeChunk(it->second.chunk); // halts a channel still playing it, if any
                it = converted_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void stopAll() override {
        Mix_HaltChannel(-1);
        voices_.clear();
        std::fill(owner_.begin(), owner_.end(), 0);
    }

private:
    struct Voice {
        int channel = -1;
        std::shared_ptr<AudioClip> clip; // keeps the converted chunk alive while it plays
        Uint32 chunkBytes = 0;
    };
    struct Converted {
        std::weak_ptr<AudioClip> clip;
        std::vector<Uint8> bytes; // the chunk points into these
        Mix_Chunk* chunk = nullptr;
    };

    static int toMixVolume(float gain) {
        if (!(gain > 0)) return 0;
        return std::clamp(static_cast<int>(std::lround(gain * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME);
    }

    bool owns(VoiceId id, const Voice& v) const { return owner_[v.channel] == id; }

    const Voice* live(VoiceId voice) const {
        auto it = voices_.find(voice);
        if (it == voices_.end() || !owns(it->first, it->second) || !Mix_Playing(it->second.channel)) return nullptr;
        return &it->second;
    }

    int freeChannel() {
        for (;;) {
            for (int c = 0; c < channelCount_; ++c)
                if (!Mix_Playing(c)) return c;
            if (channelCount_ >= kMaxChannels) return -1;
            channelCount_ = Mix_AllocateChannels(std::min(channelCount_ * 2, kMaxChannels));
        }
    }

    Mix_Chunk* chunkFor(const std::shared_ptr<AudioClip>& clip) {
        auto it = converted_.find(clip.get());
        if (it != converted_.end()) {
            if (!it->second.clip.expired() && it->second.clip.lock() == clip) return it->second.chunk;
            Mix_FreeChunk(it->second.chunk); // an old clip that lived at the same address
            converted_.erase(it);
        }
        SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(clip->channels()),
                                                     clip->frequency(), format_, static_cast<Uint8>(channels_),
                                                     frequency_);
        if (!stream) return nullptr;
        const auto& samples = clip->samples();
        Converted c;
        c.clip = clip;
        if (SDL_AudioStreamPut(stream, samples.data(), static_cast<int>(samples.size() * sizeof(std::int16_t))) == 0 &&
            SDL_AudioStreamFlush(stream) == 0) {
            c.bytes.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
            const int got = SDL_AudioStreamGet(stream, c.bytes.data(), static_cast<int>(c.bytes.size()));
            c.bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        SDL_FreeAudioStream(stream);
        if (c.bytes.empty()) return nullptr;
        c.chunk = Mix_QuickLoad_RAW(c.bytes.data(), static_cast<Uint32>(c.bytes.size()));
        if (!c.chunk) return nullptr;
        Mix_Chunk* chunk = c.chunk;
        converted_.emplace(clip.get(), std::move(c));
        return chunk;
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
