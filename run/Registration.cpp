/*
 * Makes the run's components known to the engine under their names. A static flag lets the body
 * run once per process; that one pass records the launch values, adds the state reporter and then
 * registers the component types.
 */
#include "run/Registration.h"

#include "platform/core/Engine.h"
#include "run/ApplicationSettings.h"
#include "run/ClassWideValues.h"
#include "run/Bounds.h"
#include "run/Coin.h"
#include "run/ColorList.h"
#include "run/Fireball.h"
#include "run/FloorDetection.h"
#include "run/GameManager.h"
#include "run/LockCameraY.h"
#include "run/MainSceneSetup.h"
#include "run/ObjectPool.h"
#include "run/Obstacle.h"
#include "run/Player.h"
#include "run/Spawner.h"
#include "run/StartingFloor.h"
#include "platform/core/Registry.h"

void registerRun() {
    static bool done = false;
    if (done) return;
    // Set before the work begins, so a nested call would return at once instead of registering
    // twice.
    done = true;
    recordFreshLaunchValues();
    inv::Engine::registerStateReporter(reportClassWideValues);
    // Each string is the name its type is registered under, and here it equals the class name. A
    // new component of the run needs its own line.
    inv::registerComponentType<ApplicationSettings>("ApplicationSettings");
    inv::registerComponentType<Bounds>("Bounds");
    inv::registerComponentType<Coin>("Coin");
    inv::registerComponentType<ColorList>("ColorList");
    inv::registerComponentType<Fireball>("Fireball");
    inv::registerComponentType<FloorDetection>("FloorDetection");
    inv::registerComponentType<GameManager>("GameManager");
    inv::registerComponentType<LockCameraY>("LockCameraY");
    inv::registerComponentType<MainSceneSetup>("MainSceneSetup");
    inv::registerComponentType<ObjectPool>("ObjectPool");
    inv::registerComponentType<Obstacle>("Obstacle");
    inv::registerComponentType<Player>("Player");
    inv::registerComponentType<Spawner>("Spawner");
    inv::registerComponentType<StartingFloor>("StartingFloor");
}
