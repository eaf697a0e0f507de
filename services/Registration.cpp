/*
 * Both component types are registered under the string names given here, behind a static flag that
 * makes later calls return at once.
 */
#include "services/Registration.h"

#include "services/AdvertisementManager.h"
#include "services/GameServicesManager.h"
#include "platform/core/Registry.h"

void registerGameServices() {
    static bool done = false;
    if (done) return;
    done = true;
    inv::registerComponentType<AdvertisementManager>("AdvertisementManager");
    inv::registerComponentType<GameServicesManager>("GameServicesManager");
}
