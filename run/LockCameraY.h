#pragma once
#include "platform/render/CameraRig.h"

// Holds the following camera at one height, so a flip between floor and ceiling
// does not move the view; the shake added after the body stage still shows.
class LockCameraY : public inv::CameraRigExtension {
public:
    float m_YPosition = 10;

    static void describe(inv::ComponentTypeBuilder<LockCameraY>& type);

protected:
    void PostStageCallback(inv::VirtualCamera& vcam, inv::CameraStage stage, inv::CameraState& state,
                           float deltaTime) override;
};
