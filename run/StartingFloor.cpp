/*
 * While the game waits, removes floors left far behind; afterwards schedules one delayed removal
 * per segment.
 */
#include "run/StartingFloor.h"

#include "run/Obstacle.h"
#include "run/Spawner.h"

void StartingFloor::onFrame() {
    if (Spawner::startMode) {
        if (farBehindRunner(transform())) inv::destroy(&sceneObject());
        return;
    }
    if (!destroy) {
        destroy = true;
        inv::destroy(&sceneObject(), 20.0f);
    }
}

