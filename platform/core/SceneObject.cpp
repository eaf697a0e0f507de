/*
 * Keeps an object's component list, its cached hierarchy-wide active flag and the lookups by name
 * and tag. Components enter through adoptComponent, which ties them to their object before storing
 * them; addComponent builds on it and also tells the engine. A switch of the active flag is worked
 * out for the whole subtree first and reported to the engine once, after the walk. Objects and
 * components with no world change their own state but notify nobody.
 */
#include "platform/core/SceneObject.h"

#include "platform/core/Engine.h"
#include "platform/core/Scratch.h"

#include <algorithm>

namespace inv {

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {
    auto t = std::make_unique<Transform>();
    // Must be set before adoptComponent, which hands transform_ to each component it attaches,
    // this one included.
    transform_ = t.get();
    adoptComponent(std::move(t), &ComponentType::of<Transform>());
}

SceneObject::~SceneObject() {
    // Components go first: their handles die before the object's.
    components_.clear();
}

void SceneObject::adoptComponent(std::unique_ptr<Component> component, const ComponentType* type) {
    component->attach(this, type, transform_);
    components_.push_back(std::move(component));
}

// Ownership passes to the caller and the other components keep their order; a component not held
// here gives null.
std::unique_ptr<Component> SceneObject::releaseComponent(Component* component) {
    for (auto it = components_.begin(); it != components_.end(); ++it) {
        if (it->get() == component) {
            std::unique_ptr<Component> out = std::move(*it);
            components_.erase(it);
            return out;
        }
    }
    return nullptr;
}

Component& SceneObject::addComponent(const ComponentType& type) {
    if (!type.create) throw std::logic_error("component type '" + type.name + "' cannot be made from code");
    if (&type == &ComponentType::of<Transform>())
        throw std::logic_error("'" + name_ + "' already has its transform");
    std::unique_ptr<Component> c = type.create();
    // Taken before the move; it stays valid because the list owns the component by pointer, so
    // growing the list does not move it.
    Component& ref = *c;
    adoptComponent(std::move(c), &type);
    // Told last, when the component is already attached and in the list.
    if (state_.world) state_.world->componentAdded(ref);
    return ref;
}

void SceneObject::refreshActiveInHierarchy() {
    // Walk the subtree, recomputing from the parent. Every re-parenting walks: recursion and a kept
    // list of changes make the walk allocate nothing, whether it finds changes or not. The handlers
    // that a change runs may walk again, and a nested walk leases a list of its own.
    static thread_local ScratchVectors<SceneObject*> changeLists;
    ScratchVectors<SceneObject*>::Lease lease(changeLists);
    std::vector<SceneObject*>& changed = *lease;
    auto visit = [&changed](auto& self, SceneObject* o) -> void {
        const Transform* p = o->transform_->parent();
        // The parent is visited before its children, so its flag is already up to date here. With
        // the parent off and activeSelf_ true, the result is true && false, so the child is off.
        const bool now = o->activeSelf_ && (!p || p->sceneObject().activeInHierarchy_);
        if (now != o->activeInHierarchy_) {
            o->activeInHierarchy_ = now;
            changed.push_back(o);
            o->transform_->tellParentWatcher();
        }
        for (Transform* child : o->transform_->children()) self(self, &child->sceneObject());
    };
    visit(visit, this);
    // The flags are already updated by now; without a world only the report is skipped.
    if (changed.empty() || !state_.world) return;
    // Changed objects all moved in one direction: the subtree root's.
    std::sort(changed.begin(), changed.end(),
              [](const SceneObject* a, const SceneObject* b) { return a->serial() < b->serial(); });
    state_.world->objectActivationChanged(*this, changed.front()->activeInHierarchy_, changed);
}

// Under an inactive parent only activeSelf_ changes: the walk finds the combined flag still false,
// and the engine hears nothing until the parent comes on.
void SceneObject::setActive(bool active) {
    if (active == activeSelf_) return;
    activeSelf_ = active;
    refreshActiveInHierarchy();
}

// A linear search that returns the first match in the engine's object order, so duplicate names
// hide later objects.
SceneObject* SceneObject::find(const std::string& name) {
    for (const auto& o : Engine::current().objects())
        if (o->activeInHierarchy_ && o->name_ == name) return o.get();
    return nullptr;
}

SceneObject* SceneObject::findWithTag(const std::string& tag) {
    for (const auto& o : Engine::current().objects())
        if (o->activeInHierarchy_ && o->tag_ == tag) return o.get();
    return nullptr;
}

std::vector<SceneObject*> SceneObject::findAllWithTag(const std::string& tag) {
    std::vector<SceneObject*> out;
    for (const auto& o : Engine::current().objects())
        if (o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
    return out;
}

// ---- Component ----

Component::Component() = default;
Component::~Component() = default;

const std::string& Component::name() const { return sceneObject_->name(); }
const std::string& Component::tag() const { return sceneObject_->tag(); }
bool Component::compareTag(const std::string& t) const { return sceneObject_->compareTag(t); }

// False, not a crash, for a component not yet attached to an object.
bool Component::isActiveAndEnabled() const { return enabled_ && sceneObject_ && sceneObject_->activeInHierarchy(); }

void Component::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    // Set before the call, so the engine sees the new value.
    enabled_ = enabled;
    if (sceneObject_ && sceneObject_->world()) sceneObject_->world()->componentEnabledChanged(*this);
}

// The defaults mark themselves missing, so the engine stops calling them.
void Component::onFrame() { state_.missingHandlers |= kMissingFrame; }
// Each default sets its own bit, leaving the other handlers running. An override that calls this
// base version marks itself missing too.
void Component::onLateFrame() { state_.missingHandlers |= kMissingLateFrame; }
void Component::onPhysicsStep() { state_.missingHandlers |= kMissingPhysicsStep; }

RoutineId Component::startRoutine(Routine routine) { return Engine::current().startRoutine(*this, std::move(routine)); }
// Goes by id alone, with no check that this component started the routine.
void Component::stopRoutine(RoutineId id) { Engine::current().stopRoutine(id); }
void Component::stopAllRoutines() { Engine::current().stopRoutinesOf(this); }

} // namespace inv
