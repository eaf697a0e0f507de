/*
 * Loads named animation states from JSON and plays them by writing to transforms, sprite renderers
 * and cameras. Loading checks and sorts everything up front, and the playing code relies on it:
 * tracks are never empty when loaded, keys are in time order and frame rates are positive. Once
 * per frame AnimatorModule steps its list of animators; advance moves the state's clock, and apply
 * samples each track and writes the result. An Animator joins the list in onWake and must leave it
 * before it dies, because the list holds plain pointers.
 */
#include "platform/core/FieldReflection.h"
#include "platform/animation/Animator.h"

#include "platform/render/Camera.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Log.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/core/Time.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include <set>

namespace inv {

namespace {

// Steps every animator once per frame, after the per-frame handlers and the routines.
class AnimatorModule final : public EngineModule {
public:
    const char* moduleName() const override { return "animation"; }
    // Empty slots are erased here and not in remove, so the indexes used by the loop in
    // afterUpdate stay valid if an animator goes away during the step.
    void beginFrame() override {
        if (gaps_) {
            std::erase(animators_, nullptr);
            gaps_ = false;
        }
    }
    void afterUpdate() override {
        const float dt = Time::deltaTime();
        // The count is taken first, so an animator added during the loop waits for the next frame.
        // Indexing, unlike iterators, also survives the vector growing.
        const std::size_t n = animators_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Animator* a = animators_[i];
            if (!a || !a->isActiveAndEnabled() || a->destroyRequested()) continue;
            Engine::callHandler(*a, "animation step", [a, dt] { a->advance(dt); });
        }
    }
    // A second entry for the same animator would advance it twice per frame, so repeats are
    // ignored.
    void add(Animator* a) {
        if (std::find(animators_.begin(), animators_.end(), a) == animators_.end()) animators_.push_back(a);
    }
    void remove(Animator* a) {
        for (Animator*& slot : animators_) {
            if (slot == a) {
                slot = nullptr;
                gaps_ = true;
            }
        }
    }

private:
    // Not owned. A null marks an animator that was removed since the last beginFrame.
    std::vector<Animator*> animators_;
    bool gaps_ = false;
};


// Null when there is no current engine; onWake then skips the registration, and nothing here steps
// the animator.
AnimatorModule* animatorModule() {
    Engine* e = Engine::currentOrNull();
    return e ? e->module<AnimatorModule>() : nullptr;
}

using Property = AnimationTrack::Property;

Property propertyNamed(const std::string& name) {
    if (name == "position") return Property::Position;
    if (name == "scale") return Property::scale;
    if (name == "rotation") return Property::Rotation;
    if (name == "color") return Property::Color;
    if (name == "backgroundColor") return Property::BackgroundColor;
    if (name == "sprite") return Property::Sprite;
    throw FieldError("unknown animated property \"" + name +
                     "\" (position, scale, rotation, color, backgroundColor, sprite)");
}

// Fills just the slots the property uses: one for rotation, three for position and scale, four for
// colours. The rest stay 0, and apply reads the slots back in the same layout.
void loadValue(AnimationKey& key, Property property, const Json& j, LoadContext& ctx) {
    switch (property) {
    case Property::Rotation:
        key.value[0] = jsonNumber(j, "rotation");
        return;
    case Property::Position:
    case Property::scale: {
        // A single number scales all three axes, so 2 becomes (2, 2, 2).
        if (property == Property::scale && j.is_number()) {
            key.value[0] = key.value[1] = key.value[2] = jsonNumber(j, "scale");
            return;
        }
        Vec3 v;
        FieldOps<Vec3>::load(v, j, ctx);
        // A two-element scale gets z = 1, so [1.2, 1.2] loads as (1.2, 1.2, 1). Position gets no
        // such treatment.
        if (property == Property::scale && j.is_array() && j.size() == 2) v.z = 1;
        key.value[0] = v.x;
        key.value[1] = v.y;
        key.value[2] = v.z;
        return;
    }
    case Property::Color:
    case Property::BackgroundColor: {
        Color c;
        FieldOps<Color>::load(c, j, ctx);
        key.value[0] = c.r;
        key.value[1] = c.g;
        key.value[2] = c.b;
        key.value[3] = c.a;
        return;
    }
    // Not reached from loadTrack, which returns before reading keys when the track is a sprite
    // track.
    case Property::Sprite: break;
    }
}

// A track comes in two forms, sprite tracks with frames and other tracks with keys, and mixing
// them is an error. Unknown keys are refused too, so a misspelt name shows up at load time instead
// of being ignored.
AnimationTrack loadTrack(const Json& j, LoadContext& ctx) {
    if (!j.is_object()) throw FieldError("a track is {\"property\": ..., \"keys\": [...]}, found " + j.dump());
    for (const auto& [key, value] : j.items()) {
        if (key != "property" && key != "path" && key != "keys" && key != "frames" && key != "frameRate")
            throw FieldError("unknown track key \"" + key + "\" (property, path, keys, frames, frameRate)");
    }
    if (!j.contains("property") || !j["property"].is_string()) throw FieldError("a track needs a \"property\" name");
    AnimationTrack track;
    track.property = propertyNamed(j["property"].get<std::string>());
    if (j.contains("path")) {
        if (!j["path"].is_string()) throw FieldError("a track's \"path\" must be a text");
        track.path = j["path"].get<std::string>();
    }
    if (track.property == Property::Sprite) {
        if (j.contains("keys")) throw FieldError("a sprite track has \"frames\" and \"frameRate\", not \"keys\"");
        if (!j.contains("frames")) throw FieldError("a sprite track needs \"frames\"");
        FieldOps<std::vector<std::shared_ptr<Sprite>>>::load(track.frames, j["frames"], ctx);
        // apply computes frames.size() - 1, which would wrap around to a huge index on an empty
        // list.
        if (track.frames.empty()) throw FieldError("a sprite track needs at least one frame");
        if (j.contains("frameRate")) track.frameRate = jsonNumber(j["frameRate"], "frameRate");
        // length() divides by the frame rate. Written as a negation, the test refuses NaN as well
        // as 0 and negatives.
        if (!(track.frameRate > 0)) throw FieldError("a sprite track's \"frameRate\" must be more than 0");
        return track;
    }
    if (j.contains("frames") || j.contains("frameRate"))
        throw FieldError("only a sprite track has \"frames\" and \"frameRate\"");
    // sample takes the first and last key without checking, so a track without keys must not get
    // through.
    if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty())
        throw FieldError("a track needs a list of \"keys\"");
    const Json& keys = j["keys"];
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Json& k = keys[i];
        try {
            if (!k.is_object() || !k.contains("time") || !k.contains("value") || k.size() != 2)
                throw FieldError("a key is {\"time\": seconds, \"value\": ...}, found " + k.dump());
            AnimationKey key;
            key.time = jsonNumber(k["time"], "time");
            if (!(key.time >= 0)) throw FieldError("a key's time must not be negative");
            loadValue(key, track.property, k["value"], ctx);
            track.keys.push_back(key);
        } catch (const FieldError& e) {
            // Each level puts its position in front, so the final text reads like: state "Flash":
            // track 0: key 2: followed by the cause.
            throw FieldError("key " + std::to_string(i) + ": " + e.what());
        }
    }
    // sample and length() need time order. The sort must be stable so that two keys at the same
    // time keep their written order, which sets the direction of a jump.
    std::stable_sort(track.keys.begin(), track.keys.end(),
                     [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
    return track;
}

// The track's value at t: the later key wins where two share a time.
void sample(const AnimationTrack& track, float t, float out[4]) {
    const auto& keys = track.keys;
    const AnimationKey* a = &keys.front();
    const AnimationKey* b = a;
    // At or past the last key, and at or before the first, a and b are the same key and its value
    // is held.
    if (t >= keys.back().time) {
        a = b = &keys.back();
    } else if (t > keys.front().time) {
        // Stops at the first key later than t, so a is the last key not after t. With keys at 0,
        // 1, 1 and 2 and t = 1, a is the second key at time 1.
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            if (keys[i + 1].time > t) {
                a = &keys[i];
                b = &keys[i + 1];
                break;
            }
        }
    }
    const float span = b->time - a->time;
    // The span is 0 when a and b are the same key, and the test avoids dividing by it. Rotation
    // keys of 0 at time 0 and 360 at time 1 give 90 at t = 0.25.
    const float f = span > 0 ? (t - a->time) / span : 0.0f;
    for (int c = 0; c < 4; ++c) out[c] = a->value[c] + (b->value[c] - a->value[c]) * f;
}

} // namespace

