/*
 * Draws a collected frame into an RGBA byte buffer on the CPU. SoftwareCanvas::draw sets the size,
 * clears to the background, draws the world quads through the camera, runs the post-processes and
 * draws the screen quads last. Each quad becomes two triangles, whose corners are turned into
 * fixed-point integers so that pixel coverage is decided exactly. The steps share pixels_, which
 * must stay at width_ * height_ * 4 bytes, since the triangle loop computes its addresses from
 * those sizes.
 */
#include "RenderRaster.h"

#include "Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace inv {

namespace {

constexpr int kSubBits = 8; // fixed-point fraction of a pixel for edge tests
constexpr std::int64_t kSub = 1 << kSubBits;
// Corners far outside the picture are pulled in to here; only absurd quads change shape.
constexpr float kGuard = 4.0e6f;

// The negated test also sends NaN to 0. In between, 0.5 gives 127.5, which rounds to 128.
std::uint32_t toByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint32_t>(std::lround(v * 255.0f));
}

// a * b / 255, rounded, for bytes.
inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
    // Replaces the division by shifts: 255 * 255 gives t = 65153, and (65153 + 254) >> 8 = 255, so
    // full times full stays full.
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// The clamp also bounds the edge arithmetic: a coordinate is at most 4.0e6 * 256 = 1.024e9, a
// difference 2.048e9, and a difference of two products about 8.4e18, which just fits in 64 signed
// bits. Check this before raising kGuard or kSubBits.
std::int64_t fixedOf(float v) {
    const float c = std::clamp(v, -kGuard, kGuard);
    return static_cast<std::int64_t>(std::llround(static_cast<double>(c) * kSub));
}

} // namespace

// Corner 0 gets the v = 1 end of the uv rectangle for a world quad and the v = 0 end for a screen
// quad, so the two kinds list their corners from opposite vertical ends.
void quadUVs(const DrawQuad& q, bool world, Vec2 out[4]) {
    static constexpr int kWorldU[4] = {0, 1, 1, 0}, kWorldV[4] = {1, 1, 0, 0};
    static constexpr int kScreenU[4] = {0, 1, 1, 0}, kScreenV[4] = {0, 0, 1, 1};
    const int* us = world ? kWorldU : kScreenU;
    const int* vs = world ? kWorldV : kScreenV;
    for (int k = 0; k < 4; ++k)
        out[k] = {q.uv.x + q.uv.width * static_cast<float>(us[k]), q.uv.y + q.uv.height * static_cast<float>(vs[k])};
}

void runPostProcesses(const std::vector<PostProcess*>& passes, std::vector<std::uint8_t>& rgba, int width, int height) {
    const std::size_t expected = rgba.size();
    for (PostProcess* pass : passes) {
        pass->process(rgba, width, height);
        if (rgba.size() != expected) {
            Log::Error("a post-process changed the size of the picture; the picture is cleared");
            // Restoring the size keeps later passes and the screen quads working on a buffer that
            // matches width and height.
            rgba.assign(expected, 0);
        }
    }
}

void SoftwareCanvas::resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // Old pixels may survive here in the wrong places, so draw clears right after resizing.
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
}

void SoftwareCanvas::clear(Color color) {
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(toByte(color.r)), static_cast<std::uint8_t>(toByte(color.g)),
                                static_cast<std::uint8_t>(toByte(color.b)), 255};
    std::uint32_t word;
    // Copying the bytes keeps the order R, G, B, A in memory on either endianness. Alpha is 255
    // whatever the background's own alpha is.
    std::memcpy(&word, px, 4);
    auto* out = reinterpret_cast<std::uint32_t*>(pixels_.data());
    std::fill(out, out + static_cast<std::ptrdiff_t>(width_) * height_, word);
}

