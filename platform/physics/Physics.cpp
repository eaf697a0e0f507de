// The physics components and the Physics2D facade. The world that keeps them in step with Box2D is in
// Physics2DWorld.cpp.

#include "platform/physics/Physics.h"

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/core/Registry.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace inv {

void FieldOps<RigidbodyType2D>::load(RigidbodyType2D& v, const Json& j, LoadContext&) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s == "dynamic") { v = RigidbodyType2D::Dynamic; return; }
        if (s == "kinematic") { v = RigidbodyType2D::Kinematic; return; }
        if (s == "static") { v = RigidbodyType2D::Static; return; }
    }
    throw FieldError("expected \"dynamic\", \"kinematic\" or \"static\", found " + j.dump());
}

namespace {
b2BodyType toBox2D(RigidbodyType2D t) {
    switch (t) {
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
    default: return b2_dynamicBody;
    }
}

void requireFinite(float v, const char* what) {
    if (!std::isfinite(v)) throw std::invalid_argument(std::string(what) + " must be a finite number");
}
void requireFinite(Vec2 v, const char* what) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) throw std::invalid_argument(std::string(what) + " must be finite");
}
} // namespace

// ---- Rigidbody2D ----

Rigidbody2D::Rigidbody2D() = default;

Rigidbody2D::~Rigidbody2D() {
    if (world_) world_->removeBody(*this);
}

void Rigidbody2D::OnEnable() { Physics2DWorld::of(gameObject()).addBody(*this); }
void Rigidbody2D::OnDisable() {
    if (world_) world_->removeBody(*this);
}

void Rigidbody2D::setBodyType(RigidbodyType2D type) {
    if (type == bodyType_) return;
    bodyType_ = type;
    if (body_) {
        body_->SetType(toBox2D(type));
        body_->SetAwake(type != RigidbodyType2D::Static);
        massDirty_ = true;
        applyMassNow();
    }
}

Vec2 Rigidbody2D::velocity() const {
    if (!body_) return velocity_;
    const b2Vec2 v = body_->GetLinearVelocity();
    return {v.x, v.y};
}

void Rigidbody2D::setVelocity(Vec2 v) {
    requireFinite(v, "a velocity");
    velocity_ = v;
    if (body_) {
        body_->SetLinearVelocity({v.x, v.y});
        if (bodyType_ != RigidbodyType2D::Static) body_->SetAwake(true);
    }
}

float Rigidbody2D::angularVelocity() const { return body_ ? body_->GetAngularVelocity() * kRadToDeg : angularVelocity_; }

void Rigidbody2D::setAngularVelocity(float degreesPerSecond) {
    requireFinite(degreesPerSecond, "an angular velocity");
    angularVelocity_ = degreesPerSecond;
    if (body_) {
        body_->SetAngularVelocity(degreesPerSecond * kDegToRad);
        if (bodyType_ != RigidbodyType2D::Static) body_->SetAwake(true);
    }
}

void Rigidbody2D::setGravityScale(float scale) {
    requireFinite(scale, "a gravity scale");
    if (scale == gravityScale_) return;
    gravityScale_ = scale;
    if (body_) {
        body_->SetGravityScale(scale);
        // Box2D leaves a sleeping body asleep here, and a flip of gravity would then do nothing.
        if (bodyType_ == RigidbodyType2D::Dynamic) body_->SetAwake(true);
    }
}

void Rigidbody2D::setFreezeRotation(bool freeze) {
    if (freeze == freezeRotation_) return;
    freezeRotation_ = freeze;
    if (body_) {
        body_->SetFixedRotation(freeze);
        massDirty_ = true;
        applyMassNow();
    }
}

float Rigidbody2D::mass() const {
    if (body_) return body_->GetMass();
    return mass_ > 0 ? mass_ : 0.0f;
}

void Rigidbody2D::setMass(float mass) {
    requireFinite(mass, "a mass");
    mass_ = mass > 0 ? mass : 0.0f;
    massDirty_ = true;
    applyMassNow();
}

void Rigidbody2D::setSimulated(bool simulated) {
    if (simulated == simulated_) return;
    simulated_ = simulated;
    if (body_) body_->SetEnabled(simulated);
}

void Rigidbody2D::setSleepingAllowed(bool allowed) {
    sleepingAllowed_ = allowed;
    if (body_) body_->SetSleepingAllowed(allowed);
}

void Rigidbody2D::setLinearDrag(float drag) {
    requireFinite(drag, "a drag");
    linearDrag_ = drag;
    if (body_) body_->SetLinearDamping(drag);
}

