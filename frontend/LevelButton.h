#pragma once
// A level button of the main menu. Every level unlocks once the stored best score reaches 500:
// an unlocked button keeps its colour, pulses (its Glow) and loads its level on a click; a
// locked one takes `disabledColor` as its normal colour, does not pulse and shows the lock hint.
// Its padlock (`lockImage`, optional) shows exactly while it is locked.

#include "platform/core/Engine.h"
#include "platform/ui/Selectable.h"

#include <vector>

namespace inv {
class Button;
}
class Glow;

class LevelButton : public inv::Component {
public:
    int level = 0;
    inv::Color disabledColor;
    inv::Ref<inv::SceneObject> lockImage;

    void onStart() override;
    void onDestroy() override;
    void CheckLevel();

    static void describe(inv::ComponentTypeBuilder<LevelButton>& type);

private:
    inv::Ref<inv::Button> button;
    inv::ColorBlock colorBlock;
    inv::Color startColor;
    inv::Ref<Glow> glow;
    std::vector<inv::Event::ListenerId> added_;
};
