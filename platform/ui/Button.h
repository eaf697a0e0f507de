#pragma once
// A button: a Selectable that runs its click event when a pointer goes down and up on it.
// Scene fields: those of Selectable, and "onClick" (bindings, run in their order, then the
// listeners added in code). Code may add listeners or give the button a new event:
//     button->onClick = inv::Event{};            // drops the scene's bindings and every listener
//     button->onClick.AddListener([this] { ... });

#include "platform/ui/Selectable.h"

namespace inv {

class Button final : public Selectable, public IPointerClickHandler {
public:
    Event onClick;

    void OnPointerClick(PointerEventData& data) override;
    // Clicks the button as a tap would (when it is active and interactable).
    void Press();

    static void Register(ComponentTypeBuilder<Button>& type);
};

} // namespace inv
