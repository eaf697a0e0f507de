// The physics components and the Physics facade. The world that keeps them in step with Box2D is in
// PhysicsWorld.cpp.

#include "platform/core/FieldReflection.h"
#include "platform/physics/Physics.h"

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/core/Registry.h"

#include <nlohmann/json.hpp>
#include <cmath>
#include <stdexcept>
#include <string>

namespace inv {

// Matches exact, lower-case names. A value that isn't a string and a string that matches none of
// the three both fall through to the throw, which leaves v as it was.
void FieldOps<BodyType>::load(BodyType& v, const Json& j, LoadContext&) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s == "dynamic") { v = BodyType::Dynamic; return; }
        if (s == "kinematic") { v = BodyType::Kinematic; return; }
        if (s == "static") { v = BodyType::Static; return; }
    }
    throw FieldError("expected \"dynamic\", \"kinematic\" or \"static\", found " + j.dump());
}

namespace {
// Dynamic takes the default branch, so the function returns a valid Box2D type for any input.
b2BodyType toBox2D(BodyType t) {
    switch (t) {
    case BodyType::Kinematic: return b2_kinematicBody;
    case BodyType::Static: return b2_staticBody;
    default: return b2_dynamicBody;
    }
}

// Rejects NaN and both infinities. The setters call this before they write a field or touch Box2D,
// so a throw leaves the component unchanged.
void requireFinite(float v, const char* what) {
    if (!std::isfinite(v)) throw std::invalid_argument(std::string(what) + " must be a finite number");
}
void requireFinite(Vec2 v, const char* what) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) throw std::invalid_argument(std::string(what) + " must be finite");
}

// Sizes and offsets from a scene: far beyond any level, far inside what Box2D survives.
void checkColliderRange(Vec2 v, const char* what) {
    constexpr float kLargest = 1e6f;
    // The test is written as a negated "within range" because comparisons with NaN are false: NaN
    // in either part lands in the throw, where a plain "greater than" test would let it pass.
    // Exactly 1e6 and -1e6 are accepted.
    if (!(std::fabs(v.x) <= kLargest && std::fabs(v.y) <= kLargest))
        throw FieldError(std::string("a collider's ") + what + " must lie within -1e6 .. 1e6, not [" +
                         std::to_string(v.x) + ", " + std::to_string(v.y) + "]");
}
} // namespace

// ---- RigidBody ----

RigidBody::RigidBody() = default;

RigidBody::~RigidBody() {
    // world_ stays null for a body that was never enabled, and there is then nothing to
    // unregister.
    if (world_) world_->removeBody(*this);
}

void RigidBody::onEnable() { PhysicsWorld::of(sceneObject()).addBody(*this); }
void RigidBody::onDisable() {
    if (world_) world_->removeBody(*this);
}

void RigidBody::setBodyType(BodyType type) {
    if (type == bodyType_) return;
    // Must run before bodyType_ is overwritten, since the first argument reads the old type. The
    // two flags say whether the body counted as moving before and after: dynamic to static passes
    // (true, false), dynamic to kinematic (true, true).
    if (body_ && world_) world_->bodyTypeChanged(bodyType_ != BodyType::Static, type != BodyType::Static);
    bodyType_ = type;
    if (body_) {
        body_->SetType(toBox2D(type));
        body_->SetAwake(type != BodyType::Static);
        // Box2D's SetType recomputes the mass from the fixtures' densities, which drops a mass
        // given through setMass. Marking it dirty makes applyMassNow put that mass back.
        massDirty_ = true;
        applyMassNow();
    }
}

Vec2 RigidBody::velocity() const {
    // Without a Box2D body the stored value answers; with one, Box2D's live value does, so the
    // result follows gravity and collisions.
    if (!body_) return velocity_;
    const b2Vec2 v = body_->GetLinearVelocity();
    return {v.x, v.y};
}

void RigidBody::setVelocity(Vec2 v) {
    requireFinite(v, "a velocity");
    // Stored even when there is no body, so velocity() can return it. Box2D ignores a velocity set
    // on a static body, so velocity() then reads zero while the field keeps the value.
    velocity_ = v;
    if (body_) {
        body_->SetLinearVelocity({v.x, v.y});
        if (bodyType_ != BodyType::Static) body_->SetAwake(true);
    }
}

// Box2D works in radians per second and the field in degrees per second, so only the body's value
// is converted: a body turning at pi reads as 180.
float RigidBody::angularVelocity() const { return body_ ? body_->GetAngularVelocity() * kRadToDeg : angularVelocity_; }

