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
};

} // namespace inv
