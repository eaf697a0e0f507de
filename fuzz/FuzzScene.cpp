// Scene and template loader: any bytes as a scene file, loaded and run for two frames,
// so what gets past the loader also meets physics, particles and the renderer's queue.
// Built again as scene_steps with INVERTIA_FUZZ_SCENE_FRAMES=60: a second of play, so physics
// meets what takes many steps (bodies falling into piles, stacks, contacts beginning and ending).
// Templates come from the test fixtures ({"prefab": "Prefabs/Crate"}). The interface
// components stay out of it: fuzz_text_layout covers what labels make of any text.

#include "platform/animation/Registration.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/SceneFile.h"
#include "platform/physics/Registration.h"
#include "platform/render/Registration.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#ifndef INVERTIA_FUZZ_SCENE_FRAMES
#define INVERTIA_FUZZ_SCENE_FRAMES 2
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file = "/dev/shm/invertia-fuzz-scene-" + std::to_string(INVERTIA_FUZZ_SCENE_FRAMES) +
                                    "-" + std::to_string(::getpid()) + ".json";
    // Never destroyed: at exit the engine would outlive the pools it draws on.
    static inv::Engine* engine = [] {
        inv::Log::setEchoToStderr(false);
        inv::registerPhysics();
        inv::registerRender();
        inv::registerAnimation();
        inv::EngineConfig config;
        config.headless = true;
        config.resourceDir = INVERTIA_FUZZ_FIXTURES;
        return new inv::Engine(config);
    }();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        engine->loadSceneFileNow(file);
        for (int i = 0; i < INVERTIA_FUZZ_SCENE_FRAMES; ++i) engine->frame(1.0 / 60.0);
    } catch (const inv::SceneError&) {
        // A clear error is the right answer to a bad file.
    }
    inv::Log::clearHistory();
    return 0;
}
