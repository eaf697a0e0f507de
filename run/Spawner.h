#pragma once
// Lays the track: segments end to end, each 0.2 short of the last one's end
// marker (child 2). Until the first tap it repeats the start floor; after it,
// segments come from the pool. At most one segment per frame.
// In the levels the start floor is laid about twice as fast as the waiting runner
// walks. So while the game waits for the first tap, a copy whose time has come
// waits in turn as long as the last one lies more than 500 units (the distance at
// which segments behind the runner go) ahead of the runner: an hour's wait no
// longer lays 19,000 units of floor no one will reach, and a first tap within about
// a minute and a half (in the first level) never meets that wait.

#include "platform/core/Engine.h"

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
