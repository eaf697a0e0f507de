// A player's round trip through the game from its first scene: the menu, a level, a death and the
// rewarded continue, back to the menu, a skin bought in the shop and worn in the other level.

#include "platform/core/Prefs.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/services/Adverts.h"
#include "platform/services/Http.h"
#include "run/Player.h"

#include "tests/run/PlayLevel.h"
#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace inv;

namespace {

struct Journey : harness::TestSession {
    static harness::Options options(const std::string& probe) {
        harness::Options o = harness::game("Main Menu");
        o.settings = {{"connectivityProbeUrl", probe}, {"adverts.lengthSeconds", "1"}};
        o.preset = [](PreferenceStore& store) {
            store.setInt("Best Score", 500);
            store.setInt("Coins", 60);
        };
        return o;
    }
    explicit Journey(const std::string& probe) : harness::TestSession(options(probe)) { step(2); }

    void press(Vec2 at, int settle = 4) {
        tap(at);
        step(settle);
    }
    void answerProbe() {
        for (int i = 0; i < 3000 && HttpModule::current()->pendingCount() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            step();
        }
    }
    // Starts the run and lets the runner, never flipping again, run into the first obstacle.
    void runIntoSomething() {
        press(playlevel::kOpenScreen, 30);
        for (int i = 0; i < 2400 && Player::alive; ++i) step();
        ASSERT_FALSE(Player::alive) << "the runner never hit anything";
        step(5);
    }
};

TEST(MenuJourney, MenuLevelDeathContinueMenuShopAndTheSkinInTheOtherLevel) {
    loopback::Server server;
    server.http.Get("/ping", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
    server.start();
    Journey j{server.url("/ping")};
    ASSERT_EQ(j.engine().activeSceneName(), "Main Menu") << "the game starts in its menu";

    j.press({490, 320}); // level 1
    ASSERT_EQ(j.engine().activeSceneName(), "Level 1");
    j.answerProbe();
    j.runIntoSomething();
    const float score = Player::score;
    EXPECT_GT(score, 0.0f);

    j.press(playlevel::kContinueButton, 3);
    ASSERT_TRUE(AdvertService::current().isShowing()) << "the rewarded video plays";
    for (int i = 0; i < 600 && AdvertService::current().isShowing(); ++i) j.step();
    j.step(3);
    EXPECT_TRUE(Player::alive) << "the level came back";
    EXPECT_EQ(Player::score, score) << "with the score kept";

    j.answerProbe();
    j.runIntoSomething();
    j.press(playlevel::kGameOverMainMenuButton);
    ASSERT_EQ(j.engine().activeSceneName(), "Main Menu");
    EXPECT_EQ(Player::score, 0.0f);

    j.press({340, 530});  // the shop
    j.press({680, 233});  // Circle, 25 coins
    EXPECT_EQ(Prefs::getString("Sprite", ""), "Circle");
    j.press({640, 585});  // back
    j.press({790, 320});  // level 2
    ASSERT_EQ(j.engine().activeSceneName(), "Level 2");
    j.step(2);
    EXPECT_EQ(j.anyObject("Runner")->getComponent<SpriteRenderer>()->sprite->name(), "Circle");
    EXPECT_EQ(harness::errorsInLog(), "");
}

} // namespace
