/*
 * Keeps a pool of tween records and advances them once per engine update, turning elapsed time
 * into an eased fraction and passing the resulting value to a setter. The facade functions pack
 * floats, colours and vectors into channels and hand them to make(), which returns a handle that
 * finds its record by manager id, slot index and generation. update() takes each record from
 * waiting through running to ended, and user code may make, kill or complete tweens at any point
 * on the way. For that reason ending only marks a record, and compact() recycles slots once busy_
 * is back to zero.
 */
#include "platform/animation/Tween.h"

#include "platform/core/Log.h"
#include "platform/core/Stacktrace.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace inv {

namespace {

// Float sums of 1/60 land a hair short of whole seconds; a tween that is that close has arrived.
constexpr double kTimeSlack = 1e-6;
constexpr float kPi = 3.14159265358979323846f;

// Shared by the whole process, so a changed default outlives the engine it was set under.
Ease g_defaultEase = Ease::OutQuad;
std::uint32_t g_nextManagerId = 1;

// Four parabolas that meet at height 1: n is d squared, so the first one reaches 1 at t = 1/d. The
// last gives exactly the end value: at t = 1 the shifted t is 0.125/2.75, its square times n is
// 0.015625, and adding 0.984375 makes 1.
float outBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

void checkSeconds(float seconds, const char* what) {
    // The finiteness test is needed beside the sign test, because NaN < 0 is false and would slip
    // through.
    if (!std::isfinite(seconds) || seconds < 0)
        throw std::invalid_argument(std::string("a tween's ") + what + " must be a finite number of seconds, 0 or more (got " +
                                    std::to_string(seconds) + ")");
}

// Finds the manager a handle came from, or null when no engine runs or a different manager has
// taken over. Handles kept past the end of their engine therefore do nothing instead of reaching a
// stranger's slot. Id 0 belongs to default-made handles.
TweenManager* managerWithId(std::uint32_t id) {
    if (id == 0) return nullptr;
    Engine* e = Engine::currentOrNull();
    if (!e) return nullptr;
    TweenManager* m = e->module<TweenManager>();
    return m && m->id() == id ? m : nullptr;
}


} // namespace

// Input is clamped but output is not: the Back curves leave the range on purpose. InBack at t =
// 0.5 gives 0.25 * (1.35079 - 1.70158), about -0.088, so a setter can receive values beyond the
// start or end.
float easeValue(Ease ease, float t) {
    t = clamp01(t);
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2.0f - t);
    // The second half mirrors the first around (0.5, 0.5): t = 0.25 gives 0.125 and t = 0.75 gives
    // 0.875.
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
        const float u = 1.0f - t;
        return 1.0f - u * u * u;
    }
    case Ease::InOutCubic: {
        if (t < 0.5f) return 4.0f * t * t * t;
        const float u = 1.0f - t;
        return 1.0f - 4.0f * u * u * u;
    }
    // The sine curves return 1 outright at the end, so the result there does not depend on how kPi
    // and the cosine or sine are rounded.
    case Ease::InSine: return t >= 1.0f ? 1.0f : 1.0f - std::cos(t * kPi / 2.0f);
    case Ease::OutSine: return t >= 1.0f ? 1.0f : std::sin(t * kPi / 2.0f);
    case Ease::InOutSine: return t >= 1.0f ? 1.0f : 0.5f * (1.0f - std::cos(t * kPi));
    case Ease::InBack: {
        constexpr float s = 1.70158f;
        return t * t * ((s + 1.0f) * t - s);
    }
    case Ease::OutBack: {
        constexpr float s = 1.70158f;
        const float u = t - 1.0f;
        return u * u * ((s + 1.0f) * u + s) + 1.0f;
    }
    case Ease::InOutBack: {
        constexpr float s = 1.70158f * 1.525f;
        if (t < 0.5f) {
            const float u = 2.0f * t;
            return 0.5f * u * u * ((s + 1.0f) * u - s);
        }
        // Here u runs from -1 to 0. At t = 0.5 the inner product is -1, so the result is 0.5 * (-1
        // + 2) = 0.5, which joins the first half without a jump.
        const float u = 2.0f * t - 2.0f;
        return 0.5f * (u * u * ((s + 1.0f) * u + s) + 2.0f);
    }
    case Ease::InBounce: return 1.0f - outBounce(1.0f - t);
    case Ease::OutBounce: return outBounce(t);
    case Ease::InOutBounce:
        // Each half is a full bounce at half height. For t = 0.75 the second half takes
        // outBounce(0.5) = 0.765625 and returns 0.5 * 1.765625, about 0.883.
        return t < 0.5f ? 0.5f * (1.0f - outBounce(1.0f - 2.0f * t)) : 0.5f * (1.0f + outBounce(2.0f * t - 1.0f));
    }
    // Reached only for a value outside the enumeration, such as a cast integer; it then acts as
    // linear.
    return t;
}

