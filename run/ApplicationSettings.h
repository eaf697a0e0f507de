#pragma once
#include "platform/core/Engine.h"

// Fixes the frame rate at 60 frames per second: the score grows per frame, so this sets its pace.
class ApplicationSettings : public inv::Component {
public:
    void onWake() override;
};
