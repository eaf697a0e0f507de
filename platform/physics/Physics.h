#pragma once
// 2D physics: rigid bodies, box colliders and contact handlers, on Box2D.
//
// Scene components (scene-file names in quotes):
//   "RigidBody"        bodyType ("dynamic", "kinematic", "static"), velocity, angularVelocity (degrees/s),
//                        gravityScale (negative allowed), freezeRotation, mass (0: from the colliders' density),
//                        simulated, sleepingAllowed, linearDrag, angularDrag
//   "BoxCollider"      size, offset, isTrigger, density, friction, restitution (and the component's enabled flag)
//   "PhysicsSettings"  gravity, velocityIterations, positionIterations,
//                        ignoreLayerCollisions ([[layerA, layerB], ...]): engine-wide values, applied when the
//                        component wakes; they stay until something changes them again
//
// How colliders find their body: a collider belongs to the RigidBody on its own object or on the nearest
// ancestor; with no body anywhere above it, it is static where its transform puts it. A RigidBody whose object
// is inactive or that is switched off counts as no body (use `simulated` to pause one instead). Whatever code does to
// transforms (moves, copies, re-parents, mirrors with a negative scale) is picked up before the next physics
// step; an inactive object's or a disabled collider collides with nothing; a destroyed one never again.
//
// Contacts are gathered while Box2D steps and handed to components after the step, one after another:
// first the contacts that ended, then the ones that began (a contact that began and ended inside one step
// comes last, as an enter followed by its exit); within each group by the creation order of the two
// colliders. Each contact goes to the enabled components of the first-created collider's object and of its
// body's object, then to the other side's. Collision handlers get a Collision, trigger handlers (either
// collider a trigger) the other collider. A handler sees what earlier handlers changed: an enter whose
// collider was switched off, deactivated or destroyed by an earlier handler is not delivered, and an exit
// only follows an enter that was; a contact that ends and begins again within one step is not reported.
// Exits come when contact ends by motion or when a collider is switched off
// or deactivated; a destroyed collider's contacts end silently.
//
// A sleeping body wakes when its velocity, gravity scale, body type or placement is set, when the gravity
// changes, and when a collider appears or moves over it (Box2D's sensors alone would not wake it).
// Colliders without a body share a static Box2D body per parent object (one for those at the top level),
// so a whole segment of track moves as one body and Box2D walks few bodies per step; one that code moves in
// two steps running gets a body of its own (which its static children then share).
// Faces of a static box that lie inside another static collider are not collided with, so a body sliding
// over flush, overlapping or abutting floor boxes does not catch on the seams between them.
//
// A collider that overlaps too many others where it appears is left out (see Physics::kMaxOverlapsPerCollider),
// and so is a moving body past Physics::kMaxMovingBodies, with its colliders.
//
// Layers: an object's layer (0..15) is its collision category; Physics::ignoreLayerCollision edits the
// matrix of which layers meet (all do by default). Objects on other layers are taken as layer 0, with a warning.

#include "platform/core/Component.h"
#include "platform/core/Fields.h"
#include "platform/core/Math.h"

#include <cstdint>
#include <vector>

class b2Body;
class b2Fixture;

namespace inv {

class SceneObject;
class Collider;
class RigidBody;
class PhysicsWorld;
struct PhysicsStaticGroup;
template <class T> class ComponentTypeBuilder;

enum class BodyType { Dynamic = 0, Kinematic = 1, Static = 2 };

// Scene files name the body type: "dynamic", "kinematic" or "static".
template <>
struct FieldOps<BodyType> {
    static void load(BodyType& v, const Json& j, LoadContext&);
    static void copy(BodyType& d, const BodyType& s, CloneContext&) { d = s; }
};

class RigidBody final : public Component {
public:
    RigidBody();
    ~RigidBody() override;

    BodyType bodyType() const { return bodyType_; }
    void setBodyType(BodyType type);
    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    float angularVelocity() const; // degrees per second
    void setAngularVelocity(float degreesPerSecond);
    float gravityScale() const { return gravityScale_; }
    void setGravityScale(float scale);
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool freeze);
    // The body's mass as simulated: the set mass, or the sum over its solid colliders of density x area.
    float mass() const;
    void setMass(float mass); // 0 or less: from the colliders' density
    bool simulated() const { return simulated_; }
    void setSimulated(bool simulated);
    bool sleepingAllowed() const { return sleepingAllowed_; }
    void setSleepingAllowed(bool allowed);
    float linearDrag() const { return linearDrag_; }
    void setLinearDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float drag);

    bool isAwake() const;
    void wakeUp();
    // Where the physics has the body (the transform shows the same after a step).
    Vec2 position() const;
    void addForce(Vec2 force);     // over the next step
    void addImpulse(Vec2 impulse); // at once

    void onEnable() override;
    void onDisable() override;
    static void describe(ComponentTypeBuilder<RigidBody>& type);

