#include "platform/ui/Button.h"

namespace inv {

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    // A copy of the event: a handler may replace the button's event (or remove the button) while it runs.
    const Event event = onClick;
    Engine::callHandler(*this, "onClick", [&] { event.Invoke(); });
}

void Button::Register(ComponentTypeBuilder<Button>& type) {
    type.inherit<Selectable>().field("onClick", &Button::onClick);
}

} // namespace inv

