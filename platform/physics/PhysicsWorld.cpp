#include "platform/physics/PhysicsWorld.h"

#include "platform/core/SceneObject.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

namespace inv {

namespace {


// Game code asks for the gravity every physics step: skip the module search while the engine stays the same.
Engine* g_cachedEngine = nullptr;
PhysicsWorld* g_cachedWorld = nullptr;

PhysicsWorld& lookUp(Engine& engine) {
    if (&engine == g_cachedEngine && g_cachedWorld) return *g_cachedWorld;
    auto* world = engine.module<PhysicsWorld>();
    if (!world) throw std::logic_error("this engine runs no 2D physics");
    g_cachedEngine = &engine;
    g_cachedWorld = world;
    return *world;
}

// The part of an object's world matrix that a rigid body pose can't carry (scale, mirroring, skew), as seen
// from the pose itself: the pose's rotation undone, no translation.
Affine2D residual(const Transform& t) {
    const Affine2D& w = t.world();
    const float rad = t.rotation() * kDegToRad;
    if (rad == 0.0f) return {w.a, w.b, w.c, w.d, 0, 0};
    const float cs = std::cos(rad), sn = std::sin(rad);
    return {cs * w.a + sn * w.b, -sn * w.a + cs * w.b, cs * w.c + sn * w.d, -sn * w.c + cs * w.d, 0, 0};
}

// From a collider's own space into its body's frame. Built from local matrices below the body, so a body far
// from the origin gives the same numbers as one near it (world coordinates would lose the low bits).
Affine2D colliderToBody(const Transform& body, const Transform& collider) {
    Affine2D chain;
    for (const Transform* t = &collider; t && t != &body; t = t->parent()) chain = t->localMatrix() * chain;
    return residual(body) * chain;
}

// Box2D aborts the whole process (an assertion in its time-of-impact code) on a box of a
// huge but finite size; nothing above it could catch that, so such shapes and placements
// never reach it. Scenes are held far inside this at load already.
constexpr float kLargestCoordinate = 1e7f;
bool usable(float v) { return std::fabs(v) <= kLargestCoordinate; } // false for NaN too

bool nearlyEqual(float a, float b) {
    return std::fabs(a - b) <= 1e-5f * std::max({1.0f, std::fabs(a), std::fabs(b)});
}

bool sameShape(const b2PolygonShape& a, const b2PolygonShape& b) {
    if (a.m_count != b.m_count) return false;
    for (int i = 0; i < a.m_count; ++i)
        if (!nearlyEqual(a.m_vertices[i].x, b.m_vertices[i].x) || !nearlyEqual(a.m_vertices[i].y, b.m_vertices[i].y))
            return false;
    return true;
}

// The collider's outline in its body's frame. False when it has no area Box2D could work with.
bool buildShape(int count, const Vec2* outline, const Affine2D& toBody, b2PolygonShape& shape) {
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    b2Vec2 q[b2_maxPolygonVertices];
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < count; ++i) {
        const Vec3 p = toBody.apply(Vec3(outline[i]));
        if (!usable(p.x) || !usable(p.y)) return false;
        q[i] = {p.x, p.y};
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Narrower than Box2D's slop, points weld together and the polygon degenerates.
    if (maxX - minX < b2_linearSlop || maxY - minY < b2_linearSlop) return false;
    bool axisAligned = count == 4;
    for (int i = 0; axisAligned && i < count; ++i)
        axisAligned = (q[i].x == minX || q[i].x == maxX) && (q[i].y == minY || q[i].y == maxY);
    if (axisAligned) {
        // The usual case, mirrored or not: no hull to compute, and a mirrored box gives the same shape.
        shape.SetAsBox((maxX - minX) * 0.5f, (maxY - minY) * 0.5f, {(minX + maxX) * 0.5f, (minY + maxY) * 0.5f}, 0.0f);
        return true;
    }
    float twiceArea = 0;
    for (int i = 0; i < count; ++i) {
        const b2Vec2& a = q[i];
        const b2Vec2& b = q[(i + 1) % count];
        if (b2Distance(a, b) < b2_linearSlop) return false;
        twiceArea += b2Cross(a, b);
    }
    if (std::fabs(twiceArea) < 2 * b2_linearSlop * std::max(maxX - minX, maxY - minY)) return false;
    shape.Set(q, count);
    return true;
}

Collider* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }

// Still taking part: registered with the world (active and enabled) and not on its way out.
bool takesPart(const Collider& c) {
    if (c.destroyRequested()) return false;
    for (const Transform* t = &c.transform(); t; t = t->parent())
        if (t->sceneObject().destroyRequested()) return false;
    return c.isActiveAndEnabled();
}

} // namespace