float AnimationTrack::length() const {
    // Each frame is shown for an equal time, the last one included: 6 frames at 12 per second last
    // 0.5 seconds.
    if (property == Property::Sprite) return static_cast<float>(frames.size()) / frameRate;
    return keys.empty() ? 0.0f : keys.back().time;
}

void FieldOps<AnimationState>::load(AnimationState& v, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) throw FieldError("a state is {\"name\": ..., \"tracks\": [...]}, found " + j.dump());
    for (const auto& [key, value] : j.items()) {
        if (key != "name" && key != "loop" && key != "length" && key != "tracks")
            throw FieldError("unknown state key \"" + key + "\" (name, loop, length, tracks)");
    }
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
        throw FieldError("a state needs a \"name\"");
    // Starting from a fresh state gives members absent from the JSON their defaults instead of
    // values left from before.
    v = AnimationState{};
    v.name = j["name"].get<std::string>();
    try {
        if (j.contains("loop")) FieldOps<bool>::load(v.loop, j["loop"], ctx);
        if (j.contains("tracks")) {
            const Json& tracks = j["tracks"];
            if (!tracks.is_array()) throw FieldError("\"tracks\" must be a list");
            for (std::size_t i = 0; i < tracks.size(); ++i) {
                try {
                    v.tracks.push_back(loadTrack(tracks[i], ctx));
                } catch (const FieldError& e) {
                    throw FieldError("track " + std::to_string(i) + ": " + e.what());
                }
            }
        }
        float longest = 0;
        for (const auto& t : v.tracks) longest = std::max(longest, t.length());
        v.length = longest;
        // An explicit length wins over the longest track. A shorter one cuts the tracks off, and a
        // longer one holds their last values until the end.
        if (j.contains("length")) {
            v.length = jsonNumber(j["length"], "length");
            if (!(v.length >= 0)) throw FieldError("a state's length must not be negative");
        }
    } catch (const FieldError& e) {
        throw FieldError("state \"" + v.name + "\": " + e.what());
    }
}