const char* easeName(Ease ease) {
    switch (ease) {
    case Ease::Linear: return "Linear";
    case Ease::InQuad: return "InQuad";
    case Ease::OutQuad: return "OutQuad";
    case Ease::InOutQuad: return "InOutQuad";
    case Ease::InCubic: return "InCubic";
    case Ease::OutCubic: return "OutCubic";
    case Ease::InOutCubic: return "InOutCubic";
    case Ease::InSine: return "InSine";
    case Ease::OutSine: return "OutSine";
    case Ease::InOutSine: return "InOutSine";
    case Ease::InBack: return "InBack";
    case Ease::OutBack: return "OutBack";
    case Ease::InOutBack: return "InOutBack";
    case Ease::InBounce: return "InBounce";
    case Ease::OutBounce: return "OutBounce";
    case Ease::InOutBounce: return "InOutBounce";
    }
    return "?";
}

// ---- manager ----

TweenManager::TweenManager() : id_(g_nextManagerId++) {
    // After the counter wraps, 0 is skipped because it marks a handle without an owner.
    if (g_nextManagerId == 0) g_nextManagerId = 1;
}

TweenManager::~TweenManager() = default;

// Making a tween goes through here and fails loudly without a manager, while the handle methods,
// killAll, kill and activeCount quietly do nothing in that case.
TweenManager& TweenManager::current() {
    TweenManager* m = Engine::current().module<TweenManager>();
    if (!m) throw std::logic_error("the running engine has no tween manager");
    return *m;
}

// Both clocks are passed on because each record chooses its own in update().
void TweenManager::afterUpdate() { update(Time::deltaTime(), Time::unscaledDeltaTime()); }

void TweenManager::reportState(Json& state) const { state["tweens"] = activeCount(); }

// Ended records stay in running_ until compact() runs, so its size can be larger than this count.
int TweenManager::activeCount() const {
    int n = 0;
    for (std::uint32_t i : running_)
        if (alive(slots_[i])) ++n;
    return n;
}

// Must be called from inside a catch block, as it describes the exception being handled. It lets
// nothing escape: its callers lower busy_ right after it, and a throw from here would leave busy_
// raised and stop slots from being recycled.
void TweenManager::logFailure(const char* what) {
    try {
        const std::string message = currentExceptionText();
        Log::exception(std::string("exception in a tween's ") + what + ": " + message, captureStackTrace(2));
    } catch (...) {
    }
}

TweenRef TweenManager::make(std::function<Channels()> read, std::function<void(const Channels&)> write, Channels end,
                            float duration, Object* target) {
    // Checked before a slot is taken, so a rejected duration leaves the pool unchanged.
    checkSeconds(duration, "duration");
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    // A reused record gets its fields reset except the generation, which must carry on from its
    // last use so that old handles to this slot keep failing to match.
    Record& r = slots_[index];
    r.state = State::Waiting;
    r.hasTarget = target != nullptr;
    r.target = target;
    r.ignoreTimeScale = false;
    r.ease = g_defaultEase;
    r.duration = duration;
    r.delay = 0;
    r.delayElapsed = 0;
    r.elapsed = 0;
    r.order = nextOrder_++;
    // Only a placeholder: begin() replaces it with the value read when the tween first runs.
    r.from = end;
    r.to = end;
    r.read = std::move(read);
    r.write = std::move(write);
    r.onUpdate = nullptr;
    r.onComplete = nullptr;
    running_.push_back(index);
    return TweenRef(id_, index, r.generation);
}