void RigidBody::setAngularVelocity(float degreesPerSecond) {
    requireFinite(degreesPerSecond, "an angular velocity");
    angularVelocity_ = degreesPerSecond;
    if (body_) {
        body_->SetAngularVelocity(degreesPerSecond * kDegToRad);
        if (bodyType_ != BodyType::Static) body_->SetAwake(true);
    }
}

void RigidBody::setGravityScale(float scale) {
    requireFinite(scale, "a gravity scale");
    // Setting the scale it already has returns here, so it doesn't wake a sleeping body.
    if (scale == gravityScale_) return;
    gravityScale_ = scale;
    if (body_) {
        body_->SetGravityScale(scale);
        // Box2D leaves a sleeping body asleep here, and a flip of gravity would then do nothing.
        if (bodyType_ == BodyType::Dynamic) body_->SetAwake(true);
    }
}

void RigidBody::setFreezeRotation(bool freeze) {
    if (freeze == freezeRotation_) return;
    freezeRotation_ = freeze;
    if (body_) {
        body_->SetFixedRotation(freeze);
        // SetFixedRotation also makes Box2D recompute the mass from densities, so a set mass has
        // to be applied again.
        massDirty_ = true;
        applyMassNow();
    }
}

// Without a body this can only report the set mass, and 0 then means "from the colliders'
// density", not a weightless body. With a body the figure is Box2D's own.
float RigidBody::mass() const {
    if (body_) return body_->GetMass();
    return mass_ > 0 ? mass_ : 0.0f;
}

void RigidBody::setMass(float mass) {
    requireFinite(mass, "a mass");
    // Zero and negative values are both stored as 0, the mark for a mass taken from density: -3
    // becomes 0.
    mass_ = mass > 0 ? mass : 0.0f;
    massDirty_ = true;
    applyMassNow();
}

void RigidBody::setSimulated(bool simulated) {
    if (simulated == simulated_) return;
    simulated_ = simulated;
    // A disabled Box2D body leaves collision and stepping but keeps its fixtures, so body_ stays
    // valid and can be enabled again.
    if (body_) body_->SetEnabled(simulated);
}

void RigidBody::setSleepingAllowed(bool allowed) {
    sleepingAllowed_ = allowed;
    // Box2D wakes a sleeping body when sleeping is disallowed.
    if (body_) body_->SetSleepingAllowed(allowed);
}

void RigidBody::setLinearDrag(float drag) {
    requireFinite(drag, "a drag");
    linearDrag_ = drag;
    if (body_) body_->SetLinearDamping(drag);
}

void RigidBody::setAngularDrag(float drag) {
    requireFinite(drag, "a drag");
    angularDrag_ = drag;
    if (body_) body_->SetAngularDamping(drag);
}

bool RigidBody::isAwake() const { return body_ && body_->IsAwake(); }

void RigidBody::wakeUp() {
    if (body_ && bodyType_ != BodyType::Static) body_->SetAwake(true);
}

Vec2 RigidBody::position() const {
    if (!body_) return transform().position().xy();
    const b2Vec2 p = body_->GetPosition();
    return {p.x, p.y};
}

void RigidBody::addForce(Vec2 force) {
    requireFinite(force, "a force");
    // The last argument wakes a sleeping body, which would otherwise ignore the force. With no
    // body the force is dropped, not kept for later.
    if (body_) body_->ApplyForceToCenter({force.x, force.y}, true);
}

void RigidBody::addImpulse(Vec2 impulse) {
    requireFinite(impulse, "an impulse");
    if (body_) body_->ApplyLinearImpulseToCenter({impulse.x, impulse.y}, true);
}

// Applies the set mass to the Box2D body. Without a body it returns with massDirty_ still set, so
// a mass set early remains marked as pending.
void RigidBody::applyMassNow() {
    if (!body_ || !massDirty_) return;
    massDirty_ = false;
    // Starts from the mass and inertia the fixtures give, so an earlier override doesn't linger.
    // When mass_ is 0 this is the final result.
    body_->ResetMassData();
    if (mass_ > 0 && bodyType_ == BodyType::Dynamic) {
        b2MassData data;
        body_->GetMassData(&data);
        // Ratio of the wanted mass to the one from density. A 2 x 1 box of density 1 has mass 2;
        // with mass_ at 6 the scale is 3, so the inertia triples too. The fallback of 1 avoids
        // dividing by zero when the fixtures add no mass.
        const float scale = data.mass > 0 ? mass_ / data.mass : 1.0f;
        data.mass = mass_;
        // Keep the shape's spread of mass: inertia grows with the mass.
        data.I = data.I * scale;
        body_->SetMassData(&data);
    }
}

