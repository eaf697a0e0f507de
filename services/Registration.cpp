#include "services/Registration.h"

#include "services/GameServicesManager.h"
#include "platform/core/Registry.h"

void registerGameServices() {
    static bool done = false;
    if (done) return;
    done = true;
    inv::registerComponentType<GameServicesManager>("GameServicesManager");
}
