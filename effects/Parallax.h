#pragma once
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Transform.h"

// A scenery layer that follows the main camera by a fraction of its movement, per axis, and,
// when asked to, jumps back beside the camera once the camera is a whole texture away from it.
class Parallax : public inv::Component {
public:
    inv::Vec2 parallaxEffector;  // 0: stands still in the world, 1: moves with the camera
    float offsetXMultiplier = 0; // added to the layer's x whenever it wraps along x
    bool x = false;              // wrap along x
    bool y = false;              // wrap along y

    void onStart() override;
    void onLateFrame() override;

    static void describe(inv::ComponentTypeBuilder<Parallax>& type);

private:
    inv::Ref<inv::Transform> cameraTransform;
    inv::Vec3 lastCameraPosition;
    float textureUnitSizeX = 0;
    float textureUnitSizeY = 0;
};
