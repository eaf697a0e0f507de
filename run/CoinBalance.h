#pragma once
// The stored coin balance ("Coins"). Every sum into it saturates at the 32-bit limits:
// a balance at the maximum stays there instead of wrapping to a negative number.

#include <cstdint>

// a + b, held within the 32-bit range.
std::int32_t saturatingAdd(std::int32_t a, std::int32_t b);
// Adds `amount` to the stored balance and returns the new balance.
std::int32_t addToStoredCoins(std::int32_t amount);