PhysicsWorld::PhysicsWorld() : world_(b2Vec2(0.0f, -9.81f)) {
    world_.SetContactListener(this);
    for (auto& m : layerMasks_) m = 0xFFFF;
    collected_.reserve(64);
    delivering_.reserve(64);
}

PhysicsWorld::~PhysicsWorld() {
    world_.SetContactListener(nullptr);
    if (g_cachedWorld == this) {
        g_cachedWorld = nullptr;
        g_cachedEngine = nullptr;
    }
}

PhysicsWorld& PhysicsWorld::current() { return lookUp(Engine::current()); }

PhysicsWorld& PhysicsWorld::of(const SceneObject& object) {
    Engine* engine = object.world();
    if (!engine) throw std::logic_error("'" + object.name() + "' is a template and takes no part in physics");
    return lookUp(*engine);
}

Vec2 PhysicsWorld::gravity() const {
    const b2Vec2 g = world_.GetGravity();
    return {g.x, g.y};
}

void PhysicsWorld::setGravity(Vec2 gravity) {
    world_.SetGravity({gravity.x, gravity.y});
    for (RigidBody* b : bodies_)
        if (b && b->body_ && b->bodyType_ == BodyType::Dynamic) b->body_->SetAwake(true);
}

void PhysicsWorld::setLayersCollide(int a, int b, bool collide) {
    const auto bitA = static_cast<std::uint16_t>(1u << a), bitB = static_cast<std::uint16_t>(1u << b);
    if (collide) {
        layerMasks_[a] |= bitB;
        layerMasks_[b] |= bitA;
    } else {
        layerMasks_[a] &= static_cast<std::uint16_t>(~bitB);
        layerMasks_[b] &= static_cast<std::uint16_t>(~bitA);
    }
    for (ColliderSlot& slot : colliders_) slot.dirty = true;
}

void PhysicsWorld::setIterations(int velocity, int position) {
    velocityIterations_ = std::max(1, velocity);
    positionIterations_ = std::max(1, position);
}

// ---- registration ----

void PhysicsWorld::addBody(RigidBody& body) {
    if (body.world_) return;
    body.world_ = this;
    body.index_ = static_cast<int>(bodies_.size());
    bodies_.push_back(&body);
    attachmentsDirty_ = true;
    bodyAtDirty_ = true;
}

void PhysicsWorld::removeBody(RigidBody& body) {
    if (body.world_ != this) return;
    // Box2D takes the body's fixtures with it; its colliders find a new home at the next step.
    for (Collider* c : body.attached_) {
        c->fixture_ = nullptr;
        c->attached_ = nullptr;
        markDirty(*c);
    }
    body.attached_.clear();
    if (body.body_) {
        // Kept for when the object comes back.
        body.velocity_ = body.velocity();
        body.angularVelocity_ = body.angularVelocity();
        world_.DestroyBody(body.body_);
        body.body_ = nullptr;
        if (body.bodyType_ != BodyType::Static) --movingBodies_;
    }
    body.leftOut_ = false;
    bodies_[static_cast<std::size_t>(body.index_)] = nullptr;
    body.index_ = -1;
    body.world_ = nullptr;
    needsCompaction_ = true;
    attachmentsDirty_ = true;
    bodyAtDirty_ = true;
}

void PhysicsWorld::addCollider(Collider& collider) {
    if (collider.world_) return;
    collider.world_ = this;
    collider.index_ = static_cast<int>(colliders_.size());
    ColliderSlot slot;
    slot.collider = &collider;
    slot.transform = &collider.transform();
    slot.object = &collider.sceneObject();
    colliders_.push_back(slot);
}

void PhysicsWorld::removeCollider(Collider& collider) {
    if (collider.world_ != this) return;
    detach(collider);
    colliders_[static_cast<std::size_t>(collider.index_)] = ColliderSlot{};
    collider.index_ = -1;
    collider.world_ = nullptr;
    needsCompaction_ = true;
}

void PhysicsWorld::destroyFixture(Collider& c) {
    if (!c.fixture_) return;
    b2Fixture* f = c.fixture_;
    c.fixture_ = nullptr;
    overlapTotal_ -= c.overlaps_;
    c.overlaps_ = 0;
    // Box2D ends the fixture's contacts here; their exits are delivered after the next step.
    f->GetBody()->DestroyFixture(f);
    if (c.attached_) c.attached_->massDirty_ = true;
}

