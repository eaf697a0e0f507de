// The virtual-camera rig on a small scene: a runner, the main camera and a
// virtual camera with noise and two extensions (a height pin and a journal).

#include "platform/core/FieldReflection.h"
#include "tests/support/Harness.h"

#include "platform/render/CameraRig.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace inv;
using harness::FixtureSession;

namespace camera_test {

// The game's height pin in miniature.
class PinY : public CameraRigExtension {
public:
    float m_YPosition = 10;
    static void describe(ComponentTypeBuilder<PinY>& type) {
        type.inherit<CameraRigExtension>().field("m_YPosition", &PinY::m_YPosition);
    }

protected:
    void PostStageCallback(VirtualCamera&, CameraStage stage, CameraState& state, float) override {
        if (stage == CameraStage::Body) state.rawPosition.y = m_YPosition;
    }
};

class StageJournal : public CameraRigExtension {
public:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    float finalShiftX = 0;
    static void describe(ComponentTypeBuilder<StageJournal>& type) { type.inherit<CameraRigExtension>(); }

protected:
    void PostStageCallback(VirtualCamera& vcam, CameraStage stage, CameraState& state, float deltaTime) override {
        lines().push_back(std::string(cameraStageName(stage)) + (&vcam.sceneObject() == &sceneObject() ? "" : " (other)"));
        if (stage == CameraStage::Finalize) state.rawPosition.x += finalShiftX;
        lastDeltaTime = deltaTime;
    }

public:
    float lastDeltaTime = -1;
};

} // namespace camera_test


void registerCameraRigTestComponents() {
    inv::registerComponentType<camera_test::PinY>("TestPinY");
    inv::registerComponentType<camera_test::StageJournal>("TestStageJournal");
}

