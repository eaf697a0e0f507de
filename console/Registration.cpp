/*
 * Hands the resources asset type and then two components to the registry, behind a flag raised
 * before the work, so a throwing call is not repeated.
 */
#include "console/Registration.h"

#include "console/Tallyglass.h"
#include "console/TallyglassResources.h"
#include "console/TallyglassTestScript.h"
#include "platform/core/Registry.h"

void registerConsole() {
    static bool done = false;
    if (done) return;
    done = true;
    TallyglassResources::registerAssetType();
    inv::registerComponentType<Tallyglass>("Tallyglass");
    inv::registerComponentType<TallyglassTestScript>("TallyglassTestScript");
}
