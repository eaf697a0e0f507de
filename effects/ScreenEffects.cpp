#include "platform/core/FieldReflection.h"
#include "effects/ScreenEffects.h"

#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"

#include <cmath>
#include <string>

void SimpleBlit::onEnable() {
    camera_ = getComponent<inv::Camera>();
    if (!camera_) {
        inv::Log::warning("SimpleBlit on '" + name() + "' has no camera on its object: no pass");
        return;
    }
    pass_.material = TransitionMaterial;
    camera_->addPostProcess(&pass_);
}

void SimpleBlit::onDisable() {
    if (inv::Camera* cam = camera_.get()) cam->removePostProcess(&pass_);
    camera_ = nullptr;
}

// The material may be changed by code at any time; the pass draws through the present one.
void SimpleBlit::onFrame() { pass_.material = TransitionMaterial; }

void SimpleBlit::describe(inv::ComponentTypeBuilder<SimpleBlit>& type) {
    type.field("TransitionMaterial", &SimpleBlit::TransitionMaterial);
}

void FPSCounter::onFrame() {
    const float frameTime = inv::Time::unscaledDeltaTime();
    // A 32-bit division on purpose: the float nearest 1/60 s gives 59.999996, shown as 59.
    const float rate = 1.0f / frameTime;
    // A frame of no time has no rate (and a rate beyond a whole number's range cannot be shown):
    // the label keeps the last one rather than showing garbage.
    if (!(frameTime > 0.0f) || !(rate < 2147483647.0f)) return;
    avgFrameRate = static_cast<int>(rate);
    if (display_Text) display_Text->setText(std::to_string(avgFrameRate) + " FPS");
}

void FPSCounter::describe(inv::ComponentTypeBuilder<FPSCounter>& type) {
    type.field("avgFrameRate", &FPSCounter::avgFrameRate).field("display_Text", &FPSCounter::display_Text);
}

void EditMultipleTemplates::onValidate() {
    inv::Log::info("Executing");
    inv::Transform& t = transform();
    for (int i = 0; i < t.childCount(); ++i) {
        inv::Transform* child = t.getChild(i);
        if (child->childCount() == 0) {
            inv::Log::warning("EditMultipleTemplates: '" + child->sceneObject().name() + "' has no part to align");
            continue;
        }
        transformToEdit = child->getChild(0);
        const inv::Vec3 p = transformToEdit->localPosition();
        transformToEdit->setLocalPosition({p.x, yPosition, 0});
    }
}

void EditMultipleTemplates::describe(inv::ComponentTypeBuilder<EditMultipleTemplates>& type) {
    type.field("yPosition", &EditMultipleTemplates::yPosition);
}
