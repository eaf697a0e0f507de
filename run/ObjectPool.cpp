/*
 * Keeps copies of the templates and hands them out for reuse. There is no in-use flag: a copy is
 * free while its local y equals the parking height, so whoever calls Get() must move the copy off
 * that height to claim it, and ReturnObject() frees it by moving it back.
 */
#include "platform/core/FieldReflection.h"
#include "run/ObjectPool.h"

#include "platform/core/Log.h"
#include "platform/core/Random.h"

#include <stdexcept>

void ObjectPool::onWake() {
    m_size = static_cast<int>(m_templates.size());
    for (int i = 0; i < m_size; ++i) {
        inv::SceneObject* tmpl = m_templates[static_cast<std::size_t>(i)].get();
        if (!tmpl) {
            inv::Log::warning("pool '" + name() + "' has an empty template slot " + std::to_string(i));
            // An empty slot adds no copy, so itemPool can be shorter than m_templates and their
            // indexes need not match.
            continue;
        }
        inv::SceneObject& copy = inv::instantiate(*tmpl, inv::Vec3{poolPosition.x, poolPosition.y, 0});
        itemPool.emplace_back(&copy);
    }
}

bool ObjectPool::isFree(const inv::SceneObject& item) const {
    // Exact comparison on purpose: parking writes this very value.
    return item.transform().localPosition().y == poolPosition.y;
}

// With 5 copies and a start of 3, only indexes 3 and 4 are tried. If both are out, a new copy is
// made even when index 0 is parked.
inv::SceneObject* ObjectPool::Get() {
    const int n = static_cast<int>(itemPool.size());
    const int start = inv::Random::range(0, n);
    // The scan does not wrap: copies before the start index are not looked at.
    for (int i = start; i < n; ++i) {
        // A copy removed by other code is skipped rather than handed out.
        inv::SceneObject* item = itemPool[static_cast<std::size_t>(i)].get();
        if (item && isFree(*item)) return item;
    }
    if (m_templates.empty()) throw std::logic_error("pool '" + name() + "' has no template to copy");
    inv::SceneObject* tmpl = m_templates[static_cast<std::size_t>(inv::Random::range(0, static_cast<int>(m_templates.size())))].get();
    if (!tmpl) throw std::logic_error("pool '" + name() + "' drew an empty template slot");
    inv::SceneObject& copy = inv::instantiate(*tmpl);
    // The new copy joins the pool, so later calls can find it once it has been returned.
    itemPool.emplace_back(&copy);
    returnedObject = &copy;
    return &copy;
}

void ObjectPool::ReturnObject(inv::SceneObject* pooledObject) {
    if (!pooledObject) return;
    pooledObject->transform().setLocalPosition({poolPosition.x, poolPosition.y, 0});
}

void ObjectPool::describe(inv::ComponentTypeBuilder<ObjectPool>& type) {
    type.field("m_templates", &ObjectPool::m_templates)
        .field("m_size", &ObjectPool::m_size)
        .field("poolPosition", &ObjectPool::poolPosition)
        .field("itemPool", &ObjectPool::itemPool)
        .method("ReturnObject", &ObjectPool::ReturnObject);
}

