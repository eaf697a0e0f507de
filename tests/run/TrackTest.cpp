// The segment pool and the spawner on a small track scene.

#include "platform/core/Log.h"
#include "platform/session/Session.h"
#include "platform/core/Time.h"
#include "run/ObjectPool.h"
#include "run/Player.h"
#include "run/Spawner.h"

#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace inv;

namespace {

struct TrackScene : harness::TestSession {
    TrackScene() : TestSession("Track") {
        Player::alive = true;
        step(); // the spawner starts in the first frame
    }
    SceneObject& holder() { return *SceneObject::find("Holder"); }
    std::vector<Transform*> placed() { return holder().transform().children(); }
};

TEST(Track, StartModeRepeatsTheStartFloorThenPoolSegmentsFollowEndToEnd) {
    TrackScene t;
    EXPECT_TRUE(Spawner::startMode);
    ASSERT_EQ(t.placed().size(), 1u) << "the spawner appends one start-floor copy when it starts";
    EXPECT_FLOAT_EQ(t.placed()[0]->position().x, 9.8f) << "0.2 short of the start floor's end marker at x 10";
    EXPECT_EQ(t.placed()[0]->sceneObject().tag(), "Start Floor");

    t.step(60); // 1 s at a rate of 0.49 s: two more copies
    ASSERT_EQ(t.placed().size(), 3u);
    EXPECT_FLOAT_EQ(t.placed()[2]->position().x, 9.8f + 2 * 19.8f);

    Spawner::startMode = false; // the first tap
    t.step(31);
    ASSERT_EQ(t.placed().size(), 4u);
    Transform* first = t.placed()[3];
    EXPECT_EQ(first->sceneObject().tag(), "Obstacle Prefab") << "after start mode, segments come from the pool";
    EXPECT_FLOAT_EQ(first->position().x, 9.8f + 3 * 19.8f) << "placed against the last start-floor copy";
    EXPECT_FLOAT_EQ(first->position().y, 0.0f);
    EXPECT_NE(first->localPosition().y, -500.0f) << "a placed segment is no longer free";

    // No segment while the run is over, however long it waits.
    Player::alive = false;
    t.step(120);
    EXPECT_EQ(t.placed().size(), 4u);
    Player::alive = true;
    t.step(1);
    EXPECT_EQ(t.placed().size(), 4u) << "the time spent dead does not count";
    t.step(30);
    EXPECT_EQ(t.placed().size(), 5u);
}

TEST(Track, StartFloorsGoTwentySecondsAfterStartModeEndsAndOnlyOnce) {
    TrackScene t;
    t.step(30);
    const auto floors = SceneObject::findAllWithTag("Start Floor").size();
    EXPECT_EQ(floors, 3u); // the scene's own and two copies
    Spawner::startMode = false;
    t.step(1199);
    EXPECT_EQ(SceneObject::findAllWithTag("Start Floor").size(), floors);
    t.step(2);
    EXPECT_EQ(SceneObject::findAllWithTag("Start Floor").size(), 0u);
    EXPECT_GT(t.placed().size(), 0u) << "pool segments stay";
}

TEST(Track, APoolHandsOutFreeCopiesGrowsWhenNoneIsFreeAndTakesBackByPosition) {
    TrackScene t;
    ObjectPool* pool = Spawner::obstaclePool.get();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->m_size, 2);
    ASSERT_EQ(pool->itemPool.size(), 2u);
    for (const auto& item : pool->itemPool) EXPECT_EQ(item->transform().position(), Vec3(0, -500, 0));

    // Two calls without a move can give the same copy; moving it away makes it taken.
    SceneObject* a = pool->Get();
    EXPECT_EQ(a->transform().localPosition().y, -500.0f);
    a->transform().setPosition({100, 0, 0});
    SceneObject* b = pool->Get();
    EXPECT_NE(a, b);
    b->transform().setPosition({200, 0, 0});
    SceneObject* c = pool->Get();
    EXPECT_EQ(pool->itemPool.size(), 3u) << "nothing free: a new copy";
    EXPECT_TRUE(c->name() == "Segment A (Clone)" || c->name() == "Segment B (Clone)");
    EXPECT_EQ(c->transform().position(), Vec3(0, 0, 0)) << "a new copy stands at its template's own place";

