#include "platform/render/Renderer.h"

#include "platform/render/RenderModule.h"

namespace inv {

Renderer::~Renderer() {
    if (module_) module_->removeRenderer(this);
}

void Renderer::Awake() {
    if (RenderModule* m = RenderModule::current()) m->addRenderer(this);
}

void Renderer::OnDestroy() {
    if (module_) module_->removeRenderer(this);
}

void Renderer::Register(ComponentTypeBuilder<Renderer>& type) { type.field("sortingOrder", &Renderer::sortingOrder); }

} // namespace inv
