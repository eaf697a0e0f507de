#pragma once
// An animation controller: named states, each a short clip of key frames, one
// state playing at a time.
//
// Scene data ("type": "Animator"):
//   "defaultState": "Spin",          played from the start when the animator first wakes ("" or absent: none)
//   "speed": 1,                      multiplies the frame time
//   "states": [
//     { "name": "Flash", "loop": false, "length": 0.5,     length: optional, the last key otherwise
//       "tracks": [
//         { "property": "color", "path": "Overlay",        path: a child ("a/b" walks down), "" = this object
//           "keys": [ {"time": 0, "value": [1, 1, 1, 0]}, {"time": 0.1, "value": "#FFFFFFCC"},
//                     {"time": 0.5, "value": [1, 1, 1, 0]} ] },
//         { "property": "scale",    "keys": [ {"time": 0, "value": [1, 1]}, {"time": 0.25, "value": [1.2, 1.2, 1]} ] },
//         { "property": "rotation", "keys": [ {"time": 0, "value": 0}, {"time": 1, "value": 360} ] },
//         { "property": "sprite",   "frames": ["Sprites/Coin_0", "Sprites/Coin_1"], "frameRate": 12 } ] } ]
//
// Properties: "position" (local, [x, y] or [x, y, z]), "scale" (local; [x, y] keeps z at 1),
// "rotation" (local, degrees about z), "color" (the SpriteRenderer's tint), "backgroundColor"
// (the Camera's), "sprite" (the SpriteRenderer's sprite: frames shown one after another at
// frameRate per second; a frame is any sprite value, see Graphics.h).
// Values between keys are interpolated linearly; before the first key a track holds the first
// value, after the last key the last. Two keys at the same time make a jump.
//
// Timing: the animators advance once per frame after every per-frame handler and the routines
// (the engine's afterUpdate phase), by the scaled frame time times `speed`: at time
// scale 0 they stand still, and a disabled animator (or one on an inactive object)
// does not advance or write anything. play(name) starts a state from its beginning:
// in the frame it is called the state shows its time-0 values, n frames later its
// values at n frame times. A looping state wraps around its length; a state that
// does not loop writes its end values once when it reaches its end and then stops
// writing, so other code may change those properties again. While a state plays it
// writes its properties every frame.

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/render/Graphics.h"

#include <memory>
#include <string>
#include <vector>

namespace inv {

struct AnimationKey {
    float time = 0;
    float value[4] = {0, 0, 0, 0};
};

struct AnimationTrack {
    enum class Property { Position, scale, Rotation, Color, BackgroundColor, Sprite };
    Property property = Property::scale;
    std::string path;
    std::vector<AnimationKey> keys;
    std::vector<std::shared_ptr<Sprite>> frames;
    float frameRate = 12;
    float length() const;
};

struct AnimationState {
    std::string name;
    bool loop = false;
    float length = 0; // resolved when loaded: the explicit length or the longest track
    std::vector<AnimationTrack> tracks;
};

class Animator : public Component {
public:
    ~Animator() override;

    std::vector<AnimationState> states;
    std::string defaultState;
    float speed = 1;

    // Starts the named state from its beginning; an unknown name logs a warning and changes nothing.
    // Call it from onFrame or earlier for the state to begin in this frame's animation step.
    void play(const std::string& stateName);
    bool hasState(const std::string& stateName) const;
    const std::string& currentState() const; // "" when none has played
    float stateTime() const { return static_cast<float>(time_); } // seconds into the current state
    // Playing: a state is set and has not reached the end (a looping state always plays).
    bool isPlaying() const { return stateIndex_ >= 0 && !finished_; }

    // Called by the engine's animation step.
    void advance(float dt);

    void onWake() override;
    void onDestroy() override;

    static void describe(ComponentTypeBuilder<Animator>& type);

private:
    void apply(const AnimationState& state, float t);
    int find(const std::string& name) const;
    void warnOnce(const std::string& message);

    int stateIndex_ = -1;
    std::string stateName_;
    double time_ = 0;
    bool justStarted_ = false;
    bool finished_ = false;
    EngineModule* module_ = nullptr; // the animation step that advances this one
    std::vector<std::string> warned_;
};

template <>
struct FieldOps<AnimationState> {
    static void load(AnimationState& v, const Json& j, LoadContext& ctx);
    static void copy(AnimationState& d, const AnimationState& s, CloneContext&) { d = s; }
};

} // namespace inv
