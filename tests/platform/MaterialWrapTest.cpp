// Materials that wrap their texture, damped smoothing and Euler angles read back in [0, 360).

#include "platform/core/Math.h"
#include "platform/render/Graphics.h"
#include "platform/render/Rasteriser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A 4x1 texture whose texels are red 10, 20, 30 and 40.
std::shared_ptr<inv::Texture> steps() {
    // Four texels of four bytes each, red first and alpha last: i = 2 puts 30 in byte 8 and 255 in
    // byte 11.
    std::vector<std::uint8_t> px(16, 0);
    for (int i = 0; i < 4; ++i) {
        px[4 * i] = static_cast<std::uint8_t>(10 * (i + 1));
        px[4 * i + 3] = 255;
    }
    return std::make_shared<inv::Texture>("Steps", 4, 1, px);
}

// Reads the first byte of each pixel in the top row only, which is the whole picture for the
// canvas of height 1 used here.
std::vector<int> redsOfRow(const inv::SoftwareCanvas& c) {
    std::vector<int> out;
    for (int x = 0; x < c.width(); ++x) out.push_back(c.pixels()[static_cast<std::size_t>(x) * 4]);
    return out;
}

} // namespace

TEST(MaterialWrap, TextureCoordinatesBeyondTheEdgeWrapOnlyWhenAskedTo) {
    auto tex = steps();
    // The quad covers all 8 pixels. With u from 0.5 to 1.5, the centre of pixel 0 has u = 0.5625,
    // which is texel 2 (red 30). Pixel 4 has u = 1.0625, which wraps to texel 0 (red 10) or is
    // held at texel 3 (red 40). Starting at -7.5 differs from 0.5 by a whole 8, so the wrapped
    // reds are the same.
    const inv::Vec2 corners[4] = {{0, 0}, {8, 0}, {8, 1}, {0, 1}};
    struct Case {
        const char* what;
        float u0, u1;
        bool repeat;
        std::vector<int> reds;
    };
    const Case cases[] = {
        {"offset by half, wrapping", 0.5f, 1.5f, true, {30, 30, 40, 40, 10, 10, 20, 20}},
        {"offset by half, held at the edge", 0.5f, 1.5f, false, {30, 30, 40, 40, 40, 40, 40, 40}},
        {"scrolled far to the left, wrapping", -7.5f, -6.5f, true, {30, 30, 40, 40, 10, 10, 20, 20}},
        {"twice across, wrapping", 0, 2, true, {10, 20, 30, 40, 10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        inv::SoftwareCanvas canvas(8, 1);
        canvas.clear(inv::Color::black());
        const inv::Vec2 uv[4] = {{c.u0, 0}, {c.u1, 0}, {c.u1, 1}, {c.u0, 1}};
        canvas.drawQuad(corners, uv, tex.get(), inv::Color::white(), false, c.repeat);
        EXPECT_EQ(redsOfRow(canvas), c.reds) << c.what;
    }
}

TEST(SmoothDamp, ApproachesFromRestAndGivesHarmlessValuesForNoTime) {
    const float inf = std::numeric_limits<float>::infinity();
    // The velocity is passed by reference and carried from call to call; zero means starting from
    // rest.
    float v = 0;
    // 0.3 s at 60 frames a second from rest: about 0.56% of the way in one frame.
    EXPECT_NEAR(inv::smoothDamp(0.0f, 100.0f, v, 0.3f, inf, 1.0f / 60.0f), 0.559f, 0.002f);
    EXPECT_GT(v, 0);
    struct Case {
        const char* what;
        float smoothTime, dt, expected;
    };
    const Case cases[] = {
        {"a frame of no time: where it was", 0.3f, 0, 5},
        {"a paused (negative) step: where it was", 0.3f, -1, 5},
        {"no smooth time: at the target at once", 0, 1.0f / 60.0f, 9},
        {"a huge step never overshoots", 0.3f, 1000, 9},
    };
    for (const Case& c : cases) {
        // Each case gets its own velocity, so no case inherits motion from the one before.
        float vel = 0;
        const float out = inv::smoothDamp(5.0f, 9.0f, vel, c.smoothTime, inf, c.dt);
        EXPECT_FLOAT_EQ(out, c.expected) << c.what;
        // The velocity feeds the next call, so an infinity or NaN left by a zero time would spoil
        // every later frame.
        EXPECT_TRUE(std::isfinite(vel)) << c.what;
    }
    inv::Vec3 vel;
    const inv::Vec3 capped = inv::smoothDamp(inv::Vec3{0, 0, 0}, inv::Vec3{100, 0, 0}, vel, 0.1f, 1.0f, 1.0f / 60.0f);
    // A top speed of 1 over one frame allows 1/60, about 0.0167; the factor leaves room for float
    // rounding.
    EXPECT_LE(capped.x, 1.0f / 60.0f * 1.0001f) << "no faster than the top speed";
}

TEST(EulerAngles, ReadBackIn0To360) {
    // The tiny negative angle is the edge case: -1e-8 + 360 rounds to exactly 360 in a float,
    // which lies outside the half-open range, so 0 is expected. 725 loses two whole turns and
    // leaves 5.
    const std::pair<float, float> cases[] = {{0, 0}, {-90, 270}, {360, 0}, {725, 5}, {-1e-8f, 0}, {359.5f, 359.5f}};
    for (auto [set, read] : cases) {
        EXPECT_FLOAT_EQ(inv::wrapDegrees(set), read) << set;
    }
    EXPECT_FLOAT_EQ(inv::wrapDegrees(std::numeric_limits<float>::quiet_NaN()), 0);
}