void SoftwareCanvas::draw(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes) {
    if (frame.width != width_ || frame.height != height_) resize(frame.width, frame.height);
    clear(frame.background);
    Vec2 corners[4], uv[4];
    if (frame.hasCamera) {
        for (const RenderModule::Item& item : frame.world) {
            for (int k = 0; k < 4; ++k) corners[k] = frame.view.worldToScreen(item.quad.corners[k]);
            quadUVs(item.quad, true, uv);
            drawQuad(corners, uv, item.quad.texture, item.quad.color);
        }
    }
    // The passes run between the two lists, so they change the world picture but not the screen
    // quads. Without a camera they still get the background.
    if (!passes.empty()) runPostProcesses(passes, pixels_, width_, height_);
    for (const RenderModule::Item& item : frame.screen) {
        quadUVs(item.quad, false, uv);
        drawQuad(item.quad.corners, uv, item.quad.texture, item.quad.color);
    }
}

void SoftwareCanvas::drawQuad(const Vec2 corners[4], const Vec2 uv[4], const Texture* texture, Color tint) {
    const std::uint32_t t[4] = {toByte(tint.r), toByte(tint.g), toByte(tint.b), toByte(tint.a)};
    if (t[3] == 0) return;
    // An empty texture has no texel to read, and the clamp to tw - 1 below would get an upper
    // limit of -1.
    if (texture && (texture->width() <= 0 || texture->height() <= 0)) return;
    // Both triangles share the diagonal from corner 0 to corner 2.
    const Vec2 a[3] = {corners[0], corners[1], corners[2]}, auv[3] = {uv[0], uv[1], uv[2]};
    const Vec2 b[3] = {corners[0], corners[2], corners[3]}, buv[3] = {uv[0], uv[2], uv[3]};
    drawTriangle(a, auv, texture, t);
    drawTriangle(b, buv, texture, t);
}

