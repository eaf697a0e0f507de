// The animation controller: key values at the right frames, looping and
// one-shot states, sprite frames, children, and standing still.

#include "tests/support/Harness.h"

#include "platform/animation/Animator.h"
#include "platform/render/Camera.h"
#include "platform/core/SceneFile.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/core/Time.h"

#include <gtest/gtest.h>

using namespace inv;
using harness::FixtureSession;

namespace {

// At 60 frames per second a state that begins in frame 1 is at (n - 1) / 60 s in frame n.
struct AnimatorScene : FixtureSession {
    SceneObject& pulse;
    Animator& animator;
    SpriteRenderer& sprite;
    // The base is built first, so engine() already has the scene when the objects are looked up.
    // The three references are bound in the order they are declared: pulse has to stay ahead of
    // animator and sprite, which are both fetched through it.
    AnimatorScene()
        : FixtureSession("AnimatorStates"), pulse(*harness::anyObject(engine(), "Pulse")),
          animator(*pulse.getComponent<Animator>()), sprite(*pulse.getComponent<SpriteRenderer>()) {}
    // Returned by value, so a result kept in a local is a snapshot that later steps do not change.
    Vec3 scale() const { return pulse.transform().localScale(); }
};

// The tolerance of 1e-3 absorbs float rounding in the interpolated values. The text in `what` is
// what tells several checks in one test apart when one fails.
void expectVec(Vec3 actual, Vec3 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

// Alpha is compared too, because the Tint state animates it along with the colour.
void expectColor(Color actual, Color expected, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-3f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-3f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-3f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-3f) << what;
}

TEST(Animator, TheDefaultStateLoopsThroughItsKeysOnTime) {
    AnimatorScene s;
    // No frame has run yet: the default state is already the current one as soon as the scene is
    // loaded.
    EXPECT_EQ(s.animator.currentState(), "Grow");
    struct At {
        int frame;
        Vec3 scale;
        float rotation;
    };
    // scale (1,1) -> (2,3) at 0.5 s -> (1,1) at 1 s; rotation 0 -> 90 over 1 s; then it wraps.
    for (At at : {At{1, {1, 1, 1}, 0}, At{16, {1.5f, 2, 1}, 22.5f}, At{31, {2, 3, 1}, 45}, At{46, {1.5f, 2, 1}, 67.5f},
                  At{61, {1, 1, 1}, 0}, At{76, {1.5f, 2, 1}, 22.5f}}) {
        // The table holds absolute frame numbers, while step() takes a count, so the frames
        // already run are subtracted: for frame 31 after frame 16 that is 15 steps. The entries
        // must therefore stay in ascending order.
        s.step(at.frame - static_cast<int>(s.session->framesRun()));
        expectVec(s.scale(), at.scale, "scale in frame " + std::to_string(at.frame));
        // In frame 46 the state is at 45/60 = 0.75 s, hence 67.5 degrees. In frame 61 it is at
        // exactly 1 s, which already counts as the start of the next round, so 0 is expected and
        // not 90.
        EXPECT_NEAR(s.pulse.transform().localRotation(), at.rotation, 1e-2f) << "frame " << at.frame;
        EXPECT_TRUE(s.animator.isPlaying());
    }
}

TEST(Animator, AOneShotStateJumpsAtSharedKeysHoldsItsEndAndThenLetsGo) {
    AnimatorScene s;
    // One frame of Grow runs first, so play() has to replace a state that is under way.
    s.step();
    s.animator.play("Tint");
    s.step(); // the state's frame 1: time 0
    expectColor(s.sprite.color, Color::white(), "at 0 s");
    s.step(8); // 8/60 s
    // The red key lies at 0.25 s, which is 15 frames, so after 8 frames the fade is 8/15 done:
    // green and blue have both dropped from 1 to about 0.467.
    expectColor(s.sprite.color, {1, 1 - 8.0f / 15, 1 - 8.0f / 15, 1}, "white to red");
    s.step(8); // 16/60 s: past the jump at 0.25 s, from blue toward green
    // Share of the way from the jump at 0.25 s to the end at 0.5 s: 16/60 - 0.25 is 1/60 s, so f
    // is about 0.067 and alpha has fallen from 1 to about 0.967.
    const float f = (16.0f / 60 - 0.25f) / 0.25f;
    expectColor(s.sprite.color, {0, f, 1 - f, 1 - 0.5f * f}, "blue to green");
    s.step(14); // 30/60 s: the end
    expectColor(s.sprite.color, {0, 1, 0, 0.5f}, "the last key");
    EXPECT_FALSE(s.animator.isPlaying());
    // The time stays at the state's length and does not run on past it.
    EXPECT_NEAR(s.animator.stateTime(), 0.5f, 1e-6f);
    // A colour unlike the last key: if the finished state still wrote, green would be back after
    // the next steps.
    s.sprite.color = Color::white();
    s.step(10);
    expectColor(s.sprite.color, Color::white(), "a finished state writes nothing more");
    s.animator.play("Tint");
    s.step();
    expectColor(s.sprite.color, Color::white(), "played again from the start");
    // White is both the first key and the colour set by hand above, so this check is what shows
    // that the state really restarted.
    EXPECT_TRUE(s.animator.isPlaying());
}

TEST(Animator, StandsStillAtTimeScaleZeroAndWhileDisabled) {
    AnimatorScene s;
    s.step(16); // 0.25 s into Grow
    const Vec3 held = s.scale();
    expectVec(held, {1.5f, 2, 1}, "before");

    // The time scale is static and not part of the scene, so it has to be set back to 1 before the
    // later steps can advance the state.
    Time::setTimeScale(0);
    s.step(20);
    expectVec(s.scale(), held, "time scale 0");
    Time::setTimeScale(1);

    s.animator.setEnabled(false);
    // A scale that no key holds, so a single write by the disabled animator would show.
    s.pulse.transform().setLocalScale({7, 7, 7});
    s.step(20);
    expectVec(s.scale(), {7, 7, 7}, "a disabled animator neither advances nor writes");
    s.animator.setEnabled(true);
    s.step();
    // One step after the held 0.25 s is 16/60 s. That is 8/15 of the way to the key at 0.5 s, so x
    // is 1 + 8/15 and y is 1 + 16/15. The 20 disabled frames have added nothing.
    expectVec(s.scale(), {1.5f + 1.0f / 30, 2 + 1.0f / 15, 1}, "it goes on from where it stood");

    Time::setTimeScale(0.5f);
    s.step(30); // 15 more frames' worth: 0.5 s
    Time::setTimeScale(1);
    // 16/60 s plus 15/60 s is 31/60 s, one frame past the peak (2,3), so x is already down by 1/30
    // and y by 1/15.
    expectVec(s.scale(), {2 - 1.0f / 30, 3 - 1.0f / 15, 1}, "scaled time");
}

TEST(Animator, SpriteFramesChildrenAndTheCameraBackground) {
    AnimatorScene s;
    const auto frame0 = defaultSprite("Sprites/Frame_0"), frame1 = defaultSprite("Sprites/Frame_1");
    // Without this check a missing sprite would be null, and a renderer showing nothing could pass
    // for the right frame.
    ASSERT_TRUE(frame0 && frame1);
    s.animator.play("Blink"); // 4 frames per second, looping over two frames
    std::vector<std::string> shown;
    for (int f = 0; f < 40; f += 5) {
        s.step(5);
        // Sampled after every fifth frame; "?" marks a sprite that is neither of the two.
        shown.push_back(s.sprite.sprite == frame0 ? "0" : s.sprite.sprite == frame1 ? "1" : "?");
    }
    // Frames 5, 10, ... of the state are at 4/60, 9/60, ... s; a frame lasts 15/60 s.
    EXPECT_EQ(shown, (std::vector<std::string>{"0", "0", "0", "1", "1", "1", "0", "0"}));

    s.animator.play("Slide");
    // The first step shows time 0, so 31 steps reach 30/60 s.
    s.step(31);
    expectVec(harness::anyObject(s.engine(), "Kid")->transform().localPosition(), {2, 1, 0}, "the child, halfway");
    // The track moves the child alone, so the object that carries the animator must not have
    // moved.
    expectVec(s.pulse.transform().localPosition(), {0, 0, 0}, "the animator's own object stays");

    Camera* cam = Camera::main();
    auto* flash = cam->getComponent<Animator>();
    flash->play("Flash");
    // 16 steps reach 15/60 s. The 30 that follow bring the state to 45/60 s, by which time the
    // background must be black.
    s.step(16);
    expectColor(cam->backgroundColor, {0.5f, 0.5f, 0.5f, 1}, "background halfway through the flash");
    s.step(30);
    expectColor(cam->backgroundColor, Color::black(), "after the flash");
}

TEST(Animator, UnknownStatesWarnAndBadStateDataIsALoadError) {
    AnimatorScene s;
    s.step();
    s.animator.play("Nope");
    EXPECT_EQ(s.animator.currentState(), "Grow");
    // Fatal on purpose: back() on an empty history would be undefined.
    ASSERT_FALSE(Log::history().empty());
    EXPECT_NE(Log::history().back().message.find("no state \"Nope\""), std::string::npos);

    struct Bad {
        const char* states;
        const char* expected;
    };
    // Each entry pairs a states array with a fragment of the message it must cause. A fragment is
    // enough, so the wording around it may change. The first entry also has an empty key list, but
    // the unknown property is what must be reported.
    for (Bad c : {Bad{"[{\"name\": \"A\", \"tracks\": [{\"property\": \"size\", \"keys\": []}]}]",
                      "unknown animated property \"size\""},
                  Bad{"[{\"name\": \"A\", \"tracks\": [{\"property\": \"sprite\", \"keys\": []}]}]",
                      "a sprite track has \"frames\""},
                  Bad{"[{\"name\": \"A\", \"tracks\": [{\"property\": \"sprite\", \"frames\": [\"Sprites/Nope\"]}]}]",
                      "no image for \"Sprites/Nope\""},
                  Bad{"[{\"name\": \"A\", \"tracks\": [{\"property\": \"scale\", \"keys\": [{\"time\": -1, \"value\": 1}]}]}]",
                      "key 0: a key's time must not be negative"},
                  Bad{"[{\"name\": \"A\", \"tracks\": [{\"property\": \"color\", \"keys\": [{\"t\": 0, \"value\": 1}]}]}]",
                      "a key is {\"time\": seconds"},
                  Bad{"[{\"name\": \"A\"}, {\"name\": \"A\"}]", "two states are named \"A\""},
                  Bad{"[{\"name\": \"A\", \"looping\": true}]", "unknown state key \"looping\""}}) {
        // The states text is spliced in as raw JSON, not as a quoted string, so each entry must be
        // a complete array.
        const std::string text = std::string("{ \"objects\": [ { \"name\": \"X\", \"components\": [ { \"type\": "
                                             "\"Animator\", \"fields\": { \"states\": ") +
                                 c.states + " } } ] } ] }";
        try {
            SceneFile::parseScene(s.engine(), text, "bad.json");
            // Reached only when parsing did not throw, which is itself the failure.
            ADD_FAILURE() << "loaded: " << c.states;
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

} // namespace
