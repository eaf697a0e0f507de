#pragma once
#include "platform/core/Engine.h"

// Creates "Best Score" with 0 when the store has none.
class MainSceneSetup : public inv::Component {
public:
    void onWake() override;
};
