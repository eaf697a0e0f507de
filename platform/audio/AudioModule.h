#pragma once
// The engine's audio service: owns the sound output (a backend), the mixer and the
// listener pause, keeps every voice's loudness and pause in step with them, and
// writes down every play so a test or the headless report can say what sounded.
//
// Which output: the silent one when the engine is headless, when INVERTIA_AUDIO=silent,
// or when the sound device can't be opened (an info line in the log says so); SDL_mixer
// on the device otherwise.
//
// Each frame: at its start the output advances by the frame's real time (audio plays in
// real time, whatever the time scale) and voices that ended are let go; at its end the
// loudness and pause of every voice are brought up to date.

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/Engine.h"

#include <cstdint>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace inv {

class AudioSource;

// One play: play() or playOneShot() that reached the output.
struct AudioPlay {
    std::string clip;       // the clip's name
    std::string source;     // the source's object name
    std::string group;      // the mixer group ("" for Master)
    float volume = 1;       // the source's volume (Play) or the one-shot's volume scale
    float effectiveVolume = 1; // what the output was given: volume x source volume x group gain, at the start
    bool oneShot = false;
    bool loop = false;
    bool startedPaused = false;
    std::int64_t frame = 0;  // Time::frameCount() at the play
    double time = 0;         // unscaled seconds since the engine started
};

// The last plays, oldest first, in a ring of fixed size: once it is full, a new play
// takes the oldest one's place (and its strings' room), so recording a play allocates nothing.
class AudioPlayHistory {
public:
    explicit AudioPlayHistory(std::size_t capacity) : capacity_(capacity) {}
    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    const AudioPlay& operator[](std::size_t i) const { return slots_[(first_ + i) % slots_.size()]; }
    const AudioPlay& front() const { return (*this)[0]; }
    const AudioPlay& back() const { return (*this)[size() - 1]; }
    // The slot for a new play: a fresh one until the ring is full, then the oldest play's.
    AudioPlay& record() {
        if (slots_.size() < capacity_) return slots_.emplace_back();
        AudioPlay& slot = slots_[first_];
        first_ = (first_ + 1) % capacity_;
        return slot;
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AudioPlay;
        using difference_type = std::ptrdiff_t;
        using pointer = const AudioPlay*;
        using reference = const AudioPlay&;
        const_iterator(const AudioPlayHistory* h, std::size_t i) : history_(h), index_(i) {}
        reference operator*() const { return (*history_)[index_]; }
        pointer operator->() const { return &(*history_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++index_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return index_ == o.index_; }

    private:
        const AudioPlayHistory* history_;
        std::size_t index_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::vector<AudioPlay> slots_;
    std::size_t first_ = 0; // the oldest play's slot once the ring is full
    std::size_t capacity_;
};

// A voice that is sounding now.
struct AudioVoiceInfo {
    std::string clip, source, group;
    float effectiveVolume = 0;
    double time = 0; // seconds into the clip
    bool paused = false;
    bool oneShot = false;
    bool loop = false;
};

class AudioModule final : public EngineModule {
public:
    explicit AudioModule(Engine& engine);
    ~AudioModule() override;

    static AudioModule* current(); // the running engine's, or null

    const char* moduleName() const override { return "audio"; }
    void beginFrame() override;
    void endFrame() override;
    void reportState(Json& state) const override;

    // The output for an engine: silent when headless or INVERTIA_AUDIO=silent, else the device,
    // else silent with `note` saying why (the module logs it).
    static std::unique_ptr<AudioBackend> chooseBackend(bool headless, std::string* note);

    AudioBackend& backend() { return *backend_; }
    const char* backendName() const { return backend_->name(); }
    // Replaces the output (tests put the SDL one in a headless engine); every voice stops.
    void useBackend(std::unique_ptr<AudioBackend> backend);

    MixerState& mixer() { return mixer_; }
    bool listenerPaused() const { return listenerPaused_; }
    void setListenerPaused(bool paused);
    void mixerChanged() { sync(); }
    // The game sent to the background (a minimised window): every voice holds, those that ignore
    // the listener pause too, and the game's own pause state is left as it is.
    bool suspended() const { return suspended_; }
    void setSuspended(bool suspended);

    // Every play since the engine started, oldest first (the oldest go beyond kPlayHistory).
    const AudioPlayHistory& plays() const { return plays_; }
    std::uint64_t playCount() const { return playCount_; }
    std::vector<AudioVoiceInfo> voices() const;
    static constexpr std::size_t kPlayHistory = 4096;
    static constexpr std::size_t kReportedPlays = 8;

    // ---- used by AudioSource ----
    std::uint64_t startVoice(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float scale, bool oneShot);
    void stopVoice(std::uint64_t voice);
    void stopVoicesOf(const AudioSource& source);
    bool voicePlaying(std::uint64_t voice) const;
    bool anyVoicePlaying(const AudioSource& source) const;
    double voiceTime(std::uint64_t voice) const;

private:
    struct Voice {
        Ref<AudioSource> source;
        const AudioSource* sourceAddress = nullptr; // for stopVoicesOf while the source is being destroyed
        std::shared_ptr<AudioClip> clip;
        std::string sourceName;
        float scale = 1;
        bool oneShot = false;
        bool loop = false;
        float appliedGain = -1;
        bool appliedPaused = false;
    };
    float gainOf(const Voice& v) const;
    bool pausedOf(const Voice& v) const;
    void sync();

    Engine& engine_;
    std::unique_ptr<AudioBackend> backend_;
    MixerState mixer_;
    bool listenerPaused_ = false;
    bool suspended_ = false;
    // By backend voice id, in id order, so reports repeat; a flat list, so starting a voice once
    // the list has room allocates nothing.
    using VoiceList = std::vector<std::pair<std::uint64_t, Voice>>;
    VoiceList voices_;
    VoiceList::iterator findVoice(std::uint64_t id);
    VoiceList::const_iterator findVoice(std::uint64_t id) const;
    AudioPlayHistory plays_{kPlayHistory};
    std::uint64_t playCount_ = 0;
};

} // namespace inv
