/*
 * Reads the stored balance, adds to it and writes it back, counting a missing entry as 0.
 */
#include "run/CoinBalance.h"

#include "platform/core/Prefs.h"
#include "run/PreferenceKeys.h"

#include <algorithm>
#include <limits>

std::int32_t saturatingAdd(std::int32_t a, std::int32_t b) {
    // Widening first avoids signed overflow: 2147483647 + 1 becomes 2147483648 here, then clamps
    // to 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int32_t addToStoredCoins(std::int32_t amount) {
    const std::int32_t balance = saturatingAdd(inv::Prefs::getInt(PreferenceKeys::coins, 0), amount);
    inv::Prefs::setInt(PreferenceKeys::coins, balance);
    return balance;
}
