#pragma once
// Every component type and engine module the game's scenes use, registered by name. The
// executable calls this before its first scene; so do the tests and benchmarks that load
// the game's scenes. Calling it again does nothing.

#include "console/Registration.h"
#include "effects/Registration.h"
#include "frontend/Registration.h"
#include "music/Registration.h"
#include "platform/animation/Registration.h"
#include "platform/audio/Registration.h"
#include "platform/physics/Registration.h"
#include "platform/render/Registration.h"
#include "platform/services/Registration.h"
#include "platform/ui/Registration.h"
#include "run/Registration.h"
#include "services/Registration.h"

inline void registerGame() {
    // The engine layer.
    inv::registerPhysics();
    inv::registerRender();
    inv::registerAnimation();
    inv::registerAudio();
    inv::registerInterface();
    inv::registerLocalServices();
    // The game.
    registerRun();
    registerFrontend();
    registerGameServices();
    registerConsole();
    registerMusic();
    registerEffects();
}
