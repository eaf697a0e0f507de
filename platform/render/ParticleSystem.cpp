/*
 * Keeps a fixed-size pool of particles for each system and steps and draws them through an engine
 * module. Enabling a system sizes its pool and registers it with the module, and disabling it
 * unregisters it and empties it. The module then calls simulate in its late update and draw in its
 * render pass. Bursts and rate emission both end in spawn, which fills the first free slot. The
 * live particles stay packed at the front of the pool, and simulate, draw and spawn all rely on
 * that.
 */
#include "platform/core/FieldReflection.h"
#include "platform/render/ParticleSystem.h"

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace inv {

namespace {

// Float ages summed from 1/60 land a hair short of whole seconds.
constexpr float kAgeSlack = 1e-5f;
constexpr double kDebtSlack = 1e-6;

ParticleModule* moduleOf(const Component& c) {
    Engine* world = c.sceneObject().world();
    return world ? world->module<ParticleModule>() : nullptr;
}


} // namespace

float FloatRange::pick() const { return min == max ? min : Random::range(min, max); }

void FieldOps<FloatRange>::load(FloatRange& v, const Json& j, LoadContext&) {
    if (j.is_number()) {
        v = FloatRange(j.get<float>());
        return;
    }
    // The size test must come before the element tests, which index entries 0 and 1. The target is
    // assigned only after the checks pass, so rejected input leaves it as it was.
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        throw FieldError("expected a number or [min, max], found " + j.dump());
    const float lo = j[0].get<float>(), hi = j[1].get<float>();
    if (lo > hi) throw FieldError("the range's minimum is above its maximum: " + j.dump());
    v = FloatRange(lo, hi);
}

// ---- system ----

void ParticleSystem::fitPool() {
    // A typing slip (2147483647) must not take the machine's memory.
    if (maxParticles > kMaxParticles && !warnedPool_) {
        Log::warning("'" + sceneObject().name() + "': maxParticles " + std::to_string(maxParticles) + " is more than " +
                     std::to_string(kMaxParticles) + "; the system keeps " + std::to_string(kMaxParticles));
        warnedPool_ = true;
    }
    // A negative maxParticles gives an empty pool, so nothing is emitted.
    const std::size_t want = static_cast<std::size_t>(std::clamp(maxParticles, 0, kMaxParticles));
    if (pool_.size() == want) return;
    pool_.resize(want);
    // Shrinking drops the particles at the end of the pool. The count must follow, or later loops
    // would index past the storage.
    count_ = std::min(count_, static_cast<int>(want));
}

// An index names a slot, not a lasting particle: simulate can put another particle in the same
// slot.
const ParticleSystem::Particle& ParticleSystem::particle(int index) const {
    if (index < 0 || index >= count_)
        throw std::out_of_range("no particle " + std::to_string(index) + " (" + std::to_string(count_) + " live)");
    return pool_[static_cast<std::size_t>(index)];
}

void ParticleSystem::play() {
    // Calling this on a system that is already playing changes nothing. Only a start from the
    // stopped state resets the clock and the emission debt.
    if (!playing_) {
        playTime_ = 0;
        emitDebt_ = 0;
    }
    playing_ = true;
}

void ParticleSystem::stop() { playing_ = false; }

void ParticleSystem::clear() { count_ = 0; }

void ParticleSystem::spawn(Vec2 at) {
    if (count_ >= static_cast<int>(pool_.size())) return;
    // The direction follows the object's turn and mirroring; a flattened object shoots unturned.
    const float angle = (spread > 0 ? direction + Random::range(-spread / 2, spread / 2) : direction) * kDegToRad;
    Vec2 dir{std::cos(angle), std::sin(angle)};
    // Only the direction of the transformed vector is kept. An object scaled by 3 gives a length
    // of 3, which the division brings back to 1, so scale does not change the particle's speed.
    const Vec2 placed = transform().world().applyVector(dir);
    const float length = placed.length();
    if (length > 1e-6f && std::isfinite(length)) dir = placed / length;

    // The slot may still hold a dead particle's values, so every field has to be written here.
    Particle& p = pool_[static_cast<std::size_t>(count_++)];
    p.position = at;
    p.velocity = dir * startSpeed.pick();
    p.color = startColor;
    p.size = std::max(0.0f, startSize.pick());
    p.lifetime = std::max(0.0f, startLifetime.pick());
    p.age = 0;
}

void ParticleSystem::emit(int count) {
    if (count <= 0 || !isActiveAndEnabled()) return;
    fitPool();
    const Vec2 at = transform().position().xy();
    for (int i = 0; i < count && count_ < static_cast<int>(pool_.size()); ++i) spawn(at);
}

void ParticleSystem::simulate(float deltaTime) {
    fitPool();
    if (!(deltaTime > 0)) return; // time scale 0: everything stands still, emission included

    for (int i = 0; i < count_;) {
        Particle& p = pool_[static_cast<std::size_t>(i)];
        p.age += deltaTime;
        if (p.age + kAgeSlack >= p.lifetime) {
            // The last live particle fills the gap, and i stays put so that the moved one is aged
            // in this step too. With 5 live and slot 1 expiring, slot 4 moves to slot 1 and 4
            // remain. Slot order is therefore not age order.
            p = pool_[static_cast<std::size_t>(--count_)];
            continue;
        }
        // Velocity changes before position, so gravity already acts in the first step: from rest,
        // with gravity 10 and a step of 0.1, y velocity becomes -1 and y moves by -0.1.
        p.velocity.y -= gravity * deltaTime;
        p.position += p.velocity * deltaTime;
        ++i;
    }

    if (!playing_) return;
    double emitting = deltaTime;
    if (!looping) {
        // The last step emits only for the time left: at 4.9 of 5 seconds, a step of 0.25 emits
        // for 0.1.
        emitting = std::min<double>(deltaTime, std::max(0.0, duration - playTime_));
        playTime_ += deltaTime;
    }
    if (emissionEnabled_ && emissionRate > 0 && emitting > 0) {
        // The fraction carries over between steps: a rate of 10 over 0.25 seconds adds 2.5, so 2
        // are spawned and 0.5 stays owed.
        emitDebt_ += emissionRate * emitting;
        // More than the pool holds is never due: a rate of 1e12 must not overflow the count.
        emitDebt_ = std::min(emitDebt_, static_cast<double>(pool_.size()) + 1);
        // The slack lets 30 a second over 30 frames of 1/60 make exactly 15, float sums notwithstanding.
        const int due = static_cast<int>(emitDebt_ + kDebtSlack);
        emitDebt_ = std::max(0.0, emitDebt_ - due);
        const Vec2 at = transform().position().xy();
        // Spawning comes after the movement loop, so new particles are first drawn at age 0 where
        // they were emitted.
        for (int i = 0; i < due && count_ < static_cast<int>(pool_.size()); ++i) spawn(at);
        if (count_ >= static_cast<int>(pool_.size())) emitDebt_ = 0; // a full pool owes nothing
    }
    if (!looping && playTime_ + kDebtSlack >= duration) playing_ = false;
}

void ParticleSystem::draw(RenderQueue& queue) const {
    DrawQuad quad;
    quad.texture = texture.get();
    for (int i = 0; i < count_; ++i) {
        const Particle& p = pool_[static_cast<std::size_t>(i)];
        const float h = p.size * 0.5f;
        // Corners run counter-clockwise from the lower left, the order in which quadUVs hands out
        // texture coordinates for world quads.
        quad.corners[0] = {p.position.x - h, p.position.y - h};
        quad.corners[1] = {p.position.x + h, p.position.y - h};
        quad.corners[2] = {p.position.x + h, p.position.y + h};
        quad.corners[3] = {p.position.x - h, p.position.y + h};
        quad.color = p.color;
        // At age 0.25 of a lifetime of 1, alpha is multiplied by 0.75. The lifetime test prevents
        // a division by zero.
        if (fadeOut && p.lifetime > 0) quad.color.a *= clamp01(1.0f - p.age / p.lifetime);
        queue.submitWorld(quad, sortingOrder);
    }
}

void ParticleSystem::onEnable() {
    fitPool();
    if (ParticleModule* m = moduleOf(*this)) m->add(*this);
    if (playOnWake) play();
}

void ParticleSystem::onDisable() {
    // Hidden systems come back fresh, not with particles frozen in mid-air.
    if (ParticleModule* m = moduleOf(*this)) m->remove(*this);
    playing_ = false;
    clear();
}

// The strings are the keys read from scene data, so renaming one breaks scenes that use it.
// Running state such as the pool and play time is not registered.
void ParticleSystem::describe(ComponentTypeBuilder<ParticleSystem>& type) {
    type.field("startColor", &ParticleSystem::startColor)
        .field("startSize", &ParticleSystem::startSize)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .field("gravity", &ParticleSystem::gravity)
        .field("emissionRate", &ParticleSystem::emissionRate)
        .customField(
            "emissionEnabled",
            [](ParticleSystem& p, const Json& j, LoadContext& ctx) { FieldOps<bool>::load(p.emissionEnabled_, j, ctx); },
            [](ParticleSystem& d, const ParticleSystem& s, CloneContext&) { d.emissionEnabled_ = s.emissionEnabled_; })
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("looping", &ParticleSystem::looping)
        .field("duration", &ParticleSystem::duration)
        .field("playOnWake", &ParticleSystem::playOnWake)
        .field("direction", &ParticleSystem::direction)
        .field("spread", &ParticleSystem::spread)
        .field("fadeOut", &ParticleSystem::fadeOut)
        .field("texture", &ParticleSystem::texture)
        .field("sortingOrder", &ParticleSystem::sortingOrder);
}

// ---- module ----

void ParticleModule::add(ParticleSystem& system) {
    // Removing first keeps a system from being listed, and so stepped, twice. A system added again
    // moves to the end of the list.
    remove(system);
    systems_.emplace_back(&system);
}

void ParticleModule::remove(ParticleSystem& system) {
    // Entries whose system no longer exists are dropped in the same pass.
    std::erase_if(systems_, [&](const Ref<ParticleSystem>& s) { return s.get() == &system || !s; });
}

void ParticleModule::lateUpdate() {
    const float dt = Time::deltaTime();
    for (const auto& ref : systems_)
        if (ParticleSystem* s = ref.get(); s && s->isActiveAndEnabled()) s->simulate(dt);
}

void ParticleModule::render() {
    RenderQueue* queue = RenderQueue::current();
    if (!queue) return;
    for (const auto& ref : systems_)
        if (ParticleSystem* s = ref.get(); s && s->isActiveAndEnabled()) s->draw(*queue);
}

void ParticleModule::reportState(Json& state) const {
    int live = 0;
    for (const auto& ref : systems_)
        if (const ParticleSystem* s = ref.get()) live += s->particleCount();
    state["particles"] = live;
}

// Called once by the subsystem's registration.
void registerParticleModule() { Engine::registerModuleFactory(500, [](Engine&) { return std::make_unique<ParticleModule>(); }); }

} // namespace inv

