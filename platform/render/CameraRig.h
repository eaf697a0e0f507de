#pragma once
// The virtual-camera rig. A VirtualCamera follows a target and, after every
// onLateFrame handler of the frame, places the main camera (the object tagged
// "MainCamera") through four stages worked on a CameraState:
//   Body      rawPosition = the follow target's world position + followOffset (damped)
//   Aim       nothing in 2D; kept so extensions see the same stages everywhere
//   Noise     an enabled CameraNoise on the same object adds its shake to `correction`
//   Finalize  the main camera moves to rawPosition + correction, keeping its own z
// After each stage, every enabled CameraRigExtension on the virtual camera's
// object may change the state; after the Finalize callbacks the state is written,
// so a Finalize extension has the last word.
// Only one virtual camera drives at a time: the enabled one with the highest
// priority, the most recently enabled among equals.

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

#include <cstdint>
#include <vector>

namespace inv {

enum class CameraStage : int { Body, Aim, Noise, Finalize };
const char* cameraStageName(CameraStage stage);

struct CameraState {
    Vec3 rawPosition;  // where the body stage puts the camera; kept from frame to frame for damping
    Vec3 correction;   // added on top of the raw position (noise); starts at zero every update
    Vec3 finalPosition() const { return rawPosition + correction; }
};

class VirtualCamera;

// Base of the components that adjust the rig's work after each stage (the game's height pin).
class CameraRigExtension : public Component {
public:
    static void describe(ComponentTypeBuilder<CameraRigExtension>&) {}

protected:
    friend class VirtualCamera;
    // deltaTime: the frame's scaled seconds.
    virtual void PostStageCallback(VirtualCamera& vcam, CameraStage stage, CameraState& state, float deltaTime) {}
};

// Camera shake: a smooth, bounded wobble in x and y. Both gains at 0 give no offset at all.
class CameraNoise : public Component {
public:
    float amplitudeGain = 1; // scales `amplitude`
    float frequencyGain = 1; // scales `frequency`
    float amplitude = 0.15f; // world units on each axis at gain 1 (the largest offset)
    float frequency = 4;     // wobbles per second at gain 1

    // Advances the wobble by `deltaTime` scaled seconds and gives this frame's offset
    // (so it stands still at time scale 0). Never larger than amplitude × amplitudeGain on an axis.
    Vec2 advance(float deltaTime);
    Vec2 currentOffset() const;

    static void describe(ComponentTypeBuilder<CameraNoise>& type);

private:
    double phase_ = 0; // in wobbles, so a change of frequency never makes the camera jump
};

class VirtualCamera : public Component {
public:
    Ref<Transform> follow;          // none: the camera stands at this object's own position
    Vec3 followOffset{0, 0, -10};
    float damping = 0;              // seconds for the camera to close about two thirds of a gap; 0: at once
    int priority = 0;

    const CameraState& state() const { return state_; }
    bool isLive() const;

    // One pass of the stages; the rig calls it once a frame for the live camera.
    // `snap` skips damping (the first update, or after another camera was live).
    void updateCameraState(float deltaTime, bool snap);

    void onEnable() override;
    void onDisable() override;
    static void describe(ComponentTypeBuilder<VirtualCamera>& type);

private:
    void callExtensions(CameraStage stage, float deltaTime);
    CameraState state_;
    bool hasState_ = false;
};

// The engine module that picks the live virtual camera and moves the main camera in lateUpdate.
class CameraRig final : public EngineModule {
public:
    const char* moduleName() const override { return "camera rig"; }
    void lateUpdate() override;
    void sceneUnloading() override;

    VirtualCamera* liveCamera() const;
    // The object tagged "MainCamera", or null.
    SceneObject* mainCamera();

    void add(VirtualCamera& camera);
    void remove(VirtualCamera& camera);

private:
    std::vector<Ref<VirtualCamera>> cameras_; // in the order they were enabled
    Ref<VirtualCamera> lastLive_;
    Ref<SceneObject> mainCamera_;
};

} // namespace inv
