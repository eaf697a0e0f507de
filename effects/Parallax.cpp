/*
 * Shifts a layer by a share of the main camera's step since the previous late frame, then moves it
 * back to the camera if the gap has reached the texture's size in world units. onStart supplies
 * the camera, its first position and that size, so it has to run first. The gap is measured after
 * the shift, from the layer's new position.
 */
#include "platform/core/FieldReflection.h"
#include "effects/Parallax.h"

#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"

#include <cmath>

void Parallax::onStart() {
    if (inv::Camera* cam = inv::Camera::main()) {
        cameraTransform = &cam->transform();
        // Without this the first delta would be the camera's whole position, and the layer would
        // jump by a share of it.
        lastCameraPosition = cam->transform().position();
    } else {
        inv::Log::warning("Parallax on '" + name() + "': the scene has no main camera to follow");
    }
    // The texture's full size, not the sprite's rectangle within it.
    auto* renderer = getComponent<inv::SpriteRenderer>();
    if (renderer && renderer->sprite && renderer->sprite->texture()) {
        const float ppu = renderer->sprite->pixelsPerUnit();
        // Pixels become world units: 1024 pixels at 100 per unit make 10.24.
        textureUnitSizeX = static_cast<float>(renderer->sprite->texture()->width()) / ppu;
        textureUnitSizeY = static_cast<float>(renderer->sprite->texture()->height()) / ppu;
    } else if (x || y) {
        inv::Log::warning("Parallax on '" + name() + "' has no sprite with a texture: it follows the camera but never wraps");
    }
}

void Parallax::onLateFrame() {
    inv::Transform* cam = cameraTransform.get();
    if (!cam) return;
    const inv::Vec3 camAt = cam->position();
    // One call's step, since the last position is renewed below. A step of 2 with an effector of
    // 0.5 moves the layer by 1 and widens the gap by 1.
    const inv::Vec3 delta = camAt - lastCameraPosition;
    inv::Vec3 at = transform().position();
    at = {at.x + delta.x * parallaxEffector.x, at.y + delta.y * parallaxEffector.y, at.z};
    transform().setPosition(at);
    lastCameraPosition = camAt;
    // A texture of no size has no whole width to wrap by (fmod by 0 is NaN): such a layer only follows.
    if (x && textureUnitSizeX > 0 && std::fabs(camAt.x - at.x) >= textureUnitSizeX) {
        at = {offsetXMultiplier + (std::fmod(camAt.x - at.x, textureUnitSizeX) + camAt.x), at.y, 0};
        transform().setPosition(at);
    }
    // Both axes can wrap in one call; this starts from `at` as the x wrap left it, so the new x is
    // kept.
    if (y && textureUnitSizeY > 0 && std::fabs(camAt.y - at.y) >= textureUnitSizeY) {
        at = {at.x, std::fmod(camAt.y - at.y, textureUnitSizeY) + camAt.y, 0};
        transform().setPosition(at);
    }
}

void Parallax::describe(inv::ComponentTypeBuilder<Parallax>& type) {
    type.field("parallaxEffector", &Parallax::parallaxEffector)
        .field("offsetXMultiplier", &Parallax::offsetXMultiplier)
        .field("x", &Parallax::x)
        .field("y", &Parallax::y);
}
