#pragma once
#include "platform/core/Engine.h"

#include <vector>

// The obstacle palette of a play scene; the palette that wakes last is the one in use.
class ColorList : public inv::Component {
public:
    static inline inv::Ref<ColorList> instance;
    std::vector<inv::Color> colorList;

    void Awake() override { instance = this; }
    void OnDestroy() override { instance = nullptr; }

    static void Register(inv::ComponentTypeBuilder<ColorList>& type) { type.field("colorList", &ColorList::colorList); }
};
