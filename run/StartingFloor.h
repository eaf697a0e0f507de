#pragma once
#include "platform/core/Engine.h"

// On the start floor segment (so on every copy of it): removes the segment 20 s after start mode ends.
// While the game waits for the first tap the runner walks on and the floor is laid ahead of it for as
// long as it waits, so a segment that falls as far behind the runner as pool segments do before they
// park goes at once: far out of sight, and the scene stays the same size however long the wait.
class StartingFloor : public inv::Component {
public:
    void onFrame() override;

private:
    bool destroy = false;
};