void PhysicsWorld::detach(Collider& c) {
    destroyFixture(c);
    if (c.attached_) {
        auto& list = c.attached_->attached_;
        list.erase(std::remove(list.begin(), list.end(), &c), list.end());
        c.attached_ = nullptr;
    }
    if (PhysicsStaticGroup* g = c.group_) {
        c.group_ = nullptr;
        if (--g->members == 0) {
            world_.DestroyBody(g->body);
            groups_.erase(g->anchor);
        }
    }
}

PhysicsStaticGroup& PhysicsWorld::groupFor(const Transform* anchor) {
    auto& slot = groups_[anchor];
    if (!slot) {
        slot = std::make_unique<PhysicsStaticGroup>();
        slot->anchor = anchor;
        b2BodyDef def;
        def.type = b2_staticBody;
        slot->body = world_.CreateBody(&def);
        // Placed by its first member's sync.
        slot->syncedChange = 0;
    }
    return *slot;
}

// Puts the group's body where its anchor is; false while the anchor has no finite placement.
bool PhysicsWorld::placeGroup(PhysicsStaticGroup& g) {
    if (!g.anchor) return true;
    const std::uint64_t change = g.anchor->changeCount();
    if (change == g.syncedChange) return g.placed;
    g.syncedChange = change;
    const Vec3 p = g.anchor->position();
    const float angle = g.anchor->rotation() * kDegToRad;
    g.placed = usable(p.x) && usable(p.y) && usable(angle);
    if (!g.placed) {
        Log::error("'" + g.anchor->sceneObject().name() +
                   "' has no placement physics can use (not finite, or beyond 1e7); its colliders collide with nothing");
        return false;
    }
    const b2Vec2 at = g.body->GetPosition();
    if (at.x == p.x && at.y == p.y && g.body->GetAngle() == angle) return true;
    g.body->SetTransform({p.x, p.y}, angle);
    for (b2Fixture* f = g.body->GetFixtureList(); f; f = f->GetNext()) wakeAround(*f);
    return true;
}

// ---- the step ----

void PhysicsWorld::fixedStep(float dt) {
    ++steps_;
    sync();
    world_.Step(dt, velocityIterations_, positionIterations_);
    writeBack();
    deliver();
}

void PhysicsWorld::sync() {
    if (needsCompaction_) {
        std::erase(bodies_, nullptr);
        std::erase_if(colliders_, [](const ColliderSlot& s) { return !s.collider; });
        for (std::size_t i = 0; i < bodies_.size(); ++i) bodies_[i]->index_ = static_cast<int>(i);
        for (std::size_t i = 0; i < colliders_.size(); ++i) colliders_[i].collider->index_ = static_cast<int>(i);
        needsCompaction_ = false;
    }
    for (RigidBody* b : bodies_) syncBody(*b);
    if (attachmentsDirty_) {
        for (ColliderSlot& slot : colliders_) slot.dirty = true;
        attachmentsDirty_ = false;
    }
    if (bodyAtDirty_) indexBodies();
    // Most colliders did not move since the last step, and layers hardly ever change.
    const bool layersChanged = SceneObject::layerChanges() != seenLayerChanges_;
    seenLayerChanges_ = SceneObject::layerChanges();
    for (ColliderSlot& slot : colliders_) {
        if (!slot.dirty && slot.transform->changeCount() == slot.synced &&
            (!layersChanged || slot.object->layer() == slot.layer))
            continue;
        syncCollider(slot);
    }
    for (RigidBody* b : bodies_)
        if (b->massDirty_) b->applyMassNow();
    sayCrowded();
}

