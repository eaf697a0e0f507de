#pragma once
#include "platform/core/Engine.h"

// Keeps its object level with the runner along x, after every frame (the deadly zones above and below the track ride on it).
class Bounds : public inv::Component {
public:
    void onStart() override;
    void onLateFrame() override;

private:
    inv::Ref<inv::Transform> player;
};
