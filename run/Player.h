#pragma once
// The runner. Its class-wide fields are the run state that the track, the
// coins, the buttons and the advert routine share; they live for the whole
// process and a scene reload never resets them.

#include "platform/Engine.h"

#include <cstdint>
#include <string>

class Player : public inv::Component {
public:
    // ---- run state ----
    static inline bool alive = false;
    static inline bool flip = false;
    static inline float score = 0.0f;
    static inline bool playSound = false;
    static inline bool paused = false;
    static inline inv::Ref<inv::Transform> playerTransform;
    static inline std::int32_t coinsCollected = 0;
    static inline const std::string playerTag = "Player";
};
