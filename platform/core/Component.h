#pragma once
// A behaviour attached to a scene object. The engine calls the handlers below;
// a component overrides the ones it needs. Handler moments:
//   Awake      when the object is created or its scene loads (once, while active in the hierarchy;
//              an inactive object's components wake when it is first activated)
//   OnEnable   after Awake and whenever the component becomes enabled and active
//   Start      once, before the component's first frame (never inside the frame that woke it)
//   FixedUpdate once per physics step, before the step
//   Update     once per frame;  LateUpdate  after every Update of the frame
//   OnDisable  when it stops being enabled and active (also before OnDestroy)
//   OnDestroy  when the component or its object is removed (only if it woke)

#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

#include <cstdint>
#include <string>

namespace inv {

class GameObject;
class Transform;
class ComponentType;
class Routine;
struct RoutineId { std::uint64_t value = 0; };
class Collider2D;
struct Collision2D;

class Component : public Object {
public:
    Component();
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    // Kept at hand: per-frame components reach their transform all the time.
    Transform& transform() const { return *transform_; }
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& tag) const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    const ComponentType& type() const { return *type_; }

    // Routines are owned by this component: they end when it is destroyed or
    // its object is deactivated. The routine runs up to its first wait at once.
    RoutineId StartCoroutine(Routine routine);
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;

    // Handlers.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update();
    virtual void LateUpdate();
    virtual void FixedUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Contact handlers, called after the physics step that produced the contact.
    virtual void OnCollisionEnter2D(const Collision2D&) {}
    virtual void OnCollisionExit2D(const Collision2D&) {}
    virtual void OnTriggerEnter2D(Collider2D&) {}
    virtual void OnTriggerExit2D(Collider2D&) {}

    // Visibility handlers, called by the renderer of this object.
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}

    // Engine bookkeeping; game code leaves these alone.
    struct EngineState {
        bool awoken = false;
        bool started = false;
        bool enabledCalled = false; // OnEnable has run and OnDisable has not since
        bool destroyRequested = false;
        bool inStartList = false;
        std::uint8_t missingHandlers = 0; // frame handlers found to be the empty default
    };
    EngineState& engineState() { return state_; }
    const EngineState& engineState() const { return state_; }
    void attach(GameObject* owner, const ComponentType* type, Transform* ownerTransform) {
        gameObject_ = owner;
        type_ = type;
        transform_ = ownerTransform;
    }

    static constexpr std::uint8_t kMissingUpdate = 1, kMissingLateUpdate = 2, kMissingFixedUpdate = 4;

private:
    GameObject* gameObject_ = nullptr;
    Transform* transform_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    EngineState state_;
};

} // namespace inv
