// What the effects cost per frame: particle systems in steady state (moved,
// emitted by rate and drawn into a queue that only counts) and running tweens.
// "allocs_per_frame" counts heap allocations made inside the timed frames.

#include "platform/core/Engine.h"
#include "platform/render/Graphics.h"
#include "platform/core/Log.h"
#include "platform/render/ParticleSystem.h"
#include "platform/animation/Tween.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

namespace {
std::size_t g_allocations = 0;
} // namespace

// g++ takes the malloc inside this for a mismatch with the free below; they are a matched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    ++g_allocations;
    // malloc(0) may return null, which would look like a failure, so an empty request asks for one
    // byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class CountingQueue : public inv::RenderQueue {
public:
    std::size_t quads = 0;
    void submitWorld(const inv::DrawQuad&, int) override { ++quads; }
    void submitScreen(const inv::DrawQuad&, int) override { ++quads; }
};

void BM_ParticlesSteadyState(benchmark::State& state) {
    inv::Log::setEchoToStderr(false);
    inv::Engine engine;
    CountingQueue queue;
    inv::RenderQueue* previous = inv::RenderQueue::current();
    inv::RenderQueue::setCurrent(&queue);
    const int systems = static_cast<int>(state.range(0));
    for (int i = 0; i < systems; ++i) {
        auto& ps = engine.createObject("Sparks").addComponent<inv::ParticleSystem>();
        ps.maxParticles = 100;
        ps.emissionRate = 100;
        ps.startLifetime = inv::FloatRange(0.8f, 1.0f);
        ps.startSpeed = inv::FloatRange(1, 3);
        ps.gravity = 2;
    }
    for (int i = 0; i < 120; ++i) engine.frame(1.0 / 60.0); // fill the pools
    const std::size_t allocationsBefore = g_allocations;
    for (auto _ : state) engine.frame(1.0 / 60.0);
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations - allocationsBefore) / frames;
    state.counters["quads_per_frame"] = static_cast<double>(queue.quads) / (frames + 120);
    inv::RenderQueue::setCurrent(previous);
}
BENCHMARK(BM_ParticlesSteadyState)->Arg(10)->Unit(benchmark::kMicrosecond);

// Tweens that run for the whole measurement.
void BM_TweensRunning(benchmark::State& state) {
    inv::Log::setEchoToStderr(false);
    inv::Engine engine;
    const int count = static_cast<int>(state.range(0));
    std::vector<float> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        float* v = &values[static_cast<std::size_t>(i)];
        inv::Tween::to([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 1e6f);
    }
    engine.frame(1.0 / 60.0);
    const std::size_t allocationsBefore = g_allocations;
    for (auto _ : state) engine.frame(1.0 / 60.0);
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocations - allocationsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TweensRunning)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Chains that restart every frame (zero-length links), the worst case for making tweens.
void BM_TweenChainsRestartingEveryFrame(benchmark::State& state) {
    inv::Log::setEchoToStderr(false);
    inv::Engine engine;
    const int count = static_cast<int>(state.range(0));
    std::vector<float> values(static_cast<std::size_t>(count));
    struct Chain {
        static void link(float* v) {
            inv::Tween::to([v] { return *v; }, [v](float x) { *v = x; }, *v + 1, 0).onComplete([v] { link(v); });
        }
    };
    for (int i = 0; i < count; ++i) Chain::link(&values[static_cast<std::size_t>(i)]);
    engine.frame(1.0 / 60.0);
    for (auto _ : state) engine.frame(1.0 / 60.0);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TweenChainsRestartingEveryFrame)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace


