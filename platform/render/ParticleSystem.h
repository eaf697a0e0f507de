#pragma once
// A small particle system: square quads shot from the object's world position,
// moving in world space on scaled time, drawn through the render queue.
// Particles live in a pool of `maxParticles` made once, so a running system
// allocates nothing from frame to frame.
//
// Scene fields: startColor, startSize, startSpeed, startLifetime (a number, or
// [min, max] for a random pick per particle), gravity, emissionRate,
// emissionEnabled, maxParticles, looping, duration, playOnWake, direction,
// spread, fadeOut, texture, sortingOrder.
//
// In a frame: the module moves every enabled system's particles and emits by
// rate after the onLateFrame handlers, and draws them in the render phase.

#include "platform/core/Engine.h"
#include "platform/render/Graphics.h"
#include "platform/core/Math.h"

#include <memory>
#include <vector>

namespace inv {

// A value picked at random between two bounds (both included) for each particle.
struct FloatRange {
    float min = 0, max = 0;
    constexpr FloatRange() = default;
    constexpr FloatRange(float value) : min(value), max(value) {}
    constexpr FloatRange(float lo, float hi) : min(lo), max(hi) {}
    constexpr bool operator==(const FloatRange&) const = default;
    // Uses the engine's seeded generator only when the bounds differ.
    float pick() const;
};

// A number, or [min, max] with min <= max.
template <>
struct FieldOps<FloatRange> {
    static void load(FloatRange& v, const Json& j, LoadContext& ctx);
    static void copy(FloatRange& d, const FloatRange& s, CloneContext&) { d = s; }
};

class ParticleSystem : public Component {
public:
    Color startColor = Color::white();
    FloatRange startSize{0.1f};      // side of the quad in world units
    FloatRange startSpeed{2.0f};     // world units per second
    FloatRange startLifetime{1.0f};  // seconds
    float gravity = 0;               // world units per second², pulling towards -y
    float emissionRate = 10;         // particles per second while playing with emission on
    int maxParticles = 100;          // a burst beyond the free room emits what fits; at most kMaxParticles
    static constexpr int kMaxParticles = 10000; // a larger pool is cut to this, with one warning
    bool looping = true;
    float duration = 5;              // seconds of emission per Play when not looping
    bool playOnWake = true;         // plays whenever the component is enabled
    float direction = 90;            // degrees from +x, turned and mirrored by the object's placement
    float spread = 360;              // width of the cone of directions, degrees
    bool fadeOut = false;            // alpha falls to 0 over each particle's life
    std::shared_ptr<Texture> texture; // none: plain quads of the particle colour
    int sortingOrder = 0;

    struct Particle {
        Vec2 position, velocity;
        Color color;
        float size = 0, age = 0, lifetime = 0;
    };

    // Starts emitting by rate (existing particles are kept).
    void play();
    // Stops emitting; particles already out live their lives.
    void stop();
    // Removes every particle at once.
    void clear();
    // `count` particles now, at the object's current world position, whether playing or not
    // (an inactive or disabled system emits nothing).
    void emit(int count);

    // True from Play until Stop, or until a system that does not loop has emitted for `duration`.
    bool isPlaying() const { return playing_; }
    int particleCount() const { return count_; }
    const Particle& particle(int index) const; // 0 .. particleCount()-1; throws std::out_of_range

    // The emission switch: off, a playing system emits nothing by rate (bursts still come).
    void setEmissionEnabled(bool enabled) { emissionEnabled_ = enabled; }
    bool emissionEnabled() const { return emissionEnabled_; }

    // One step of `deltaTime` scaled seconds; the module calls it once a frame.
    void simulate(float deltaTime);
    void draw(RenderQueue& queue) const;

    void onEnable() override;
    void onDisable() override;
    static void describe(ComponentTypeBuilder<ParticleSystem>& type);

private:
    void fitPool();
    void spawn(Vec2 at);

    std::vector<Particle> pool_; // live particles are the first count_
    int count_ = 0;
    bool playing_ = false;
    bool emissionEnabled_ = true;
    double playTime_ = 0;
    double emitDebt_ = 0; // fraction of a particle owed by rate emission
    bool warnedPool_ = false;
};

// Moves and draws the particle systems of one engine.
class ParticleModule final : public EngineModule {
public:
    const char* moduleName() const override { return "particles"; }
    void lateUpdate() override;
    void render() override;
    void reportState(Json& state) const override;

    void add(ParticleSystem& system);
    void remove(ParticleSystem& system);

private:
    std::vector<Ref<ParticleSystem>> systems_; // in the order they were enabled
};

} // namespace inv
