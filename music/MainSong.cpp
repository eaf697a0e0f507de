/*
 * Settles at wake, through one static reference, whether its scene object persists or goes.
 */
#include "platform/core/FieldReflection.h"
#include "music/MainSong.h"

void MainSong::onWake() {
    if (!instance.get()) {
        instance = this;
        inv::keepAcrossLoads(&sceneObject());
    } else {
        inv::destroy(&sceneObject());
    }
}

void MainSong::describe(inv::ComponentTypeBuilder<MainSong>&) {}