void RigidBody::describe(ComponentTypeBuilder<RigidBody>& type) {
    // These bind the members directly, so values written through them skip the setters and their
    // clamping. That is why mass() and applyMassNow test mass_ > 0 themselves.
    type.field("bodyType", &RigidBody::bodyType_)
        .field("velocity", &RigidBody::velocity_)
        .field("angularVelocity", &RigidBody::angularVelocity_)
        .field("gravityScale", &RigidBody::gravityScale_)
        .field("freezeRotation", &RigidBody::freezeRotation_)
        .field("mass", &RigidBody::mass_)
        .field("simulated", &RigidBody::simulated_)
        .field("sleepingAllowed", &RigidBody::sleepingAllowed_)
        .field("linearDrag", &RigidBody::linearDrag_)
        .field("angularDrag", &RigidBody::angularDrag_);
}

// ---- Collider ----

Collider::Collider() = default;

Collider::~Collider() {
    if (world_) world_->removeCollider(*this);
}

void Collider::onEnable() { PhysicsWorld::of(sceneObject()).addCollider(*this); }
void Collider::onDisable() {
    if (world_) world_->removeCollider(*this);
}

// Only marks the collider; the fixture isn't rebuilt here. A collider that has no world yet has
// nothing to mark, and its fields simply hold the new values.
void Collider::shapeChanged() {
    if (world_) world_->markDirty(*this);
}

void Collider::setIsTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    shapeChanged();
}

void Collider::setOffset(Vec2 offset) {
    requireFinite(offset, "an offset");
    offset_ = offset;
    shapeChanged();
}

void Collider::setDensity(float density) {
    requireFinite(density, "a density");
    // Negative densities are stored as 0, so a collider can't take mass away from its body.
    density_ = density < 0 ? 0.0f : density;
    shapeChanged();
}

void Collider::setFriction(float friction) {
    requireFinite(friction, "a friction");
    friction_ = friction < 0 ? 0.0f : friction;
    shapeChanged();
}

void Collider::setRestitution(float restitution) {
    requireFinite(restitution, "a restitution");
    restitution_ = restitution < 0 ? 0.0f : restitution;
    shapeChanged();
}

// Walks the contacts of this collider's body, so the cost grows with that body's contact count.
// Either collider may be asked about the other with the same result. False when either has no
// fixture.
bool Collider::isTouching(const Collider& other) const {
    if (!fixture_ || !other.fixture_) return false;
    for (b2ContactEdge* e = fixture_->GetBody()->GetContactList(); e; e = e->next) {
        const b2Contact* c = e->contact;
        // Box2D creates a contact as soon as two bounding boxes overlap, so being in the list
        // doesn't yet mean the shapes touch.
        if (!c->IsTouching()) continue;
        // The list covers all fixtures of the body, and Box2D decides which one is A, so both
        // orders are compared.
        if ((c->GetFixtureA() == fixture_ && c->GetFixtureB() == other.fixture_) ||
            (c->GetFixtureB() == fixture_ && c->GetFixtureA() == other.fixture_))
            return true;
    }
    return false;
}

void Collider::describe(ComponentTypeBuilder<Collider>& type) {
    type.field("isTrigger", &Collider::isTrigger_)
        .customField(
            "offset",
            [](Collider& c, const Json& j, LoadContext& ctx) {
                // Loaded into a local first, so a value out of range throws before the collider's
                // offset changes.
                Vec2 offset;
                FieldOps<Vec2>::load(offset, j, ctx);
                checkColliderRange(offset, "offset");
                c.offset_ = offset;
            },
            [](Collider& d, const Collider& s, CloneContext&) { d.offset_ = s.offset_; })
        .field("density", &Collider::density_)
        .field("friction", &Collider::friction_)
        .field("restitution", &Collider::restitution_);
}

// ---- BoxCollider ----

void BoxCollider::setSize(Vec2 size) {
    requireFinite(size, "a size");
    size_ = size;
    shapeChanged();
}

// Writes four corners, so points needs room for at least that many. Size (2, 1) with offset (1, 0)
// gives (0, -0.5), (2, -0.5), (2, 0.5), (0, 0.5), counter-clockwise. One negative side reverses
// the winding.
int BoxCollider::outline(Vec2* points) const {
    const Vec2 h{size_.x * 0.5f, size_.y * 0.5f};
    const Vec2 c = offset();
    points[0] = {c.x - h.x, c.y - h.y};
    points[1] = {c.x + h.x, c.y - h.y};
    points[2] = {c.x + h.x, c.y + h.y};
    points[3] = {c.x - h.x, c.y + h.y};
    return 4;
}

