#pragma once
// A behaviour attached to a scene object. The engine calls the handlers below;
// a component overrides the ones it needs. Handler moments:
//   onWake         when the object is created or its scene loads (once, while active in the hierarchy;
//                  an inactive object's components wake when it is first activated)
//   onEnable       after onWake and whenever the component becomes enabled and active
//   onStart        once, before the component's first frame (never inside the frame that woke it)
//   onPhysicsStep  once per physics step, before the step
//   onFrame        once per frame;  onLateFrame  after every onFrame of the frame
//   onDisable      when it stops being enabled and active (also before onDestroy)
//   onDestroy      when the component or its object is removed (only if it woke)
//
// Engine names: types are UpperCamelCase; functions, methods, handlers and fields lowerCamelCase.
// The game's own classes keep their UpperCamelCase method names (`ReportHighScore`, `RestartGame`).

#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

#include <cstdint>
#include <string>

namespace inv {

class SceneObject;
class Transform;
class ComponentType;
template <class T> class ComponentTypeBuilder;
class Routine;
struct RoutineId { std::uint64_t value = 0; };
class Collider;
struct Collision;

class Component : public Object {
public:
    Component();
    ~Component() override;

    SceneObject& sceneObject() const { return *sceneObject_; }
    // Kept at hand: per-frame components reach their transform all the time.
    Transform& transform() const { return *transform_; }
    const std::string& name() const;
    const std::string& tag() const;
    bool compareTag(const std::string& tag) const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    const ComponentType& type() const { return *type_; }

    // Routines are owned by this component: they end when it is destroyed or
    // its object is deactivated. The routine runs up to its first wait at once.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    template <class T> T* getComponent() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;

    // Handlers.
    virtual void onWake() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    virtual void onFrame();
    virtual void onLateFrame();
    virtual void onPhysicsStep();
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Contact handlers, called after the physics step that produced the contact.
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}

    // Visibility handlers, called by the renderer of this object.
    virtual void onBecomeVisible() {}
    virtual void onBecomeInvisible() {}

    // The authoring hook: our authoring tools call it when they load an object or change one of
    // its values, on objects that never woke (see platform/core/Authoring.h). A running game never
    // calls it.
    virtual void onValidate() {}

    // Whether the engine has this component's removal queued (it reads as gone from then on),
    // and whether its wake handler has run.
    bool destroyRequested() const { return state_.destroyRequested; }
    bool awoken() const { return state_.awoken; }

    static constexpr std::uint8_t kMissingFrame = 1, kMissingLateFrame = 2, kMissingPhysicsStep = 4;

private:
    // The engine's bookkeeping: only the engine and the scene object that owns the component touch it.
    friend class Engine;
    friend class SceneObject;
    struct EngineState {
        bool awoken = false;
        bool started = false;
        bool enabledCalled = false; // onEnable has run and onDisable has not since
        bool destroyRequested = false;
        bool inStartList = false;
        std::uint8_t missingHandlers = 0; // frame handlers found to be the empty default
    };
    EngineState& engineState() { return state_; }
    const EngineState& engineState() const { return state_; }
    void attach(SceneObject* owner, const ComponentType* type, Transform* ownerTransform) {
        sceneObject_ = owner;
        type_ = type;
        transform_ = ownerTransform;
    }


    SceneObject* sceneObject_ = nullptr;
    Transform* transform_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    EngineState state_;
};

} // namespace inv
