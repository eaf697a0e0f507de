#include "run/StartingFloor.h"

#include "run/Spawner.h"

void StartingFloor::Update() {
    if (!Spawner::startMode && !destroy) {
        destroy = true;
        inv::Destroy(&gameObject(), 20.0f);
    }
}