void Rigidbody2D::setAngularDrag(float drag) {
    requireFinite(drag, "a drag");
    angularDrag_ = drag;
    if (body_) body_->SetAngularDamping(drag);
}

bool Rigidbody2D::IsAwake() const { return body_ && body_->IsAwake(); }

void Rigidbody2D::WakeUp() {
    if (body_ && bodyType_ != RigidbodyType2D::Static) body_->SetAwake(true);
}

Vec2 Rigidbody2D::position() const {
    if (!body_) return transform().position().xy();
    const b2Vec2 p = body_->GetPosition();
    return {p.x, p.y};
}

void Rigidbody2D::AddForce(Vec2 force) {
    requireFinite(force, "a force");
    if (body_) body_->ApplyForceToCenter({force.x, force.y}, true);
}

void Rigidbody2D::AddImpulse(Vec2 impulse) {
    requireFinite(impulse, "an impulse");
    if (body_) body_->ApplyLinearImpulseToCenter({impulse.x, impulse.y}, true);
}

void Rigidbody2D::applyMassNow() {
    if (!body_ || !massDirty_) return;
    massDirty_ = false;
    body_->ResetMassData();
    if (mass_ > 0 && bodyType_ == RigidbodyType2D::Dynamic) {
        b2MassData data;
        body_->GetMassData(&data);
        const float scale = data.mass > 0 ? mass_ / data.mass : 1.0f;
        data.mass = mass_;
        // Keep the shape's spread of mass: inertia grows with the mass.
        data.I = data.I * scale;
        body_->SetMassData(&data);
    }
}

void Rigidbody2D::Register(ComponentTypeBuilder<Rigidbody2D>& type) {
    type.field("bodyType", &Rigidbody2D::bodyType_)
        .field("velocity", &Rigidbody2D::velocity_)
        .field("angularVelocity", &Rigidbody2D::angularVelocity_)
        .field("gravityScale", &Rigidbody2D::gravityScale_)
        .field("freezeRotation", &Rigidbody2D::freezeRotation_)
        .field("mass", &Rigidbody2D::mass_)
        .field("simulated", &Rigidbody2D::simulated_)
        .field("sleepingAllowed", &Rigidbody2D::sleepingAllowed_)
        .field("linearDrag", &Rigidbody2D::linearDrag_)
        .field("angularDrag", &Rigidbody2D::angularDrag_);
}

// ---- Collider2D ----

Collider2D::Collider2D() = default;

Collider2D::~Collider2D() {
    if (world_) world_->removeCollider(*this);
}

void Collider2D::OnEnable() { Physics2DWorld::of(gameObject()).addCollider(*this); }
void Collider2D::OnDisable() {
    if (world_) world_->removeCollider(*this);
}

void Collider2D::shapeChanged() {
    if (world_) world_->markDirty(*this);
}

void Collider2D::setIsTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    shapeChanged();
}

void Collider2D::setOffset(Vec2 offset) {
    requireFinite(offset, "an offset");
    offset_ = offset;
    shapeChanged();
}

void Collider2D::setDensity(float density) {
    requireFinite(density, "a density");
    density_ = density < 0 ? 0.0f : density;
    shapeChanged();
}

void Collider2D::setFriction(float friction) {
    requireFinite(friction, "a friction");
    friction_ = friction < 0 ? 0.0f : friction;
    shapeChanged();
}

void Collider2D::setRestitution(float restitution) {
    requireFinite(restitution, "a restitution");
    restitution_ = restitution < 0 ? 0.0f : restitution;
    shapeChanged();
}

bool Collider2D::IsTouching(const Collider2D& other) const {
    if (!fixture_ || !other.fixture_) return false;
    for (b2ContactEdge* e = fixture_->GetBody()->GetContactList(); e; e = e->next) {
        const b2Contact* c = e->contact;
        if (!c->IsTouching()) continue;
        if ((c->GetFixtureA() == fixture_ && c->GetFixtureB() == other.fixture_) ||
            (c->GetFixtureB() == fixture_ && c->GetFixtureA() == other.fixture_))
            return true;
    }
    return false;
}

void Collider2D::Register(ComponentTypeBuilder<Collider2D>& type) {
    type.field("isTrigger", &Collider2D::isTrigger_)
        .field("offset", &Collider2D::offset_)
        .field("density", &Collider2D::density_)
        .field("friction", &Collider2D::friction_)
        .field("restitution", &Collider2D::restitution_);
}

// ---- BoxCollider2D ----

