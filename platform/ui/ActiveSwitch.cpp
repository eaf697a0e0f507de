#include "platform/core/FieldReflection.h"
#include "platform/ui/ActiveSwitch.h"

namespace inv {

void ActiveSwitch::SetActive(bool active) { sceneObject().setActive(active); }
void ActiveSwitch::Toggle() { sceneObject().setActive(!sceneObject().activeSelf()); }

void ActiveSwitch::describe(ComponentTypeBuilder<ActiveSwitch>& type) {
    type.method("SetActive", &ActiveSwitch::SetActive).method("Toggle", &ActiveSwitch::Toggle);
}

} // namespace inv
