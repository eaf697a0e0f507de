/*
 * Extends the track on a timer. onStart finds the pools and the start floor and lays the first
 * piece; onFrame then calls append whenever spawnRate seconds have passed and the runner is alive.
 * append places each segment at the end marker of currentObstacle and makes it the new current
 * one, so the segments form a chain. startMode decides whether a piece is a copy or comes from the
 * pool.
 */
#include "platform/core/FieldReflection.h"
#include "run/Spawner.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "run/ObjectPool.h"
#include "run/Obstacle.h"
#include "run/Player.h"

#include <stdexcept>

namespace {
ObjectPool* poolOn(const std::string& objectName) {
    inv::SceneObject* o = inv::SceneObject::find(objectName);
    if (!o) throw std::runtime_error("no object named '" + objectName + "' in the scene");
    ObjectPool* pool = o->getComponent<ObjectPool>();
    if (!pool) throw std::runtime_error("'" + objectName + "' has no ObjectPool");
    return pool;
}
} // namespace

void Spawner::onStart() {
    obstaclePool = poolOn("Obstacle Object Pool");
    startingFloorPool = poolOn("Starting Floor Object Pool");
    // Must be set before append below, so that the first piece is a copy of the start floor.
    startMode = true;
    currentObstacle = inv::SceneObject::find("Start Floor");
    if (!currentObstacle) throw std::runtime_error("no object named 'Start Floor' in the scene");
    append();
}

void Spawner::append() {
    inv::SceneObject* last = currentObstacle.get();
    // A start floor removed before the next segment came leaves nothing to place against: stop laying.
    if (!last) {
        inv::Log::warning("the track's last segment is gone; no segment appended");
        return;
    }
    const inv::Vec3 p = last->transform().getChild(2)->position();
    // An end marker at x 50 puts the next segment at x 49.8.
    const inv::Vec3 target{p.x - 0.2f, p.y, p.z};
    inv::SceneObject* segment = nullptr;
    if (startMode) {
        segment = &inv::instantiate(*last, target);
    } else {
        ObjectPool* pool = obstaclePool.get();
        if (!pool) throw std::runtime_error("the segment pool is gone");
        segment = pool->Get();
        // This move also takes the segment out of the pool, since standing at the pool's height is
        // what marks it free.
        segment->transform().setPosition(target);
    }
    segment->transform().setParent(obstacleHolder ? &obstacleHolder->transform() : nullptr, true);
    currentObstacle = segment;
}

// With the last floor at x 150 and the runner at x 40 the lead is 110, so laying waits; at x 50 it
// is exactly 100 and laying resumes. A missing segment gives false, which lets append log it.
bool Spawner::farEnoughAhead() const {
    if (!startMode) return false;
    const inv::Transform* runner = Player::playerTransform.get();
    const inv::SceneObject* last = currentObstacle.get();
    if (!runner || !last) return false;
    return last->transform().localPosition().x - runner->localPosition().x > kStartFloorLead;
}

void Spawner::onFrame() {
    if (!Player::alive) return;
    // The timer isn't reset while the lead holds laying back, so a segment follows in the first
    // frame the lead is short enough.
    if (timeElapsed >= spawnRate && !farEnoughAhead()) {
        append();
        timeElapsed = 0;
    }
    timeElapsed += inv::Time::deltaTime();
}

void Spawner::RestartGame() {
    // The score is static and would otherwise survive the reload into the new run.
    Player::score = 0;
    inv::SceneLoader::loadScene(inv::SceneLoader::activeSceneName());
}

void Spawner::ContinueGame() {
    inv::SceneObject* startFloor = inv::SceneObject::findWithTag("Start Floor");
    if (!startFloor) throw std::runtime_error("no object tagged 'Start Floor' to continue on");
    startFloor->transform().setPosition(player->transform().position());
    Player::alive = true;
    for (inv::SceneObject* o : inv::SceneObject::findAllWithTag("Obstacle Prefab")) inv::destroy(o);
    currentObstacle = inv::SceneObject::findWithTag("Start Floor");
}

void Spawner::describe(inv::ComponentTypeBuilder<Spawner>& type) {
    type.field("spawnRate", &Spawner::spawnRate)
        .field("player", &Spawner::player)
        .field("obstacleHolder", &Spawner::obstacleHolder)
        .method("RestartGame", &Spawner::RestartGame)
        .method("ContinueGame", &Spawner::ContinueGame);
}