// ---- the component ----

Animator::~Animator() {
    // onDestroy clears module_, so this acts only if the animator is deleted while still
    // registered, which would otherwise leave a dangling pointer in the list.
    if (module_) static_cast<AnimatorModule*>(module_)->remove(this);
}

void Animator::onWake() {
    if (AnimatorModule* m = animatorModule()) {
        m->add(this);
        module_ = m;
    }
    // A default state that doesn't exist gets the warning in play and leaves the animator idle.
    if (!defaultState.empty()) play(defaultState);
}

void Animator::onDestroy() {
    if (module_) static_cast<AnimatorModule*>(module_)->remove(this);
    module_ = nullptr;
}

int Animator::find(const std::string& name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

bool Animator::hasState(const std::string& stateName) const { return find(stateName) >= 0; }

const std::string& Animator::currentState() const { return stateName_; }

// Playing the current state again restarts it. Nothing is written to the scene here; the first
// values appear at the next advance.
void Animator::play(const std::string& stateName) {
    const int index = find(stateName);
    if (index < 0) {
        Log::warning("animator of '" + name() + "' has no state \"" + stateName + "\"");
        return;
    }
    stateIndex_ = index;
    stateName_ = stateName;
    time_ = 0;
    // Makes the first advance skip its time step, so the state shows its time-0 values before it
    // starts moving.
    justStarted_ = true;
    finished_ = false;
}

// apply meets the same missing child or component every frame, so each distinct text is logged
// once per animator.
void Animator::warnOnce(const std::string& message) {
    if (std::find(warned_.begin(), warned_.end(), message) != warned_.end()) return;
    warned_.push_back(message);
    Log::warning(message);
}

void Animator::advance(float dt) {
    if (stateIndex_ < 0 || finished_) return;
    // Game code may have changed the list of states since Play.
    if (stateIndex_ >= static_cast<int>(states.size()) || states[static_cast<std::size_t>(stateIndex_)].name != stateName_) {
        // The name decides, not the index, so a state that moved in the list plays on at its
        // current time. If it is gone, the index stays -1 and nothing is written until the next
        // play.
        stateIndex_ = find(stateName_);
        if (stateIndex_ < 0) return;
    }
    const AnimationState& state = states[static_cast<std::size_t>(stateIndex_)];
    if (justStarted_) {
        justStarted_ = false;
    } else {
        const float step = dt * speed;
        // A zero or negative speed holds the clock where it is, but the values are still written
        // each frame.
        if (step > 0) time_ += static_cast<double>(step);
    }
    const double length = state.length;
    if (state.loop) {
        // Keeping the remainder stops loops from drifting: with length 0.5, time 0.55 becomes
        // 0.05. A length of 0 must skip this, because fmod by 0 gives NaN.
        if (length > 0 && time_ >= length) time_ = std::fmod(time_, length);
        apply(state, static_cast<float>(time_));
    } else if (time_ >= length) {
        // A long frame may overshoot, so the time is set back to the length and the exact end
        // values are written. After that finished_ makes advance return early. A state of length 0
        // gets here on its first step.
        time_ = length;
        apply(state, static_cast<float>(length));
        finished_ = true;
    } else {
        apply(state, static_cast<float>(time_));
    }
}

void Animator::apply(const AnimationState& state, float t) {
    for (const AnimationTrack& track : state.tracks) {
        Transform* target = &transform();
        if (!track.path.empty()) {
            // The path is looked up on each step, so a child that is added or replaced while the
            // state plays is picked up.
            target = transform().find(track.path);
            if (!target) {
                warnOnce("animator of '" + name() + "', state \"" + state.name + "\": no child \"" + track.path + "\"");
                continue;
            }
        }
        if (track.property == Property::Sprite) {
            auto* sr = target->sceneObject().getComponent<SpriteRenderer>();
            if (!sr) {
                warnOnce("animator of '" + name() + "': '" + target->name() + "' has no SpriteRenderer");
                continue;
            }
            auto frame = static_cast<std::size_t>(std::max(0.0f, std::floor(t * track.frameRate)));
            // At the very end the index is one too high: 0.5 seconds at 12 per second gives 6, and
            // with six frames the last index is 5.
            frame = std::min(frame, track.frames.size() - 1);
            sr->sprite = track.frames[frame];
            continue;
        }
        float v[4];
        sample(track, t, v);
        switch (track.property) {
        case Property::Position: {
            const Vec3 p{v[0], v[1], v[2]};
            // The setter is called only when the value differs, so a track resting on one value
            // doesn't keep setting the transform.
            if (target->localPosition() != p) target->setLocalPosition(p);
            break;
        }
        case Property::scale: {
            const Vec3 s{v[0], v[1], v[2]};
            if (target->localScale() != s) target->setLocalScale(s);
            break;
        }
        case Property::Rotation:
            if (target->localRotation() != v[0]) target->setLocalRotation(v[0]);
            break;
        case Property::Color: {
            auto* sr = target->sceneObject().getComponent<SpriteRenderer>();
            if (!sr) {
                warnOnce("animator of '" + name() + "': '" + target->name() + "' has no SpriteRenderer");
                // Leaves the switch only; the state's remaining tracks are still applied.
                break;
            }
            sr->color = {v[0], v[1], v[2], v[3]};
            break;
        }
        case Property::BackgroundColor: {
            auto* cam = target->sceneObject().getComponent<Camera>();
            if (!cam) {
                warnOnce("animator of '" + name() + "': '" + target->name() + "' has no Camera");
                break;
            }
            cam->backgroundColor = {v[0], v[1], v[2], v[3]};
            break;
        }
        case Property::Sprite: break;
        }
    }
}

void Animator::describe(ComponentTypeBuilder<Animator>& type) {
    type.customField(
            "states",
            [](Animator& a, const Json& j, LoadContext& ctx) {
                FieldOps<std::vector<AnimationState>>::load(a.states, j, ctx);
                // find returns the first match, so a second state of the same name could never be
                // played.
                std::set<std::string> seen;
                for (const auto& s : a.states)
                    if (!seen.insert(s.name).second) throw FieldError("two states are named \"" + s.name + "\"");
            },
            [](Animator& d, const Animator& s, CloneContext&) { d.states = s.states; })
        .field("defaultState", &Animator::defaultState)
        .field("speed", &Animator::speed)
        .method("Play", &Animator::play);
}

// Called once by the subsystem's registration.
void registerAnimatorModule() { Engine::registerModuleFactory(500, [](Engine&) { return std::make_unique<AnimatorModule>(); }); }

} // namespace inv

