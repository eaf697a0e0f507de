// Seedable random numbers.

#include "platform/core/Random.h"

#include <random>
#include <stdexcept>

namespace inv {

namespace {
std::mt19937_64& rng() {
    static std::mt19937_64 engine(0);
    return engine;
}
} // namespace

void Random::initState(std::uint64_t seed) { rng().seed(seed); }

int Random::range(int lo, int hi) {
    if (hi <= lo) return lo;
    // Own reduction instead of std::uniform_int_distribution, whose results differ between libraries.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t r;
    do {
        r = rng()();
    } while (r >= limit);
    return static_cast<int>(lo + static_cast<std::int64_t>(r % span));
}

float Random::value() {
    // 24 random bits over [0, 1], both ends included.
    return static_cast<float>(rng()() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::range(float lo, float hi) { return lo + (hi - lo) * value(); }

} // namespace inv
