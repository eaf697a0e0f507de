// The first level end to end: start-up, taps and flips, score and speed, pause, camera and texts.

#include "tests/run/PlayLevel.h"

#include "frontend/LanguageStrings.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/core/Time.h"
#include "platform/ui/Text.h"
#include "run/ColorText.h"
#include "run/PreferenceKeys.h"
#include "run/Spawner.h"
#include "services/AdvertisementManager.h"

using namespace inv;
using playlevel::label;
using playlevel::Level;

namespace {

TEST(PlayScene, AFirstLaunchStartsOnTheStartFloorInWhiteSquareAtHalfSpeedWithNothingScored) {
    // Set before the level is built, so that finding it false afterwards shows that loading the
    // scene cleared it. The flag is static and would otherwise keep whatever an earlier test left.
    AdvertisementManager::continuePlaying = true;
    Level level;
    EXPECT_FALSE(AdvertisementManager::continuePlaying) << "a waking runner clears the continue flag";
    // The fallback of -1 tells a missing key from a stored 0.
    EXPECT_EQ(Prefs::getInt("Best Score", -1), 0) << "the scene's set-up creates the best score";
    EXPECT_EQ(label("Coins Text")->text(), "0");
    // The colour and the sprite are checked only after this first frame, while the values above
    // are already there when the scene has loaded.
    level.step();
    EXPECT_EQ(Prefs::getString("Color"), "RGBA(1.000, 1.000, 1.000, 1.000)");
    auto* sprite = level.runner().getComponent<SpriteRenderer>();
    ASSERT_NE(sprite->sprite, nullptr);
    EXPECT_EQ(sprite->sprite->texture()->name(), "Square");
    EXPECT_EQ(sprite->sprite->worldSize(), Vec2(1, 1)) << "4 pixels per unit for the Square skin";
    EXPECT_EQ(sprite->color, Color::white());
    EXPECT_TRUE(Player::alive);
    EXPECT_TRUE(Spawner::startMode);
    EXPECT_FLOAT_EQ(level.player().currentSpeed(), 5.0f);
    EXPECT_EQ(label("Tutorial Text")->text(), "Tap to Flip");
    EXPECT_EQ(label("Score Text")->text(), "Score: ");

    // Running on the start floor: it moves at half speed, scores nothing, and the floor grows.
    level.step(119);
    // The first step and these 119 make 120 frames, or 2 s at 60 per second, and 2 s at 5 units
    // per second is 10 units.
    EXPECT_NEAR(level.runnerAt().x, 10.0f, 0.2f);
    EXPECT_TRUE(level.standing());
    EXPECT_TRUE(Player::flip) << "landing on the start floor arms the flip";
    EXPECT_EQ(Player::score, 0.0f);
    EXPECT_EQ(level.plays("Land"), 0) << "the first landing of a run is silent";
    EXPECT_GE(SceneObject::findAllWithTag("Start Floor").size(), 2u);
}

// Gravity scale tells the runner's side throughout: 1 pulls it to the floor, -1 to the ceiling.
// The counts from plays() run from the start of the level, so later expectations include the
// earlier sounds.
TEST(PlayScene, TapsFlipOnlyFromASurfaceAndNeverThroughTheInterface) {
    Level level;
    // The runner needs time to land, since a flip is armed only by touching a surface. Without the
    // assertion below, the ignored taps could pass for the wrong reason.
    level.step(30);
    ASSERT_TRUE(Player::flip);

    // A tap on the pause button neither flips nor ends the start mode, nor does the pause panel's play button.
    level.tap(playlevel::kPauseButton);
    level.step(5);
    EXPECT_TRUE(Spawner::startMode);
    EXPECT_FLOAT_EQ(level.body().gravityScale(), 1.0f);
    level.tap(playlevel::kResumeButton);
    level.step(5);
    EXPECT_TRUE(Spawner::startMode);
    EXPECT_FLOAT_EQ(level.body().gravityScale(), 1.0f);

    // The first valid tap ends start mode, removes the hint and flips.
    level.tap();
    level.step();
    EXPECT_FALSE(Spawner::startMode);
    EXPECT_FLOAT_EQ(level.body().gravityScale(), -1.0f);
    EXPECT_EQ(level.runner().transform().localScale(), Vec3(1, -1, 0));
    EXPECT_TRUE(Player::playSound);
    EXPECT_EQ(level.plays("Jump", 1.0f), 1);
    // The hint is looked up one frame after the flip, when its removal has taken effect; label()
    // returns null once no object has that name.
    level.step();
    EXPECT_EQ(label("Tutorial Text"), nullptr) << "the hint is gone at the end of the frame";

    // A tap in the air does nothing.
    level.tap();
    // Four frames are enough for a tap to be handled but too few to reach the ceiling, so the jump
    // count must still be 1.
    level.step(4);
    EXPECT_FLOAT_EQ(level.body().gravityScale(), -1.0f);
    EXPECT_EQ(level.plays("Jump"), 1);

    // Landing on the ceiling re-arms the flip and plays the landing sound once, at 0.4.
    level.step(30);
    EXPECT_NEAR(level.runnerAt().y, 4.5f, 0.05f);
    EXPECT_TRUE(Player::flip);
    EXPECT_FALSE(Player::playSound);
    EXPECT_EQ(level.plays("Land", 0.4f), 1);

    // A held touch flips once; a second tap brings back the former orientation.
    const std::int64_t f = level.frame() + 1;
    level.session().addScriptedEvents({{f, ScriptedEvent::Kind::Down, playlevel::kOpenScreen, Key::Unknown},
                                       {f + 90, ScriptedEvent::Kind::Up, playlevel::kOpenScreen, Key::Unknown}});
    level.step(60);
    EXPECT_FLOAT_EQ(level.body().gravityScale(), 1.0f);
    EXPECT_EQ(level.runner().transform().localScale(), Vec3(1, 1, 0));
    // By now the runner has landed with the touch still held. A third jump here would mean that
    // holding flips again on landing.
    EXPECT_EQ(level.plays("Jump"), 2);
    EXPECT_EQ(level.plays("Land"), 2);
}

TEST(PlayScene, TheScoreGrowsPerFrameWithTheSpeedWhichRampsToItsTopAndPauseFreezesBoth) {
    Level level;
    // The run lasts over ten seconds, long enough to meet obstacles. The autopilot looks ahead
    // before each step and taps when one is near on the runner's surface.
    level.setAutopilot(true);
    level.step(30);
    // Score and speed stand still in start mode, so a first tap has to end it before either can be
    // measured.
    level.tap();
    level.step(2);
    for (int i = 0; i < 20; ++i) {
        // The frame's physics step runs before its score step, which reads the velocity it set.
        const float before = Player::score;
        level.step();
        // The velocity is read after the step because that is the value the score used. At 5 units
        // per second a frame adds 5 * 0.004 = 0.02.
        const float vx = level.body().velocity().x;
        EXPECT_NEAR(Player::score - before, vx * 0.004f, 1e-5f) << "frame " << level.frame();
    }
    const float speedBefore = level.player().currentSpeed();
    level.step(60);
    EXPECT_NEAR(level.player().currentSpeed() - speedBefore, 0.5f, 0.01f) << "0.5 per second";

    // Whole scores in the label: 12.9 shows 12.
    EXPECT_EQ(label("Score Text")->text(), "Score: " + std::to_string(static_cast<int>(Player::score)));

    // Paused (as the pause button will do it): score and speed stand, and so does the runner.
    Player::paused = true;
    // Both switches are static and outlast the level, so they are put back below before the run
    // goes on.
    Time::setTimeScale(0);
    const float score = Player::score, speed = level.player().currentSpeed();
    const Vec3 at = level.runnerAt();
    level.step(120);
    // Exact equality is meant here: a paused frame must add nothing at all, not merely little.
    EXPECT_EQ(Player::score, score);
    EXPECT_EQ(level.player().currentSpeed(), speed);
    EXPECT_EQ(level.runnerAt(), at);
    Player::paused = false;
    Time::setTimeScale(1);
    level.step(600);
    // Stops the test if the runner died, since the speed and score checks below only make sense
    // for a run still going.
    ASSERT_TRUE(Player::alive) << "the autopilot keeps the run going";
    // From 5, at 0.5 per second, the top is reached in 10 s. These 600 frames and the 80 or so
    // before the pause come to more than 11 s, so the check also shows that the speed stops at 10
    // instead of passing it.
    EXPECT_FLOAT_EQ(level.player().currentSpeed(), 10.0f) << "the top speed after 10 s of play";
    EXPECT_GT(Player::score, score);
}

TEST(PlayScene, TheCameraHoldsItsHeightWhileTheBoundsFollowTheRunner) {
    Level level;
    level.step(30);
    level.tap();
    // Checked on each frame of the crossing, because a camera that followed the runner for a
    // moment and came back would pass a check made only at the end.
    for (int i = 0; i < 40; ++i) {
        level.step();
        const Vec3 cam = Camera::main()->transform().position();
        EXPECT_FLOAT_EQ(cam.y, 0.0f) << "pinned while the runner crosses to the ceiling";
        EXPECT_NEAR(cam.x, level.runnerAt().x + 8.0f, 1e-3f);
        EXPECT_FLOAT_EQ(SceneObject::find("Bounds")->transform().position().x, level.runnerAt().x);
    }
    // Proves that the runner really crossed; had the tap been ignored, the height checks above
    // would have passed without testing anything.
    EXPECT_GT(level.runnerAt().y, 4.0f);
}

TEST(PlayScene, ASpanishDeviceShowsSpanishTexts) {
    Level level("es");
    // These texts are read before any step, so they must be translated by the time the scene has
    // loaded. Some belong to panels not yet shown, which label() finds too.
    EXPECT_EQ(label("Tutorial Text")->text(), "Toca para Voltear");
    EXPECT_EQ(label("Game Over Title")->text(), "Juego Terminado");
    EXPECT_EQ(label("Retry Text")->text(), "Comenzar Nuevo");
    EXPECT_EQ(label("Continue Text")->text(), "\xC2\xBFSeguir?");
    EXPECT_EQ(label("Main Menu Text")->text(), "Menu Principal");
    EXPECT_EQ(label("Game Over Main Menu Text")->text(), "Menu Principal");
    EXPECT_EQ(label("Play Text")->text(), "Jugar");
    EXPECT_EQ(label("Song Text")->text(), "Cancion");
    level.step(30);
    level.tap();
    level.step(90);
    // Only the start is compared, as the number after it depends on the run.
    EXPECT_EQ(label("Score Text")->text().rfind("Puntuacion: ", 0), 0u) << label("Score Text")->text();
    // Back to English for the tests that follow in this process.
    LanguageStrings::scoreText = "Score: ";
    // These strings are static, and loading a Spanish level replaced them for the whole process.
    LanguageStrings::bestScoreText = "Best Score: ";
    LanguageStrings::coinsCollectedText = "Coins Collected: ";
    LanguageStrings::tutorialText = "Tap to Flip";
}

// One row of stored preferences and the look expected from them. The first row shows that a stored
// alpha is not kept: 0.25 goes in and the tint has 1.
struct StoredLook {
    const char* what;
    std::string sprite;  // "" for none stored
    std::string color;   // "" for none stored
    const char* texture;
    Vec2 size;
    Color tint;
};

TEST(PlayScene, StoredSkinsAndColoursAreWornAndBadOnesFallBackToTheDefaults) {
    const std::vector<StoredLook> cases = {
        {"a 32-pixel skin", "Circle", formatColorText({0.5f, 0, 1, 0.25f}), "Circle", {1, 1}, {0.5f, 0, 1, 1}},
        {"a path out of the skins folder", "../Scenes/Level 1", "", "Square", {1, 1}, Color::white()},
        {"a name with a separator", "Icons/x", "", "Square", {1, 1}, Color::white()},
        {"a missing skin", "Nobody", "", "Square", {1, 1}, Color::white()},
        {"an empty name", " ", "", "Square", {1, 1}, Color::white()},
        {"a colour that holds no colour", "", "RGBA(red)", "Square", {1, 1}, Color::white()},
        {"a colour with a decimal comma device", "", "RGBA(0.250, 0.750, 0.000, 1.000)", "Square", {1, 1},
         {0.25f, 0.75f, 0, 1}},
    };
    for (const StoredLook& c : cases) {
        // The preset fills the new level's own store before the scene loads, so the runner finds
        // the values when it wakes and no row sees those of another.
        Level level("en", [&](PreferenceStore& store) {
            // A single space in the table means that an empty name is stored, because an empty
            // string there already means that nothing is.
            if (!c.sprite.empty()) store.setString("Sprite", c.sprite == " " ? "" : c.sprite);
            if (!c.color.empty()) store.setString("Color", c.color);
        });
        level.step();
        auto* sprite = level.runner().getComponent<SpriteRenderer>();
        ASSERT_NE(sprite->sprite, nullptr) << c.what;
        EXPECT_EQ(sprite->sprite->texture()->name(), c.texture) << c.what;
        EXPECT_EQ(sprite->sprite->worldSize(), c.size) << c.what;
        EXPECT_EQ(sprite->color, c.tint) << c.what;
        // The explosion is found by position as the runner's second child, so reordering the
        // children in the scene breaks this line.
        auto* explosion = level.runner().transform().getChild(1)->sceneObject().getComponent<ParticleSystem>();
        EXPECT_EQ(explosion->startColor, c.tint) << c.what << ": the explosion takes the runner's colour";
    }
}

} // namespace
