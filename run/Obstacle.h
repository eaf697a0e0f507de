#pragma once
#include "platform/core/Engine.h"

namespace inv {
class SpriteRenderer;
}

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
