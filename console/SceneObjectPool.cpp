#include "console/SceneObjectPool.h"

#include "platform/core/Engine.h"

SceneObjectPool::SceneObjectPool(const inv::SceneObject* templateObject, inv::Transform* parent, int poolSize,
                                 bool growable)
    : Capacity(poolSize), growable_(growable), template_(templateObject), _parent(parent) {
    Init();
}

void SceneObjectPool::Init() {
    for (int i = 0; i < Capacity; ++i) AddSceneObjectToPool();
}

inv::SceneObject* SceneObjectPool::AddSceneObjectToPool() {
    if (!template_) throw inv::NullReferenceError("the pool has no template");
    // Placed by the template's local values under the parent, not at the template's world placement.
    inv::SceneObject& copy = inv::instantiate(*template_, _parent, false);
    copy.setActive(false);
    _pooledObjects.emplace_back(&copy);
    return &copy;
}

inv::SceneObject* SceneObjectPool::GetSceneObject() {
    for (const auto& ref : _pooledObjects) {
        inv::SceneObject* o = ref.get();
        if (o && !o->activeInHierarchy()) return o;
    }
    return growable_ ? AddSceneObjectToPool() : nullptr;
}

void SceneObjectPool::ResizePool(int newSize) {
    for (int i = Capacity; i < newSize; ++i) AddSceneObjectToPool();
    Capacity = newSize;
}
