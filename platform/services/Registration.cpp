#include "platform/services/Registration.h"

#include "platform/core/Registry.h"
#include "platform/core/Settings.h"

namespace inv {

// Each defined beside the module it makes.
void registerGameServicesModule();

void registerLocalServices() {
    static bool done = false;
    if (done) return;
    done = true;
    registerGameServicesModule();
    Settings::allowOnly("gameServices.signIn", {"success", "canceled", "internalerror"});
}

} // namespace inv
