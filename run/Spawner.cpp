#include "run/Spawner.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "run/ObjectPool.h"
#include "run/Player.h"

#include <stdexcept>

namespace {
ObjectPool* poolOn(const std::string& objectName) {
    inv::GameObject* o = inv::GameObject::Find(objectName);
    if (!o) throw std::runtime_error("no object named '" + objectName + "' in the scene");
    ObjectPool* pool = o->GetComponent<ObjectPool>();
    if (!pool) throw std::runtime_error("'" + objectName + "' has no ObjectPool");
    return pool;
}
} // namespace

void Spawner::Start() {
    obstaclePool = poolOn("Obstacle Object Pool");
    startingFloorPool = poolOn("Starting Floor Object Pool");
    startMode = true;
    currentObstacle = inv::GameObject::Find("Start Floor");
    if (!currentObstacle) throw std::runtime_error("no object named 'Start Floor' in the scene");
    append();
}

void Spawner::append() {
    inv::GameObject* last = currentObstacle.get();
    // A start floor removed before the next segment came leaves nothing to place against: stop laying.
    if (!last) {
        inv::Log::Warning("the track's last segment is gone; no segment appended");
        return;
    }
    const inv::Vec3 p = last->transform().GetChild(2)->position();
    const inv::Vec3 target{p.x - 0.2f, p.y, p.z};
    inv::GameObject* segment = nullptr;
    if (startMode) {
        segment = &inv::Instantiate(*last, target);
    } else {
        ObjectPool* pool = obstaclePool.get();
        if (!pool) throw std::runtime_error("the segment pool is gone");
        segment = pool->Get();
        segment->transform().setPosition(target);
    }
    segment->transform().SetParent(obstacleHolder ? &obstacleHolder->transform() : nullptr, true);
    currentObstacle = segment;
}

void Spawner::Update() {
    if (!Player::alive) return;
    if (timeElapsed >= spawnRate) {
        append();
        timeElapsed = 0;
    }
    timeElapsed += inv::Time::deltaTime();
}

void Spawner::RestartGame() {
    Player::score = 0;
    inv::SceneManager::LoadScene(inv::SceneManager::activeSceneName());
}

void Spawner::ContinueGame() {
    inv::GameObject* startFloor = inv::GameObject::FindWithTag("Start Floor");
    if (!startFloor) throw std::runtime_error("no object tagged 'Start Floor' to continue on");
    startFloor->transform().setPosition(player->transform().position());
    Player::alive = true;
    for (inv::GameObject* o : inv::GameObject::FindGameObjectsWithTag("Obstacle Prefab")) inv::Destroy(o);
    currentObstacle = inv::GameObject::FindWithTag("Start Floor");
}

void Spawner::Register(inv::ComponentTypeBuilder<Spawner>& type) {
    type.field("spawnRate", &Spawner::spawnRate)
        .field("player", &Spawner::player)
        .field("obstacleHolder", &Spawner::obstacleHolder)
        .method("RestartGame", &Spawner::RestartGame)
        .method("ContinueGame", &Spawner::ContinueGame);
}

