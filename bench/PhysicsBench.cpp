// What one physics step costs: 60 awake bodies in piles on a floor, stepped by the engine's frame (one
// fixed step per frame), and the same number of static colliders that code moves every frame.

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/Physics.h"

#include <benchmark/benchmark.h>

namespace {

void buildFloor(inv::Engine& engine) {
    inv::SceneObject& floor = engine.createObject("Floor");
    floor.transform().setPosition({0, -0.5f, 0});
    floor.addComponent<inv::BoxCollider>().setSize({60, 1});
}

void BM_PhysicsStepWithRestingBodies(benchmark::State& state) {
    inv::Log::setEchoToStderr(false);
    inv::Engine engine;
    buildFloor(engine);
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        inv::SceneObject& o = engine.createObject("Box");
        // Six piles of ten, so the bodies keep pressing on each other and on the floor.
        o.transform().setPosition({-15.0f + 6.0f * static_cast<float>(i % 6), 0.5f + 1.05f * static_cast<float>(i / 6), 0});
        auto& body = o.addComponent<inv::RigidBody>();
        body.setSleepingAllowed(false);
        o.addComponent<inv::BoxCollider>();
    }
    for (int i = 0; i < 120; ++i) engine.frame(1.0 / 60.0); // the piles settle
    for (auto _ : state) engine.frame(1.0 / 60.0);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PhysicsStepWithRestingBodies)->Arg(60)->Unit(benchmark::kMicrosecond);

// Static colliders that code moves: the step finds them by their transforms' change counts.
class Slider : public inv::Component {
public:
    float phase = 0;
    void onFrame() override {
        phase += 0.01f;
        inv::Vec3 p = transform().localPosition();
        p.x = phase;
        transform().setLocalPosition(p);
    }
};

void BM_PhysicsStepWithMovedStaticColliders(benchmark::State& state) {
    inv::Log::setEchoToStderr(false);
    inv::Engine engine;
    buildFloor(engine);
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        inv::SceneObject& o = engine.createObject("Slider");
        o.transform().setPosition({0, 3.0f + 2.0f * static_cast<float>(i), 0});
        o.addComponent<inv::BoxCollider>().setIsTrigger(true);
        o.addComponent<Slider>();
    }
    engine.frame(1.0 / 60.0);
    for (auto _ : state) engine.frame(1.0 / 60.0);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PhysicsStepWithMovedStaticColliders)->Arg(60)->Unit(benchmark::kMicrosecond);

} // namespace


