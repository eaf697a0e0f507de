// TEMPORARY STAND-IN, TO BE DELETED WHEN THE RENDERER IS MERGED.
//
// The particle system draws through RenderQueue::current() and loads its
// texture field through FieldOps<std::shared_ptr<Texture>>; the renderer
// defines both. Until it lands, these weak definitions let every executable
// link (the game, the tests, the benchmarks). They are weak, so the renderer's
// own definitions replace them without a clash even before this file goes.

#include "Graphics.h"

namespace inv {

namespace {
RenderQueue* g_standInQueue = nullptr;
} // namespace

__attribute__((weak)) RenderQueue* RenderQueue::current() { return g_standInQueue; }

__attribute__((weak)) void RenderQueue::setCurrent(RenderQueue* queue) { g_standInQueue = queue; }

__attribute__((weak)) void FieldOps<std::shared_ptr<Texture>>::load(std::shared_ptr<Texture>&, const Json& j,
                                                                     LoadContext&) {
    throw FieldError("textures can't be loaded in this build (no renderer): " + j.dump());
}

} // namespace inv
