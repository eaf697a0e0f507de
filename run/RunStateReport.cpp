// The class-wide run state in the headless report, so an end-to-end test can follow a run.

#include "platform/core/Engine.h"
#include "run/Player.h"
#include "run/Spawner.h"
#include "services/AdvertisementManager.h"
#include "services/GameServicesManager.h"

#include <nlohmann/json.hpp>

// The values are read when the reporter runs, not when it is registered. It captures nothing, as
// they are all static members.
void registerRunStateReport() {
    inv::Engine::registerStateReporter([](inv::Json& state) {
    state["Player"] = {{"alive", Player::alive},
                       {"flip", Player::flip},
                       {"score", Player::score},
                       {"playSound", Player::playSound},
                       {"paused", Player::paused},
                       {"coinsCollected", Player::coinsCollected}};
    // The inner braces hold a key and its value, the outer ones the object; with one pair this
    // would become an array of two.
    state["Spawner"] = {{"startMode", Spawner::startMode}};
    state["AdvertisementManager"] = {{"continuePlaying", AdvertisementManager::continuePlaying}};
    state["GameServicesManager"] = {{"loggedIn", GameServicesManager::loggedIn}};
    });
}