void BoxCollider2D::setSize(Vec2 size) {
    requireFinite(size, "a size");
    size_ = size;
    shapeChanged();
}

int BoxCollider2D::outline(Vec2* points) const {
    const Vec2 h{size_.x * 0.5f, size_.y * 0.5f};
    const Vec2 c = offset();
    points[0] = {c.x - h.x, c.y - h.y};
    points[1] = {c.x + h.x, c.y - h.y};
    points[2] = {c.x + h.x, c.y + h.y};
    points[3] = {c.x - h.x, c.y + h.y};
    return 4;
}

void BoxCollider2D::Register(ComponentTypeBuilder<BoxCollider2D>& type) {
    type.inherit<Collider2D>().field("size", &BoxCollider2D::size_);
}

// ---- Physics2D ----

Vec2 Physics2D::gravity() { return Physics2DWorld::current().gravity(); }
void Physics2D::setGravity(Vec2 gravity) {
    requireFinite(gravity, "the gravity");
    Physics2DWorld::current().setGravity(gravity);
}

namespace {
void checkLayer(int layer) {
    if (layer < 0 || layer >= Physics2D::kLayerCount)
        throw std::out_of_range("physics layers are 0 to " + std::to_string(Physics2D::kLayerCount - 1) + ", not " +
                                std::to_string(layer));
}
} // namespace

void Physics2D::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    checkLayer(layerA);
    checkLayer(layerB);
    Physics2DWorld::current().setLayersCollide(layerA, layerB, !ignore);
}

bool Physics2D::GetIgnoreLayerCollision(int layerA, int layerB) {
    checkLayer(layerA);
    checkLayer(layerB);
    return !Physics2DWorld::current().layersCollide(layerA, layerB);
}

int Physics2D::velocityIterations() { return Physics2DWorld::current().velocityIterations(); }
int Physics2D::positionIterations() { return Physics2DWorld::current().positionIterations(); }
void Physics2D::setIterations(int velocityIterations, int positionIterations) {
    if (velocityIterations < 1 || positionIterations < 1)
        throw std::invalid_argument("physics iterations must be 1 or more");
    Physics2DWorld::current().setIterations(velocityIterations, positionIterations);
}

void Physics2D::SyncTransforms() { Physics2DWorld::current().syncNow(); }

// ---- Physics2DSettings ----

void Physics2DSettings::Awake() {
    Physics2DWorld& world = Physics2DWorld::of(gameObject());
    world.setGravity(gravity);
    world.setIterations(velocityIterations, positionIterations);
    for (const auto& pair : ignoreLayerCollisions) world.setLayersCollide(pair[0], pair[1], false);
}

void Physics2DSettings::Register(ComponentTypeBuilder<Physics2DSettings>& type) {
    type.field("gravity", &Physics2DSettings::gravity)
        .customField(
            "velocityIterations",
            [](Physics2DSettings& s, const Json& j, LoadContext& ctx) {
                FieldOps<int>::load(s.velocityIterations, j, ctx);
                if (s.velocityIterations < 1) throw FieldError("expected 1 or more");
            },
            [](Physics2DSettings& d, const Physics2DSettings& s, CloneContext&) { d.velocityIterations = s.velocityIterations; })
        .customField(
            "positionIterations",
            [](Physics2DSettings& s, const Json& j, LoadContext& ctx) {
                FieldOps<int>::load(s.positionIterations, j, ctx);
                if (s.positionIterations < 1) throw FieldError("expected 1 or more");
            },
            [](Physics2DSettings& d, const Physics2DSettings& s, CloneContext&) { d.positionIterations = s.positionIterations; })
        .customField(
            "ignoreLayerCollisions",
            [](Physics2DSettings& s, const Json& j, LoadContext& ctx) {
                FieldOps<std::vector<std::vector<int>>>::load(s.ignoreLayerCollisions, j, ctx);
                for (const auto& pair : s.ignoreLayerCollisions) {
                    if (pair.size() != 2) throw FieldError("expected pairs of layers, like [[0, 2], [2, 2]]");
                    for (int layer : pair)
                        if (layer < 0 || layer >= Physics2D::kLayerCount)
                            throw FieldError("layer " + std::to_string(layer) + " is not one of 0 to " +
                                             std::to_string(Physics2D::kLayerCount - 1));
                }
            },
            [](Physics2DSettings& d, const Physics2DSettings& s, CloneContext&) {
                d.ignoreLayerCollisions = s.ignoreLayerCollisions;
            });
}

} // namespace inv