    pool->ReturnObject(a);
    EXPECT_EQ(a->transform().localPosition(), Vec3(0, -500, 0));
    pool->ReturnObject(a);
    EXPECT_EQ(a->transform().localPosition(), Vec3(0, -500, 0));

    // A listed copy that other code removed is skipped, never handed out.
    destroy(b);
    t.step();
    for (int i = 0; i < 20; ++i) {
        SceneObject* got = pool->Get();
        ASSERT_NE(got, nullptr);
        EXPECT_NE(got->name(), "");
        got->transform().setPosition({300.0f + static_cast<float>(i), 0, 0});
    }
}

TEST(Track, ASpawnRateOfZeroAppendsEveryFrameAndRestartReloadsWithScoreZero) {
    TrackScene t;
    SceneObject::find("Spawner")->getComponent<Spawner>()->spawnRate = 0;
    const auto before = t.placed().size();
    t.step(5);
    EXPECT_EQ(t.placed().size(), before + 5);

    Player::score = 42.5f;
    SceneObject::find("Spawner")->getComponent<Spawner>()->RestartGame();
    t.step(2); // the reload at the end of one frame, the new spawner's start in the next
    EXPECT_EQ(Player::score, 0.0f);
    EXPECT_EQ(t.placed().size(), 1u) << "a fresh scene with a fresh spawner";
}

// Until the first tap the start floor is laid twice as fast as the runner walks, for as long as it
// waits: an hour at the start of the first level grew it from 1,595 objects to 8,935. Floors far behind
// the runner go at once, and no copy is laid while the track already reaches far ahead of it.
TEST(Track, WaitingForTheFirstTapKeepsTheTrackTheSameSize) {
    TrackScene t;
    Transform& runner = SceneObject::find("Runner")->transform();
    Player::playerTransform = &runner;
    const float speed = 20.0f / 60.0f; // half what the floor is laid at (19.8 every 0.49 s)
    auto walk = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            runner.setLocalPosition(runner.localPosition() + Vec3{speed, 0, 0});
            t.step();
        }
    };
    auto span = [&] {
        float first = 1e9f, last = -1e9f;
        for (SceneObject* f : SceneObject::findAllWithTag("Start Floor")) {
            first = std::min(first, f->transform().localPosition().x);
            last = std::max(last, f->transform().localPosition().x);
        }
        return std::pair{first, last};
    };
    walk(60 * 30); // past the point where both ends settle: 500 behind and kStartFloorLead ahead
    const std::size_t settled = SceneObject::findAllWithTag("Start Floor").size();
    const std::size_t objects = t.engine().objects().size();
    for (int minute = 0; minute < 3; ++minute) {
        walk(60 * 20);
        SCOPED_TRACE("at x " + std::to_string(runner.localPosition().x));
        const auto [first, last] = span();
        const float x = runner.localPosition().x;
        EXPECT_GE(first, x - 500.0f - 19.8f) << "a floor far behind went";
        EXPECT_LE(last, x + kStartFloorLead + 19.8f) << "no floor laid far ahead";
        EXPECT_GT(last, x + kStartFloorLead - 19.8f) << "the floor still reaches ahead";
        EXPECT_NEAR(static_cast<double>(SceneObject::findAllWithTag("Start Floor").size()), static_cast<double>(settled), 1.0);
        EXPECT_NEAR(static_cast<double>(t.engine().objects().size()), static_cast<double>(objects), 4.0);
    }
    EXPECT_TRUE(Spawner::startMode);

    // The tap: pool segments follow at the spawner's own rate, and the floors still there go 20 s later.
    Spawner::startMode = false;
    const std::size_t placedAtTap = t.placed().size();
    walk(60);
    EXPECT_EQ(t.placed().size(), placedAtTap + 2);
    EXPECT_EQ(t.placed().back()->sceneObject().tag(), "Obstacle Prefab");
    walk(60 * 20);
    EXPECT_EQ(SceneObject::findAllWithTag("Start Floor").size(), 0u);
}

} // namespace
