/*
 * Pulses a button by tweening the normal colour in its own colour block and pushing that block to
 * the button on each update. PerformGlow runs one tween to white and one back, and the end of the
 * second calls it again. The callbacks hold a reference instead of `this`, so once the component
 * is gone they do nothing and the chain stops.
 */
#include "platform/core/FieldReflection.h"
#include "frontend/Glow.h"

#include "platform/animation/Tween.h"
#include "platform/ui/Button.h"

#include <stdexcept>

void Glow::onStart() {
    inv::Button* b = getComponent<inv::Button>();
    if (!b) throw std::runtime_error("the glow on '" + sceneObject().name() + "' has no button");
    button = b;
    colorBlock = b->colors();
    // Kept apart because the tweens overwrite the block's normal colour, and the way back needs
    // the original.
    startColor = colorBlock.normalColor;
    PerformGlow();
}

void Glow::handBlock() {
    // Writes the whole block as read at start, so colours set on the button elsewhere are replaced
    // at the next update.
    if (inv::Button* b = button.get()) b->setColors(colorBlock);
}

void Glow::PerformGlow() {
    inv::Ref<Glow> self = this;
    auto read = [self] { return self.get() ? self.get()->colorBlock.normalColor : inv::Color::white(); };
    auto write = [self](inv::Color c) {
        if (Glow* g = self.get()) g->colorBlock.normalColor = c;
    };
    auto update = [self] {
        if (Glow* g = self.get()) g->handBlock();
    };
    inv::Tween::to(read, write, inv::Color::white(), speed)
        .onUpdate(update)
        .onComplete([self, read, write, update] {
            Glow* g = self.get();
            if (!g) return;
            inv::Tween::to(read, write, g->startColor, g->speed).onUpdate(update).onComplete([self] {
                if (Glow* again = self.get()) again->PerformGlow();
            });
        });
}

void Glow::onDisable() {
    // Every tween of the game, not only this pulse: the menu's animations end with it.
    if (inv::Engine::currentOrNull()) inv::Tween::killAll(true);
}

void Glow::describe(inv::ComponentTypeBuilder<Glow>& type) { type.field("speed", &Glow::speed); }
