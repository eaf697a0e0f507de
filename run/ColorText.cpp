/*
 * Converts colours to stored text and back, and float scores to integers.
 */
#include "run/ColorText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace {
std::string threeDecimals(float v) {
    // to_chars ignores the locale: a device set to a comma-decimal format still stores points.
    char buf[64];
    // The buffer suits any finite float: the largest has 39 digits before the point, so sign,
    // point and decimals bring it to 44 characters.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 3);
    return ec == std::errc() ? std::string(buf, end) : std::string("0.000");
}
} // namespace

std::string formatColorText(inv::Color c) {
    return "RGBA(" + threeDecimals(c.r) + ", " + threeDecimals(c.g) + ", " + threeDecimals(c.b) + ", " +
           threeDecimals(c.a) + ")";
}

std::optional<inv::Color> parseColorText(const std::string& text) {
    std::string kept;
    // "RGBA(1.000, 0.500, 0.000, 1.000)" is reduced to "1.000,0.500,0.000,1.000", which splits
    // into four pieces; the fourth is not read.
    for (char ch : text)
        if ((ch >= '0' && ch <= '9') || ch == '.' || ch == ',') kept += ch;
    std::vector<std::string> pieces;
    std::string piece;
    for (char ch : kept) {
        if (ch == ',') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += ch;
        }
    }
    // No comma follows the last piece, so it is added here. Empty text yields one empty piece and
    // fails the count below.
    pieces.push_back(piece);
    if (pieces.size() < 3) return std::nullopt;
    float rgb[3];
    for (int i = 0; i < 3; ++i) {
        const std::string& p = pieces[static_cast<std::size_t>(i)];
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), rgb[i]);
        // Requiring the whole piece to be consumed rejects "1.2.3", where parsing stops after 1.2.
        if (ec != std::errc() || end != p.data() + p.size() || p.empty()) return std::nullopt;
    }
    return inv::Color{rgb[0], rgb[1], rgb[2], 1.0f};
}

int wholeScore(float score) {
    // NaN would pass both range tests below, and converting it to int is undefined.
    if (std::isnan(score)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // A double holds both 32-bit limits exactly, which a float does not. -2.7 becomes -2.
    const double t = std::trunc(static_cast<double>(score));
    if (t <= lo) return std::numeric_limits<std::int32_t>::min();
    if (t >= hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(t);
}
