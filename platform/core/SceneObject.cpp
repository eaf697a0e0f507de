#include "platform/core/SceneObject.h"

#include "platform/core/Engine.h"
#include "platform/core/Scratch.h"

#include <algorithm>

namespace inv {

GameObject::GameObject(std::string name) : name_(std::move(name)) {
    auto t = std::make_unique<Transform>();
    transform_ = t.get();
    adoptComponent(std::move(t), &ComponentType::of<Transform>());
}

GameObject::~GameObject() {
    // Components go first: their handles die before the object's.
    components_.clear();
}

void GameObject::adoptComponent(std::unique_ptr<Component> component, const ComponentType* type) {
    component->attach(this, type, transform_);
    components_.push_back(std::move(component));
}

std::unique_ptr<Component> GameObject::releaseComponent(Component* component) {
    for (auto it = components_.begin(); it != components_.end(); ++it) {
        if (it->get() == component) {
            std::unique_ptr<Component> out = std::move(*it);
            components_.erase(it);
            return out;
        }
    }
    return nullptr;
}

Component& GameObject::AddComponent(const ComponentType& type) {
    if (!type.create) throw std::logic_error("component type '" + type.name + "' cannot be made from code");
    if (&type == &ComponentType::of<Transform>())
        throw std::logic_error("'" + name_ + "' already has its transform");
    std::unique_ptr<Component> c = type.create();
    Component& ref = *c;
    adoptComponent(std::move(c), &type);
    if (state_.world) state_.world->componentAdded(ref);
    return ref;
}

void GameObject::refreshActiveInHierarchy() {
    // Walk the subtree, recomputing from the parent. Every re-parenting walks: recursion and a kept
    // list of changes make the walk allocate nothing, whether it finds changes or not. The handlers
    // that a change runs may walk again, and a nested walk leases a list of its own.
    static thread_local ScratchVectors<GameObject*> changeLists;
    ScratchVectors<GameObject*>::Lease lease(changeLists);
    std::vector<GameObject*>& changed = *lease;
    auto visit = [&changed](auto& self, GameObject* o) -> void {
        const Transform* p = o->transform_->parent();
        const bool now = o->activeSelf_ && (!p || p->gameObject().activeInHierarchy_);
        if (now != o->activeInHierarchy_) {
            o->activeInHierarchy_ = now;
            changed.push_back(o);
        }
        for (Transform* child : o->transform_->children()) self(self, &child->gameObject());
    };
    visit(visit, this);
    if (changed.empty() || !state_.world) return;
    // Changed objects all moved in one direction: the subtree root's.
    std::sort(changed.begin(), changed.end(),
              [](const GameObject* a, const GameObject* b) { return a->serial() < b->serial(); });
    state_.world->objectActivationChanged(*this, changed.front()->activeInHierarchy_, changed);
}

void GameObject::SetActive(bool active) {
    if (active == activeSelf_) return;
    activeSelf_ = active;
    refreshActiveInHierarchy();
}

GameObject* GameObject::Find(const std::string& name) {
    for (const auto& o : Engine::current().objects())
        if (o->activeInHierarchy_ && o->name_ == name) return o.get();
    return nullptr;
}

GameObject* GameObject::FindWithTag(const std::string& tag) {
    for (const auto& o : Engine::current().objects())
        if (o->activeInHierarchy_ && o->tag_ == tag) return o.get();
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(const std::string& tag) {
    std::vector<GameObject*> out;
    for (const auto& o : Engine::current().objects())
        if (o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
    return out;
}

// ---- Component ----

Component::Component() = default;
Component::~Component() = default;

const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(const std::string& t) const { return gameObject_->CompareTag(t); }

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

void Component::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (gameObject_ && gameObject_->engineState().world) gameObject_->engineState().world->componentEnabledChanged(*this);
}

// The defaults mark themselves missing, so the engine stops calling them.
void Component::Update() { state_.missingHandlers |= kMissingUpdate; }
void Component::LateUpdate() { state_.missingHandlers |= kMissingLateUpdate; }
void Component::FixedUpdate() { state_.missingHandlers |= kMissingFixedUpdate; }

RoutineId Component::StartCoroutine(Routine routine) { return Engine::current().startRoutine(*this, std::move(routine)); }
void Component::StopCoroutine(RoutineId id) { Engine::current().stopRoutine(id); }
void Component::StopAllCoroutines() { Engine::current().stopRoutinesOf(this); }

} // namespace inv
