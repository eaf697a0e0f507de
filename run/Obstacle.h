#pragma once
#include "platform/core/Engine.h"

namespace inv {
class SpriteRenderer;
}

// How far behind the runner a segment goes out of the track: pool segments park there, and
// start floors laid while the game waits for the first tap go there.
constexpr float kSegmentReach = 500.0f;

// True when the segment's local position lies behind the runner's (smaller x) and more than
// kSegmentReach from it. The segment's position is relative to the obstacle holder and the
// runner's to its own parent; they are compared as they are. False with no runner.
bool farBehindRunner(const inv::Transform& segment);

// On every pooled track segment: takes a palette colour for its top and bottom
// parts when it first starts, and parks itself back in the pool once it lies
// more than 500 units behind the runner.
class Obstacle : public inv::Component {
public:
    void onStart() override;
    void onFrame() override;

private:
    inv::Ref<inv::SpriteRenderer> top;
    inv::Ref<inv::SpriteRenderer> bottom;
    inv::Color color;
};