// Null for another manager's handle, an old generation or an ended tween. The returned pointer
// survives new tweens being made, since growing a deque at its end does not move its elements.
TweenManager::Record* TweenManager::find(const TweenRef& ref) {
    if (ref.owner_ != id_ || ref.index_ >= slots_.size()) return nullptr;
    Record& r = slots_[ref.index_];
    return r.generation == ref.generation_ && alive(r) ? &r : nullptr;
}

// Raising the generation makes every handle to the tween inactive at once, though the slot is not
// reused until compact(). Generation 0 is skipped because empty handles carry it. A second call
// has no effect.
void TweenManager::end(Record& r) {
    if (!alive(r)) return;
    r.state = State::Ended;
    if (++r.generation == 0) r.generation = 1;
}

// Reads the start value and switches the record to running. The getter is user code that may kill
// or complete this very tween, so the generation is remembered and compared afterwards. If the
// getter throws, the tween ends without its completion callback.
bool TweenManager::begin(std::uint32_t index) {
    Record& r = slots_[index];
    const std::uint32_t generation = r.generation;
    Channels start;
    ++busy_;
    try {
        start = r.read();
    } catch (...) {
        logFailure("getter");
        --busy_;
        if (r.generation == generation) end(r);
        return false;
    }
    --busy_;
    if (r.generation != generation || !alive(r)) return false;
    // The getter of a transform tween returns a default one-channel value if the transform is
    // gone, so the count is taken from the end value.
    start.count = r.to.count;
    r.from = start;
    r.state = State::Running;
    return true;
}

bool TweenManager::apply(std::uint32_t index, float easedFraction, bool atEnd) {
    Record& r = slots_[index];
    // Checked again although update() has done so, because the getter may have destroyed the
    // target in between.
    if (targetGone(r)) {
        end(r);
        return false;
    }
    // The last step writes the end value itself, free of rounding from the interpolation. Earlier
    // steps blend each channel: from 10 to 20 at an eased fraction of 0.75 gives 17.5.
    Channels value = r.to;
    if (!atEnd)
        for (int k = 0; k < value.count; ++k) value.v[k] = r.from.v[k] + (r.to.v[k] - r.from.v[k]) * easedFraction;
    const std::uint32_t generation = r.generation;
    ++busy_;
    try {
        r.write(value);
    } catch (...) {
        logFailure("setter");
        --busy_;
        if (r.generation == generation) end(r);
        return false;
    }
    --busy_;
    // False tells the caller to stop, as the setter may have ended this tween.
    return r.generation == generation && alive(r);
}

bool TweenManager::runUpdateCallback(std::uint32_t index) {
    Record& r = slots_[index];
    if (!r.onUpdate) return true;
    const std::uint32_t generation = r.generation;
    // Moved out while it runs, so the callback may replace it or kill its own tween.
    std::function<void()> callback = std::move(r.onUpdate);
    // Emptied explicitly because a moved-from std::function has no specified content, and the test
    // after the call relies on it. While it is empty, completing the tween from inside its own
    // callback does not call that callback again.
    r.onUpdate = nullptr;
    bool ok = true;
    ++busy_;
    try {
        callback();
    } catch (...) {
        logFailure("update callback");
        ok = false;
    }
    --busy_;
    if (r.generation != generation || !alive(r)) return false;
    if (!ok) {
        end(r);
        return false;
    }
    // A replacement installed during the call is kept; otherwise the callback goes back for the
    // next step.
    if (!r.onUpdate) r.onUpdate = std::move(callback);
    return true;
}

// The tween is ended before its callback runs, so inside the callback the handle is already
// inactive and killing it does nothing. An exception is logged and goes no further.
void TweenManager::finish(std::uint32_t index) {
    Record& r = slots_[index];
    end(r);
    std::function<void()> callback = std::move(r.onComplete);
    r.onComplete = nullptr;
    if (!callback) return;
    ++busy_;
    try {
        callback();
    } catch (...) {
        logFailure("completion callback");
    }
    --busy_;
}

// Jumps to the end value without calling the getter. Callers hold busy_ raised around it and call
// compact() afterwards. If the setter or update callback throws or ends the tween, the completion
// callback is not run from here.
void TweenManager::complete(std::uint32_t index) {
    Record& r = slots_[index];
    if (!alive(r)) return;
    if (targetGone(r)) {
        end(r);
        return;
    }
    // A tween still in its delay skips it; its start value no longer matters.
    if (r.state == State::Waiting) {
        r.from = r.to;
        r.state = State::Running;
    }
    if (apply(index, 1.0f, true) && runUpdateCallback(index)) finish(index);
}

