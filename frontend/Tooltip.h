#pragma once
// The lock hint: hidden until something activates its object; each activation shows it at full
// opacity and fades it out over 2 s of game time, after which it hides itself again.

#include "platform/core/Engine.h"

namespace inv {
class CanvasGroup;
}

class Tooltip : public inv::Component {
public:
    // The hint of the current scene: set when it wakes, emptied when it goes.
    static inline inv::Ref<Tooltip> instance;

    void onWake() override;
    void onEnable() override;
    void onDestroy() override;

    static void describe(inv::ComponentTypeBuilder<Tooltip>& type);

private:
    inv::Ref<inv::CanvasGroup> group;
};
