// The decorative animators, the frame-rate label and the full-screen pass on one fixture scene.

#include "tests/support/Harness.h"

#include "effects/Decorations.h"
#include "effects/ScreenEffects.h"
#include "platform/animation/Tween.h"
#include "platform/core/Time.h"
#include "platform/render/Material.h"
#include "platform/render/RenderModule.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Plays the fixture scene "Decor" for a counted number of frames and compares rotations, scales,
// material offsets, label text and pixels with values worked out by hand. The tests open their own
// sessions, and s.step(n) runs n frames at 60 a second, while session->step(t) runs one frame of t
// seconds. Two things live outside a session: materials fetched by path and the time scale. Tests
// that depend on a material's offset therefore set it first, and those that change the time scale
// set it back to 1.
float rotationOf(harness::TestSession& s, const char* name) { return s.anyObject(name)->transform().eulerAngles().z; }
float scaleOf(harness::TestSession& s, const char* name) { return s.anyObject(name)->transform().localScale().x; }

} // namespace

TEST(Decorations, SpinnersTurnByTheirSpeedAndTheAbsoluteOneStaysIn0To360) {
    harness::TestSession s{"Decor"};
    s.step(1);
    EXPECT_NEAR(rotationOf(s, "Spinner"), 31.5f, 1e-3) << "1.5 degrees a frame on top of its own 30";
    EXPECT_NEAR(rotationOf(s, "Turntable"), 1.5f, 1e-3) << "the 45 degrees it was placed with are lost";
    EXPECT_NEAR(rotationOf(s, "Backwards"), 359.0f, 1e-3) << "just below 360 after 0, not -1";
    s.step(599); // ten seconds: -600 degrees in all, read back as 120
    EXPECT_NEAR(rotationOf(s, "Backwards"), 120.0f, 0.05f);
    EXPECT_GE(rotationOf(s, "Backwards"), 0.0f);
    EXPECT_LT(rotationOf(s, "Backwards"), 360.0f);
    // 600 frames at 1.5 degrees add 900 to the starting 30; 930 less two full turns leaves 210.
    EXPECT_NEAR(rotationOf(s, "Spinner"), std::fmod(30.0f + 900.0f, 360.0f), 0.05f);
}

TEST(Decorations, TheScalePulsesBothWaysAndAKillAllEndsItAtTheEndOfTheHalfThatRan) {
    struct Case {
        const char* what;
        int framesBeforeKill; // 0: never killed
        float expectedAfter;
    };
    // One half of the pulse lasts 30 frames. Frame 10 lies in the growing half, which ends at 1.2,
    // and frame 40 is ten frames into the shrinking half, which ends at 1.
    const Case cases[] = {
        {"killed while growing: stays at the far end", 10, 1.2f},
        {"killed while shrinking: back where it started", 40, 1.0f},
    };
    {
        harness::TestSession s{"Decor"};
        s.step(30);
        EXPECT_NEAR(scaleOf(s, "Pulse"), 1.2f, 0.01f) << "grown in half a second";
        s.step(30);
        EXPECT_NEAR(scaleOf(s, "Pulse"), 1.0f, 0.01f) << "and back in the next";
        s.step(30);
        EXPECT_NEAR(scaleOf(s, "Pulse"), 1.2f, 0.03f) << "and again";
        EXPECT_FLOAT_EQ(scaleOf(s, "Flat"), 1.0f) << "a factor of 1 changes nothing";
    }
    for (const Case& c : cases) {
        harness::TestSession s{"Decor"};
        s.step(c.framesBeforeKill);
        // The argument true makes each running tween jump to its end value instead of stopping
        // where it is.
        inv::Tween::killAll(true);
        EXPECT_FLOAT_EQ(scaleOf(s, "Pulse"), c.expectedAfter) << c.what;
        // 90 frames are three halves, an odd number, so a pulse that had started again would now
        // be at the opposite end. After 60 it would be back at the expected value and go
        // unnoticed.
        s.step(90);
        EXPECT_FLOAT_EQ(scaleOf(s, "Pulse"), c.expectedAfter) << c.what << ": it does not pulse again";
    }
}

