#pragma once
// A button: a Selectable that runs its click event when a pointer goes down and up on it.
// Scene fields: those of Selectable, and "onClick" (bindings, run in their order, then the
// listeners added in code). Code may add listeners or give the button a new event:
//     button->onClick = inv::Event{};            // drops the scene's bindings and every listener
//     button->onClick.addListener([this] { ... });

#include "platform/ui/Selectable.h"

namespace inv {

class Button final : public Selectable, public PointerClickHandler {
public:
    Event onClick;

    void onPointerClick(PointerEventData& data) override;
    // Clicks the button as a tap would (when it is active and interactable).
    void press();

    static void describe(ComponentTypeBuilder<Button>& type);
};

} // namespace inv
