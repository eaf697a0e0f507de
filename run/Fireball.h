#pragma once
#include "platform/core/Engine.h"

namespace inv {
class Animator;
}

// A hazard that flies left while it can be seen and goes back to its start 5 s after it leaves the view.
class Fireball : public inv::Component {
public:
    float speed = 0;

    void Start() override;
    void Update() override;
    void OnBecameVisible() override;
    void OnBecameInvisible() override;
    void OnCollisionEnter2D(const inv::Collision2D& collision) override;

    static void Register(inv::ComponentTypeBuilder<Fireball>& type) { type.field("speed", &Fireball::speed); }

private:
    inv::Routine Restart();
    inv::Ref<inv::Animator> animator;
    inv::Vec3 startingPosition;
    inv::WaitForSeconds resetWait{5.0f}; // made once, reused by every reset
    bool inView = false;
};
