#include "console/SceneObjectPool.h"

#include "platform/core/Engine.h"

// Rides on every copy and tells the pool when the copy stops being active in the hierarchy, the
// only way a copy becomes free: its own flag switched off, an ancestor switched off, a move under
// an inactive parent, or its destruction (which also ends its activity). The engine disables a
// copy's components on each of these, so the pool never has to look at the copies it handed out.
class PooledCopy final : public inv::Component {
public:
    void onDisable() override {
        if (pool_) pool_->copyFreed(index_);
    }

    SceneObjectPool* pool_ = nullptr;
    std::size_t index_ = 0;
};

SceneObjectPool::SceneObjectPool(const inv::SceneObject* templateObject, inv::Transform* parent, int poolSize,
                                 bool growable)
    : Capacity(poolSize), growable_(growable), template_(templateObject), _parent(parent) {
    Init();
}

SceneObjectPool::~SceneObjectPool() {
    // Copies outlive a pool whose owner goes alone: they must not call it afterwards.
    for (const auto& ref : _pooledObjects)
        if (inv::SceneObject* o = ref.get())
            if (auto* watch = o->getComponent<PooledCopy>()) watch->pool_ = nullptr;
}

void SceneObjectPool::Init() {
    for (int i = 0; i < Capacity; ++i) AddSceneObjectToPool();
}

inv::SceneObject* SceneObjectPool::AddSceneObjectToPool() {
    if (!template_) throw inv::NullReferenceError("the pool has no template");
    // Placed by the template's local values under the parent, not at the template's world placement.
    // A template asset (not in the scene) is copied switched off, so the copy is made inactive as the
    // pool leaves it anyway, without first waking, enabling and disabling every part of it under an
    // open console (a third of what a new row costs).
    auto* asset = const_cast<inv::SceneObject*>(template_);
    const bool quiet = !template_->world() && template_->activeSelf();
    if (quiet) asset->setActive(false);
    inv::SceneObject* made = nullptr;
    try {
        made = &inv::instantiate(*template_, _parent, false);
    } catch (...) {
        if (quiet) asset->setActive(true);
        throw;
    }
    if (quiet) asset->setActive(true);
    inv::SceneObject& copy = *made;
    copy.setActive(false);
    // A template that is itself a copy brings its watch along: that one is taken over.
    PooledCopy* watch = copy.getComponent<PooledCopy>();
    if (!watch) watch = &copy.addComponent<PooledCopy>();
    watch->pool_ = this;
    watch->index_ = _pooledObjects.size();
    _pooledObjects.emplace_back(&copy);
    return &copy;
}

inv::SceneObject* SceneObjectPool::GetSceneObject() {
    for (std::size_t i = firstFree_; i < _pooledObjects.size(); ++i) {
        inv::SceneObject* o = _pooledObjects[i].get();
        if (o && !o->activeInHierarchy()) {
            // Handed out still inactive: the next request finds it again unless the caller used it.
            firstFree_ = i;
            return o;
        }
    }
    firstFree_ = _pooledObjects.size();
    return growable_ ? AddSceneObjectToPool() : nullptr;
}

void SceneObjectPool::ResizePool(int newSize) {
    for (int i = Capacity; i < newSize; ++i) AddSceneObjectToPool();
    Capacity = newSize;
}
