#pragma once
// Small animators of decorations, each acting on its own object only.

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/render/Graphics.h"
#include "platform/render/Material.h"

#include <memory>
#include <vector>

namespace inv {
class SpriteRenderer;
}

// Spins its object about its own z axis, `speed` degrees per second, on top of whatever rotation it has.
class Rotate : public inv::Component {
public:
    float speed = 0;
    void onFrame() override;
    static void describe(inv::ComponentTypeBuilder<Rotate>& type);
};

// Spins its object about the world z axis from no rotation at all: the rotation is rebuilt from
// the tracked angles every frame, replacing whatever the object had.
class RotateBackground : public inv::Component {
public:
    float speed = 0;
    void onFrame() override;
    static void describe(inv::ComponentTypeBuilder<RotateBackground>& type);

private:
    inv::Vec3 currentRotation;
};

// Pulses its object's scale between where it started and `scaleAmount` times that, `speed`
// seconds each way, for ever (until every tween is killed).
class Scale : public inv::Component {
public:
    float speed = 0;
    float scaleAmount = 0;
    void onStart() override;
    void PerformScale();
    static void describe(inv::ComponentTypeBuilder<Scale>& type);

private:
    inv::Vec3 startScale;
    inv::Vec3 endScale;
};

// Scrolls the main texture of its UI image's material by `direction` per second. The material is
// shared: every image with it scrolls together, and the offset outlives the scene.
class MaterialOffset : public inv::Component {
public:
    inv::Vec2 direction;
    void onStart() override;
    void onFrame() override;
    static void describe(inv::ComponentTypeBuilder<MaterialOffset>& type);

private:
    std::shared_ptr<inv::Material> material;
};

// Sets the main-texture offset of its UI image's material back to (0, 0) when it starts.
class ResetOffset : public inv::Component {
public:
    void onStart() override;
    static void describe(inv::ComponentTypeBuilder<ResetOffset>& type);
};

// Shows one of `gradients`, picked at random, on its sprite renderer when it starts.
class RandomGradient : public inv::Component {
public:
    std::vector<std::shared_ptr<inv::Sprite>> gradients;
    void onStart() override;
    static void describe(inv::ComponentTypeBuilder<RandomGradient>& type);

private:
    inv::Ref<inv::SpriteRenderer> spriteRenderer;
};
