/*
 * Builds one table over the game's static values, where each row can put its value back and some
 * rows can also report it. The table is made on first use and copies whatever the values are at
 * that moment, so recordFreshLaunchValues() has to run before anything changes them. Resetting and
 * reporting walk the same rows.
 */
#include "run/ClassWideValues.h"

#include "frontend/ButtonMethods.h"
#include "frontend/LanguageStrings.h"
#include "frontend/SpriteButton.h"
#include "frontend/Tooltip.h"
#include "music/MainSong.h"
#include "music/Music.h"
#include "music/SongTrackAnimator.h"
#include "platform/core/Engine.h"
#include "run/ColorList.h"
#include "run/GameManager.h"
#include "run/Player.h"
#include "run/Spawner.h"
#include "services/AdvertisementManager.h"
#include "services/GameServicesManager.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <type_traits>
#include <vector>

namespace {

// One row of the table. The two names are plain pointers, not copies, so they must outlive the
// table; the string literals passed in makeTable() do.
struct ClassWideValue {
    const char* owner;
    const char* name;
    std::function<void(inv::Json&)> report; // empty: not in the report (references, clips, texts)
    std::function<void()> reset;
};

// Makes a row for one static of any copyable type. The row keeps a reference to the slot, so the
// slot must live as long as the table, which a static data member does.
template <class T>
ClassWideValue value(const char* owner, const char* name, T& slot) {
    // The slot is captured by reference but its present content by value, as fresh. If score is 0
    // when the row is made and 57 after a run, reset() writes 0 back.
    ClassWideValue v{owner, name, {}, [&slot, fresh = slot] { slot = fresh; }};
    // Decided at compile time: bool, integer and floating-point slots get a report closure that
    // reads the live value, not the saved copy. For other types the branch is discarded, so they
    // need no conversion to JSON.
    if constexpr (std::is_arithmetic_v<T>) v.report = [&slot](inv::Json& j) { j = slot; };
    return v;
}

// A static that is left out of this list keeps what the last run wrote when resetToFreshLaunch()
// is called, and does not show in the report.
std::vector<ClassWideValue> makeTable() {
    return {
        // The run state of Player: its flags and counts first, then the parts it shares.
        value("Player", "alive", Player::alive),
        value("Player", "flip", Player::flip),
        value("Player", "score", Player::score),
        value("Player", "playSound", Player::playSound),
        value("Player", "paused", Player::paused),
        value("Player", "coinsCollected", Player::coinsCollected),
        value("Player", "playerTransform", Player::playerTransform),
        value("Player", "audioSource", Player::audioSource),
        value("Player", "coinPickUpSound", Player::coinPickUpSound),
        value("Player", "coinsText", Player::coinsText),
        value("Player", "coinsCollectedText", Player::coinsCollectedText),
        value("Player", "landSound", Player::landSound),
        value("Player", "particleSystem", Player::particleSystem),
        value("Spawner", "startMode", Spawner::startMode),
        value("Spawner", "obstaclePool", Spawner::obstaclePool),
        value("Spawner", "startingFloorPool", Spawner::startingFloorPool),
        value("AdvertisementManager", "continuePlaying", AdvertisementManager::continuePlaying),
        value("AdvertisementManager", "gameID", AdvertisementManager::gameID),
        value("ButtonMethods", "instance", ButtonMethods::instance),
        value("GameServicesManager", "loggedIn", GameServicesManager::loggedIn),
        value("ColorList", "instance", ColorList::instance),
        value("GameManager", "instance", GameManager::instance),
        value("Music", "instance", Music::instance),
        value("Music", "canvasExists", Music::canvasExists),
        value("MainSong", "instance", MainSong::instance),
        value("SongTrackAnimator", "instance", SongTrackAnimator::instance),
        value("Tooltip", "instance", Tooltip::instance),
        value("SpriteButton", "player", SpriteButton::player),
        value("SpriteButton", "purchaseSuccess", SpriteButton::purchaseSuccess),
        value("SpriteButton", "purchaseFailed", SpriteButton::purchaseFailed),
        // The text table starts in English.
        value("LanguageStrings", "tutorialText", LanguageStrings::tutorialText),
        value("LanguageStrings", "songText", LanguageStrings::songText),
        value("LanguageStrings", "scoreText", LanguageStrings::scoreText),
        value("LanguageStrings", "bestScoreText", LanguageStrings::bestScoreText),
        value("LanguageStrings", "continueText", LanguageStrings::continueText),
        value("LanguageStrings", "musicText", LanguageStrings::musicText),
        value("LanguageStrings", "offText", LanguageStrings::offText),
        value("LanguageStrings", "levelsTitleText", LanguageStrings::levelsTitleText),
        value("LanguageStrings", "characterSelectText", LanguageStrings::characterSelectText),
        value("LanguageStrings", "coinsText", LanguageStrings::coinsText),
        value("LanguageStrings", "coinsCollectedText", LanguageStrings::coinsCollectedText),
        value("LanguageStrings", "gameOverText", LanguageStrings::gameOverText),
        value("LanguageStrings", "retryText", LanguageStrings::retryText),
        value("LanguageStrings", "mainMenuText", LanguageStrings::mainMenuText),
        value("LanguageStrings", "playText", LanguageStrings::playText),
        value("LanguageStrings", "priceText", LanguageStrings::priceText),
        value("LanguageStrings", "updateTitleText", LanguageStrings::updateTitleText),
        value("LanguageStrings", "backText", LanguageStrings::backText),
        value("LanguageStrings", "newVersionText", LanguageStrings::newVersionText),
        value("LanguageStrings", "currentVersionText", LanguageStrings::currentVersionText),
    };
}

// The function-local static is initialised by the first call only; later calls return the same
// rows with the same saved values.
std::vector<ClassWideValue>& table() {
    static std::vector<ClassWideValue> values = makeTable();
    return values;
}

} // namespace

// Called for its side effect of building the table. Were the first use to come after a run had
// raised coinsCollected to 12, 12 would become the value that every reset restores.
void recordFreshLaunchValues() { (void)table(); }

// Can be called any number of times, since each reset assigns from its saved copy without using it
// up.
void resetToFreshLaunch() {
    for (const ClassWideValue& v : table()) v.reset();
}

void reportClassWideValues(inv::Json& state) {
    // The test comes before the lookup for two reasons: calling an empty std::function throws, and
    // indexing the JSON by a missing key would already add a null entry for a value that is not
    // reported.
    for (const ClassWideValue& v : table())
        if (v.report) v.report(state[v.owner][v.name]);
}
