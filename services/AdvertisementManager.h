#pragma once
// Rewarded adverts around a lost run. The continue flag is shared run state:
// set by the continue button, cleared when a runner wakes and when a rewarded
// routine ends. A rewarded video either reloads the play scene with the score
// kept (a continue) or doubles the run's coins; the game never hears how the
// advert ended, only that none is showing any more.

#include "platform/core/Engine.h"

#include <string>

class AdvertisementManager : public inv::Component {
public:
    static inline bool continuePlaying = false;
    // The advertising service's identifier of this game: the "advertGameId" setting, taken when
    // the first AdvertisementManager starts.
    static inline std::string gameID;

    void onStart() override;
    // Bound to the game-over panel after ButtonMethods.ContinuePlaying: with the flag set, a
    // rewarded video and then the scene again with the score kept; with it clear, a retry.
    void StartGame();
    // A rewarded routine that has taken no step yet; the caller starts it on a component of its own.
    static inv::Routine PlayAdPlacement(std::string placement, bool restart);

    static void describe(inv::ComponentTypeBuilder<AdvertisementManager>& type);

private:
    const std::string rewardedVideoName = "rewardedVideo";
};
