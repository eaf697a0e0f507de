/*
 * Runs the hint as a cycle: waking finds the fade group and switches the object off, and each
 * later activation starts a fade whose end switches it off again.
 */
#include "platform/core/FieldReflection.h"
#include "frontend/Tooltip.h"

#include "platform/animation/Tween.h"
#include "platform/ui/Canvas.h"

#include <stdexcept>

void Tooltip::onWake() {
    group = getComponentInChildren<inv::CanvasGroup>();
    instance = this;
    // Hidden whatever the scene data says, until a locked level asks for it.
    sceneObject().setActive(false);
}

void Tooltip::onEnable() {
    inv::CanvasGroup* g = group.get();
    if (!g) throw std::runtime_error("the lock hint '" + sceneObject().name() + "' has no canvas group to fade");
    // The last fade left the alpha at 0, so without this a second activation would show nothing.
    g->alpha = 1;
    // The callbacks outlive this call, so they hold references and check them at each use.
    inv::Ref<inv::CanvasGroup> faded = g;
    inv::Ref<Tooltip> self = this;
    inv::Tween::to([faded] { return faded.get() ? faded.get()->alpha : 0.0f; },
                   [faded](float a) {
                       if (inv::CanvasGroup* c = faded.get()) c->alpha = a;
                   },
                   0.0f, 2.0f)
        .setTarget(&sceneObject())
        .onComplete([self] {
            if (Tooltip* t = self.get()) t->sceneObject().setActive(false);
        });
}

void Tooltip::onDestroy() { instance = nullptr; }

void Tooltip::describe(inv::ComponentTypeBuilder<Tooltip>&) {}