void PhysicsWorld::syncBody(RigidBody& rb) {
    Transform& t = rb.transform();
    const std::uint64_t change = t.changeCount();
    if (rb.body_ && change == rb.syncedChange_) return;
    rb.syncedChange_ = change;
    const Vec3 p = t.position();
    const float angle = t.rotation() * kDegToRad;
    if (!usable(p.x) || !usable(p.y) || !usable(angle)) {
        Log::error("'" + rb.name() + "' has no placement physics can use (not finite, or beyond 1e7); its body stays where it was");
        return;
    }
    if (!rb.body_) {
        const bool moving = rb.bodyType_ != BodyType::Static;
        if (moving && movingBodies_ >= Physics::kMaxMovingBodies) {
            if (!rb.leftOut_) {
                rb.leftOut_ = true;
                bodyAtDirty_ = true;
                if (leftOutBodies_++ == 0) firstLeftOutBody_ = rb.name();
            }
            return;
        }
        if (rb.leftOut_) {
            // Room again: its colliders come in with it.
            rb.leftOut_ = false;
            attachmentsDirty_ = true;
        }
        if (moving) ++movingBodies_;
        b2BodyDef def;
        def.type = rb.bodyType_ == BodyType::Dynamic     ? b2_dynamicBody
                   : rb.bodyType_ == BodyType::Kinematic ? b2_kinematicBody
                                                                : b2_staticBody;
        def.position = {p.x, p.y};
        def.angle = angle;
        def.linearVelocity = {rb.velocity_.x, rb.velocity_.y};
        def.angularVelocity = rb.angularVelocity_ * kDegToRad;
        def.gravityScale = rb.gravityScale_;
        def.fixedRotation = rb.freezeRotation_;
        def.allowSleep = rb.sleepingAllowed_;
        def.enabled = rb.simulated_;
        def.linearDamping = rb.linearDrag_;
        def.angularDamping = rb.angularDrag_;
        def.userData.pointer = reinterpret_cast<std::uintptr_t>(&rb);
        rb.body_ = world_.CreateBody(&def);
        rb.massDirty_ = true;
        bodyAtDirty_ = true;
        return;
    }
    const b2Vec2 at = rb.body_->GetPosition();
    if (at.x == p.x && at.y == p.y && rb.body_->GetAngle() == angle) return;
    // Moved by code: the body jumps there, keeping its velocity.
    rb.body_->SetTransform({p.x, p.y}, angle);
    if (rb.bodyType_ != BodyType::Static) rb.body_->SetAwake(true);
    for (b2Fixture* f = rb.body_->GetFixtureList(); f; f = f->GetNext()) wakeAround(*f);
}

// Every collider looks for the body above it, and a scene may hold tens of thousands of both: the
// bodies that Box2D has are kept sorted by their transform, the first-listed first where an object
// carries two.
void PhysicsWorld::indexBodies() {
    bodyAt_.clear();
    for (RigidBody* b : bodies_)
        if (b->body_ || b->leftOut_) bodyAt_.push_back(b);
    std::sort(bodyAt_.begin(), bodyAt_.end(), [](const RigidBody* x, const RigidBody* y) {
        const Transform* tx = &x->transform();
        const Transform* ty = &y->transform();
        return std::less<const Transform*>()(tx, ty) || (tx == ty && x->index_ < y->index_);
    });
    bodyAtDirty_ = false;
}

RigidBody* PhysicsWorld::bodyOn(const Transform* t) const {
    const auto it = std::lower_bound(bodyAt_.begin(), bodyAt_.end(), t, [](const RigidBody* b, const Transform* key) {
        return std::less<const Transform*>()(&b->transform(), key);
    });
    return it != bodyAt_.end() && &(*it)->transform() == t ? *it : nullptr;
}