void SoftwareCanvas::drawTriangle(const Vec2 pf[3], const Vec2 uvIn[3], const Texture* texture, const std::uint32_t tint[4]) {
    std::int64_t x[3], y[3];
    Vec2 uv[3] = {uvIn[0], uvIn[1], uvIn[2]};
    for (int i = 0; i < 3; ++i) {
        x[i] = fixedOf(pf[i].x);
        y[i] = fixedOf(pf[i].y);
    }
    // Edge function of a -> b at p: (b - a) x (p - a). Make the winding positive.
    std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (area == 0) return;
    // Swapping two vertices flips the sign, so inside means non-negative for all three edges. The
    // uvs must be swapped along with them.
    if (area < 0) {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        std::swap(uv[1], uv[2]);
        area = -area;
    }
    // The shift rounds down, also for negative values, and the extra pixel each side is a margin;
    // the edge tests decide coverage. On an empty canvas maxX or maxY is -1, so nothing is drawn.
    const std::int64_t minX = std::max<std::int64_t>(0, (std::min({x[0], x[1], x[2]}) >> kSubBits) - 1);
    const std::int64_t maxX = std::min<std::int64_t>(width_ - 1, (std::max({x[0], x[1], x[2]}) >> kSubBits) + 1);
    const std::int64_t minY = std::max<std::int64_t>(0, (std::min({y[0], y[1], y[2]}) >> kSubBits) - 1);
    const std::int64_t maxY = std::min<std::int64_t>(height_ - 1, (std::max({y[0], y[1], y[2]}) >> kSubBits) + 1);
    if (minX > maxX || minY > maxY) return;

    // Edge i runs from vertex (i+1) to (i+2) and weighs vertex i.
    struct Edge {
        std::int64_t dx, dy, row; // value at the current row's first pixel centre
        std::int64_t bias;        // 0 on top and left edges, 1 elsewhere: E must exceed it
    } e[3];
    // Pixels are tested at their centres: pixel 3 lies at 3 * 256 + 128 = 896.
    const std::int64_t px0 = minX * kSub + kSub / 2, py0 = minY * kSub + kSub / 2;
    for (int i = 0; i < 3; ++i) {
        const int a = (i + 1) % 3, b = (i + 2) % 3;
        e[i].dx = x[b] - x[a];
        e[i].dy = y[b] - y[a];
        e[i].row = e[i].dx * (py0 - y[a]) - e[i].dy * (px0 - x[a]);
        // A centre exactly on the shared diagonal gives E = 0 in both triangles, but the edge runs
        // in opposite directions, so just one accepts it. Otherwise translucent quads would blend
        // that line twice or leave a gap.
        const bool topLeft = (e[i].dy == 0 && e[i].dx > 0) || e[i].dy < 0;
        e[i].bias = topLeft ? 0 : 1;
    }
    // Stepping one pixel right changes E by -dy * kSub, one pixel down by dx * kSub.
    const double invArea = 1.0 / static_cast<double>(area);
    const int tw = texture ? texture->width() : 1, th = texture ? texture->height() : 1;
    const std::uint8_t* texels = texture ? texture->pixels().data() : nullptr;
    for (std::int64_t py = minY; py <= maxY; ++py) {
        std::int64_t w0 = e[0].row, w1 = e[1].row, w2 = e[2].row;
        std::uint8_t* out = pixels_.data() + (static_cast<std::size_t>(py) * static_cast<std::size_t>(width_) +
                                              static_cast<std::size_t>(minX)) * 4;
        for (std::int64_t px = minX; px <= maxX; ++px, out += 4) {
            if (w0 >= e[0].bias && w1 >= e[1].bias && w2 >= e[2].bias) {
                std::uint32_t r = tint[0], g = tint[1], b = tint[2], a = tint[3];
                if (texels) {
                    const double l0 = static_cast<double>(w0) * invArea, l1 = static_cast<double>(w1) * invArea;
                    // The three edge values add up to area, so the last weight follows from the
                    // other two.
                    const double l2 = 1.0 - l0 - l1;
                    const double u = l0 * uv[0].x + l1 * uv[1].x + l2 * uv[2].x;
                    const double v = l0 * uv[0].y + l1 * uv[1].y + l2 * uv[2].y;
                    // Picks the nearest texel. With tw = 16, u = 1.0 gives 16 and is pulled back
                    // to 15.
                    const int tx = std::clamp(static_cast<int>(std::floor(u * tw)), 0, tw - 1);
                    const int ty = std::clamp(static_cast<int>(std::floor(v * th)), 0, th - 1);
                    const std::uint8_t* s = texels + (static_cast<std::size_t>(ty) * static_cast<std::size_t>(tw) +
                                                      static_cast<std::size_t>(tx)) * 4;
                    r = mul255(r, s[0]);
                    g = mul255(g, s[1]);
                    b = mul255(b, s[2]);
                    a = mul255(a, s[3]);
                }
                if (a == 255) {
                    out[0] = static_cast<std::uint8_t>(r);
                    out[1] = static_cast<std::uint8_t>(g);
                    out[2] = static_cast<std::uint8_t>(b);
                    out[3] = 255;
                } else if (a != 0) {
                    // Source-over blending with unmultiplied colour: 200 at alpha 128 over 100
                    // gives 100 + 50 = 150. The two terms are at most a and 255 - a, so the sum
                    // can't pass 255.
                    const std::uint32_t ia = 255 - a;
                    out[0] = static_cast<std::uint8_t>(mul255(r, a) + mul255(out[0], ia));
                    out[1] = static_cast<std::uint8_t>(mul255(g, a) + mul255(out[1], ia));
                    out[2] = static_cast<std::uint8_t>(mul255(b, a) + mul255(out[2], ia));
                    out[3] = static_cast<std::uint8_t>(a + mul255(out[3], ia));
                }
            }
            w0 -= e[0].dy * kSub;
            w1 -= e[1].dy * kSub;
            w2 -= e[2].dy * kSub;
        }
        for (Edge& ed : e) ed.row += ed.dx * kSub;
    }
}

} // namespace inv
