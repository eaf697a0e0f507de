#pragma once
// The physics module behind Physics.h. Only platform/Physics*.cpp include this file: it brings in Box2D,
// which the game never sees.
//
// One fixed step: bring Box2D up to date with the scene (sync), step it, write the moving bodies' poses back
// to their transforms, then hand the step's contacts to the components (deliver). Game code only ever runs
// outside Box2D's step, so the world is never locked when a handler creates, moves or removes colliders.

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/TouchingPairs.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace inv {

// The static body that hosts body-less colliders, placed where its anchor is: the parent object of the
// colliders below it (null: the top level, at the world's origin), or a collider's own object once code
// moves that collider often. Moving the anchor moves them all at once.
struct PhysicsStaticGroup {
    const Transform* anchor = nullptr;
    b2Body* body = nullptr;
    int members = 0;
    std::uint64_t syncedChange = 0;
    bool placed = true; // false while the parent has no finite placement
};

class PhysicsWorld final : public EngineModule, private b2ContactListener {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    const char* moduleName() const override { return "Physics"; }
    void fixedStep(float dt) override;
    void sceneUnloading() override;

    // The running engine's physics; throws std::logic_error when there is none.
    static PhysicsWorld& current();
    static PhysicsWorld& of(const SceneObject& object);

    Vec2 gravity() const;
    void setGravity(Vec2 gravity);
    bool layersCollide(int a, int b) const { return (layerMasks_[a] >> b) & 1u; }
    void setLayersCollide(int a, int b, bool collide);
    int velocityIterations() const { return velocityIterations_; }
    int positionIterations() const { return positionIterations_; }
    void setIterations(int velocity, int position);

    // Component hooks.
    void addBody(RigidBody& body);
    void removeBody(RigidBody& body);
    void addCollider(Collider& collider);
    void removeCollider(Collider& collider);
    void syncNow() { sync(); }
    void bodyTypeChanged(bool wasMoving, bool moving) { movingBodies_ += (moving ? 1 : 0) - (wasMoving ? 1 : 0); }
    void markDirty(Collider& collider) { colliders_[static_cast<std::size_t>(collider.index_)].dirty = true; }

private:
    struct ContactEvent {
        Ref<Collider> a, b; // a: the earlier-created collider
        std::uint64_t serialA = 0, serialB = 0;
        std::uint32_t sequence = 0;
        std::uint8_t phase = 0; // delivery group: 0 ended, 1 began, 2 began and ended in this step
        bool began = false;
        bool trigger = false;
        bool skip = false;
        Vec2 point{}, normal{}; // normal from a toward b
        Vec2 velocityAB{};      // a's velocity relative to b's at the point
    };
    // What the step checks of each collider, kept together so the check reads little besides the
    // transform's change count.
    struct ColliderSlot {
        Collider* collider = nullptr; // null: gone, compacted at the next sync
        const Transform* transform = nullptr;
        const SceneObject* object = nullptr;
        std::uint64_t synced = 0;
        int layer = -1;
        bool dirty = true;
    };

    void sync();
    void syncBody(RigidBody& body);
    void syncCollider(ColliderSlot& slot);
    void indexBodies();
    RigidBody* bodyOn(const Transform* transform) const;
    int overlapsAt(const b2AABB& box, const b2Fixture* self) const;
    bool admit(Collider& collider, const b2PolygonShape& shape, const b2Body& host);
    void sayCrowded();
    void detach(Collider& collider);
    PhysicsStaticGroup& groupFor(const Transform* anchor);
    bool placeGroup(PhysicsStaticGroup& group);
    void destroyFixture(Collider& collider);
    void applyMass(RigidBody& body);
    void wakeAround(b2Fixture& fixture);
    void writeBack();
    void deliver();
    void dispatch(Collider& self, Collider& other, const ContactEvent& e, bool selfIsA);
    b2Filter filterFor(Collider& collider, int layer);

    void record(b2Contact* contact, bool began);
    void BeginContact(b2Contact* contact) override { record(contact, true); }
    void EndContact(b2Contact* contact) override { record(contact, false); }
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    bool faceIsBuried(b2Contact* contact);

    b2World world_;
    int velocityIterations_ = 8, positionIterations_ = 3;
    std::uint16_t layerMasks_[Physics::kLayerCount];
    std::vector<RigidBody*> bodies_;   // in the order they came; null: gone, compacted at the next sync
    std::vector<ColliderSlot> colliders_;
    bool needsCompaction_ = false;
    bool attachmentsDirty_ = false; // a body came or went: every collider looks for its body again
    std::vector<RigidBody*> bodyAt_; // the bodies Box2D has or left out, by transform (see indexBodies)
    bool bodyAtDirty_ = false;
    std::uint64_t seenLayerChanges_ = 0;
    std::unordered_map<const Transform*, std::unique_ptr<PhysicsStaticGroup>> groups_;
    std::vector<ContactEvent> collected_, delivering_;
    TouchingPairs touching_; // pairs whose enter was delivered and whose exit was not yet
    std::uint32_t nextSequence_ = 0;
    std::int64_t overlapTotal_ = 0; // the admitted colliders' overlaps, as counted when each got in
    std::string firstCrowded_;      // colliders left out since the last sync, said once after it
    std::size_t crowdedCount_ = 0;
    int movingBodies_ = 0;          // dynamic and kinematic bodies that Box2D has
    std::string firstLeftOutBody_;  // bodies left out since the last sync, said once after it
    std::size_t leftOutBodies_ = 0;
    std::uint64_t steps_ = 0;
};

} // namespace inv