namespace {

using camera_test::PinY;
using camera_test::StageJournal;

struct RigScene {
    FixtureSession s{"CameraRig"};
    Transform& camera = SceneObject::find("Main Camera")->transform();
    Transform& runner = SceneObject::find("Runner")->transform();
    SceneObject& vcamObject = *SceneObject::find("Virtual Camera");
    VirtualCamera& vcam = *vcamObject.getComponent<VirtualCamera>();
    CameraNoise& noise = *vcamObject.getComponent<CameraNoise>();
    PinY& pin = *vcamObject.getComponent<PinY>();
    RigScene() { StageJournal::lines().clear(); }
    // The runner flips between floor and ceiling every 20 frames while running right.
    void run(int frame) { runner.setPosition({frame * 0.25f, (frame / 20) % 2 ? 4.0f : -4.0f, 0}); }
};

TEST(CameraRig, ThePinHoldsTheHeightWhileTheRunnerFlipsAndNoiseStillShows) {
    RigScene r;
    ASSERT_TRUE(r.vcam.follow);
    // No noise: the camera is exactly at the runner's x and the pinned height, at its own z.
    for (int i = 0; i < 60; ++i) {
        r.run(i);
        r.s.step();
        ASSERT_EQ(r.camera.position(), (Vec3{r.runner.position().x, 10, -10})) << "frame " << i;
    }

    // Shaking: around the pinned height, never further than the noise reaches.
    r.noise.amplitudeGain = 2;
    r.noise.frequencyGain = 3;
    const float reach = r.noise.amplitude * 2;
    float widest = 0;
    std::vector<float> heights;
    for (int i = 60; i < 120; ++i) {
        r.run(i);
        r.s.step();
        const Vec3 c = r.camera.position();
        EXPECT_LE(std::abs(c.y - 10), reach + 1e-4f);
        EXPECT_LE(std::abs(c.x - r.runner.position().x), reach + 1e-4f);
        EXPECT_EQ(c.z, -10.0f);
        widest = std::max(widest, std::abs(c.y - 10));
        heights.push_back(c.y);
    }
    EXPECT_GT(widest, reach * 0.3f) << "the shake shows through the pin";
    std::sort(heights.begin(), heights.end());
    EXPECT_GT(std::unique(heights.begin(), heights.end()) - heights.begin(), 30);

    // The pin switched off: the camera's height follows the runner again.
    r.noise.amplitudeGain = 0;
    r.pin.setEnabled(false);
    for (int i = 120; i < 180; ++i) {
        r.run(i);
        r.s.step();
        ASSERT_EQ(r.camera.position(), (Vec3{r.runner.position().x, r.runner.position().y, -10})) << "frame " << i;
    }
    r.pin.setEnabled(true);
    r.s.step();
    EXPECT_EQ(r.camera.position().y, 10.0f);
}

TEST(CameraRig, NoiseIsBoundedSmoothAndStandsStillAtTimeScaleZero) {
    RigScene r;
    r.pin.setEnabled(false);
    r.s.step(10);
    EXPECT_EQ(r.vcam.state().correction, (Vec3{})) << "gains of 0 give no offset";

    r.noise.amplitudeGain = 2;
    r.noise.frequencyGain = 3;
    const float reach = r.noise.amplitude * 2;
    // The fastest the wobble can move per frame: its reach times 2π times its fastest rate, times the frame.
    const float maxStep = reach * 6.2832f * r.noise.frequency * 3 * 3.71f / 60.0f;
    Vec3 previous = r.vcam.state().correction;
    float widest = 0;
    for (int i = 0; i < 600; ++i) {
        r.s.step();
        const Vec3 c = r.vcam.state().correction;
        EXPECT_LE(std::abs(c.x), reach + 1e-5f);
        EXPECT_LE(std::abs(c.y), reach + 1e-5f);
        EXPECT_EQ(c.z, 0.0f);
        if (i > 0) {
            EXPECT_LE((c - previous).length(), maxStep * 1.5f) << "no jumps";
        }
        widest = std::max({widest, std::abs(c.x), std::abs(c.y)});
        previous = c;
    }
    EXPECT_GT(widest, reach * 0.5f);

    Time::setTimeScale(0);
    const Vec3 frozenCamera = r.camera.position();
    const Vec3 frozen = r.vcam.state().correction;
    r.s.step(30);
    EXPECT_EQ(r.vcam.state().correction, frozen);
    EXPECT_EQ(r.camera.position(), frozenCamera);
    Time::setTimeScale(1);
    r.s.step();
    EXPECT_NE(r.vcam.state().correction, frozen);

    r.noise.frequencyGain = 0;
    r.s.step();
    const Vec3 held = r.vcam.state().correction;
    EXPECT_NE(held, (Vec3{}));
    r.s.step(5);
    EXPECT_EQ(r.vcam.state().correction, held) << "a frequency gain of 0 holds the offset";
}

TEST(CameraRig, ExtensionsHearEveryStageInOrderAndFinalizeHasTheLastWord) {
    RigScene r;
    StageJournal& journal = *r.vcamObject.getComponent<StageJournal>();
    r.s.step(2);
    EXPECT_EQ(StageJournal::lines(),
              (std::vector<std::string>{"Body", "Aim", "Noise", "Finalize", "Body", "Aim", "Noise", "Finalize"}));
    EXPECT_FLOAT_EQ(journal.lastDeltaTime, 1.0f / 60.0f);

    journal.finalShiftX = 100;
    r.s.step();
    EXPECT_EQ(r.camera.position().x, r.runner.position().x + 100) << "a change made after Finalize is written";

    StageJournal::lines().clear();
    journal.setEnabled(false);
    r.s.step(3);
    EXPECT_TRUE(StageJournal::lines().empty()) << "a disabled extension is not called";
}

TEST(CameraRig, DampingLagsThenCatchesUpAndTheHighestPriorityCameraDrives) {
    RigScene r;
    r.pin.setEnabled(false);
    r.vcam.damping = 0.5f;
    r.s.step();
    r.runner.setPosition({10, -4, 0});
    r.s.step();
    const float afterOne = r.camera.position().x;
    EXPECT_GT(afterOne, 0.0f);
    EXPECT_LT(afterOne, 1.0f);
    r.s.step(300);
    EXPECT_NEAR(r.camera.position().x, 10.0f, 1e-3f);
    Time::setTimeScale(0);
    r.runner.setPosition({20, -4, 0});
    r.s.step(10);
    EXPECT_NEAR(r.camera.position().x, 10.0f, 1e-3f) << "a damped camera stands still while time does";
    Time::setTimeScale(1);

    // A second camera without a target stands at its own place; with the higher priority it drives at once.
    SceneObject& overview = r.s.engine().createObject("Overview");
    overview.transform().setPosition({50, 5, 0});
    VirtualCamera& second = overview.addComponent<VirtualCamera>();
    second.priority = 5;
    r.s.step();
    EXPECT_EQ(r.camera.position(), (Vec3{50, 5, -10}));
    EXPECT_TRUE(second.isLive());
    EXPECT_FALSE(r.vcam.isLive());

    // Back to the first camera: it snaps to its target instead of easing in from stale state.
    destroy(&overview);
    r.s.step(2);
    EXPECT_TRUE(r.vcam.isLive());
    EXPECT_NEAR(r.camera.position().x, 20.0f, 1e-4f);
}

} // namespace