private:
    friend class PhysicsWorld;
    void applyMassNow();

    BodyType bodyType_ = BodyType::Dynamic;
    Vec2 velocity_{};
    float angularVelocity_ = 0;
    float gravityScale_ = 1;
    bool freezeRotation_ = false;
    float mass_ = 0;
    bool simulated_ = true;
    bool sleepingAllowed_ = true;
    float linearDrag_ = 0, angularDrag_ = 0;

    // Kept by the physics world.
    PhysicsWorld* world_ = nullptr;
    b2Body* body_ = nullptr;
    std::uint64_t syncedChange_ = 0;
    bool massDirty_ = false;
    bool leftOut_ = false; // past kMaxMovingBodies: no Box2D body, its colliders out with it
    int index_ = -1; // in the world's list
    std::vector<Collider*> attached_;
};

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    // The body this collider belongs to, null for a static collider of its own.
    RigidBody* attachedRigidbody() const { return attached_; }
    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool trigger);
    // The shape's centre in the object's own space (scaled and mirrored with it).
    Vec2 offset() const { return offset_; }
    void setOffset(Vec2 offset);
    float density() const { return density_; }
    void setDensity(float density);
    float friction() const { return friction_; }
    void setFriction(float friction);
    float restitution() const { return restitution_; }
    void setRestitution(float restitution);

    // True while Box2D has the two colliders touching (as of the last step).
    bool isTouching(const Collider& other) const;

    void onEnable() override;
    void onDisable() override;
    static void describe(ComponentTypeBuilder<Collider>& type);

protected:
    // The outline in the object's own space, counter-clockwise or clockwise; returns the point count (3..8).
    virtual int outline(Vec2* points) const = 0;
    void shapeChanged();

private:
    friend class PhysicsWorld;

    bool isTrigger_ = false;
    Vec2 offset_{};
    float density_ = 1;
    float friction_ = 0;
    float restitution_ = 0;

    // Kept by the physics world.
    PhysicsWorld* world_ = nullptr;
    RigidBody* attached_ = nullptr;
    PhysicsStaticGroup* group_ = nullptr; // a static collider's shared host body
    b2Fixture* fixture_ = nullptr;
    int index_ = -1; // in the world's list
    bool warned_ = false;
    bool crowded_ = false;   // left out for overlapping too many others; said once until it gets in
    int overlaps_ = 0;       // the others its box overlapped when its fixture was made or reshaped
    bool ownAnchor_ = false; // moved by code often: hosted at its own transform rather than its parent's
    std::uint64_t lastReshapeStep_ = ~std::uint64_t{0};
};

class BoxCollider final : public Collider {
public:
    Vec2 size() const { return size_; }
    void setSize(Vec2 size);
    static void describe(ComponentTypeBuilder<BoxCollider>& type);

protected:
    int outline(Vec2* points) const override;

private:
    Vec2 size_{1, 1};
};

// What a collision handler hears about the other side of a contact.
struct Collision {
    Collider* collider = nullptr;     // the other collider
    SceneObject* sceneObject = nullptr;   // the other collider's object
    RigidBody* rigidbody = nullptr;   // the other collider's body; null when it is static on its own
    SceneObject* bodyObject = nullptr;   // the other body's object, or the other collider's when it has no body
    Collider* ownCollider = nullptr;  // this side's collider
    // At an enter (zero at an exit): a point of contact, the normal pointing from the other collider toward
    // this one, and this side's velocity relative to the other's as the contact began.
    Vec2 point{};
    Vec2 normal{};
    Vec2 relativeVelocity{};
};

class Physics {
public:
    static constexpr int kLayerCount = 16;
    // Box2D's broad phase makes a pair for every two boxes that overlap, all at once when they appear:
    // thousands of colliders stacked on one spot cost minutes and gigabytes, tens of thousands crash it.
    // A collider that would overlap more than this many others where it is made or reshaped is left out
    // of physics (one warning for all those of a step) until it moves; so is one that would take the
    // overlaps of the whole world past the second figure. The game's levels reach 27 for one collider
    // (parked segments lie on one spot) and a few thousand in all.
    static constexpr int kMaxOverlapsPerCollider = 128;
    static constexpr std::int64_t kMaxOverlapsPerWorld = 500'000;
    // Box2D's cost grows faster than the count of bodies that move (its time-of-impact pass walks every
    // contact for each impact): 20,000 touching boxes cost a quarter of a second a step. Dynamic and
    // kinematic bodies past this many are left out (one warning) and stand still, their colliders with
    // them, until others go. The game moves a handful.
    static constexpr int kMaxMovingBodies = 2048;

    static Vec2 gravity(); // (0, -9.81) until a scene or code sets another
    static void setGravity(Vec2 gravity);
    static void ignoreLayerCollision(int layerA, int layerB, bool ignore = true); // throws std::out_of_range
    static bool getIgnoreLayerCollision(int layerA, int layerB);
    static int velocityIterations();
    static int positionIterations();
    static void setIterations(int velocityIterations, int positionIterations);
    // Brings the physics up to date with the transforms now instead of at the next step (set-up code that
    // wants every body and collider built before its first frame).
    static void syncTransforms();
};

// Scene-wide physics values; see the top of this file.
class PhysicsSettings final : public Component {
public:
    Vec2 gravity{0, -9.81f};
    int velocityIterations = 8;
    int positionIterations = 3;
    std::vector<std::vector<int>> ignoreLayerCollisions;
    void onWake() override;
    static void describe(ComponentTypeBuilder<PhysicsSettings>& type);
};

} // namespace inv
