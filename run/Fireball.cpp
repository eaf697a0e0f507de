/*
 * The visibility callbacks drive the movement: inView gates onFrame(), and leaving the view starts
 * the routine that restores the position saved in onStart().
 */
#include "run/Fireball.h"

#include "platform/core/FieldReflection.h"

#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/core/Time.h"

void Fireball::onStart() {
    animator = getComponent<inv::Animator>();
    startingPosition = transform().localPosition();
}

void Fireball::onFrame() {
    if (!inView) return;
    inv::Vec3 p = transform().localPosition();
    // Scaling by the frame time makes speed units per second: at speed 6, a frame of 0.02 s moves
    // it 0.12 to the left.
    p.x -= speed * inv::Time::deltaTime();
    transform().setLocalPosition(p);
}

void Fireball::onBecomeVisible() {
    if (animator) animator->setEnabled(true);
    inView = true;
}

void Fireball::onBecomeInvisible() {
    if (animator) animator->setEnabled(false);
    inView = false;
    startRoutine(Restart());
}

inv::Routine Fireball::Restart() {
    co_await resetWait;
    transform().setLocalPosition(startingPosition);
}

void Fireball::onCollisionEnter(const inv::Collision& collision) {
    // Hitting the runner removes the whole object, not just this component.
    if (collision.sceneObject && collision.sceneObject->compareTag("Player")) inv::destroy(&sceneObject());
}

void Fireball::describe(inv::ComponentTypeBuilder<Fireball>& type) { type.field("speed", &Fireball::speed); }
