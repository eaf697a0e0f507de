#pragma once
// A scene object: a name, a tag, an active flag, a transform and components.

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Registry.h"
#include "platform/core/Transform.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace inv {

class Engine;
class ComponentType;

class SceneObject final : public Object {
public:
    explicit SceneObject(std::string name = "SceneObject");
    ~SceneObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(const std::string& tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer) {
        if (layer == layer_) return;
        layer_ = layer;
        ++layerChanges_;
    }
    // Bumped by every layer change of any object, so physics need not look at every object every step.
    static std::uint64_t layerChanges() { return layerChanges_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    Transform& transform() { return *transform_; }
    const Transform& transform() const { return *transform_; }

    template <class T> T& addComponent();
    Component& addComponent(const ComponentType& type);
    template <class T> T* getComponent() const;
    template <class T> std::vector<T*> getComponents() const;
    // This object, then its descendants depth first.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* getComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Scene-wide lookups over active objects of the live scene (and kept objects).
    static SceneObject* find(const std::string& name);
    static SceneObject* findWithTag(const std::string& tag);
    static std::vector<SceneObject*> findAllWithTag(const std::string& tag);

    // Whether the engine has this object's removal queued, and the engine that runs it
    // (null for a template, which never wakes or updates).
    bool destroyRequested() const { return state_.destroyRequested; }
    Engine* world() const { return state_.world; }

    // For the scene loader, which builds a component before its object owns it.
    void adoptComponent(std::unique_ptr<Component> component, const ComponentType* type);

private:
    // The engine's bookkeeping: the engine and the transform tree keep it.
    friend class Engine;
    friend class Transform;
    struct EngineState {
        Engine* world = nullptr;   // null for template assets, which never wake or update
        bool keepAcrossLoads = false;
        bool destroyRequested = false;
        bool everActivated = false;
        std::uint32_t sceneGeneration = 0;
    };
    EngineState& engineState() { return state_; }
    const EngineState& engineState() const { return state_; }
    void refreshActiveInHierarchy(); // recomputes from the parent's state, for this subtree
    std::unique_ptr<Component> releaseComponent(Component* component);

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    static inline std::uint64_t layerChanges_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    EngineState state_;
};

// ---- templates -------------------------------------------------------------

template <class T>
T* SceneObject::getComponent() const {
    // Transform is final, so it is a T only when T is Transform or one of its bases: for any other
    // T the transform, first on every object, is passed over without a failing dynamic_cast.
    static_assert(std::is_final_v<Transform>, "GetComponent passes over the transform on that ground");
    constexpr bool transformMayBeT = std::is_base_of_v<T, Transform>;
    for (const auto& c : components_) {
        if (!transformMayBeT && c.get() == transform_) continue;
        if (c->destroyRequested()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (c->destroyRequested()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (Transform* child : transform_->children()) {
        if (T* t = child->sceneObject().getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (T* t : getComponents<T>()) out.push_back(t);
    for (Transform* child : transform_->children()) {
        for (T* t : child->sceneObject().getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    }
    return out;
}

template <class T>
T* SceneObject::getComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent()) {
        if (T* found = t->sceneObject().getComponent<T>()) return found;
    }
    return nullptr;
}

template <class T>
T* Component::getComponent() const {
    return sceneObject().getComponent<T>();
}

template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
    return sceneObject().getComponentInChildren<T>(includeInactive);
}

template <class T>
T& SceneObject::addComponent() {
    return static_cast<T&>(addComponent(ComponentType::of<T>()));
}

} // namespace inv
