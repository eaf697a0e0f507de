// The first level's pause panel by touch: pause, a sound toggle, and the way back to the menu.

#include "tests/run/PlayLevel.h"

#include "platform/audio/Audio.h"
#include "platform/core/Time.h"

using namespace inv;
using playlevel::Level;

namespace {

TEST(PlaySceneButtons, ThePausePanelPausesTogglesTheMusicAndLeavesForTheMenu) {
    Level level;
    level.step(30);
    level.tap(playlevel::kPauseButton);
    level.step(3);
    EXPECT_TRUE(Player::paused);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(level.anyObject("Pause Panel")->activeInHierarchy());
    EXPECT_TRUE(AudioListener::pause());

    level.tap(playlevel::kMusicToggle);
    level.step(3);
    // The fallback of 99 cannot be mistaken for the muted value, so a missing key fails. The
    // variable below starts at 99 for the same reason.
    EXPECT_EQ(Prefs::getFloat("MusicVolume", 99), -80.0f);
    float v = 99;
    AudioMixer::getFloat("MusicVolume", v);
    EXPECT_EQ(v, -80.0f);
    EXPECT_FALSE(level.anyObject("Music On Icon")->activeSelf());
    EXPECT_TRUE(level.anyObject("Music Off Text")->activeSelf());

    // A score other than zero makes the reset on leaving visible.
    Player::score = 9;
    level.tap(playlevel::kPanelMainMenuButton);
    level.step(3);
    // The time scale and the paused flags do not belong to the scene, so without a reset they
    // would freeze and mute the menu.
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(Player::score, 0.0f);
    EXPECT_FALSE(Player::paused);
    EXPECT_FALSE(AudioListener::pause());
}

} // namespace