TEST(Decorations, NothingMovesWhileTheTimeScaleIsZero) {
    harness::TestSession s{"Decor"};
    // Twelve frames put the animators in mid-movement, so the values read next differ from their
    // starting ones.
    s.step(12);
    auto material = inv::Material::shared("Materials/FixtureScroll");
    const float spin = rotationOf(s, "Spinner"), turn = rotationOf(s, "Turntable"), pulse = scaleOf(s, "Pulse");
    const float offset = material->mainTextureOffset.x;
    const float camX = s.anyObject("Cam")->transform().position().x;
    inv::Time::setTimeScale(0);
    s.step(45);
    EXPECT_FLOAT_EQ(rotationOf(s, "Spinner"), spin);
    EXPECT_FLOAT_EQ(rotationOf(s, "Turntable"), turn);
    EXPECT_FLOAT_EQ(scaleOf(s, "Pulse"), pulse);
    EXPECT_FLOAT_EQ(material->mainTextureOffset.x, offset);
    EXPECT_FLOAT_EQ(s.anyObject("Cam")->transform().position().x, camX);
    // Set back before the last step, which shows that the pause only held the movement. The
    // spinner goes from 48 to 49.5 degrees, far from a wrap, so a plain greater-than is enough.
    inv::Time::setTimeScale(1);
    s.step(1);
    EXPECT_GT(rotationOf(s, "Spinner"), spin);
}

TEST(Decorations, TheSharedMaterialScrollsForEveryImageAndResetOffsetZeroesIt) {
    auto scroll = inv::Material::shared("Materials/FixtureScroll");
    auto reset = inv::Material::shared("Materials/FixtureReset");
    // Both offsets are set before the session opens, since the scene uses these same material
    // objects. The zero clears any scrolling left by an earlier test, and the 0.2 expected below
    // counts from it.
    scroll->mainTextureOffset = {0, 0};
    reset->mainTextureOffset = {3, -2}; // left over from an earlier scene
    harness::TestSession s{"Decor"};
    s.step(1);
    EXPECT_EQ(reset->mainTextureOffset, (inv::Vec2{0, 0}));
    s.step(119);
    EXPECT_NEAR(scroll->mainTextureOffset.x, 0.2f, 1e-4) << "0.1 a second for two seconds, never wrapped";
    EXPECT_FLOAT_EQ(scroll->mainTextureOffset.y, 0);
    EXPECT_EQ(s.anyObject("Twin")->getComponent<inv::Image>()->material, scroll) << "the twin scrolls with it";
    // The offset outlives the scene: a new session starts from where this one left it.
    harness::TestSession again{"Decor"};
    // Had the new session begun at zero, one frame would leave the offset near 0.0017; carried
    // over, it passes 0.2.
    again.step(1);
    EXPECT_GT(scroll->mainTextureOffset.x, 0.2f);
    // Puts the shared material back to zero for whichever test uses it next.
    scroll->mainTextureOffset = {0, 0};
}

TEST(Decorations, TheRandomGradientPicksOneOfItsSprites) {
    // Fixed seeds keep the picks repeatable. "Gradient One" must give the same sprite for each
    // seed, while "Gradient Many" may give any of three names; the test does not ask that all
    // three turn up.
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        harness::Options o{"Decor"};
        o.seed = seed;
        harness::TestSession s{o};
        s.step(1);
        auto* one = s.anyObject("Gradient One")->getComponent<inv::SpriteRenderer>();
        ASSERT_TRUE(one->sprite);
        EXPECT_EQ(one->sprite->texture()->name(), "Square");
        auto* many = s.anyObject("Gradient Many")->getComponent<inv::SpriteRenderer>();
        ASSERT_TRUE(many->sprite);
        const std::string name = many->sprite->texture()->name();
        EXPECT_TRUE(name == "Square" || name == "Wide" || name == "Corners") << name;
    }
}

