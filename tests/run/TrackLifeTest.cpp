// The track over a long run of the first level: placement, start-floor removal,
// parking behind the runner, coins, fireballs and flips at segment junctions.

#include "tests/run/PlayLevel.h"

#include "platform/render/Renderer.h"
#include "platform/ui/Text.h"
#include "run/Fireball.h"
#include "run/ObjectPool.h"
#include "run/Spawner.h"

#include <algorithm>

using namespace inv;
using playlevel::Level;

namespace {

std::vector<Fireball*> allFireballs() {
    std::vector<Fireball*> out;
    for (const auto& o : Engine::current().objects())
        if (o->activeInHierarchy())
            if (Fireball* f = o->getComponent<Fireball>()) out.push_back(f);
    return out;
}

std::vector<Transform*> placedSegments() { return SceneObject::find("Obstacle Holder")->transform().children(); }

TEST(TrackLife, ACarefulPlayerRunsForMinutesOnATrackThatNeverRunsOutAndIsRecycled) {
    Level level;
    level.setAutopilot(true);
    level.step(30);
    level.tap();
    level.step(2);

    // Placement: each segment 0.2 short of the previous one's end marker, at the same height.
    level.step(600);
    const auto placed = placedSegments();
    ASSERT_GE(placed.size(), 5u);
    for (std::size_t i = 1; i < placed.size(); ++i) {
        const Vec3 end = placed[i - 1]->getChild(2)->position();
        EXPECT_FLOAT_EQ(placed[i]->position().x, end.x - 0.2f) << "segment " << i;
        EXPECT_FLOAT_EQ(placed[i]->position().y, end.y) << "segment " << i;
    }

    // Start floors go 20 s after the first tap; pool segments stay.
    level.step(600);
    EXPECT_EQ(SceneObject::findAllWithTag("Start Floor").size(), 0u);

    // Three minutes of play at top speed.
    ObjectPool* pool = Spawner::obstaclePool.get();
    std::size_t poolAfterWarmUp = 0;
    for (int second = 0; second < 180 && Player::alive; ++second) {
        level.step(60);
        if (second == 30) poolAfterWarmUp = pool->itemPool.size();
        // The track reaches past the right edge of the view at every moment.
        float trackEnd = -1e9f;
        for (Transform* s : placedSegments()) trackEnd = std::max(trackEnd, s->getChild(2)->position().x);
        ASSERT_GT(trackEnd, level.runnerAt().x + 30.0f) << "second " << second;
    }
    ASSERT_TRUE(Player::alive) << "died after " << level.frame() << " frames at x " << level.runnerAt().x;
    EXPECT_FLOAT_EQ(level.player().currentSpeed(), 10.0f);
    EXPECT_GT(level.runnerAt().x, 1800.0f);
    EXPECT_GT(Player::coinsCollected, 10);
    EXPECT_EQ(Prefs::getInt("Coins"), Player::coinsCollected) << "every coin reached the stored balance";
    EXPECT_EQ(SceneObject::find("Coins Text")->getComponent<Text>()->text(), std::to_string(Player::coinsCollected));

    // Segments far behind went back to the pool, so the pool stopped growing.
    const Vec3 r = Player::playerTransform->localPosition();
    for (const auto& item : pool->itemPool) {
        const Vec3 p = item->transform().localPosition();
        if (p.y == pool->poolPosition.y) continue;
        EXPECT_FALSE(p.x < r.x && Vec3::distance(p, r) > 500.0f) << item->name() << " at " << p.x;
    }
    // The scan from a random index may grow the pool while copies are free, but far less than one copy a segment.
    EXPECT_LT(pool->itemPool.size() - poolAfterWarmUp, 150 * 60 / 114 / 2) << "the pool reuses its copies";
}

// Left at the start of the level, waiting for the first tap, the game holds the same scene minute after
// minute: an hour's wait grew it from 1,595 objects to 8,935, and each frame seven times dearer
// (bench/first_tap_wait measures the hour). Two minutes in, both ends of the start floor have settled.
TEST(TrackLife, LeftWaitingForTheFirstTapTheLevelStaysTheSameSize) {
    Level level;
    level.step(60 * 110);
    ASSERT_TRUE(Spawner::startMode);
    const std::size_t objects = level.engine().objects().size();
    const std::size_t segments = placedSegments().size();
    level.step(60 * 60);
    EXPECT_NEAR(static_cast<double>(level.engine().objects().size()), static_cast<double>(objects), 4.0)
        << "a start floor copy is four objects";
    EXPECT_NEAR(static_cast<double>(placedSegments().size()), static_cast<double>(segments), 1.0);
    EXPECT_LT(segments, 40u) << "about 500 units behind the runner and 100 ahead";
    ASSERT_TRUE(Player::alive);
    EXPECT_TRUE(level.standing()) << "still walking on the start floor at x " << level.runnerAt().x;
    EXPECT_GT(level.runnerAt().x, 800.0f);
}

// Every start floor goes 20 s after the first tap. A player who waited a minute before tapping used to
// be dropped into the gap where the floor had been, a floor laid a minute ahead: the floor now never
// reaches further than the runner covers in those 20 s, whatever the wait.
TEST(TrackLife, AFirstTapAfterALongWaitLeavesTheRunnerOnTheTrackWhenTheStartFloorGoes) {
    for (const int waitSeconds : {1, 20, 60, 150}) {
        SCOPED_TRACE("first tap after " + std::to_string(waitSeconds) + " s");
        Level level;
        level.step(60 * waitSeconds);
        ASSERT_TRUE(Spawner::startMode);
        level.tap();
        level.setAutopilot(true);
        level.step(60 * 30);
        EXPECT_TRUE(Player::alive) << "at x " << level.runnerAt().x << ", y " << level.runnerAt().y;
        EXPECT_TRUE(inv::SceneObject::findAllWithTag("Start Floor").empty()) << "every start floor went";
    }
}

TEST(TrackLife, APickedCoinComesBackAfterTwoSecondsOnlyWhileTheRunIsLive) {
    Level level;
    level.setAutopilot(true);
    level.step(30);
    level.tap();
    Ref<SceneObject> picked;
    Vec3 home;
    std::vector<std::pair<Ref<SceneObject>, Vec3>> coins;
    for (int i = 0; i < 3000 && !picked; ++i) {
        coins.clear();
        for (SceneObject* c : SceneObject::findAllWithTag("Coin")) coins.emplace_back(c, c->transform().localPosition());
        const int before = Player::coinsCollected;
        level.step();
        if (Player::coinsCollected > before) {
            for (auto& [c, at] : coins)
                if (c && c->transform().localPosition() == Vec3(0, 100, 0)) {
                    picked = c;
                    home = at;
                }
        }
    }
    ASSERT_TRUE(picked) << "the autopilot picked up no coin";
    EXPECT_EQ(level.plays("Coin PickUp", 1.0f), Player::coinsCollected);
    level.step(118);
    if (Player::alive) {
        EXPECT_EQ(picked->transform().localPosition(), Vec3(0, 100, 0)) << "still away before 2 s";
        level.step(2);
        EXPECT_EQ(picked->transform().localPosition(), Vec3(home.x, home.y, 0)) << "back in its place, z 0";
    }

    // A coin picked up shortly before the end of a run stays away.
    SceneObject* coin = nullptr;
    for (SceneObject* c : SceneObject::findAllWithTag("Coin"))
        if (c->transform().localPosition().y != 100) coin = c;
    ASSERT_NE(coin, nullptr);
    const int before = Player::coinsCollected;
    coin->transform().setPosition(level.runnerAt()); // into the runner
    level.step(2);
    EXPECT_EQ(Player::coinsCollected, before + 1);
    Player::alive = false;
    level.step(150);
    EXPECT_EQ(coin->transform().localPosition(), Vec3(0, 100, 0));
}

TEST(TrackLife, AFireballFliesLeftWhileSeenAndReturnsFiveSecondsAfterLeavingTheView) {
    Level level;
    level.setAutopilot(true);
    level.step(30);
    level.tap();
    Fireball* seen = nullptr;
    for (int i = 0; i < 4000 && !seen && Player::alive; ++i) {
        level.step();
        for (Fireball* f : allFireballs())
            if (f->getComponent<Renderer>()->isVisible()) seen = f;
    }
    ASSERT_NE(seen, nullptr) << "no fireball came into view";
    Ref<Fireball> fireball = seen;
    const Vec3 start = fireball->transform().localPosition();
    level.step(10);
    ASSERT_TRUE(fireball);
    EXPECT_NEAR(fireball->transform().localPosition().x, start.x - 4.0f * 10 / 60, 0.02f) << "flies left at its speed";
    EXPECT_EQ(fireball->transform().localPosition().y, start.y);
    // Out of the view (left behind, or touched and gone), then back at its start 5 s later.
    for (int i = 0; i < 600 && fireball && fireball->getComponent<Renderer>()->isVisible(); ++i) level.step();
    if (!fireball) return; // it touched the runner and removed itself
    const float gone = fireball->transform().localPosition().x;
    level.step(299);
    if (!fireball) return;
    EXPECT_EQ(fireball->transform().localPosition().x, gone) << "out of view it stands still";
    level.step(1);
    EXPECT_EQ(fireball->transform().localPosition(), start);
}

TEST(TrackLife, ATapRightAfterEveryJunctionFlipsFromFloorAndCeilingAlike) {
    // The track without its hazards: segments 20 long overlapping by 0.2, floor and ceiling.
    Level level;
    auto clearHazards = [] {
        for (SceneObject* o : SceneObject::findAllWithTag("Obstacle"))
            if (o->name().rfind("Deadly", 0) != 0) o->setActive(false);
    };
    level.step(30);
    level.tap();
    level.step(2);
    int junctions = 0, flips = 0;
    float lastJunction = -1e9f;
    std::vector<float> starts;
    for (int i = 0; i < 60 * 120 && junctions < 40; ++i) {
        clearHazards();
        level.step();
        ASSERT_TRUE(Player::alive) << "at x " << level.runnerAt().x;
        // The junction just behind the runner: the start of the segment it is on.
        const float x = level.runnerAt().x;
        float junction = -1e9f;
        for (Transform* t : placedSegments()) {
            const float start = t->position().x;
            if (start <= x && start > junction && start > 0) junction = start;
        }
        if (junction > lastJunction) {
            lastJunction = junction;
            ++junctions;
        }
        const bool resting = level.standing() && std::abs(level.body().velocity().y) < 1e-3f && !Player::playSound;
        if (!resting) continue;
        ASSERT_TRUE(Player::flip) << "resting at x " << x << ", " << x - junction << " past a junction";
        // Tap within the first unit past the junction, where the runner has just crossed onto the new floor.
        if (x - junction > 0.25f && x - junction < 1.25f && flips < junctions) {
            const float g = level.body().gravityScale();
            level.tap();
            level.step();
            ASSERT_FLOAT_EQ(level.body().gravityScale(), -g) << "tap at x " << x << " did not flip";
            ++flips;
        }
    }
    EXPECT_GE(junctions, 40);
    EXPECT_GE(flips, 30) << "taps on floor and ceiling right after a junction";
}

} // namespace
