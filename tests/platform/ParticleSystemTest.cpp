// Particle systems on a small scene: a coin burst (bursts only) and surface
// particles (emission by rate), drawn into a fake render queue.

#include "tests/support/Harness.h"

#include "platform/core/Engine.h"
#include "platform/render/Graphics.h"
#include "platform/render/ParticleSystem.h"
#include "platform/core/SceneFile.h"
#include "platform/core/Time.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace inv;
using harness::FixtureSession;

namespace {

// Steps a small particle scene at 60 frames a second and checks how many particles live, where
// they are and what they submit for drawing. ParticleScene loads the scene and looks up its two
// systems, while the fake queue, installed through QueueGuard, records world quads in place of the
// real renderer. Expected counts follow from rate, lifetime and frames stepped, so changing a step
// count or the scene's settings changes them too.
class FakeQueue : public RenderQueue {
public:
    struct Submitted {
        DrawQuad quad;
        int order;
    };
    std::vector<Submitted> world;
    // Screen submissions are only counted, since particles belong to the world and the expected
    // number is zero.
    int screen = 0;
    void submitWorld(const DrawQuad& quad, int sortingOrder) override { world.push_back({quad, sortingOrder}); }
    void submitScreen(const DrawQuad&, int) override { ++screen; }
};

// Installs the fake queue for one test and puts back whatever was there.
class QueueGuard {
public:
    // The initialiser reads the current queue before the body replaces it; the other way round,
    // the guard would put back the fake. The queue passed in must outlive the guard, so it is
    // declared first.
    explicit QueueGuard(RenderQueue& queue) : previous_(RenderQueue::current()) { RenderQueue::setCurrent(&queue); }
    ~QueueGuard() { RenderQueue::setCurrent(previous_); }

private:
    RenderQueue* previous_;
};

// Members are initialised in the order they are declared, so the session must stay first: the
// lookups below it need the loaded scene. The references are valid only as long as that session
// keeps the objects.
struct ParticleScene {
    FixtureSession s{"Particles"};
    SceneObject& burstObject = *SceneObject::find("Coin Burst");
    ParticleSystem& burst = *burstObject.getComponent<ParticleSystem>();
    ParticleSystem& surface = *SceneObject::find("Surface")->getComponent<ParticleSystem>();
};

TEST(Particles, ABurstStartsAtTheEmitterAndDiesAfterItsLifetime) {
    ParticleScene p;
    EXPECT_FALSE(p.burst.isPlaying()) << "playOnWake is off";
    p.burstObject.transform().setPosition({3, 2, 0}); // the game moves the system to the coin
    p.burst.emit(5);
    ASSERT_EQ(p.burst.particleCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto& q = p.burst.particle(i);
        EXPECT_EQ(q.position, (Vec2{3, 2}));
        EXPECT_EQ(q.color, (Color{1, 0.8f, 0, 1}));
        EXPECT_FLOAT_EQ(q.size, 0.2f);
        // Speeds are drawn between 1 and 3, so each particle is checked against the range, with a
        // little room for rounding, and not against one value.
        EXPECT_GE(q.velocity.length(), 1.0f - 1e-4f);
        EXPECT_LE(q.velocity.length(), 3.0f + 1e-4f);
    }
    p.s.step(29);
    EXPECT_EQ(p.burst.particleCount(), 5);
    // The slowest particle covers 1 * 29/60, about 0.48, by now, so 0.4 is passed at any speed in
    // the range.
    for (int i = 0; i < 5; ++i) EXPECT_GT((p.burst.particle(i).position - Vec2{3, 2}).length(), 0.4f);
    p.s.step();
    EXPECT_EQ(p.burst.particleCount(), 0) << "a lifetime of 0.5 s is 30 frames";

    p.burst.emit(50);
    EXPECT_EQ(p.burst.particleCount(), 20) << "a burst beyond maxParticles emits what fits";
    p.burst.clear();
    EXPECT_EQ(p.burst.particleCount(), 0);
    // A negative count emits nothing and does not throw, whereas reading a particle from an empty
    // system does.
    p.burst.emit(-3);
    EXPECT_EQ(p.burst.particleCount(), 0);
    EXPECT_THROW(p.burst.particle(0), std::out_of_range);
}

TEST(Particles, TheSameSeedGivesTheSameParticles) {
    auto velocities = [] {
        // Every call builds a whole new scene, so both runs start from the same seed and the same
        // state.
        ParticleScene p;
        p.burst.emit(10);
        p.s.step(5);
        std::vector<float> v;
        for (int i = 0; i < p.burst.particleCount(); ++i) {
            v.push_back(p.burst.particle(i).position.x);
            v.push_back(p.burst.particle(i).position.y);
        }
        return v;
    };
    const auto first = velocities();
    // Ten particles with two coordinates each; five frames are well inside their lifetime, so none
    // is lost.
    EXPECT_EQ(first.size(), 20u);
    EXPECT_EQ(first, velocities());
}

TEST(Particles, EmissionSwitchStopsNewParticlesAndStopLetsTheLiveOnesFinish) {
    ParticleScene p;
    EXPECT_TRUE(p.surface.isPlaying());
    p.s.step(60);
    // The count settles at rate times lifetime, 30 * 1. The tolerance of 1 allows for a particle
    // that is born or dies right on the frame's edge.
    EXPECT_NEAR(p.surface.particleCount(), 30, 1) << "30 a second, each living 1 s";
    const auto& first = p.surface.particle(0);
    EXPECT_NEAR(first.velocity.x, -1.0f, 1e-5f) << "direction 180, no spread: to the left";
    EXPECT_NEAR(first.velocity.y, 0.0f, 1e-5f);

    // Switched off (the runner's flip): no new particles, the live ones age out.
    p.surface.setEmissionEnabled(false);
    int last = p.surface.particleCount();
    for (int i = 0; i < 60; ++i) {
        p.s.step();
        // With the switch off the count may only fall, and 60 frames are the full second that the
        // youngest particle can live.
        EXPECT_LE(p.surface.particleCount(), last);
        last = p.surface.particleCount();
    }
    EXPECT_EQ(last, 0);
    // The switch leaves the system playing, unlike stop() further down, which also ends isPlaying.
    EXPECT_TRUE(p.surface.isPlaying());
    p.surface.emit(3);
    EXPECT_EQ(p.surface.particleCount(), 3) << "bursts come while the switch is off";
    p.surface.clear();

    // Back on (a landing): particles flow again.
    p.surface.setEmissionEnabled(true);
    p.s.step(20);
    // 20 frames are a third of a second, which at 30 a second gives 10.
    EXPECT_NEAR(p.surface.particleCount(), 10, 1);

    // Stopped (the end of a run): nothing new, the live ones finish their lives.
    p.surface.stop();
    EXPECT_FALSE(p.surface.isPlaying());
    EXPECT_GT(p.surface.particleCount(), 0);
    p.s.step(59);
    EXPECT_GT(p.surface.particleCount(), 0) << "the youngest still lives";
    p.s.step();
    EXPECT_EQ(p.surface.particleCount(), 0);
    p.surface.play();
    p.s.step(20);
    EXPECT_NEAR(p.surface.particleCount(), 10, 1);
}

TEST(Particles, AOneShotSystemEmitsForItsDurationAndThenStops) {
    ParticleScene p;
    // The surface system has been playing since the scene loaded, so it is stopped and emptied
    // first; otherwise older particles could enter the count.
    p.surface.stop();
    p.surface.clear();
    p.surface.looping = false;
    p.surface.duration = 0.5f;
    // Living 5 s, no particle dies within the 60 frames stepped here, so the count equals the
    // number emitted: 30 * 0.5 = 15.
    p.surface.startLifetime = 5;
    p.surface.play();
    p.s.step(60);
    EXPECT_EQ(p.surface.particleCount(), 15) << "30 a second for half a second";
    EXPECT_FALSE(p.surface.isPlaying());
}

TEST(Particles, TimeScaleZeroFreezesParticlesAndEmission) {
    ParticleScene p;
    p.burst.emit(5);
    p.s.step(10);
    std::vector<Vec2> positions;
    for (int i = 0; i < 5; ++i) positions.push_back(p.burst.particle(i).position);
    const int surfaceCount = p.surface.particleCount();

    Time::setTimeScale(0);
    // 120 frames would be 2 s, four times the burst's lifetime, so any ageing at time scale 0
    // would empty the system.
    p.s.step(120);
    ASSERT_EQ(p.burst.particleCount(), 5) << "nobody ages while time stands still";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p.burst.particle(i).position, positions[static_cast<std::size_t>(i)]);
    EXPECT_EQ(p.surface.particleCount(), surfaceCount);

