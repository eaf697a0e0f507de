// Rewarded adverts on the first level: the continue with the score kept and the doubled coins,
// whatever became of the advert, and the local advertising service's overlay.

#include "tests/run/PlayLevel.h"
#include "tests/support/LoopbackServer.h"

#include "frontend/ButtonMethods.h"
#include "platform/core/Time.h"
#include "platform/services/Adverts.h"
#include "platform/services/Http.h"
#include "run/PreferenceKeys.h"
#include "run/Spawner.h"
#include "services/AdvertisementManager.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <thread>

using namespace inv;
using playlevel::label;
using playlevel::Level;

namespace {

// Screen point that ends an advert early when tapped. The skipped case depends on it landing on
// the overlay's skip button, so it has to move with that button.
const Vec2 kSkipButton{1140, 650};

// A first level whose probe is answered, so the continue and double-coins buttons stay.
struct AdvertLevel {
    // Building the level calls settings(), which starts the server, so the probe's address exists
    // before the level reads its settings.
    explicit AdvertLevel(std::vector<std::pair<std::string, std::string>> extra = {},
                         std::function<void(PreferenceStore&)> preset = {})
        : level("en", std::move(preset), settings(std::move(extra))) {
        // The probe is a real request to a real server, so it needs wall-clock time as well as
        // frames: each turn sleeps a millisecond, then steps once so the engine can take in the
        // answer. After 3000 turns the loop gives up, and die() checks later that the buttons
        // stayed.
        for (int i = 0; i < 3000 && HttpModule::current()->pendingCount() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            level.step();
        }
    }
    // Runs inside the level's initialiser. The two defaults go in front of the case's own
    // settings, and the address is asked for after start(), once the server is listening.
    std::vector<std::pair<std::string, std::string>> settings(std::vector<std::pair<std::string, std::string>> extra) {
        server.http.Get("/ping", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
        server.start();
        extra.insert(extra.begin(), {"adverts.lengthSeconds", "1"});
        extra.insert(extra.begin(), {"connectivityProbeUrl", server.url("/ping")});
        return extra;
    }
    // Plays until the runner, no longer tapping, runs into something.
    void die() {
        // The autopilot carries the runner through the start and the first 120 frames after the
        // tap. With it switched off, nothing steers, and the loop steps until a collision or 1200
        // frames.
        level.setAutopilot(true);
        level.step(30);
        level.tap();
        level.step(120);
        level.setAutopilot(false);
        for (int i = 0; i < 1200 && Player::alive; ++i) level.step();
        ASSERT_FALSE(Player::alive) << "the runner never hit anything";
        level.step(5);
        ASSERT_TRUE(level.anyObject("Horizontal Layout")->activeInHierarchy()) << "the probe was answered";
    }
    AdvertService& adverts() { return AdvertService::current(); }
    // Returns how many frames the advert stayed up: 0 when none is showing, and at most maxFrames,
    // so an advert that fails to end cannot hang the test.
    int stepWhileShowing(int maxFrames = 600) {
        int n = 0;
        while (adverts().isShowing() && n < maxFrames) {
            level.step();
            ++n;
        }
        return n;
    }

    // Must stay declared before level: members are built in this order and level's initialiser
    // uses the server. Destruction runs the other way, so the level goes while the server still
    // answers.
    loopback::Server server;
    Level level;
};

TEST(RewardedContinue, ReloadsWithTheScoreKeptWhateverBecameOfTheAdvert) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> settings;
        bool skip;
        AdvertOutcome outcome;
    };
    // One row for each way an advert can end. The last two are forced by a setting, and only the
    // skipped row taps the skip button.
    const std::vector<Case> cases = {
        {"watched", {}, false, AdvertOutcome::Watched},
        {"skipped", {}, true, AdvertOutcome::Skipped},
        {"failing to show", {{"adverts.failToShow", "true"}}, false, AdvertOutcome::Failed},
        {"never initialised", {{"adverts.neverInitialise", "true"}}, false, AdvertOutcome::NotInitialised},
    };
    for (const Case& c : cases) {
        AdvertLevel a{c.settings};
        a.die();
        // Set after the death so that the run itself cannot change it. 37.5 has an exact float
        // form, which lets the checks below compare with plain equality.
        Player::score = 37.5f;
        a.level.tap(playlevel::kContinueButton);
        a.level.step(3); // the click on release
        ASSERT_EQ(a.adverts().shows().size(), 1u) << c.what;
        EXPECT_EQ(a.adverts().shows()[0].placement, "rewardedVideo") << c.what;
        // Only these two outcomes put an overlay on screen; the other two have nothing to wait for
        // or to tap.
        if (c.outcome == AdvertOutcome::Watched || c.outcome == AdvertOutcome::Skipped) {
            EXPECT_TRUE(a.adverts().isShowing()) << c.what;
            EXPECT_TRUE(AdvertisementManager::continuePlaying) << c.what;
            // The overlay takes every touch: the retry button under it does nothing.
            a.level.tap(playlevel::kRetryButton);
            a.level.step(5);
            EXPECT_FALSE(Player::alive) << c.what << ": no reload under the advert";
            EXPECT_EQ(Player::score, 37.5f) << c.what;
            EXPECT_NE(a.level.anyObject("Advert Overlay"), nullptr) << c.what;
        }
        if (c.skip) a.level.tap(kSkipButton);
        const int frames = a.stepWhileShowing();
        // A watched advert should need 55 more frames here, as 55 + 5 = 60 frames make one second.
        // Changing the number of frames stepped since the click changes this sum.
        if (c.outcome == AdvertOutcome::Watched) {
            EXPECT_EQ(frames + 5, 60) << "one second of real time from the click, 5 frames of it spent above";
        }
        // The reload happens after the advert has gone, so it gets a few frames before the new run
        // is examined.
        a.level.step(3);
        EXPECT_EQ(a.adverts().shows()[0].outcome, c.outcome) << c.what;
        EXPECT_EQ(a.adverts().shows().size(), 1u) << c.what;
        EXPECT_FALSE(AdvertisementManager::continuePlaying) << c.what;
        EXPECT_TRUE(Player::alive) << c.what << ": the level came back";
        EXPECT_TRUE(Spawner::startMode) << c.what;
        EXPECT_EQ(Player::score, 37.5f) << c.what;
        // The score survives the reload but the coin count does not: the continued run starts from
        // zero coins.
        EXPECT_EQ(Player::coinsCollected, 0) << c.what;
        EXPECT_EQ(a.level.anyObject("Advert Overlay"), nullptr) << c.what;
        EXPECT_TRUE(harness::errorsInLog().empty()) << c.what << ": " << harness::errorsInLog();
    }
}

