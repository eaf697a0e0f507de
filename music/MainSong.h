#pragma once
// Keeps the music object across scene loads: the first one that wakes stays, a later copy
// brought by a scene load removes its own object.

#include "platform/core/Engine.h"

class MainSong : public inv::Component {
public:
    static inline inv::Ref<MainSong> instance;

    void onWake() override;

    static void describe(inv::ComponentTypeBuilder<MainSong>& type);
};
