#include "platform/core/FieldReflection.h"
#include "platform/ui/Button.h"

namespace inv {

void Button::onPointerClick(PointerEventData&) { press(); }

void Button::press() {
    if (!isActiveAndEnabled() || !isInteractable()) return;
    // A copy of the event: a handler may replace the button's event (or remove the button) while it runs.
    const Event event = onClick;
    Engine::callHandler(*this, "onClick", [&] { event.invoke(); });
}

void Button::describe(ComponentTypeBuilder<Button>& type) {
    type.inherit<Selectable>().field("onClick", &Button::onClick);
}

} // namespace inv