void BoxCollider::describe(ComponentTypeBuilder<BoxCollider>& type) {
    type.inherit<Collider>().customField(
        "size",
        [](BoxCollider& b, const Json& j, LoadContext& ctx) {
            Vec2 size;
            FieldOps<Vec2>::load(size, j, ctx);
            checkColliderRange(size, "size");
            b.size_ = size;
        },
        [](BoxCollider& d, const BoxCollider& s, CloneContext&) { d.size_ = s.size_; });
}

// ---- Physics ----

Vec2 Physics::gravity() { return PhysicsWorld::current().gravity(); }
void Physics::setGravity(Vec2 gravity) {
    requireFinite(gravity, "the gravity");
    PhysicsWorld::current().setGravity(gravity);
}

namespace {
void checkLayer(int layer) {
    // Valid layers run from 0 to kLayerCount - 1, so 15 passes and 16 throws.
    if (layer < 0 || layer >= Physics::kLayerCount)
        throw std::out_of_range("physics layers are 0 to " + std::to_string(Physics::kLayerCount - 1) + ", not " +
                                std::to_string(layer));
}
} // namespace

void Physics::ignoreLayerCollision(int layerA, int layerB, bool ignore) {
    checkLayer(layerA);
    checkLayer(layerB);
    // The world stores which layers collide, the opposite of ignore, hence the negation here and
    // in getIgnoreLayerCollision.
    PhysicsWorld::current().setLayersCollide(layerA, layerB, !ignore);
}

bool Physics::getIgnoreLayerCollision(int layerA, int layerB) {
    checkLayer(layerA);
    checkLayer(layerB);
    return !PhysicsWorld::current().layersCollide(layerA, layerB);
}

int Physics::velocityIterations() { return PhysicsWorld::current().velocityIterations(); }
int Physics::positionIterations() { return PhysicsWorld::current().positionIterations(); }
void Physics::setIterations(int velocityIterations, int positionIterations) {
    // Both counts are checked before either is applied, so a bad one leaves the current pair in
    // place.
    if (velocityIterations < 1 || positionIterations < 1)
        throw std::invalid_argument("physics iterations must be 1 or more");
    PhysicsWorld::current().setIterations(velocityIterations, positionIterations);
}

void Physics::syncTransforms() { PhysicsWorld::current().syncNow(); }

// ---- PhysicsSettings ----

void PhysicsSettings::onWake() {
    PhysicsWorld& world = PhysicsWorld::of(sceneObject());
    world.setGravity(gravity);
    world.setIterations(velocityIterations, positionIterations);
    // Only switches pairs off. Pairs that an earlier component or call turned off stay off even
    // when this list is empty. Indexing needs two entries in each inner list, which the loader
    // below enforces for scene data.
    for (const auto& pair : ignoreLayerCollisions) world.setLayersCollide(pair[0], pair[1], false);
}

void PhysicsSettings::describe(ComponentTypeBuilder<PhysicsSettings>& type) {
    type.field("gravity", &PhysicsSettings::gravity)
        .customField(
            "velocityIterations",
            [](PhysicsSettings& s, const Json& j, LoadContext& ctx) {
                FieldOps<int>::load(s.velocityIterations, j, ctx);
                if (s.velocityIterations < 1) throw FieldError("expected 1 or more");
            },
            [](PhysicsSettings& d, const PhysicsSettings& s, CloneContext&) { d.velocityIterations = s.velocityIterations; })
        .customField(
            "positionIterations",
            [](PhysicsSettings& s, const Json& j, LoadContext& ctx) {
                FieldOps<int>::load(s.positionIterations, j, ctx);
                if (s.positionIterations < 1) throw FieldError("expected 1 or more");
            },
            [](PhysicsSettings& d, const PhysicsSettings& s, CloneContext&) { d.positionIterations = s.positionIterations; })
        .customField(
            "ignoreLayerCollisions",
            [](PhysicsSettings& s, const Json& j, LoadContext& ctx) {
                FieldOps<std::vector<std::vector<int>>>::load(s.ignoreLayerCollisions, j, ctx);
                for (const auto& pair : s.ignoreLayerCollisions) {
                    // The size is checked before the layers. A pair may name one layer twice: [2,
                    // 2] stops objects on layer 2 from colliding with each other, while [0, 16]
                    // fails on the 16.
                    if (pair.size() != 2) throw FieldError("expected pairs of layers, like [[0, 2], [2, 2]]");
                    for (int layer : pair)
                        if (layer < 0 || layer >= Physics::kLayerCount)
                            throw FieldError("layer " + std::to_string(layer) + " is not one of 0 to " +
                                             std::to_string(Physics::kLayerCount - 1));
                }
            },
            [](PhysicsSettings& d, const PhysicsSettings& s, CloneContext&) {
                d.ignoreLayerCollisions = s.ignoreLayerCollisions;
            });
}

} // namespace inv