TEST(RewardedDoubleCoins, AddsTheRunsCoinsOnceMoreAndHidesTheButtonAtOnce) {
    struct Case {
        int coins, balance;
        std::string label;
        int stored;
    };
    // The label shows twice the run's coins, while the balance gains them once: 7 coins on 50 give
    // a label of 14 and a balance of 57. In the last row 2147483644 + 7 would overflow, so the
    // balance stops at 2147483647 and the label still reads 14.
    const std::vector<Case> cases = {
        {7, 50, "Coins Collected: 14", 57},
        {0, 50, "Coins Collected: 0", 50},
        {7, std::numeric_limits<std::int32_t>::max() - 3, "Coins Collected: 14", std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) {
        AdvertLevel a;
        a.die();
        Player::coinsCollected = c.coins;
        Prefs::setInt(PreferenceKeys::coins, c.balance);
        AdvertisementManager::continuePlaying = true; // cleared by any rewarded routine's end
        a.level.tap(playlevel::kDoubleCoinsButton);
        a.level.step(3);
        EXPECT_FALSE(a.level.anyObject("Double Coins Button")->activeSelf()) << "hidden at once";
        EXPECT_TRUE(a.adverts().isShowing());
        EXPECT_EQ(Prefs::getInt(PreferenceKeys::coins, 0), c.balance) << "not before the advert is gone";
        a.stepWhileShowing();
        // The waiting routine resumes once the advert is gone, so it gets a frame to pay out and
        // update the label.
        a.level.step();
        EXPECT_EQ(label("Coins Collected Text")->text(), c.label);
        EXPECT_EQ(Prefs::getInt(PreferenceKeys::coins, 0), c.stored);
        EXPECT_FALSE(AdvertisementManager::continuePlaying);
        EXPECT_FALSE(Player::alive) << "no reload";
    }
}

TEST(RewardedDoubleCoins, TheRoutineEndsWithItsObject) {
    harness::Options o{"Buttons Play"};
    o.settings = {{"connectivityProbeUrl", loopback::refusedUrl()}, {"advertGameId", "test-game"},
                  {"adverts.lengthSeconds", "0.5"}};
    harness::TestSession s{o};
    s.step(2);
    ASSERT_TRUE(AdvertService::current().isInitialized());
    Prefs::setInt(PreferenceKeys::coins, 20);
    Player::coinsCollected = 4;
    AdvertisementManager::continuePlaying = true;
    // Called directly instead of through a tap, so the routine belongs to the object that is
    // destroyed next.
    s.anyObject("Buttons")->getComponent<ButtonMethods>()->DoubleCoins();
    ASSERT_TRUE(AdvertService::current().isShowing());
    destroy(s.anyObject("Buttons"));
    // Sixty frames are a full second, well past the half-second advert. The advert ends by itself,
    // but the routine died with its object, so 4 coins are not added to the 20 and the flag is not
    // cleared.
    s.step(60);
    EXPECT_FALSE(AdvertService::current().isShowing());
    EXPECT_EQ(Prefs::getInt(PreferenceKeys::coins, 0), 20) << "no doubling";
    EXPECT_TRUE(AdvertisementManager::continuePlaying) << "the flag stays";
    EXPECT_TRUE(harness::errorsInLog().empty()) << harness::errorsInLog();
}

TEST(AdvertOverlay, CountsDownInRealTimeWhileTheGameIsPaused) {
    harness::Options o{"Buttons Play"};
    o.settings = {{"connectivityProbeUrl", loopback::refusedUrl()}, {"advertGameId", "test-game"},
                  {"adverts.lengthSeconds", "3"}};
    harness::TestSession s{o};
    s.step(2);
    // Stops game time. The countdown below can only move if the overlay counts real time.
    Time::setTimeScale(0);
    AdvertService::current().show("rewardedVideo");
    s.step();
    EXPECT_EQ(s.label("Countdown")->text(), "Reward in 3");
    // That makes 62 frames, just over one second. About 1.97 seconds remain, and the countdown
    // rounds up to 2.
    s.step(61);
    EXPECT_EQ(s.label("Countdown")->text(), "Reward in 2");
    // Now 182 frames have passed, just beyond the 180 that three seconds take.
    s.step(120);
    EXPECT_FALSE(AdvertService::current().isShowing());
    EXPECT_EQ(AdvertService::current().shows().back().outcome, AdvertOutcome::Watched);
    const Json state = s.engine().reportState();
    EXPECT_EQ(state["adverts"]["shows"][0]["outcome"], "watched");
}

TEST(CoinBalance, APickUpOnAFullBalanceStaysAtTheMaximum) {
    // The full balance is written before the level starts, so the level loads it as a stored
    // value.
    Level level("en", [](PreferenceStore& store) { store.setInt("Coins", std::numeric_limits<std::int32_t>::max()); });
    level.setAutopilot(true);
    level.step(30);
    level.tap();
    for (int i = 0; i < 6000 && Player::coinsCollected == 0 && Player::alive; ++i) level.step();
    // Without a real pick-up the balance would still be at the maximum and the checks below would
    // prove nothing.
    ASSERT_GT(Player::coinsCollected, 0) << "no coin picked up";
    EXPECT_EQ(Prefs::getInt(PreferenceKeys::coins, 0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(label("Coins Text")->text(), "2147483647");
}

} // namespace
