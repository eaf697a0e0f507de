// What one drawn frame costs with 200 sprites in view: headless (collected
// only, as every headless frame is), rasterised by our software rasteriser (a
// headless screenshot, or a window on SDL's software renderer), and through
// an SDL window with a GL renderer (SDL_VIDEODRIVER=offscreen: Mesa's llvmpipe,
// so a graphics card would do better). Also counts heap allocations per frame.

#include "platform/render/Camera.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/RenderModule.h"
#include "platform/render/SdlRenderer.h"
#include "platform/render/SpriteRenderer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}

// Counting every allocation of the process; malloc and free stand behind new and delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kSprites = 200;

// A camera and 200 sprites of four textures spread over the view, some turned and tinted.
void buildScene(inv::Engine& engine) {
    inv::SceneObject& cam = engine.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -10});
    cam.addComponent<inv::Camera>();
    const char* sprites[] = {"Sprites/Coin", "Sprites/Floor", "Sprites/Obstacle", "Sprites/Square"};
    for (int i = 0; i < kSprites; ++i) {
        inv::SceneObject& o = engine.createObject("Sprite");
        o.transform().setPosition({-8.0f + static_cast<float>(i % 20) * 0.85f, -4.5f + static_cast<float>(i / 20) * 1.0f, 0});
        o.transform().setRotation(static_cast<float>((i * 37) % 90));
        auto& sr = o.addComponent<inv::SpriteRenderer>();
        sr.sprite = inv::defaultSprite(sprites[i % 4]);
        sr.color = {1, 1 - 0.003f * static_cast<float>(i), 1, i % 7 == 0 ? 0.5f : 1.0f};
        sr.sortingOrder = i % 3;
    }
}

void reportFrames(benchmark::State& state, std::uint64_t allocationsBefore) {
    const auto allocations = g_allocations.load() - allocationsBefore;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Frame200Sprites_Collected(benchmark::State& state) {
    inv::Log::setEchoToStderr(false);
    inv::Engine engine;
    buildScene(engine);
    for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60.0);
    if (engine.module<inv::RenderModule>()->frame().world.size() != kSprites) state.SkipWithError("sprites not drawn");
    const auto before = g_allocations.load();
    for (auto _ : state) engine.frame(1.0 / 60.0);
    reportFrames(state, before);
}
BENCHMARK(BM_Frame200Sprites_Collected)->Unit(benchmark::kMicrosecond);

void BM_Frame200Sprites_SoftwareRasterised(benchmark::State& state) {
    inv::Log::setEchoToStderr(false);
    inv::Engine engine;
    buildScene(engine);
    auto* renderer = engine.module<inv::RenderModule>();
    int w = 0, h = 0;
    for (int i = 0; i < 3; ++i) {
        engine.frame(1.0 / 60.0);
        renderer->rasterise(w, h);
    }
    const auto before = g_allocations.load();
    for (auto _ : state) {
        engine.frame(1.0 / 60.0);
        benchmark::DoNotOptimize(renderer->rasterise(w, h).data());
    }
    reportFrames(state, before);
}
BENCHMARK(BM_Frame200Sprites_SoftwareRasterised)->Unit(benchmark::kMicrosecond);

// A hidden window on an SDL video driver picked by name; each frame drawn and presented.
void windowFrames(benchmark::State& state, const char* driver) {
    inv::Log::setEchoToStderr(false);
    setenv("SDL_VIDEODRIVER", driver, 1); // the dummy driver only offers itself when asked for by name here
    if (SDL_VideoInit(driver) != 0) {
        state.SkipWithError((std::string("no ") + driver + " video: " + SDL_GetError()).c_str());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_HIDDEN);
    SDL_Renderer* sdlRenderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
    if (!sdlRenderer && window) sdlRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdlRenderer) {
        state.SkipWithError((std::string("no window: ") + SDL_GetError()).c_str());
        if (window) SDL_DestroyWindow(window);
        SDL_VideoQuit();
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdlRenderer, &info);
    state.SetLabel(std::string(driver) + " / " + info.name);
    {
        inv::Engine engine;
        buildScene(engine);
        auto* renderer = engine.module<inv::RenderModule>();
        renderer->attachCanvas(inv::SdlCanvas::forWindow(sdlRenderer, 1280, 720));
        for (int i = 0; i < 3; ++i) {
            engine.frame(1.0 / 60.0);
            renderer->present();
        }
        const auto before = g_allocations.load();
        for (auto _ : state) {
            engine.frame(1.0 / 60.0);
            renderer->present();
        }
        reportFrames(state, before);
        renderer->detachCanvas();
    }
    SDL_DestroyRenderer(sdlRenderer);
    SDL_DestroyWindow(window);
    SDL_VideoQuit();
}

void BM_Frame200Sprites_WindowOffscreenGL(benchmark::State& state) { windowFrames(state, "offscreen"); }
BENCHMARK(BM_Frame200Sprites_WindowOffscreenGL)->Unit(benchmark::kMicrosecond);

void BM_Frame200Sprites_WindowSoftware(benchmark::State& state) { windowFrames(state, "dummy"); }
BENCHMARK(BM_Frame200Sprites_WindowSoftware)->Unit(benchmark::kMicrosecond);

} // namespace