void PhysicsWorld::syncCollider(ColliderSlot& slot) {
    Collider& c = *slot.collider;
    const Transform& t = *slot.transform;
    slot.synced = t.changeCount();
    slot.dirty = false;
    slot.layer = slot.object->layer();

    // The nearest body at or above the collider's object.
    RigidBody* rb = nullptr;
    if (!bodyAt_.empty())
        for (const Transform* up = &t; up && !rb; up = up->parent()) rb = bodyOn(up);
    if (rb && !rb->body_) {
        // Its body was left out, and the collider with it.
        detach(c);
        return;
    }
    b2Body* host = nullptr;
    Affine2D toBody;
    if (rb) {
        if (c.attached_ != rb || c.group_) {
            detach(c);
            c.attached_ = rb;
            rb->attached_.push_back(&c);
        }
        host = rb->body_;
        toBody = colliderToBody(rb->transform(), t);
    } else {
        const Transform* anchor = c.ownAnchor_ ? &t : t.parent();
        PhysicsStaticGroup& g = groupFor(anchor);
        if (c.group_ != &g) {
            detach(c);
            c.group_ = &g;
            ++g.members;
        }
        if (!placeGroup(g)) {
            destroyFixture(c);
            return;
        }
        host = g.body;
        toBody = anchor ? colliderToBody(*anchor, t) : t.localMatrix();
    }

    Vec2 outline[b2_maxPolygonVertices];
    const int count = c.outline(outline);
    b2PolygonShape shape;
    if (!buildShape(count, outline, toBody, shape)) {
        if (!c.warned_) {
            Log::warning("'" + c.name() +
                         "': its collider has no area, or is too large for physics (beyond 1e7), and collides with nothing until that changes");
            c.warned_ = true;
        }
        destroyFixture(c);
        return;
    }
    c.warned_ = false;
    const b2Filter filter = filterFor(c, slot.layer);
    // A trigger is no matter: it adds nothing to its body's mass.
    const float density = c.isTrigger_ ? 0.0f : c.density_;

    if (!c.fixture_) {
        if (!admit(c, shape, *host)) return;
        b2FixtureDef def;
        def.shape = &shape;
        def.density = density;
        def.friction = c.friction_;
        def.restitution = c.restitution_;
        def.isSensor = c.isTrigger_;
        def.filter = filter;
        def.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
        c.fixture_ = host->CreateFixture(&def);
        if (rb) rb->massDirty_ = true;
        if (host->GetType() != b2_staticBody) host->SetAwake(true);
        wakeAround(*c.fixture_);
        return;
    }

    // The fixture stays, so contacts that still hold carry on without a spurious exit and enter.
    auto& current = *static_cast<b2PolygonShape*>(c.fixture_->GetShape());
    const bool reshaped = !sameShape(current, shape);
    if (reshaped) {
        if (!admit(c, shape, *host)) return;
        current = shape;
        // Refreshes the fixture's box in the broad phase (and its neighbours', which stay put).
        host->SetTransform(host->GetPosition(), host->GetAngle());
        if (rb) rb->massDirty_ = true;
        // Moved in two steps running: each move would refresh every neighbour, so it moves to a body of its
        // own from the next step on (the contacts that carry on across the move are not reported again).
        if (!rb && !c.ownAnchor_ && c.lastReshapeStep_ + 1 == steps_) {
            c.ownAnchor_ = true;
            slot.dirty = true;
        }
        c.lastReshapeStep_ = steps_;
    }
    if (c.fixture_->IsSensor() != c.isTrigger_) c.fixture_->SetSensor(c.isTrigger_);
    if (c.fixture_->GetDensity() != density) {
        c.fixture_->SetDensity(density);
        if (rb) rb->massDirty_ = true;
    }
    if (c.fixture_->GetFriction() != c.friction_ || c.fixture_->GetRestitution() != c.restitution_) {
        c.fixture_->SetFriction(c.friction_);
        c.fixture_->SetRestitution(c.restitution_);
        for (b2ContactEdge* e = host->GetContactList(); e; e = e->next) {
            if (e->contact->GetFixtureA() != c.fixture_ && e->contact->GetFixtureB() != c.fixture_) continue;
            e->contact->ResetFriction();
            e->contact->ResetRestitution();
        }
    }
    const b2Filter& old = c.fixture_->GetFilterData();
    if (old.categoryBits != filter.categoryBits || old.maskBits != filter.maskBits) c.fixture_->SetFilterData(filter);
    if (reshaped) wakeAround(*c.fixture_);
}

// The fixtures whose boxes the given one overlaps (as the broad phase sees them: each grown by
// Box2D's margin), counted up to one past the limit.
int PhysicsWorld::overlapsAt(const b2AABB& box, const b2Fixture* self) const {
    struct Counter final : b2QueryCallback {
        const b2Fixture* self = nullptr;
        int found = 0;
        bool ReportFixture(b2Fixture* f) override {
            if (f != self) ++found;
            return found <= Physics::kMaxOverlapsPerCollider;
        }
    } counter;
    counter.self = self;
    b2AABB fat = box;
    const b2Vec2 margin(b2_aabbExtension, b2_aabbExtension);
    fat.lowerBound -= margin;
    fat.upperBound += margin;
    world_.QueryAABB(&counter, fat);
    return counter.found;
}

// Whether the collider may have (or keep) a fixture of this shape on this body; one that may not is
// left out, its old fixture gone, until it is synced again (it moves, or its shape changes).
bool PhysicsWorld::admit(Collider& c, const b2PolygonShape& shape, const b2Body& host) {
    b2AABB box;
    shape.ComputeAABB(&box, host.GetTransform(), 0);
    const int overlaps = overlapsAt(box, c.fixture_);
    if (overlaps <= Physics::kMaxOverlapsPerCollider && overlapTotal_ - c.overlaps_ + overlaps <= Physics::kMaxOverlapsPerWorld) {
        overlapTotal_ += overlaps - c.overlaps_;
        c.overlaps_ = overlaps;
        c.crowded_ = false;
        return true;
    }
    destroyFixture(c);
    if (!c.crowded_) {
        c.crowded_ = true;
        if (crowdedCount_++ == 0) firstCrowded_ = c.name();
    }
    return false;
}