TEST(FPSCounter, ShowsTheLastFramesRateTruncatedInRealTime) {
    struct Case {
        const char* what;
        double frameTime;
        float timeScale;
        int expected;
    };
    // The rate is one over the frame time, cut to a whole number: 1 / 0.015 is 66.67 and shows 66.
    // The float nearest 1/60 lies slightly above it, so its rate is about 59.999997 and shows 59.
    const Case cases[] = {
        {"0.02 s", 0.02, 1, 50},
        {"0.015 s: 66.7, truncated", 0.015, 1, 66},
        {"the 32-bit float nearest 1/60 s: just below 60, truncated", static_cast<double>(1.0f / 60.0f), 1, 59},
        {"paused: real time still counts", 0.02, 0, 50},
    };
    for (const Case& c : cases) {
        harness::TestSession s{"Decor"};
        inv::Time::setTimeScale(c.timeScale);
        // Steps the session directly to choose the length of the frame; a single frame is enough,
        // as the counter does not average over several.
        s.session->step(c.frameTime);
        inv::Time::setTimeScale(1);
        EXPECT_EQ(s.anyObject("Counter")->getComponent<FPSCounter>()->avgFrameRate, c.expected) << c.what;
        EXPECT_EQ(s.label("Rate Label")->text(), std::to_string(c.expected) + " FPS") << c.what;
    }
    // A frame of no time has no rate: the label keeps the last one instead of dividing by zero.
    harness::TestSession s{"Decor"};
    // Gives the label a rate to keep, 50. A division by the zero that follows would give infinity,
    // which has no defined value as an int.
    s.session->step(0.02);
    s.session->step(0.0);
    EXPECT_EQ(s.anyObject("Counter")->getComponent<FPSCounter>()->avgFrameRate, 50);
    EXPECT_EQ(s.label("Rate Label")->text(), "50 FPS");
}

TEST(SimpleBlit, DrawsTheWorldThroughItsMaterialAndWritesNothingWithoutOne) {
    harness::TestSession s{"Decor"};
    s.step(1);
    auto* renderer = s.engine().module<inv::RenderModule>();
    ASSERT_NE(renderer, nullptr);
    int w = 0, h = 0;
    // The camera clears to white; the corner pixel holds no sprite and no interface.
    auto corner = [&] {
        // The first four values are the red, green, blue and alpha of the corner pixel. They are
        // copied out, so the result does not depend on a later call to rasterise.
        const auto& px = renderer->rasterise(w, h);
        return std::array<int, 4>{px[0], px[1], px[2], px[3]};
    };
    EXPECT_EQ(corner(), (std::array<int, 4>{255, 255, 255, 255})) << "no material: the picture as rendered";

    auto half = inv::Material::shared("Materials/FixtureHalfGrey");
    // White times 0.5 is 127.5, which the picture rounds up to 128; alpha is multiplied by 1 and
    // stays 255.
    half->color = {0.5f, 0.5f, 0.5f, 1};
    s.anyObject("Cam")->getComponent<SimpleBlit>()->TransitionMaterial = half;
    s.step(1);
    EXPECT_EQ(corner(), (std::array<int, 4>{128, 128, 128, 255}));

    // A main texture multiplies the picture too, stretched over the screen.
    auto textured = inv::Material::shared("Materials/FixtureTextured");
    textured->mainTexture = inv::Texture::load("Sprites/Square");
    ASSERT_TRUE(textured->mainTexture);
    s.anyObject("Cam")->getComponent<SimpleBlit>()->TransitionMaterial = textured;
    s.step(1);
    const auto& texel = textured->mainTexture->pixels();
    // The picture is white in this corner, so multiplying leaves the texture's own first texel.
    // Only red is compared.
    EXPECT_EQ(corner()[0], texel[0]);

    // The material stays assigned, so the white corner below comes from the switched-off component
    // and not from a lack of material.
    s.anyObject("Cam")->getComponent<SimpleBlit>()->setEnabled(false);
    s.step(1);
    EXPECT_EQ(corner(), (std::array<int, 4>{255, 255, 255, 255})) << "disabled: no pass";
}
