#pragma once
#include "platform/core/Engine.h"

#include <string>

// The runner's floor sensor: entering a floor re-arms the flip, plays the
// landing sound after a flip and restarts the surface particles.
class FloorDetection : public inv::Component {
public:
    void onTriggerEnter(inv::Collider& other) override;

private:
    const std::string floorTag = "Floor";
};