void TweenManager::update(float deltaTime, float unscaledDeltaTime) {
    ++busy_;
    // Tweens started by callbacks during this walk first run in the next update.
    const std::size_t n = running_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Looked up by position each time, since callbacks may append to running_ and move its
        // storage.
        const std::uint32_t index = running_[i];
        Record& r = slots_[index];
        if (!alive(r)) continue;
        if (targetGone(r)) {
            end(r);
            continue;
        }
        const double step = r.ignoreTimeScale ? unscaledDeltaTime : deltaTime;
        if (r.state == State::Waiting) {
            r.delayElapsed += step;
            if (r.delayElapsed + kTimeSlack < r.delay) continue;
            // Time beyond the delay counts towards the tween. With a delay of 0.1, a duration of
            // 0.6 and a first step of 0.25, the carry is 0.15, the fraction 0.25 and the OutQuad
            // result 0.4375. The max guards the case where the slack let the delay end slightly
            // early.
            const double carry = std::max(0.0, r.delayElapsed - static_cast<double>(r.delay));
            if (!begin(index)) continue;
            r.elapsed = carry;
        } else {
            r.elapsed += step;
        }
        // A zero duration is at its end even with a step of 0, so the division below never sees a
        // zero divisor.
        const bool atEnd = r.elapsed + kTimeSlack >= r.duration;
        const float fraction = atEnd ? 1.0f : static_cast<float>(r.elapsed / r.duration);
        if (!apply(index, easeValue(r.ease, fraction), atEnd)) continue;
        if (!runUpdateCallback(index)) continue;
        if (atEnd) finish(index);
    }
    --busy_;
    compact();
}

void TweenManager::killAll(bool complete) {
    ++busy_;
    if (complete) {
        // Only the tweens that run now: those that their callbacks start are killed below, unrun.
        const std::size_t n = running_.size();
        for (std::size_t i = 0; i < n; ++i) this->complete(running_[i]);
    }
    // The size is read afresh here so that tweens appended by callbacks are included. end() runs
    // no user code, so the list cannot grow during this loop.
    for (std::size_t i = 0; i < running_.size(); ++i) end(slots_[running_[i]]);
    --busy_;
    compact();
}

// Matches by object identity and counts each tween before ending it. Unlike killAll, it leaves
// alone the tweens that completion callbacks start for the same target, because the walk stops at
// the original length.
int TweenManager::kill(const Object& target, bool complete) {
    int count = 0;
    ++busy_;
    const std::size_t n = running_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Record& r = slots_[running_[i]];
        if (!alive(r) || !r.hasTarget || r.target.get() != &target) continue;
        ++count;
        if (complete) this->complete(running_[i]);
        else end(r);
    }
    --busy_;
    compact();
    return count;
}

// Does nothing while a walk or callback is under way; the outermost caller compacts once busy_ has
// dropped to zero.
void TweenManager::compact() {
    if (busy_ > 0) return;
    // Ended slots leave running_ before any of them is freed. Destroying captures can run code
    // that makes or kills tweens, and a nested compact() then no longer finds these slots and
    // cannot free them twice.
    std::vector<std::uint32_t> ended;
    std::erase_if(running_, [&](std::uint32_t i) {
        if (alive(slots_[i])) return false;
        ended.push_back(i);
        return true;
    });
    for (std::uint32_t i : ended) {
        Record& r = slots_[i];
        // Captures die after the slot is free again, in case their destructors start tweens.
        auto read = std::move(r.read);
        auto write = std::move(r.write);
        auto onUpdate = std::move(r.onUpdate);
        auto onComplete = std::move(r.onComplete);
        r.read = nullptr;
        r.write = nullptr;
        r.onUpdate = nullptr;
        r.onComplete = nullptr;
        r.target = nullptr;
        r.state = State::Free;
        free_.push_back(i);
    }
}

// ---- handles ----

TweenRef& TweenRef::setDelay(float seconds) {
    // Checked before the lookup, so a bad delay throws even on an ended tween.
    checkSeconds(seconds, "delay");
    // Time already waited still counts: after 0.3 seconds of waiting, a new delay of 1 leaves 0.7
    // to go.
    if (TweenManager* m = managerWithId(owner_))
        if (auto* r = m->find(*this); r && r->state == TweenManager::State::Waiting) r->delay = seconds;
    return *this;
}

