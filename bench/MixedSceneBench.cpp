// One physics step and one drawn frame for a play-like scene: 200 sprites,
// 60 dynamic bodies tumbling onto a floor and 5 particle systems emitting,
// headless (quads collected, as every headless frame is) and rasterised (as a
// headless screenshot or a window on SDL's software renderer draws it).

#include "platform/render/Camera.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/ParticleSystem.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/RenderModule.h"
#include "platform/render/SpriteRenderer.h"

#include <benchmark/benchmark.h>

namespace {

// The grids below divide these counts by fixed column numbers: 200 sprites make 10 rows of 20, 60
// bodies make 5 rows of 12. A larger count adds rows upwards, not columns.
constexpr int kSprites = 200, kBodies = 60, kParticleSystems = 5;

void buildScene(inv::Engine& engine) {
    inv::SceneObject& cam = engine.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -10});
    cam.addComponent<inv::Camera>().orthographicSize = 7;

    const char* sprites[] = {"Sprites/Coin", "Sprites/Floor", "Sprites/Obstacle", "Sprites/Fireball"};
    for (int i = 0; i < kSprites; ++i) {
        inv::SceneObject& o = engine.createObject("Sprite");
        o.transform().setPosition({-11.0f + static_cast<float>(i % 20) * 1.1f, -5.0f + static_cast<float>(i / 20), 0});
        auto& sr = o.addComponent<inv::SpriteRenderer>();
        // Picture and sorting order cycle with periods 4 and 3, so neighbours in a row differ in
        // both and a pairing comes back only every 12 sprites.
        sr.sprite = inv::defaultSprite(sprites[i % 4]);
        sr.sortingOrder = i % 3;
    }

    inv::SceneObject& floor = engine.createObject("Floor");
    floor.transform().setPosition({0, -6.5f, 0});
    floor.addComponent<inv::BoxCollider>().setSize({40, 1});
    // Columns are 1.5 apart and rows 1.2, while a 0.8 box has a diagonal of about 1.13, so no two
    // boxes overlap at the start whatever their rotation. The lowest row starts at y = 0, above
    // the floor's top at -6, so the bodies have a drop ahead of them.
    for (int i = 0; i < kBodies; ++i) {
        inv::SceneObject& b = engine.createObject("Body");
        b.transform().setPosition({-9.0f + static_cast<float>(i % 12) * 1.5f, static_cast<float>(i / 12) * 1.2f, 0});
        b.transform().setRotation(static_cast<float>(i * 17 % 45));
        b.addComponent<inv::RigidBody>();
        b.addComponent<inv::BoxCollider>().setSize({0.8f, 0.8f});
    }
    for (int i = 0; i < kParticleSystems; ++i) {
        inv::SceneObject& p = engine.createObject("Particles");
        p.transform().setPosition({-8.0f + 4.0f * static_cast<float>(i), 3, 0});
        auto& ps = p.addComponent<inv::ParticleSystem>();
        // At 30 a second, 60 particles take two seconds to emit, which is what the 120 warm-up
        // frames last.
        ps.emissionRate = 30;
        ps.maxParticles = 60;
        ps.play();
    }
}

void warmUp(inv::Engine& engine) {
    inv::Log::setEchoToStderr(false);
    buildScene(engine);
    for (int i = 0; i < 120; ++i) engine.frame(1.0 / 60.0); // bodies fall, particles fill their pools
}

// Call it after the timing loop, when the iterations have been counted. The inverted rate is
// seconds / (iterations * 1e-6): 1000 iterations in 0.5 s give 500.
void perFrame(benchmark::State& state) {
    state.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MixedScene_PhysicsStep(benchmark::State& state) {
    inv::Engine engine;
    warmUp(engine);
    inv::PhysicsWorld* physics = engine.module<inv::PhysicsWorld>();
    // Stepping the module directly leaves the rest of the engine's frame out of the figure. The
    // world carries over from one iteration to the next, so the bodies go on from where warmUp
    // left them.
    for (auto _ : state) physics->fixedStep(1.0f / 60.0f);
    perFrame(state);
}
BENCHMARK(BM_MixedScene_PhysicsStep)->Unit(benchmark::kMicrosecond);

void BM_MixedScene_FrameHeadless(benchmark::State& state) {
    inv::Engine engine;
    warmUp(engine);
    for (auto _ : state) engine.frame(1.0 / 60.0);
    perFrame(state);
}
BENCHMARK(BM_MixedScene_FrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_MixedScene_FrameRasterised(benchmark::State& state) {
    inv::Engine engine;
    warmUp(engine);
    auto* renderer = engine.module<inv::RenderModule>();
    int w = 0, h = 0;
    for (auto _ : state) {
        engine.frame(1.0 / 60.0);
        // Rasterising follows the frame whose quads it draws; using the pixel pointer keeps the
        // compiler from dropping the result. The time beyond BM_MixedScene_FrameHeadless is
        // roughly the cost of rasterising.
        benchmark::DoNotOptimize(renderer->rasterise(w, h).data());
    }
    perFrame(state);
}
BENCHMARK(BM_MixedScene_FrameRasterised)->Unit(benchmark::kMicrosecond);

} // namespace