    Time::setTimeScale(1);
    p.s.step();
    EXPECT_NE(p.burst.particle(0).position, positions[0]);
    // 10 + 1 + 20 = 31 scaled frames pass the 30 of the lifetime; the 120 frozen ones do not
    // count.
    p.s.step(20);
    EXPECT_EQ(p.burst.particleCount(), 0);
}

TEST(Particles, DirectionFollowsTheObjectsTurnAndMirroring) {
    struct Case {
        const char* placement;
        float rotation;
        Vec3 scale;
        float direction;
        Vec2 velocity;
    };
    const Case cases[] = {
        {"plain, up", 0, {1, 1, 1}, 90, {0, 1}},
        {"turned a quarter", 90, {1, 1, 1}, 0, {0, 1}},
        {"mirrored vertically (a flipped runner)", 0, {1, -1, 1}, 90, {0, -1}},
        {"flattened to nothing: unturned", 0, {0, 0, 1}, 0, {1, 0}},
    };
    ParticleScene p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        p.burst.clear();
        // Without spread and with a single speed the velocity is exact and shows only the object's
        // turn and mirroring.
        p.burst.spread = 0;
        p.burst.startSpeed = 2;
        p.burst.direction = c.direction;
        p.burstObject.transform().setRotation(c.rotation);
        p.burstObject.transform().setLocalScale(c.scale);
        p.burst.emit(1);
        ASSERT_EQ(p.burst.particleCount(), 1);
        // The table holds unit directions, so they are multiplied by the start speed of 2. A scale
        // of 0 must not shrink the velocity or spoil it: the direction is then used as it is.
        EXPECT_NEAR(p.burst.particle(0).velocity.x, c.velocity.x * 2, 1e-4f);
        EXPECT_NEAR(p.burst.particle(0).velocity.y, c.velocity.y * 2, 1e-4f);
    }
    // Gravity bends the path downward.
    p.burstObject.transform().setRotation(0);
    p.burstObject.transform().setLocalScale({1, 1, 1});
    p.burst.clear();
    p.burst.direction = 0;
    p.burst.gravity = 6;
    p.burst.emit(1);
    p.s.step(6);
    // The particle sets off level, so its vertical speed comes from gravity alone: 6 frames are
    // 0.1 s, and 6 * 0.1 = 0.6 downward.
    EXPECT_NEAR(p.burst.particle(0).velocity.y, -0.6f, 1e-4f);
    EXPECT_LT(p.burst.particle(0).position.y, 0.0f);
}

