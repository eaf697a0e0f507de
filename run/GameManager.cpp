#include "platform/core/FieldReflection.h"
#include "run/GameManager.h"

#include "platform/render/ParticleSystem.h"

void GameManager::onWake() {
    // A reference to the previous scene's manager reads as none once that scene is gone.
    if (!instance) {
        instance = this;
    } else if (instance.get() != this) {
        inv::destroy(&sceneObject());
    }
}

void GameManager::describe(inv::ComponentTypeBuilder<GameManager>& type) {
    type.field("coinParticleSystem", &GameManager::coinParticleSystem);
}

