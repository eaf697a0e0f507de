/*
 * Finds the runner once by tag, then copies its x in the late-frame step.
 */
#include "run/Bounds.h"

#include <stdexcept>

void Bounds::onStart() {
    inv::SceneObject* runner = inv::SceneObject::findWithTag("Player");
    if (!runner) throw std::runtime_error("no object tagged 'Player' for the bounds to follow");
    player = &runner->transform();
}

void Bounds::onLateFrame() {
    inv::Transform* p = player.get();
    // With the runner gone the bounds stay where they are.
    if (!p) return;
    transform().setLocalPosition({p->position().x, transform().position().y, 0.0f});
}

