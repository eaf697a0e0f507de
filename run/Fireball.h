#pragma once
#include "platform/core/Engine.h"

namespace inv {
class Animator;
}

// A hazard that flies left while it can be seen and goes back to its start 5 s after it leaves the view.
class Fireball : public inv::Component {
public:
    float speed = 0;

    void onStart() override;
    void onFrame() override;
    void onBecomeVisible() override;
    void onBecomeInvisible() override;
    void onCollisionEnter(const inv::Collision& collision) override;

    static void describe(inv::ComponentTypeBuilder<Fireball>& type);

private:
    inv::Routine Restart();
    inv::Ref<inv::Animator> animator;
    inv::Vec3 startingPosition;
    inv::WaitSeconds resetWait{5.0f}; // made once, reused by every reset
    bool inView = false;
};
