#pragma once
// Rewarded adverts around a lost run. The continue flag is shared run state:
// set by the continue button, cleared when a runner wakes and when a rewarded
// routine ends.

#include "platform/core/Engine.h"

class AdvertisementManager : public inv::Component {
public:
    static inline bool continuePlaying = false;
};
