// Seedable random numbers.

#include "platform/core/Random.h"

#include <random>
#include <stdexcept>

namespace inv {

namespace {
// Seeded with 0 at first use, so draws made before initState also repeat from run to run.
std::mt19937_64& rng() {
    static std::mt19937_64 engine(0);
    return engine;
}
} // namespace

static std::uint64_t& lastSeed() {
    static std::uint64_t seed = 0;
    return seed;
}

// splitmix64: a small, well-mixed generator for the side streams.
static std::uint64_t nextOf(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void Random::initState(std::uint64_t seed) {
    rng().seed(seed);
    lastSeed() = seed;
}

// Only the seed goes in, not the engine's position, so a stream made late equals one made early
// with the same salt.
Random::Stream::Stream(std::uint64_t salt) : state_(lastSeed() ^ (salt * 0xD1B54A32D192ED03ull)) {}

int Random::Stream::range(int lo, int hi) {
    if (hi <= lo) return lo;
    // Widened before subtracting, since hi - lo can exceed int, as with -2000000000 and
    // 2000000000.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
    // A multiple of span; draws from here upward are thrown away, since they would favour small
    // remainders. With span 10 the limit ends in 610 and UINT64_MAX in 615, so six values are
    // redrawn.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t r;
    do {
        r = nextOf(state_);
    } while (r >= limit);
    return static_cast<int>(lo + static_cast<std::int64_t>(r % span));
}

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
