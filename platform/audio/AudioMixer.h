#pragma once
// The audio mixer and the listener pause: process-wide switches that every source hears.
//
// Mixer groups form a tree under "Master"; by default "Music" and "SFX" hang under
// it. A source names its group in `outputGroup`. Exposed float parameters set a
// group's attenuation in dB: "MusicVolume" on Music, "SFXVolume" on SFX.
// 0 dB is full loudness, -80 dB or below is silence, in between gain = 10^(dB/20).
// A group's gain is its own times its parents'. The values hold for the life of
// the game (the engine), across scene loads.
//
// The tree may be given as data in resources/Audio/Mixer.json:
//   { "name": "Mixer",
//     "groups": [ { "name": "Master" },
//                 { "name": "Music", "parent": "Master", "volume": 0, "parameter": "MusicVolume" },
//                 { "name": "SFX",   "parent": "Master", "volume": 0, "parameter": "SFXVolume" } ] }
// The first group is the root; a parent is listed before its children; "volume" is the
// starting attenuation in dB; "parameter" exposes it by that name.

#include "platform/core/Fields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace inv {

// Game code may hold a mixer field (`inv::AudioMixer audioMixer;`, set to "Mixer" in a
// scene) and call `audioMixer.setFloat(...)` on it: there is one mixer, so the calls are static.
class AudioMixer {
public:
    // False (and nothing changes) for a name that is not an exposed parameter.
    static bool setFloat(const std::string& name, float dB);
    // False, leaving `value` alone, for a name that is not an exposed parameter.
    static bool getFloat(const std::string& name, float& value);

    // The gain of a group with its parents' (0..1 for attenuations); an empty or unknown name is Master's.
    static float groupGain(const std::string& group);
    static bool hasGroup(const std::string& group);
    static const std::string& name(); // "Mixer" unless the data names it
    // -80 dB or below (and NaN) is 0; above +20 dB counts as +20.
    static float dbToGain(float dB);
};

// Scene field for an AudioMixer: the mixer's name ("Mixer"), its data path ("Audio/Mixer") or null.
template <>
struct FieldOps<AudioMixer> {
    static void load(AudioMixer& v, const Json& j, LoadContext& ctx);
    static void copy(AudioMixer&, const AudioMixer&, CloneContext&) {}
};

class AudioListener {
public:
    // The global pause: every source that does not ignore it holds still, one-shots
    // included, and a source started while it is on starts paused.
    static void setPause(bool paused);
    static bool pause();
};

// The mixer's groups and parameters (the audio module holds one per engine).
class MixerState {
public:
    struct Group {
        std::string name;
        int parent = -1;
        float dB = 0;
    };
    struct Parameter {
        std::string name;
        int group = 0;
    };

    static MixerState defaults();
    // Throws std::runtime_error naming `label` and the place for a malformed description.
    static MixerState fromJson(const Json& doc, const std::string& label);

    bool set(const std::string& parameter, float dB);
    bool get(const std::string& parameter, float& dB) const;
    float gain(const std::string& group) const;
    int findGroup(const std::string& group) const; // -1 when unknown
    const std::string& name() const { return name_; }
    const std::vector<Group>& groups() const { return groups_; }
    const std::vector<Parameter>& parameters() const { return parameters_; }
    // Bumps on every change, so the audio module knows when to recompute loudness.
    std::uint64_t version() const { return version_; }

private:
    std::string name_ = "Mixer";
    std::vector<Group> groups_;
    std::vector<Parameter> parameters_;
    std::uint64_t version_ = 1;
};

} // namespace inv
