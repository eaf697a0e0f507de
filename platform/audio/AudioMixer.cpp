/*
 * Routes the static mixer and listener calls to the running engine's audio module, or to
 * process-wide fallback state when there is no module, and implements the group tree behind them.
 * The target is looked up on each call, so values set without an engine stay in the fallback. In
 * the tree, parents and parameters refer to groups by their index in one vector. Setting a
 * parameter writes the dB of its group, and a gain is worked out on request by walking from a
 * group up to the root.
 */
#include "platform/core/FieldReflection.h"
#include "platform/audio/AudioMixer.h"

#include "platform/audio/AudioModule.h"

#include <nlohmann/json.hpp>
#include <cmath>
#include <stdexcept>

namespace inv {

namespace {

// Outside a running engine (a tool, a unit test without a session) the calls still work.
MixerState& idleMixer() {
    static MixerState mixer = MixerState::defaults();
    return mixer;
}
bool g_idlePause = false;

MixerState& activeMixer() {
    if (AudioModule* m = AudioModule::current()) return m->mixer();
    return idleMixer();
}

} // namespace

// The cut at -80 is a step: -79 dB still gives about 0.0001, while -20 gives 0.1 and +20 or more
// gives 10. NaN needs its own test because it fails every comparison and would come out of pow as
// NaN.
float AudioMixer::dbToGain(float dB) {
    if (std::isnan(dB) || dB <= -80.0f) return 0.0f;
    return std::pow(10.0f, std::min(dB, 20.0f) / 20.0f);
}

bool AudioMixer::setFloat(const std::string& name, float dB) {
    if (!activeMixer().set(name, dB)) return false;
    // Told only after the new value is stored, and not at all for an unknown name.
    if (AudioModule* m = AudioModule::current()) m->mixerChanged();
    return true;
}

bool AudioMixer::getFloat(const std::string& name, float& value) { return activeMixer().get(name, value); }
float AudioMixer::groupGain(const std::string& group) { return activeMixer().gain(group); }
bool AudioMixer::hasGroup(const std::string& group) { return activeMixer().findGroup(group) >= 0; }
const std::string& AudioMixer::name() { return activeMixer().name(); }

// Only checks the name; nothing is stored in the field. With a mixer called "Main", the texts
// "Main", "Audio/Main" and "Audio/Mixer" pass, as does null.
void FieldOps<AudioMixer>::load(AudioMixer&, const Json& j, LoadContext&) {
    if (j.is_null()) return;
    if (!j.is_string()) throw FieldError("expected the audio mixer's name, found " + j.dump());
    const std::string text = j.get<std::string>();
    const std::string& mixer = AudioMixer::name();
    if (text != mixer && text != "Audio/" + mixer && text != "Audio/Mixer")
        throw FieldError("no audio mixer named \"" + text + "\" (the game's mixer is \"" + mixer + "\")");
}

void AudioListener::setPause(bool paused) {
    if (AudioModule* m = AudioModule::current()) m->setListenerPaused(paused);
    else g_idlePause = paused;
}

bool AudioListener::pause() {
    if (AudioModule* m = AudioModule::current()) return m->listenerPaused();
    return g_idlePause;
}

// ---- MixerState ----

MixerState MixerState::defaults() {
    MixerState m;
    // The numbers are positions in this list: parent 0 is Master, and parameters 1 and 2 below are
    // Music and SFX. Reordering the groups means renumbering both.
    m.groups_ = {{"Master", -1, 0}, {"Music", 0, 0}, {"SFX", 0, 0}};
    m.parameters_ = {{"MusicVolume", 1}, {"SFXVolume", 2}};
    return m;
}

MixerState MixerState::fromJson(const Json& doc, const std::string& label) {
    auto bad = [&](const std::string& what) { return std::runtime_error(label + ": " + what); };
    if (!doc.is_object()) throw bad("expected an object with \"groups\"");
    MixerState m;
    if (doc.contains("name")) {
        if (!doc["name"].is_string() || doc["name"].get<std::string>().empty()) throw bad("\"name\" must be a text");
        m.name_ = doc["name"].get<std::string>();
    }
    if (!doc.contains("groups") || !doc["groups"].is_array() || doc["groups"].empty())
        throw bad("\"groups\" must be a list with the root group first");
    const Json& groups = doc["groups"];
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const Json& g = groups[i];
        const std::string where = "group " + std::to_string(i);
        if (!g.is_object() || !g.contains("name") || !g["name"].is_string() || g["name"].get<std::string>().empty())
            throw bad(where + " needs a \"name\"");
        Group group;
        group.name = g["name"].get<std::string>();
        // Lookups by name return the first match, so a second group of the same name could never
        // be reached.
        if (m.findGroup(group.name) >= 0) throw bad("two groups are named \"" + group.name + "\"");
        if (i == 0) {
            if (g.contains("parent")) throw bad("the first group is the root and has no \"parent\"");
        } else {
            if (!g.contains("parent") || !g["parent"].is_string())
                throw bad("group \"" + group.name + "\" needs a \"parent\" listed before it");
            // The group itself is added only at the end of the loop, so it can't be its own
            // parent. Every parent index is lower than the child's, which rules out cycles and
            // lets the walk in gain() end.
            group.parent = m.findGroup(g["parent"].get<std::string>());
            if (group.parent < 0)
                throw bad("group \"" + group.name + "\": parent \"" + g["parent"].get<std::string>() +
                          "\" is not listed before it");
        }
        if (g.contains("volume")) {
            if (!g["volume"].is_number()) throw bad("group \"" + group.name + "\": \"volume\" must be a number of dB");
            group.dB = g["volume"].get<float>();
        }
        if (g.contains("parameter")) {
            if (!g["parameter"].is_string() || g["parameter"].get<std::string>().empty())
                throw bad("group \"" + group.name + "\": \"parameter\" must be a name");
            const std::string parameter = g["parameter"].get<std::string>();
            float unused = 0;
            // Used purely as an existence test; the value read is dropped.
            if (m.get(parameter, unused)) throw bad("two groups expose \"" + parameter + "\"");
            // The current size is the index this group is about to take: the third group is added
            // when the size is 2.
            m.parameters_.push_back({parameter, static_cast<int>(m.groups_.size())});
        }
        m.groups_.push_back(std::move(group));
    }
    return m;
}

