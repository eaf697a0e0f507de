#include "platform/services/Registration.h"

#include "platform/core/Registry.h"
#include "platform/core/Settings.h"

namespace inv {

// Each defined beside the module it makes.
void registerGameServicesModule();
void registerHttpModule();
void registerAdvertModule();
void registerRemoteSettingsModule();
void registerOpenedUrlsModule();

void registerLocalServices() {
    static bool done = false;
    if (done) return;
    done = true;
    registerGameServicesModule();
    registerHttpModule();
    registerAdvertModule();
    registerRemoteSettingsModule();
    registerOpenedUrlsModule();
    Settings::allowOnly("gameServices.signIn", {"success", "canceled", "internalerror"});
}

} // namespace inv
