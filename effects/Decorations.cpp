/*
 * Animates decorations from the component callbacks: the spinners and the texture scroller advance
 * every frame by a rate times the frame's time, the pulse runs as a chain of tweens, and the
 * offset reset and the sprite pick act once at start. The per-frame rates therefore hold at any
 * frame rate. The scroller and the reset reach their material through imageMaterial and write the
 * same offset on it.
 */
#include "platform/core/FieldReflection.h"
#include "effects/Decorations.h"

#include "platform/animation/Tween.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Image.h"

void Rotate::onFrame() { transform().rotate({0, 0, speed * inv::Time::deltaTime()}); }

void Rotate::describe(inv::ComponentTypeBuilder<Rotate>& type) { type.field("speed", &Rotate::speed); }

void RotateBackground::onFrame() {
    // At speed 40, a tracked 350 and a frame of 0.5 s give 370, which reads back below as 10.
    const inv::Vec3 angles = currentRotation + inv::Vec3(0, 0, speed * inv::Time::deltaTime());
    transform().setEulerAngles(angles);
    // Read back in [0, 360), so the tracked angle never grows without bound.
    currentRotation = transform().eulerAngles();
}

void RotateBackground::describe(inv::ComponentTypeBuilder<RotateBackground>& type) {
    type.field("speed", &RotateBackground::speed);
}

void Scale::onStart() {
    // Both ends are fixed once, so repeated pulses do not compound: a start of 2 with scaleAmount
    // 1.5 swings between 2 and 3. A later change of scaleAmount has no effect, while speed is read
    // afresh for each leg.
    startScale = transform().localScale();
    endScale = startScale * scaleAmount;
    PerformScale();
}

// One cycle is two legs, out to endScale and back to startScale; each starts when the one before
// completes, and the second ends by calling this method again.
void Scale::PerformScale() {
    // Bound to this component: a pulse whose component goes ends without calling back into it.
    inv::Tween::scale(transform(), endScale, speed).setTarget(this).onComplete([this] {
        inv::Tween::scale(transform(), startScale, speed).setTarget(this).onComplete([this] { PerformScale(); });
    });
}

void Scale::describe(inv::ComponentTypeBuilder<Scale>& type) {
    type.field("speed", &Scale::speed).field("scaleAmount", &Scale::scaleAmount);
}

namespace {

// Null means there is nothing to scroll, so callers must test the result; `who` just names the
// component in the warning.
std::shared_ptr<inv::Material> imageMaterial(const inv::Component& c, const char* who) {
    auto* image = c.getComponent<inv::Image>();
    if (!image || !image->material) {
        inv::Log::warning(std::string(who) + " on '" + c.name() + "' has no UI image with a material: nothing scrolls");
        return nullptr;
    }
    return image->material;
}

} // namespace

void MaterialOffset::onStart() { material = imageMaterial(*this, "MaterialOffset"); }

void MaterialOffset::onFrame() {
    // Adds to whatever offset the material holds, so two scrollers on one material add up their
    // directions.
    if (material) material->mainTextureOffset += direction * inv::Time::deltaTime();
}

void MaterialOffset::describe(inv::ComponentTypeBuilder<MaterialOffset>& type) {
    type.field("direction", &MaterialOffset::direction);
}

void ResetOffset::onStart() {
    if (auto m = imageMaterial(*this, "ResetOffset")) m->mainTextureOffset = {0, 0};
}

void ResetOffset::describe(inv::ComponentTypeBuilder<ResetOffset>&) {}

void RandomGradient::onStart() {
    spriteRenderer = getComponent<inv::SpriteRenderer>();
    if (!spriteRenderer) {
        inv::Log::warning("RandomGradient on '" + name() + "' has no sprite renderer");
        return;
    }
    // An empty list has no valid index, so it must be turned away before the draw.
    if (gradients.empty()) {
        inv::Log::warning("RandomGradient on '" + name() + "' has no gradients to choose from: its sprite stays");
        return;
    }
    spriteRenderer->sprite = gradients[static_cast<std::size_t>(inv::Random::range(0, static_cast<int>(gradients.size())))];
}

void RandomGradient::describe(inv::ComponentTypeBuilder<RandomGradient>& type) {
    type.field("gradients", &RandomGradient::gradients);
}