bool MixerState::set(const std::string& parameter, float dB) {
    for (const Parameter& p : parameters_) {
        if (p.name != parameter) continue;
        // Stored unclamped, so get() returns exactly what was set: 50 reads back as 50 though it
        // sounds like 20.
        groups_[static_cast<std::size_t>(p.group)].dB = dB;
        ++version_;
        return true;
    }
    return false;
}

bool MixerState::get(const std::string& parameter, float& dB) const {
    for (const Parameter& p : parameters_) {
        if (p.name != parameter) continue;
        dB = groups_[static_cast<std::size_t>(p.group)].dB;
        return true;
    }
    return false;
}

int MixerState::findGroup(const std::string& group) const {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].name == group) return static_cast<int>(i);
    return -1;
}

float MixerState::gain(const std::string& group) const {
    // Falling back to index 0 relies on there being at least one group, which both factories
    // guarantee.
    int g = group.empty() ? 0 : findGroup(group);
    if (g < 0) g = 0;
    float gain = 1;
    // Each group is clamped before multiplying. SFX at -20 under Master at -6 gives 0.1 * 0.501,
    // about 0.05; one silent ancestor silences its whole subtree.
    for (; g >= 0; g = groups_[static_cast<std::size_t>(g)].parent) gain *= AudioMixer::dbToGain(groups_[static_cast<std::size_t>(g)].dB);
    return gain;
}

} // namespace inv
