/*
 * Binds each effect class to the string it is registered under, in one guarded pass over the
 * component registry.
 */
#include "effects/Registration.h"

#include "effects/Background.h"
#include "effects/Decorations.h"
#include "effects/Parallax.h"
#include "effects/ScreenEffects.h"
#include "platform/core/Registry.h"

void registerEffects() {
    static bool done = false;
    if (done) return;
    // Set before the registrations, so a call made after one of them threw would not repeat those
    // already done.
    done = true;
    // A new effect type needs its own line in this list.
    inv::registerComponentType<Background>("Background");
    inv::registerComponentType<Parallax>("Parallax");
    inv::registerComponentType<Rotate>("Rotate");
    inv::registerComponentType<RotateBackground>("RotateBackground");
    inv::registerComponentType<Scale>("Scale");
    inv::registerComponentType<MaterialOffset>("MaterialOffset");
    inv::registerComponentType<ResetOffset>("ResetOffset");
    inv::registerComponentType<RandomGradient>("RandomGradient");
    inv::registerComponentType<SimpleBlit>("SimpleBlit");
    inv::registerComponentType<FPSCounter>("FPSCounter");
    inv::registerComponentType<EditMultipleTemplates>("EditMultipleTemplates");
}
