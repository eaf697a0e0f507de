// What one frame of the engine costs for a scene of 1,000 objects, each with
// a small per-frame component, stepped by the same frame function as the game.

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

class Bobber : public inv::Component {
public:
    float phase = 0;
    void onFrame() override {
        phase += inv::Time::deltaTime();
        inv::Vec3 p = transform().localPosition();
        p.y = 0.1f * std::sin(phase);
        transform().setLocalPosition(p);
    }
};

void BM_FrameWithPerFrameComponents(benchmark::State& state) {
    inv::Log::setEchoToStderr(false);
    inv::Engine engine;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        inv::SceneObject& o = engine.createObject("Bobber " + std::to_string(i));
        o.transform().setLocalPosition({static_cast<float>(i % 40), static_cast<float>(i / 40), 0});
        o.addComponent<Bobber>().phase = 0.01f * static_cast<float>(i);
    }
    engine.frame(1.0 / 60.0); // starts everything
    for (auto _ : state) engine.frame(1.0 / 60.0);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["us_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithPerFrameComponents)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same with components that have no per-frame handler: the walk skips them.
void BM_FrameWithIdleComponents(benchmark::State& state) {
    inv::Log::setEchoToStderr(false);
    inv::Engine engine;
    for (int i = 0; i < 1000; ++i) engine.createObject("Idle").addComponent<inv::Component>();
    engine.frame(1.0 / 60.0);
    for (auto _ : state) engine.frame(1.0 / 60.0);
}
BENCHMARK(BM_FrameWithIdleComponents)->Unit(benchmark::kMicrosecond);

} // namespace


