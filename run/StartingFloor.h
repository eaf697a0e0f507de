#pragma once
#include "platform/core/Engine.h"

// On the start floor segment (so on every copy of it): removes the segment 20 s after start mode ends.
class StartingFloor : public inv::Component {
public:
    void onFrame() override;

private:
    bool destroy = false;
};
