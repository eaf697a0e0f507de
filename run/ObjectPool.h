#pragma once
// The segment pool. A copy is free exactly while it stands parked at the pool's
// height (its local y equals poolPosition.y); nothing else marks it, so a
// segment goes back to the pool just by being moved there.

#include "platform/core/Engine.h"

#include <vector>

class ObjectPool : public inv::Component {
public:
    std::vector<inv::Ref<inv::SceneObject>> m_templates;
    int m_size = 0;
    inv::Vec2 poolPosition;
    std::vector<inv::Ref<inv::SceneObject>> itemPool;

    void onWake() override;
    inv::SceneObject* Get();
    void ReturnObject(inv::SceneObject* pooledObject);

    static void describe(inv::ComponentTypeBuilder<ObjectPool>& type);

private:
    bool isFree(const inv::SceneObject& item) const;
    inv::Ref<inv::SceneObject> returnedObject;
};