void PhysicsWorld::sayCrowded() {
    if (leftOutBodies_ > 0) {
        const std::string who = leftOutBodies_ == 1 ? "'" + firstLeftOutBody_ + "': its body is"
                                                    : "'" + firstLeftOutBody_ + "' and " + std::to_string(leftOutBodies_ - 1) +
                                                          " other bodies are";
        Log::warning(who + " left out of physics: the scene already moves " + std::to_string(Physics::kMaxMovingBodies) +
                     " bodies, the most it takes; left out, a body stands still and its colliders collide with nothing");
        leftOutBodies_ = 0;
        firstLeftOutBody_.clear();
    }
    if (crowdedCount_ == 0) return;
    const bool one = crowdedCount_ == 1;
    const std::string who = one ? "'" + firstCrowded_ + "': its collider is"
                                : "'" + firstCrowded_ + "' and " + std::to_string(crowdedCount_ - 1) + " other colliders are";
    Log::warning(who + " left out of physics: " + (one ? "it overlaps" : "each overlaps") + " more than " +
                 std::to_string(Physics::kMaxOverlapsPerCollider) + " others where it stands, or would take the scene past " +
                 std::to_string(Physics::kMaxOverlapsPerWorld) + " overlaps in all, and collides with nothing until it moves");
    crowdedCount_ = 0;
    firstCrowded_.clear();
}

b2Filter PhysicsWorld::filterFor(Collider& c, int layer) {
    if (layer < 0 || layer >= Physics::kLayerCount) {
        if (!c.warned_)
            Log::warning("'" + c.name() + "' is on layer " + std::to_string(layer) +
                         "; physics knows layers 0 to 15 and takes it as layer 0");
        c.warned_ = true;
        layer = 0;
    }
    b2Filter f;
    f.categoryBits = static_cast<std::uint16_t>(1u << layer);
    f.maskBits = layerMasks_[layer];
    f.groupIndex = 0;
    return f;
}

// Box2D lets a sleeping body sleep on when a sensor appears over it or its floor moves away.
void PhysicsWorld::wakeAround(b2Fixture& fixture) {
    b2Body* host = fixture.GetBody();
    if (!host->IsEnabled()) return;
    for (b2ContactEdge* e = host->GetContactList(); e; e = e->next)
        if (e->other->GetType() != b2_staticBody) e->other->SetAwake(true);
    struct Waker final : b2QueryCallback {
        b2Body* self = nullptr;
        bool ReportFixture(b2Fixture* f) override {
            b2Body* b = f->GetBody();
            if (b != self && b->GetType() != b2_staticBody && !b->IsAwake()) b->SetAwake(true);
            return true;
        }
    } waker;
    waker.self = host;
    world_.QueryAABB(&waker, fixture.GetAABB(0));
}

void PhysicsWorld::writeBack() {
    for (RigidBody* rb : bodies_) {
        b2Body* b = rb->body_;
        if (!b || b->GetType() == b2_staticBody || !b->IsAwake() || !b->IsEnabled()) continue;
        Transform& t = rb->transform();
        const b2Vec2 p = b->GetPosition();
        const Vec3 at = t.position();
        if (at.x != p.x || at.y != p.y) t.setPosition({p.x, p.y, at.z});
        if (!b->IsFixedRotation()) {
            const float degrees = b->GetAngle() * kRadToDeg;
            if (t.rotation() != degrees) t.setRotation(degrees);
        }
        if (t.changeCount() == rb->syncedChange_) continue;
        rb->syncedChange_ = t.changeCount();
        // Its colliders moved with it and still sit where their fixtures are.
        for (Collider* c : rb->attached_) {
            ColliderSlot& slot = colliders_[static_cast<std::size_t>(c->index_)];
            slot.synced = slot.transform->changeCount();
        }
    }
}

// ---- contacts ----

