#pragma once
// Shows and hides its own object from a button binding, for menus that open one panel over
// another: {"target": "shopPanel", "component": "ActiveSwitch", "method": "setActive", "arg": true}.

#include "platform/core/Engine.h"

namespace inv {

class ActiveSwitch final : public Component {
public:
    void setActive(bool active);
    void toggle();
    static void describe(ComponentTypeBuilder<ActiveSwitch>& type);
};

} // namespace inv
