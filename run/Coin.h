#pragma once
#include "platform/core/Engine.h"

namespace inv {
class Animator;
}

// A pick-up on the track: the runner's touch bursts it, adds to the score, the
// run's coins and the stored balance, and moves it away for 2 s.
class Coin : public inv::Component {
public:
    void onStart() override;
    void onBecomeVisible() override;
    void onBecomeInvisible() override;
    void onTriggerEnter(inv::Collider& other) override;

private:
    inv::Routine Toggle();
    inv::Vec2 position;
    inv::Ref<inv::Animator> animator;
};
