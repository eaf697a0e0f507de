#include "platform/core/FieldReflection.h"
#include "platform/ui/ActiveSwitch.h"

namespace inv {

void ActiveSwitch::setActive(bool active) { sceneObject().setActive(active); }
void ActiveSwitch::toggle() { sceneObject().setActive(!sceneObject().activeSelf()); }

void ActiveSwitch::describe(ComponentTypeBuilder<ActiveSwitch>& type) {
    type.method("setActive", &ActiveSwitch::setActive).method("toggle", &ActiveSwitch::toggle);
}

} // namespace inv
