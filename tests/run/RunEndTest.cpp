// The end of a run on the first level: the explosion, the panel, the best score and the retry.

#include "tests/run/PlayLevel.h"

#include "platform/animation/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraRig.h"
#include "platform/services/GameServices.h"
#include "platform/core/Settings.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Text.h"
#include "run/PreferenceKeys.h"
#include "run/Spawner.h"

using namespace inv;
using playlevel::label;
using playlevel::Level;

namespace {

// Plays until the runner, no longer tapping, runs into something.
void runIntoAnObstacle(Level& level, float scoreAtDeath = -1) {
    level.setAutopilot(true);
    level.step(30);
    level.tap();
    level.step(200);
    if (scoreAtDeath >= 0) {
        // Pausing stops the score but not the runner: the run ends at exactly this score.
        Player::score = scoreAtDeath;
        Player::paused = true;
    }
    level.setAutopilot(false);
    for (int i = 0; i < 1200 && Player::alive; ++i) level.step();
    ASSERT_FALSE(Player::alive) << "the runner never hit anything";
}

TEST(RunEnd, AnObstacleEndsTheRunOnceWithExplosionShakeFlashAndThePanel) {
    Level level;
    runIntoAnObstacle(level);
    const std::int64_t deathFrame = level.frame();
    EXPECT_TRUE(SceneObject::find("Game Over Panel") != nullptr) << "the panel is open";
    EXPECT_EQ(level.plays("Death", 1.0f), 1);
    EXPECT_FALSE(level.runner().getComponent<SpriteRenderer>()->enabled());
    EXPECT_FALSE(level.runner().getComponent<BoxCollider>()->enabled());
    EXPECT_EQ(level.runner().transform().getChild(0)->localPosition(), Vec3(0, 100, 0)) << "the outline goes";
    auto* explosion = level.runner().transform().getChild(1)->sceneObject().getComponent<ParticleSystem>();
    EXPECT_EQ(explosion->particleCount(), 10);
    EXPECT_EQ(Camera::main()->getComponent<Animator>()->currentState(), "Flash");
    auto* noise = SceneObject::find("Virtual Camera")->getComponent<CameraNoise>();
    EXPECT_FLOAT_EQ(noise->amplitudeGain, 2);
    EXPECT_FLOAT_EQ(noise->frequencyGain, 3);
    EXPECT_EQ(label("Coins Collected Text")->text(), "Coins Collected: " + std::to_string(Player::coinsCollected));
    EXPECT_EQ(label("Coins Collected Text")->transform().parent()->sceneObject().name(), "Game Over Panel");

    // 0.28 s later the shake stops; the runner stands still; the track no longer grows.
    const auto segments = SceneObject::find("Obstacle Holder")->transform().childCount();
    const Vec3 at = level.runnerAt();
    level.step(16);
    EXPECT_FLOAT_EQ(noise->amplitudeGain, 2) << "frame " << level.frame() - deathFrame;
    level.step(2);
    EXPECT_FLOAT_EQ(noise->amplitudeGain, 0);
    EXPECT_FLOAT_EQ(noise->frequencyGain, 0);
    level.step(240);
    EXPECT_EQ(level.plays("Death"), 1) << "one explosion";
    EXPECT_NEAR(level.runnerAt().x, at.x, 0.2f);
    EXPECT_EQ(SceneObject::find("Obstacle Holder")->transform().childCount(), segments);
    EXPECT_EQ(level.engine().module<GameServices>()->topScores(Settings::getString("leaderboardId")).size(), 1u)
        << "one report";

    // Retry: score 0, the scene again, a fresh live runner in start mode.
    level.tap(playlevel::kRetryButton);
    level.step(5); // the click on release, the reload at the end of that frame, the new start after it
    EXPECT_TRUE(Player::alive);
    EXPECT_TRUE(Spawner::startMode);
    EXPECT_EQ(Player::score, 0.0f);
    EXPECT_EQ(Player::coinsCollected, 0);
    EXPECT_EQ(SceneObject::find("Game Over Panel"), nullptr) << "closed again in the new scene";
}

struct BestScoreCase {
    const char* what;
    int storedBest;      // -1: nothing stored
    float scoreAtDeath;
    int expectedBest;
    bool reported;
};

TEST(RunEnd, TheBestScoreKeepsTheWholePartOfAHigherScoreAndIsReported) {
    const std::vector<BestScoreCase> cases = {
        {"a fresh install ending at 0", -1, 0.0f, 0, false},
        {"a score between 100 and 101 over 100", 100, 100.5f, 100, true},
        {"a score between 731 and 732 over 730", 730, 731.7f, 731, true},
        {"a lower score", 500, 20.0f, 500, false},
        {"a score beyond the 32-bit range", 5, 3.0e10f, 2147483647, true},
    };
    for (const BestScoreCase& c : cases) {
        Level level("en", [&](PreferenceStore& store) {
            if (c.storedBest >= 0) store.setInt("Best Score", c.storedBest);
        });
        runIntoAnObstacle(level, c.scoreAtDeath);
        level.step(10);
        EXPECT_EQ(Prefs::getInt("Best Score", -1), c.expectedBest) << c.what;
        EXPECT_EQ(label("Best Score Text")->text(), "Best Score: " + std::to_string(c.expectedBest)) << c.what;
        const auto top = level.engine().module<GameServices>()->topScores(Settings::getString("leaderboardId"));
        ASSERT_EQ(top.size(), c.reported ? 1u : 0u) << c.what;
        if (c.reported) {
            EXPECT_EQ(top[0].score, c.expectedBest) << c.what;
        }
        Player::paused = false;
    }
}

} // namespace
