#pragma once
// Ready-made, inactive copies of one template under one parent. A copy is free exactly while it
// is not active in the hierarchy: the caller activates a copy to use it and deactivates it to
// give it back; the pool never removes a copy.

#include "platform/core/Handle.h"

#include <cstddef>
#include <vector>

namespace inv {
class SceneObject;
class Transform;
}

class SceneObjectPool {
public:
    SceneObjectPool(const inv::SceneObject* templateObject, inv::Transform* parent, int poolSize, bool growable);
    ~SceneObjectPool();
    SceneObjectPool(const SceneObjectPool&) = delete;
    SceneObjectPool& operator=(const SceneObjectPool&) = delete;

    bool Growable() const { return growable_; }
    const inv::SceneObject* Template() const { return template_; }
    void SetTemplate(const inv::SceneObject* templateObject) { template_ = templateObject; }

    // The first copy not active in the hierarchy, handed out still inactive; a new copy when all
    // are in use and the pool may grow, else null.
    inv::SceneObject* GetSceneObject();

    // Every copy made, in the order of making (copies destroyed with their scene read as null).
    const std::vector<inv::Ref<inv::SceneObject>>& pooledObjects() const { return _pooledObjects; }

    int Capacity = 0;

private:
    friend class PooledCopy;
    void Init();
    inv::SceneObject* AddSceneObjectToPool();
    void ResizePool(int newSize);
    // A copy stopped being active in the hierarchy: the search for a free one starts there again.
    void copyFreed(std::size_t index) {
        if (index < firstFree_) firstFree_ = index;
    }

    bool growable_ = false;
    const inv::SceneObject* template_ = nullptr;
    inv::Transform* _parent = nullptr;
    std::vector<inv::Ref<inv::SceneObject>> _pooledObjects;
    // Every copy before this one is in use (or gone): a redraw that takes copy after copy finds
    // each without walking the ones it took before.
    std::size_t firstFree_ = 0;
};
