#pragma once
// Seedable random numbers, so a run with the same seed repeats.

#include <cstdint>

namespace inv {

class Random {
public:
    static void initState(std::uint64_t seed);
    // Whole number in [minInclusive, maxExclusive); the lower bound when the range is empty.
    static int range(int minInclusive, int maxExclusive);
    // Real number in [minInclusive, maxInclusive].
    static float range(float minInclusive, float maxInclusive);
    static float value(); // [0, 1]

    // A stream of its own, seeded from the last initState seed and `salt`: for draws whose count
    // depends on the outside world (the music's, on the network), so they never move the others'.
    class Stream {
    public:
        explicit Stream(std::uint64_t salt);
        // As Random::range: [minInclusive, maxExclusive), the lower bound when the range is empty.
        int range(int minInclusive, int maxExclusive);

    private:
        std::uint64_t state_;
    };
};

} // namespace inv
