#pragma once
// Tweens: a value moved from wherever it stands to an end value over a
// duration, through a getter and a setter, with an easing curve.
//
//   Tween::to([this] { return group.alpha; }, [this](float a) { group.alpha = a; }, 0.0f, 2.0f)
//       .setTarget(this)
//       .onComplete([this] { sceneObject().setActive(false); });
//
// Rules the game relies on:
// - Tweens advance once per frame, after the per-frame handlers and routines, on
//   scaled time (so they stand still at time scale 0) unless setIgnoreTimeScale.
//   A tween made before that point of a frame gets that frame's time; one made
//   by a tween callback waits for the next frame.
// - The start value is read when the tween first runs (after its delay), not
//   when it is made.
// - A zero-length tween completes on the next update, never inside the call
//   that made it (also at time scale 0: it has no time to stand still in).
// - A tween bound to an object (setTarget, or the transform of Scale/Move*)
//   ends silently, without touching anything or running callbacks, once that
//   object is destroyed.
// - Completing a tween (complete, kill(true), killAll(true)) sets its end
//   value, runs its update callback and then its completion callback. A tween
//   still in its start delay completes the same way: its delay is skipped.
// - killAll(true) completes every tween that runs at the moment of the call,
//   in the order they were made, and then kills every tween, also those that
//   the completion callbacks have just started: those never run.

#include "platform/core/Math.h"
#include "platform/core/Object.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/core/Engine.h"

namespace inv {

class Transform;
class TweenManager;

enum class Ease : int {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased fraction for a linear fraction t in [0, 1]; every curve gives 0 at 0 and 1 at 1.
float easeValue(Ease ease, float t);
const char* easeName(Ease ease);

// A handle to one tween. It turns inactive when the tween ends (completed or
// killed) and never reaches a later tween that reuses the slot.
// Chain the setters right after making the tween: a delay set once the tween
// has started is ignored, the others count from its next step, and on an
// ended tween they all do nothing.
class TweenRef {
public:
    TweenRef() = default;

    TweenRef& setDelay(float seconds); // throws std::invalid_argument for a negative or non-finite delay
    TweenRef& setEase(Ease ease);
    TweenRef& setIgnoreTimeScale(bool ignore = true);
    TweenRef& onUpdate(std::function<void()> callback);
    TweenRef& onComplete(std::function<void()> callback);
    // The tween ends without a trace once `target` is destroyed. Null unbinds.
    TweenRef& setTarget(Object* target);
    TweenRef& setTarget(Object& target) { return setTarget(&target); }

    void kill(bool complete = false);
    void complete();
    bool isActive() const;

    bool operator==(const TweenRef&) const = default;

private:
    friend class TweenManager;
    TweenRef(std::uint32_t owner, std::uint32_t index, std::uint32_t generation)
        : owner_(owner), index_(index), generation_(generation) {}
    std::uint32_t owner_ = 0, index_ = 0, generation_ = 0;
};

// Game-facing entry points. They need a running engine (they throw std::logic_error otherwise).
class Tween {
public:
    static TweenRef to(std::function<float()> getter, std::function<void(float)> setter, float endValue,
                       float duration);
    static TweenRef to(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue,
                       float duration);
    static TweenRef to(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 endValue,
                       float duration);
    // Local scale; the transform is the tween's target.
    static TweenRef scale(Transform& transform, Vec3 endValue, float duration);
    static TweenRef scale(Transform& transform, float endValue, float duration) {
        return scale(transform, Vec3{endValue, endValue, endValue}, duration);
    }
    static TweenRef move(Transform& transform, Vec3 endWorldPosition, float duration);
    static TweenRef moveLocal(Transform& transform, Vec3 endLocalPosition, float duration);
    // Only the local x (or y) moves; the other coordinates are left as they are on every step.
    static TweenRef moveLocalX(Transform& transform, float endValue, float duration);
    static TweenRef moveLocalY(Transform& transform, float endValue, float duration);

    static void killAll(bool complete = false);
    // Ends the tweens bound to `target`; returns how many.
    static int kill(const Object& target, bool complete = false);
    static int activeCount();

    // The easing of tweens that name none. OutQuad unless changed.
    static Ease defaultEase();
    static void setDefaultEase(Ease ease);
};

// The engine module that owns and advances the tweens of one engine.
class TweenManager final : public EngineModule {
public:
    TweenManager();
    ~TweenManager() override;

    const char* moduleName() const override { return "tweens"; }
    void afterUpdate() override;
    void reportState(Json& state) const override;

    // The running engine's manager; throws std::logic_error when no engine runs.
    static TweenManager& current();

    // Up to four float channels read and written through the two functions.
    struct Channels {
        int count = 1;
        float v[4] = {0, 0, 0, 0};
    };
    TweenRef make(std::function<Channels()> read, std::function<void(const Channels&)> write, Channels end,
                  float duration, Object* target);

    // Advances every running tween by the given scaled and unscaled seconds.
    void update(float deltaTime, float unscaledDeltaTime);
    void killAll(bool complete);
    int kill(const Object& target, bool complete);
    int activeCount() const;
    std::uint32_t id() const { return id_; } // tells the managers of successive engines apart

private:
    friend class TweenRef;
    enum class State : std::uint8_t { Free, Waiting, Running, Ended };
    struct Record {
        std::uint32_t generation = 1;
        State state = State::Free;
        bool hasTarget = false;
        bool ignoreTimeScale = false;
        Ease ease = Ease::OutQuad;
        float duration = 0, delay = 0;
        double delayElapsed = 0, elapsed = 0;
        std::uint64_t order = 0;
        Channels from, to;
        Ref<Object> target;
        std::function<Channels()> read;
        std::function<void(const Channels&)> write;
        std::function<void()> onUpdate, onComplete;
    };

    Record* find(const TweenRef& ref);
    bool alive(const Record& r) const { return r.state == State::Waiting || r.state == State::Running; }
    bool targetGone(const Record& r) const { return r.hasTarget && !r.target.get(); }
    // Each returns false when the tween ended while user code ran.
    bool begin(std::uint32_t index);
    bool apply(std::uint32_t index, float easedFraction, bool atEnd);
    bool runUpdateCallback(std::uint32_t index);
    void finish(std::uint32_t index);
    void complete(std::uint32_t index);
    void end(Record& r);
    void compact();
    static void logFailure(const char* what);

    std::uint32_t id_;
    std::deque<Record> slots_; // a deque, so a record stays put while its callback runs
    std::vector<std::uint32_t> running_; // slot indices in the order the tweens were made
    std::vector<std::uint32_t> free_;
    std::uint64_t nextOrder_ = 0;
    int busy_ = 0; // compaction waits until no walk and no callback is under way
};

} // namespace inv
