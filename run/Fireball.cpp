#include "run/Fireball.h"

#include "platform/animation/Animator.h"
#include "platform/physics/Physics.h"
#include "platform/core/Time.h"

void Fireball::Start() {
    animator = GetComponent<inv::Animator>();
    startingPosition = transform().localPosition();
}

void Fireball::Update() {
    if (!inView) return;
    inv::Vec3 p = transform().localPosition();
    p.x -= speed * inv::Time::deltaTime();
    transform().setLocalPosition(p);
}

void Fireball::OnBecameVisible() {
    if (animator) animator->setEnabled(true);
    inView = true;
}

void Fireball::OnBecameInvisible() {
    if (animator) animator->setEnabled(false);
    inView = false;
    StartCoroutine(Restart());
}

inv::Routine Fireball::Restart() {
    co_await resetWait;
    transform().setLocalPosition(startingPosition);
}

void Fireball::OnCollisionEnter2D(const inv::Collision2D& collision) {
    if (collision.gameObject && collision.gameObject->CompareTag("Player")) inv::Destroy(&gameObject());
}

