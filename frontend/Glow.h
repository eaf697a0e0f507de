#pragma once
// The pulse of an unlocked level button: its normal colour to white and back, each half `speed`
// seconds, as a chain of one-shot colour tweens. Switching a glow off (or hiding it) completes
// and kills every running tween of the game, as the menu's other animations expect.

#include "platform/core/Engine.h"
#include "platform/ui/Selectable.h"

namespace inv {
class Button;
}

class Glow : public inv::Component {
public:
    float speed = 0;

    void onStart() override;
    void onDisable() override;

    static void describe(inv::ComponentTypeBuilder<Glow>& type);

private:
    void PerformGlow();
    void handBlock();

    inv::Color startColor;
    inv::Ref<inv::Button> button;
    inv::ColorBlock colorBlock;
};
