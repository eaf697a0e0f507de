#include "run/StartingFloor.h"

#include "run/Spawner.h"

void StartingFloor::onFrame() {
    if (!Spawner::startMode && !destroy) {
        destroy = true;
        inv::destroy(&sceneObject(), 20.0f);
    }
}

