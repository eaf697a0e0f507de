#pragma once
#include "platform/core/Engine.h"

#include <vector>

// The obstacle palette of a play scene; the palette that wakes last is the one in use.
class ColorList : public inv::Component {
public:
    static inline inv::Ref<ColorList> instance;
    std::vector<inv::Color> colorList;

    void onWake() override { instance = this; }
    void onDestroy() override { instance = nullptr; }

    static void describe(inv::ComponentTypeBuilder<ColorList>& type);
};
