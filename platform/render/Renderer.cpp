/*
 * Registers a renderer with the running render module on waking and takes it out again on destroy
 * or deletion.
 */
#include "platform/core/FieldReflection.h"
#include "platform/render/Renderer.h"

#include "platform/render/RenderModule.h"

namespace inv {

Renderer::~Renderer() {
    // Also reached when a subclass's onDestroy skips the base call, which would otherwise leave
    // the module's raw pointer dangling.
    if (module_) module_->removeRenderer(this);
}

void Renderer::onWake() {
    if (RenderModule* m = RenderModule::current()) m->addRenderer(this);
}

void Renderer::onDestroy() {
    if (module_) module_->removeRenderer(this);
}

void Renderer::describe(ComponentTypeBuilder<Renderer>& type) { type.field("sortingOrder", &Renderer::sortingOrder); }

} // namespace inv
