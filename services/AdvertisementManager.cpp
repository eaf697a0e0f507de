/*
 * Plays rewarded adverts and applies what follows them. StartGame reads continuePlaying: when set
 * it starts PlayAdPlacement, otherwise it zeroes the score and reloads. The routine waits until no
 * advert shows, clears the flag, then reloads the scene or doubles the run's coins.
 */
#include "platform/core/FieldReflection.h"
#include "services/AdvertisementManager.h"

#include "frontend/LanguageStrings.h"
#include "platform/core/Settings.h"
#include "platform/services/Adverts.h"
#include "platform/ui/Text.h"
#include "run/CoinBalance.h"
#include "run/Player.h"

#include <stdexcept>

namespace {
// Null without an engine or advert module; the wait below takes that as nothing showing and ends.
inv::AdvertService* service() {
    inv::Engine* e = inv::Engine::currentOrNull();
    return e ? e->module<inv::AdvertService>() : nullptr;
}
} // namespace

void AdvertisementManager::onStart() {
    if (gameID.empty()) gameID = inv::Settings::getString("advertGameId");
    inv::AdvertService& adverts = inv::AdvertService::current();
    if (!adverts.isInitialized()) adverts.initialize(gameID, false);
}

void AdvertisementManager::StartGame() {
    if (continuePlaying) {
        startRoutine(PlayAdPlacement(rewardedVideoName, true));
        return;
    }
    Player::score = 0;
    inv::SceneLoader::loadScene(inv::SceneLoader::activeSceneName());
}

// placement is taken by value because the routine outlives the call that created it, and a
// reference could dangle.
inv::Routine AdvertisementManager::PlayAdPlacement(std::string placement, bool restart) {
    inv::AdvertService::current().show(placement);
    // Watched, skipped, failed or never shown: the game goes on once nothing shows.
    co_await inv::WaitWhile{[] {
        inv::AdvertService* adverts = service();
        return adverts && adverts->isShowing();
    }};
    continuePlaying = false;
    if (restart) {
        inv::SceneLoader::loadScene(inv::SceneLoader::activeSceneName());
        co_return;
    }
    inv::Text* label = Player::coinsCollectedText.get();
    if (!label) throw std::runtime_error("the game-over panel's coins-collected label is gone");
    // Widened before doubling: 1500000000 coins make 3000000000, which overflows 32 bits.
    label->setText(LanguageStrings::coinsCollectedText + std::to_string(static_cast<long long>(Player::coinsCollected) * 2));
    // Each coin was stored once when picked up; once more makes the balance match the label.
    addToStoredCoins(Player::coinsCollected);
}

void AdvertisementManager::describe(inv::ComponentTypeBuilder<AdvertisementManager>& type) {
    type.method("StartGame", &AdvertisementManager::StartGame);
}