// The curve is applied to the whole elapsed fraction, so a change midway can make the value jump:
// halfway, OutQuad stands at 0.75 and Linear at 0.5.
TweenRef& TweenRef::setEase(Ease ease) {
    if (TweenManager* m = managerWithId(owner_))
        if (auto* r = m->find(*this)) r->ease = ease;
    return *this;
}

TweenRef& TweenRef::setIgnoreTimeScale(bool ignore) {
    if (TweenManager* m = managerWithId(owner_))
        if (auto* r = m->find(*this)) r->ignoreTimeScale = ignore;
    return *this;
}

TweenRef& TweenRef::onUpdate(std::function<void()> callback) {
    if (TweenManager* m = managerWithId(owner_))
        if (auto* r = m->find(*this)) r->onUpdate = std::move(callback);
    return *this;
}

// Holds one callback, and a later call replaces it. It is skipped on a plain kill, on the loss of
// the target and after an exception in the getter, setter or update callback.
TweenRef& TweenRef::onComplete(std::function<void()> callback) {
    if (TweenManager* m = managerWithId(owner_))
        if (auto* r = m->find(*this)) r->onComplete = std::move(callback);
    return *this;
}

TweenRef& TweenRef::setTarget(Object* target) {
    if (TweenManager* m = managerWithId(owner_)) {
        if (auto* r = m->find(*this)) {
            r->target = target;
            // Remembers that there was a target, since a destroyed one and none at all both read
            // as null. Without the flag an unbound tween would look orphaned and end.
            r->hasTarget = target != nullptr;
        }
    }
    return *this;
}

void TweenRef::kill(bool complete) {
    TweenManager* m = managerWithId(owner_);
    if (!m || !m->find(*this)) return;
    // Held across the whole completion so the slot cannot be recycled between the setter and the
    // callbacks.
    ++m->busy_;
    if (complete) m->complete(index_);
    else m->end(m->slots_[index_]);
    --m->busy_;
    m->compact();
}

void TweenRef::complete() { kill(true); }

// Also true while the tween waits out its delay.
bool TweenRef::isActive() const {
    TweenManager* m = managerWithId(owner_);
    return m && m->find(*this) != nullptr;
}

// ---- facade ----

TweenRef Tween::to(std::function<float()> getter, std::function<void(float)> setter, float endValue, float duration) {
    // An empty function would otherwise fail only at the first update, where the exception is
    // logged far from the faulty call.
    if (!getter || !setter) throw std::invalid_argument("a tween needs both a getter and a setter");
    TweenManager::Channels end{1, {endValue}};
    return TweenManager::current().make(
        [g = std::move(getter)] { return TweenManager::Channels{1, {g()}}; },
        [s = std::move(setter)](const TweenManager::Channels& c) { s(c.v[0]); }, end, duration, nullptr);
}

// The four channels, alpha included, are blended independently.
TweenRef Tween::to(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue, float duration) {
    if (!getter || !setter) throw std::invalid_argument("a tween needs both a getter and a setter");
    TweenManager::Channels end{4, {endValue.r, endValue.g, endValue.b, endValue.a}};
    return TweenManager::current().make(
        [g = std::move(getter)] {
            const Color c = g();
            return TweenManager::Channels{4, {c.r, c.g, c.b, c.a}};
        },
        [s = std::move(setter)](const TweenManager::Channels& c) { s(Color{c.v[0], c.v[1], c.v[2], c.v[3]}); }, end,
        duration, nullptr);
}

TweenRef Tween::to(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 endValue, float duration) {
    if (!getter || !setter) throw std::invalid_argument("a tween needs both a getter and a setter");
    TweenManager::Channels end{3, {endValue.x, endValue.y, endValue.z}};
    return TweenManager::current().make(
        [g = std::move(getter)] {
            const Vec3 v = g();
            return TweenManager::Channels{3, {v.x, v.y, v.z}};
        },
        [s = std::move(setter)](const TweenManager::Channels& c) { s(Vec3{c.v[0], c.v[1], c.v[2]}); }, end, duration,
        nullptr);
}

