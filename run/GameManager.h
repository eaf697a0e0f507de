#pragma once
#include "platform/core/Engine.h"

namespace inv {
class ParticleSystem;
}

// One per play scene: holds the particle system every coin bursts through.
class GameManager : public inv::Component {
public:
    static inline inv::Ref<GameManager> instance;
    inv::Ref<inv::ParticleSystem> coinParticleSystem;

    void onWake() override;

    static void describe(inv::ComponentTypeBuilder<GameManager>& type);
};