TEST(Particles, LiveParticlesAreDrawnAsQuadsInTheStartColour) {
    ParticleScene p;
    FakeQueue queue;
    QueueGuard guard(queue); // over the engine's own renderer
    // The surface system would submit quads of its own, so it is silenced to leave exactly the
    // five of the burst.
    p.surface.stop();
    p.surface.clear();
    p.burstObject.transform().setPosition({3, 2, 0});
    p.burst.emit(5);
    // The queue gathers quads over all frames, so it is emptied right before the one step that is
    // examined.
    queue.world.clear();
    p.s.step();
    ASSERT_EQ(queue.world.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const auto& [quad, order] = queue.world[static_cast<std::size_t>(i)];
        const Vec2 at = p.burst.particle(i).position;
        EXPECT_EQ(order, 7);
        EXPECT_EQ(quad.color, (Color{1, 0.8f, 0, 1}));
        EXPECT_EQ(quad.texture, nullptr) << "no texture: a plain quad";
        // Counter-clockwise from bottom-left, 0.2 on a side, around the particle.
        EXPECT_NEAR(quad.corners[0].x, at.x - 0.1f, 1e-5f);
        EXPECT_NEAR(quad.corners[0].y, at.y - 0.1f, 1e-5f);
        EXPECT_NEAR(quad.corners[1].x, at.x + 0.1f, 1e-5f);
        EXPECT_NEAR(quad.corners[1].y, at.y - 0.1f, 1e-5f);
        EXPECT_NEAR(quad.corners[2].x, at.x + 0.1f, 1e-5f);
        EXPECT_NEAR(quad.corners[2].y, at.y + 0.1f, 1e-5f);
        EXPECT_NEAR(quad.corners[3].x, at.x - 0.1f, 1e-5f);
        EXPECT_NEAR(quad.corners[3].y, at.y + 0.1f, 1e-5f);
    }
    EXPECT_EQ(queue.screen, 0);

    // Fading out: alpha falls with age.
    p.burst.fadeOut = true;
    queue.world.clear();
    p.s.step(14); // age 15/60 of a 0.5 s life
    ASSERT_FALSE(queue.world.empty());
    // The queue now holds the quads of 14 frames, and the last one is from the newest. At 0.25 s
    // of a 0.5 s life half the alpha is left.
    EXPECT_NEAR(queue.world.back().quad.color.a, 0.5f, 1e-3f);

    // A deactivated system neither draws nor keeps its particles.
    p.burstObject.setActive(false);
    queue.world.clear();
    p.s.step();
    EXPECT_TRUE(queue.world.empty());
    p.burstObject.setActive(true);
    // Deactivating dropped the live particles, so switching the object on again starts from none.
    EXPECT_EQ(p.burst.particleCount(), 0);
}

TEST(Particles, BadRangesInASceneAreRefusedWithThePlace) {
    FixtureSession s("Plain");
    const auto file = s.dir / "bad.json";
    std::ofstream(file) << R"({ "objects": [ { "name": "Sparks", "components": [ { "type": "ParticleSystem",
        "fields": { "startSpeed": [3, 1] } } ] } ] })";
    try {
        s.engine().loadSceneFileNow(file);
        // Reached only when the load did not throw, which must fail the test, as the catch block
        // would never run.
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        // The message has to name the field as well as the fault, so that whoever edits the scene
        // can find the bad range.
        EXPECT_NE(std::string(e.what()).find("startSpeed"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("minimum is above its maximum"), std::string::npos) << e.what();
    }
}

} // namespace
