#pragma once
// Lays the track: segments end to end, each 0.2 short of the last one's end
// marker (child 2). Until the first tap it repeats the start floor; after it,
// segments come from the pool. At most one segment per frame.
// In the levels the start floor is laid about twice as fast as the waiting runner
// walks. So while the game waits for the first tap, a copy whose time has come
// waits in turn as long as the last one lies more than kStartFloorLead ahead of
// the runner. The lead is kept short on purpose: every start floor goes 20 s after
// the tap, and a runner that sets off at half speed covers about 175 units in those
// 20 s, so the floor must end well inside that or a long wait would drop the runner
// into the gap where the floor was. 100 units is four screens ahead, out of sight.

#include "platform/core/Engine.h"

// How far ahead of the waiting runner the start floor reaches at most (plus one copy).
constexpr float kStartFloorLead = 100.0f;

class ObjectPool;

class Spawner : public inv::Component {
public:
    static inline bool startMode = false;
    float spawnRate = 0;
    inv::Ref<inv::SceneObject> player;
    inv::Ref<inv::SceneObject> obstacleHolder;
    static inline inv::Ref<ObjectPool> obstaclePool;
    static inline inv::Ref<ObjectPool> startingFloorPool;

    void onStart() override;
    void onFrame() override;
    // Bound to a retry button: score 0 and the scene again.
    void RestartGame();
    // An in-place continue: the start floor under the runner, the run live again. No button of
    // the game uses it, and none should as it stands: the runner's collider and sprite stay off
    // and the floor is taken from under it. The game-over panel's continue is the rewarded one
    // (AdvertisementManager.StartGame), a reload with the score kept.
    void ContinueGame();

    static void describe(inv::ComponentTypeBuilder<Spawner>& type);

private:
    void append();
    bool farEnoughAhead() const;
    float timeElapsed = 0;
    inv::Ref<inv::SceneObject> currentObstacle;
};