void PhysicsWorld::record(b2Contact* contact, bool began) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider* ca = colliderOf(fa);
    Collider* cb = colliderOf(fb);
    if (!ca || !cb) return;
    ContactEvent e;
    e.began = began;
    e.trigger = fa->IsSensor() || fb->IsSensor();
    e.sequence = nextSequence_++;
    if (began && !e.trigger) {
        const int n = contact->GetManifold()->pointCount;
        if (n > 0) {
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            b2Vec2 p = wm.points[0];
            if (n == 2) p = 0.5f * (wm.points[0] + wm.points[1]);
            const b2Vec2 va = fa->GetBody()->GetLinearVelocityFromWorldPoint(p);
            const b2Vec2 vb = fb->GetBody()->GetLinearVelocityFromWorldPoint(p);
            e.point = {p.x, p.y};
            e.normal = {wm.normal.x, wm.normal.y};
            e.velocityAB = {va.x - vb.x, va.y - vb.y};
        }
    }
    if (ca->serial() > cb->serial()) {
        std::swap(ca, cb);
        e.normal = -e.normal;
        e.velocityAB = -e.velocityAB;
    }
    e.a = ca;
    e.b = cb;
    e.serialA = ca->serial();
    e.serialB = cb->serial();
    collected_.push_back(e);
}

void PhysicsWorld::PreSolve(b2Contact* contact, const b2Manifold*) {
    if (faceIsBuried(contact)) contact->SetEnabled(false);
}

// A moving box sliding over two flush static boxes can meet the side face of the second one, which lies
// inside the first: Box2D then takes that face's normal and stops the box dead at the seam. Such a contact
// is dropped for the step when every one of its points is on a face that another static collider covers.
bool PhysicsWorld::faceIsBuried(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    const bool staticA = fa->GetBody()->GetType() == b2_staticBody;
    const bool staticB = fb->GetBody()->GetType() == b2_staticBody;
    if (staticA == staticB) return false;
    b2Fixture* still = staticA ? fa : fb;
    b2Fixture* mover = staticA ? fb : fa;
    if (still->GetType() != b2Shape::e_polygon) return false;
    const b2Manifold* manifold = contact->GetManifold();
    if (manifold->pointCount == 0) return false;

    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    const b2Vec2 normal = staticA ? wm.normal : -wm.normal; // out of the static box
    const auto* poly = static_cast<const b2PolygonShape*>(still->GetShape());
    const b2Transform& xf = still->GetBody()->GetTransform();
    int face = -1;
    for (int i = 0; i < poly->m_count; ++i)
        if (b2Dot(b2Mul(xf.q, poly->m_normals[i]), normal) > 0.999f) {
            face = i;
            break;
        }
    if (face < 0) return false;
    const b2Vec2 v1 = b2Mul(xf, poly->m_vertices[face]);
    const b2Vec2 v2 = b2Mul(xf, poly->m_vertices[(face + 1) % poly->m_count]);
    b2Vec2 along = v2 - v1;
    const float length = along.Normalize();
    constexpr float probe = 2.0f * b2_linearSlop;
    if (length <= 2.0f * probe) return false;

    struct Cover final : b2QueryCallback {
        const b2Fixture* still = nullptr;
        const b2Fixture* mover = nullptr;
        b2Vec2 point;
        bool covered = false;
        bool ReportFixture(b2Fixture* f) override {
            if (f == still || f->IsSensor() || f->GetBody()->GetType() != b2_staticBody) return true;
            const b2Filter& a = f->GetFilterData();
            const b2Filter& b = mover->GetFilterData();
            if ((a.categoryBits & b.maskBits) == 0 || (b.categoryBits & a.maskBits) == 0) return true;
            if (!f->TestPoint(point)) return true;
            covered = true;
            return false;
        }
    } cover;
    cover.still = still;
    cover.mover = mover;
    for (int k = 0; k < manifold->pointCount; ++k) {
        // The face point nearest the contact, kept off the face's ends, just outside the face.
        const float s = std::clamp(b2Dot(wm.points[k] - v1, along), probe, length - probe);
        cover.point = v1 + s * along + probe * normal;
        cover.covered = false;
        b2AABB box;
        box.lowerBound = cover.point - b2Vec2(b2_linearSlop, b2_linearSlop);
        box.upperBound = cover.point + b2Vec2(b2_linearSlop, b2_linearSlop);
        world_.QueryAABB(&cover, box);
        if (!cover.covered) return false;
    }
    return true;
}

