#include "platform/core/Math.h"

#include <limits>

namespace inv {

namespace {

// One step of the spring for a displacement `change` (current - target) already capped to the top
// speed. The exponential decay is the usual cubic fit of exp(-x), good to well under 0.1% for
// the steps a frame takes.
float decayOf(float omega, float deltaTime) {
    const float x = omega * deltaTime;
    return 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
}

} // namespace

float smoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
    if (!(deltaTime > 0.0f)) return current;
    if (!(smoothTime > 0.0f)) {
        velocity = 0.0f;
        return target;
    }
    const float omega = 2.0f / smoothTime;
    const float decay = decayOf(omega, deltaTime);
    float change = current - target;
    if (maxSpeed >= 0.0f && maxSpeed < std::numeric_limits<float>::infinity()) {
        const float reach = maxSpeed * smoothTime;
        change = clamp(change, -reach, reach);
    }
    const float aimedAt = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float out = aimedAt + (change + temp) * decay;
    // Never past the target: a large step would otherwise swing beyond it.
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        velocity = 0.0f;
    }
    return out;
}

Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float maxSpeed, float deltaTime) {
    if (!(deltaTime > 0.0f)) return current;
    if (!(smoothTime > 0.0f)) {
        velocity = {};
        return target;
    }
    const float omega = 2.0f / smoothTime;
    const float decay = decayOf(omega, deltaTime);
    Vec3 change = current - target;
    if (maxSpeed >= 0.0f && maxSpeed < std::numeric_limits<float>::infinity()) {
        // The cap is on the length of the move, so a diagonal glide is no faster than a straight one.
        const float reach = maxSpeed * smoothTime;
        const float length = change.length();
        if (length > reach && length > 0.0f) change = change * (reach / length);
    }
    const Vec3 aimedAt = current - change;
    const Vec3 temp = (velocity + change * omega) * deltaTime;
    velocity = (velocity - temp * omega) * decay;
    Vec3 out = aimedAt + (change + temp) * decay;
    const Vec3 toTarget = target - current, beyond = out - target;
    if (toTarget.x * beyond.x + toTarget.y * beyond.y + toTarget.z * beyond.z > 0.0f) {
        out = target;
        velocity = {};
    }
    return out;
}

float wrapDegrees(float degrees) {
    if (!std::isfinite(degrees)) return 0.0f;
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // -1e-8 + 360 rounds to 360 itself in floats: that is 0 again.
    if (d >= 360.0f) d = 0.0f;
    return d;
}

} // namespace inv
