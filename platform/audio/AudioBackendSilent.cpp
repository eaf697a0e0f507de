// No sound device: every voice is a position that moves with real frame time.
// A clip that doesn't loop ends once its length has passed, exactly as it would
// on a device, so a headless run sees sources stop when they would stop in the window.

#include "platform/audio/AudioBackend.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace inv {

namespace {

class SilentAudioBackend final : public AudioBackend {
public:
    const char* name() const override { return "silent"; }

    VoiceId start(const Start& s) override {
        const VoiceId id = ++nextId_;
        voices_.emplace_back(id, Voice{s.clip->lengthSeconds(), 0.0, s.loop, s.paused});
        return id;
    }
    void stop(VoiceId voice) override {
        if (auto it = find(voice); it != voices_.end()) voices_.erase(it);
    }
    void setGain(VoiceId, float) override {}
    void setPaused(VoiceId voice, bool paused) override {
        if (auto it = find(voice); it != voices_.end()) it->second.paused = paused;
    }
    bool playing(VoiceId voice) const override {
        auto it = find(voice);
        return it != voices_.end() && !it->second.ended;
    }
    double position(VoiceId voice) const override {
        auto it = find(voice);
        return it == voices_.end() || it->second.ended ? 0.0 : it->second.position;
    }
    void advance(double seconds) override {
        std::erase_if(voices_, [](const auto& v) { return v.second.ended; });
        for (auto& [id, v] : voices_) {
            if (v.paused) continue;
            v.position += seconds;
            if (v.position < v.length) continue;
            if (v.loop) v.position = std::fmod(v.position, v.length);
            else v.ended = true;
        }
    }
    void stopAll() override { voices_.clear(); }

private:
    struct Voice {
        double length = 0;
        double position = 0;
        bool loop = false;
        bool paused = false;
        bool ended = false;
    };
    // A handful at a time, ids rising: a flat list that keeps its room, so a play allocates nothing.
    std::vector<std::pair<VoiceId, Voice>> voices_;
    VoiceId nextId_ = 0;

    using VoiceList = std::vector<std::pair<VoiceId, Voice>>;
    VoiceList::iterator find(VoiceId id) {
        return std::find_if(voices_.begin(), voices_.end(), [id](const auto& v) { return v.first == id; });
    }
    VoiceList::const_iterator find(VoiceId id) const {
        return std::find_if(voices_.begin(), voices_.end(), [id](const auto& v) { return v.first == id; });
    }
};

} // namespace

std::unique_ptr<AudioBackend> makeSilentAudioBackend() { return std::make_unique<SilentAudioBackend>(); }

} // namespace inv