void PhysicsWorld::deliver() {
    if (collected_.empty()) return;
    std::swap(collected_, delivering_);
    touching_.eraseDead();

    // Box2D reports in the order of its own lists; the game hears a fixed order instead.
    auto byPair = [](const ContactEvent& x, const ContactEvent& y) {
        return std::tie(x.serialA, x.serialB, x.sequence) < std::tie(y.serialA, y.serialB, y.sequence);
    };
    std::sort(delivering_.begin(), delivering_.end(), byPair);
    for (std::size_t i = 0; i < delivering_.size(); ++i) {
        ContactEvent& e = delivering_[i];
        const bool samePairAsPrevious = i > 0 && delivering_[i - 1].serialA == e.serialA &&
                                        delivering_[i - 1].serialB == e.serialB;
        if (e.began) e.phase = 1;
        else e.phase = samePairAsPrevious && delivering_[i - 1].phase >= 1 ? 2 : 0;
        // Ended and began again (a collider rebuilt or switched off and on between two steps): to the game
        // the contact simply went on.
        ContactEvent& before = delivering_[i > 0 ? i - 1 : 0];
        if (e.began && samePairAsPrevious && !before.began && !before.skip && touching_.contains(e.a, e.b))
            before.skip = e.skip = true;
    }
    std::sort(delivering_.begin(), delivering_.end(), [](const ContactEvent& x, const ContactEvent& y) {
        return std::tie(x.phase, x.serialA, x.serialB, x.sequence) < std::tie(y.phase, y.serialA, y.serialB, y.sequence);
    });

    // Whether a contact that began counts is decided by the step that found it, before any handler runs:
    // a handler that ends the run (and switches the runner's collider off) must not hide the fireball's
    // half of the same contact, nor a coin touched in the same step. What handlers change decides the
    // contacts of later steps, and the exits it causes.
    for (ContactEvent& e : delivering_) {
        if (e.skip || !e.began) continue;
        const Collider* a = e.a.get();
        const Collider* b = e.b.get();
        if (!a || !b || !takesPart(*a) || !takesPart(*b)) e.skip = true;
    }

    for (const ContactEvent& e : delivering_) {
        if (e.skip) continue;
        Collider* a = e.a.get();
        Collider* b = e.b.get();
        if (!a || !b) continue; // destroyed: its contacts end silently
        if (e.began) {
            if (!touching_.insert(e.a, e.b)) continue;
        } else {
            if (!touching_.erase(e.a, e.b)) continue; // its enter never went out
        }
        dispatch(*a, *b, e, true);
        a = e.a.get();
        b = e.b.get();
        if (!a || !b) continue;
        dispatch(*b, *a, e, false);
    }
    delivering_.clear();
}

void PhysicsWorld::dispatch(Collider& self, Collider& other, const ContactEvent& e, bool selfIsA) {
    const Ref<Collider> selfRef(&self), otherRef(&other);
    Collision collision;
    if (!e.trigger) {
        collision.collider = &other;
        collision.sceneObject = &other.sceneObject();
        collision.rigidbody = other.attachedRigidbody();
        collision.bodyObject = collision.rigidbody ? &collision.rigidbody->sceneObject() : &other.sceneObject();
        collision.ownCollider = &self;
        if (e.began) {
            collision.point = e.point;
            collision.normal = selfIsA ? -e.normal : e.normal;
            collision.relativeVelocity = selfIsA ? e.velocityAB : -e.velocityAB;
        }
    }
    Ref<SceneObject> targets[2] = {&self.sceneObject(), nullptr};
    if (RigidBody* body = self.attachedRigidbody(); body && &body->sceneObject() != &self.sceneObject())
        targets[1] = &body->sceneObject();
    for (const Ref<SceneObject>& target : targets) {
        SceneObject* o = target.get();
        if (!o) continue;
        // Components added by a handler hear the next contact, not this one.
        const std::size_t n = o->components().size();
        for (std::size_t i = 0; i < n; ++i) {
            o = target.get();
            if (!o || !selfRef.get() || !otherRef.get()) return;
            if (i >= o->components().size()) break;
            Component* c = o->components()[i].get();
            if (c->destroyRequested() || !c->isActiveAndEnabled()) continue;
            if (e.trigger) {
                if (e.began) Engine::callHandler(*c, "onTriggerEnter", [&] { c->onTriggerEnter(other); });
                else Engine::callHandler(*c, "onTriggerExit", [&] { c->onTriggerExit(other); });
            } else {
                if (e.began) Engine::callHandler(*c, "onCollisionEnter", [&] { c->onCollisionEnter(collision); });
                else Engine::callHandler(*c, "onCollisionExit", [&] { c->onCollisionExit(collision); });
            }
        }
    }
}

void PhysicsWorld::sceneUnloading() {
    // The old scene's contacts went with its objects.
    collected_.clear();
    touching_.eraseDead();
}

// Called once by the subsystem's registration.
void registerPhysicsWorldModule() { Engine::registerModuleFactory(100, [](Engine&) { return std::make_unique<PhysicsWorld>(); }); }

} // namespace inv