namespace {
// Transform tweens hold a checked reference: the manager drops them before they could touch a destroyed one.
using Channels = TweenManager::Channels;

// The read and write steps are plain function pointers, so the lambdas passed in must not capture
// anything.
TweenRef transformTween(Transform& transform, Channels end, float duration, Channels (*read)(Transform&),
                        void (*write)(Transform&, const Channels&)) {
    // The closures check this reference themselves because setTarget() may bind the tween to
    // another object; the manager then no longer watches the transform, and the steps become
    // harmless no-ops once it is destroyed.
    Ref<Transform> ref(&transform);
    return TweenManager::current().make(
        [ref, read] {
            Transform* t = ref.get();
            return t ? read(*t) : Channels{};
        },
        [ref, write](const Channels& c) {
            if (Transform* t = ref.get()) write(*t, c);
        },
        end, duration, &transform);
}
} // namespace

TweenRef Tween::scale(Transform& transform, Vec3 endValue, float duration) {
    return transformTween(
        transform, Channels{3, {endValue.x, endValue.y, endValue.z}}, duration,
        [](Transform& t) {
            const Vec3 s = t.localScale();
            return Channels{3, {s.x, s.y, s.z}};
        },
        [](Transform& t, const Channels& c) { t.setLocalScale({c.v[0], c.v[1], c.v[2]}); });
}

// Each step writes an absolute position, so other changes made to it during the tween are
// overwritten.
TweenRef Tween::move(Transform& transform, Vec3 endWorldPosition, float duration) {
    return transformTween(
        transform, Channels{3, {endWorldPosition.x, endWorldPosition.y, endWorldPosition.z}}, duration,
        [](Transform& t) {
            const Vec3 p = t.position();
            return Channels{3, {p.x, p.y, p.z}};
        },
        [](Transform& t, const Channels& c) { t.setPosition({c.v[0], c.v[1], c.v[2]}); });
}

TweenRef Tween::moveLocal(Transform& transform, Vec3 endLocalPosition, float duration) {
    return transformTween(
        transform, Channels{3, {endLocalPosition.x, endLocalPosition.y, endLocalPosition.z}}, duration,
        [](Transform& t) {
            const Vec3 p = t.localPosition();
            return Channels{3, {p.x, p.y, p.z}};
        },
        [](Transform& t, const Channels& c) { t.setLocalPosition({c.v[0], c.v[1], c.v[2]}); });
}

TweenRef Tween::moveLocalX(Transform& transform, float endValue, float duration) {
    return transformTween(
        transform, Channels{1, {endValue}}, duration,
        [](Transform& t) { return Channels{1, {t.localPosition().x}}; },
        [](Transform& t, const Channels& c) {
            // The other two coordinates are read again on each write, which lets an x tween and a
            // y tween run on one transform together.
            const Vec3 p = t.localPosition();
            t.setLocalPosition({c.v[0], p.y, p.z});
        });
}

TweenRef Tween::moveLocalY(Transform& transform, float endValue, float duration) {
    return transformTween(
        transform, Channels{1, {endValue}}, duration,
        [](Transform& t) { return Channels{1, {t.localPosition().y}}; },
        [](Transform& t, const Channels& c) {
            const Vec3 p = t.localPosition();
            t.setLocalPosition({p.x, c.v[0], p.z});
        });
}

void Tween::killAll(bool complete) {
    if (Engine* e = Engine::currentOrNull())
        if (TweenManager* m = e->module<TweenManager>()) m->killAll(complete);
}

int Tween::kill(const Object& target, bool complete) {
    Engine* e = Engine::currentOrNull();
    TweenManager* m = e ? e->module<TweenManager>() : nullptr;
    return m ? m->kill(target, complete) : 0;
}

int Tween::activeCount() {
    Engine* e = Engine::currentOrNull();
    TweenManager* m = e ? e->module<TweenManager>() : nullptr;
    return m ? m->activeCount() : 0;
}

Ease Tween::defaultEase() { return g_defaultEase; }
// Affects only tweens made afterwards, because make() copies the default into the record.
void Tween::setDefaultEase(Ease ease) { g_defaultEase = ease; }

// Called once by the subsystem's registration.
void registerTweenModule() { Engine::registerModuleFactory(300, [](Engine&) { return std::make_unique<TweenManager>(); }); }

} // namespace inv
