#include "platform/render/Rasteriser.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace inv {

namespace {

constexpr int kSubBits = 8; // fixed-point fraction of a pixel for edge tests
constexpr std::int64_t kSub = 1 << kSubBits;
// Corners far outside the picture are pulled in to here; only absurd quads change shape.
constexpr float kGuard = 4.0e6f;

std::uint32_t toByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint32_t>(std::lround(v * 255.0f));
}

// a * b / 255, rounded, for bytes.
inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Division rounding toward negative infinity (d > 0).
std::int64_t floorDiv(std::int64_t n, std::int64_t d) {
    const std::int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

std::int64_t fixedOf(float v) {
    const float c = std::clamp(v, -kGuard, kGuard);
    return static_cast<std::int64_t>(std::llround(static_cast<double>(c) * kSub));
}

// One row's run of pixels inside a triangle, and how its texture coordinates step.
struct Span {
    std::uint8_t* out;
    std::int64_t count;
    std::int64_t u, v, stepU, stepV; // 16.16 texels
    const std::uint8_t* texels;
    int tw, th;
    std::uint8_t tint[4];
};

// Whole pixels are read and written as words: byte stores alias everything and kept the
// compiler reloading every value of the loop after each one. Instantiated per kind of
// quad so the inner loop has no tests but the ones that depend on the pixel.
// The texel mix around a point (16.16 texels), edges clamped: what a card's linear filter gives.
inline void sampleBilinear(const Span& s, std::int64_t u, std::int64_t v, std::uint8_t out[4]) {
    const std::int64_t fu = u - 32768, fv = v - 32768; // texel centres sit at half texels
    const std::int64_t x0 = fu >> 16, y0 = fv >> 16;
    const auto wx = static_cast<std::uint32_t>((fu >> 8) & 255), wy = static_cast<std::uint32_t>((fv >> 8) & 255);
    const auto cx = [&](std::int64_t x) { return static_cast<std::size_t>(std::clamp<std::int64_t>(x, 0, s.tw - 1)); };
    const auto cy = [&](std::int64_t y) { return static_cast<std::size_t>(std::clamp<std::int64_t>(y, 0, s.th - 1)); };
    const std::size_t w = static_cast<std::size_t>(s.tw);
    const std::uint8_t* p00 = s.texels + (cy(y0) * w + cx(x0)) * 4;
    const std::uint8_t* p10 = s.texels + (cy(y0) * w + cx(x0 + 1)) * 4;
    const std::uint8_t* p01 = s.texels + (cy(y0 + 1) * w + cx(x0)) * 4;
    const std::uint8_t* p11 = s.texels + (cy(y0 + 1) * w + cx(x0 + 1)) * 4;
    // Colours weighted by alpha, so a transparent texel's colour does not bleed into the edge.
    std::uint64_t acc[4] = {0, 0, 0, 0};
    const std::uint64_t weights[4] = {(256 - wx) * (256 - wy), wx * (256 - wy), (256 - wx) * wy, wx * wy};
    const std::uint8_t* texels[4] = {p00, p10, p01, p11};
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t wa = weights[k] * texels[k][3];
        for (int c = 0; c < 3; ++c) acc[c] += texels[k][c] * wa;
        acc[3] += wa;
    }
    if (acc[3] == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (acc[c] + acc[3] / 2) / acc[3]));
    out[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (acc[3] + 32768) >> 16));
}


// Texel index along one axis: held at the edges, or wrapped around for a repeating texture.
template <bool Repeat>
inline std::size_t texelIndex(std::int64_t fixed, int size) {
    const std::int64_t i = fixed >> 16;
    if constexpr (Repeat) {
        const std::int64_t m = i % size;
        return static_cast<std::size_t>(m < 0 ? m + size : m);
    } else {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, size - 1));
    }
}


template <bool Textured, bool Untinted, bool Repeat = false, bool Smooth = false>
void fillSpan(const Span& s) {
    std::uint8_t* out = s.out;
    std::int64_t u = s.u, v = s.v;
    const std::uint8_t tr = s.tint[0], tg = s.tint[1], tb = s.tint[2], ta = s.tint[3];
    if constexpr (!Textured) {
        if (ta == 255) { // an opaque plain colour: whole words, which the compiler turns into wide stores
            std::uint32_t word;
            std::memcpy(&word, s.tint, 4);
            auto* words = reinterpret_cast<std::uint32_t*>(out);
            std::fill(words, words + s.count, word);
            return;
        }
    }
    for (std::int64_t k = 0; k < s.count; ++k, out += 4, u += s.stepU, v += s.stepV) {
        std::uint8_t c[4] = {tr, tg, tb, ta};
        if constexpr (Smooth) {
            sampleBilinear(s, u, v, c);
            if constexpr (!Untinted) {
                c[0] = static_cast<std::uint8_t>(mul255(tr, c[0]));
                c[1] = static_cast<std::uint8_t>(mul255(tg, c[1]));
                c[2] = static_cast<std::uint8_t>(mul255(tb, c[2]));
                c[3] = static_cast<std::uint8_t>(mul255(ta, c[3]));
            }
        } else if constexpr (Textured) {
            const std::size_t tx = texelIndex<Repeat>(u, s.tw);
            const std::size_t ty = texelIndex<Repeat>(v, s.th);
            std::memcpy(c, s.texels + (ty * static_cast<std::size_t>(s.tw) + tx) * 4, 4);
            if (c[3] == 0) continue; // see-through texels (most of a star field) cost no blend
            if constexpr (!Untinted) {
                c[0] = static_cast<std::uint8_t>(mul255(tr, c[0]));
                c[1] = static_cast<std::uint8_t>(mul255(tg, c[1]));
                c[2] = static_cast<std::uint8_t>(mul255(tb, c[2]));
                c[3] = static_cast<std::uint8_t>(mul255(ta, c[3]));
            }
        }
        const std::uint32_t a = c[3];
        if (a == 255) {
            std::memcpy(out, c, 4);
        } else if (a != 0) {
            std::uint8_t d[4];
            std::memcpy(d, out, 4);
            const std::uint32_t ia = 255 - a;
            d[0] = static_cast<std::uint8_t>(mul255(c[0], a) + mul255(d[0], ia));
            d[1] = static_cast<std::uint8_t>(mul255(c[1], a) + mul255(d[1], ia));
            d[2] = static_cast<std::uint8_t>(mul255(c[2], a) + mul255(d[2], ia));
            d[3] = static_cast<std::uint8_t>(a + mul255(d[3], ia));
            std::memcpy(out, d, 4);
        }
    }
}

// Per row of a texture, the stretches worth drawing: see-through texels are left out, and a
// stretch of one texel repeated is marked so it can be filled without sampling.
struct Segment {
    std::int32_t begin, end; // texels [begin, end) of the row
    bool same;               // every texel of it is `texel`
    std::uint8_t texel[4];
};
struct RowSummary final : Texture::RasterSummary {
    std::vector<Segment> segments;
    std::vector<std::uint32_t> rowStart; // rowStart[y] .. rowStart[y + 1] are row y's segments
};

const RowSummary& summaryOf(const Texture& t) {
    if (auto* s = dynamic_cast<RowSummary*>(t.rasterSummary.get()); s && t.rasterSummaryVersion == t.version()) return *s;
    auto fresh = std::make_unique<RowSummary>();
    constexpr int kShortest = 6; // shorter repeats are cheaper sampled than split off
    const int w = t.width(), h = t.height();
    const std::uint8_t* px = t.pixels().data();
    fresh->rowStart.reserve(static_cast<std::size_t>(h) + 1);
    for (int y = 0; y < h; ++y) {
        fresh->rowStart.push_back(static_cast<std::uint32_t>(fresh->segments.size()));
        const std::uint8_t* row = px + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
        int x = 0;
        while (x < w) {
            if (row[x * 4 + 3] == 0) {
                ++x;
                continue;
            }
            // A stretch of visible texels, cut into repeats of one texel and mixed parts.
            int mixedFrom = x;
            while (x < w && row[x * 4 + 3] != 0) {
                int same = x + 1;
                while (same < w && std::memcmp(row + same * 4, row + x * 4, 4) == 0) ++same;
                // A whole row of one texel counts however narrow the texture (a gradient 4 texels wide).
                if (same - x >= kShortest || (x == 0 && same == w)) {
                    if (mixedFrom < x) fresh->segments.push_back({mixedFrom, x, false, {}});
                    Segment seg{x, same, true, {}};
                    std::memcpy(seg.texel, row + x * 4, 4);
                    fresh->segments.push_back(seg);
                    mixedFrom = same;
                }
                x = same;
            }
            if (mixedFrom < x) fresh->segments.push_back({mixedFrom, x, false, {}});
        }
    }
    fresh->rowStart.push_back(static_cast<std::uint32_t>(fresh->segments.size()));
    const RowSummary& out = *fresh;
    t.rasterSummary = std::move(fresh);
    t.rasterSummaryVersion = t.version();
    return out;
}

std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { return -floorDiv(-n, d); } // d > 0

// A span that reads one row of the texture from left to right (an upright quad): only the row's
// visible stretches are drawn, and a repeated texel is filled as a plain colour. The same pixels
// as sampling each one: a pixel takes texel clamp(u >> 16), and the stretch bounds are found
// from that very formula.
template <bool Untinted>
void fillSpanByRows(const Span& s, const RowSummary& summary, std::size_t ty) {
    const std::uint32_t first = summary.rowStart[ty], last = summary.rowStart[ty + 1];
    for (std::uint32_t i = first; i < last; ++i) {
        const Segment& seg = summary.segments[i];
        const std::int64_t from = seg.begin == 0 ? 0 : ceilDiv((std::int64_t{seg.begin} << 16) - s.u, s.stepU);
        if (from >= s.count) break;
        const std::int64_t to = seg.end == s.tw ? s.count : std::min(s.count, ceilDiv((std::int64_t{seg.end} << 16) - s.u, s.stepU));
        const std::int64_t lo = std::max<std::int64_t>(0, from);
        if (to <= lo) continue;
        Span part = s;
        part.out = s.out + lo * 4;
        part.count = to - lo;
        part.u = s.u + lo * s.stepU;
        if (seg.same) {
            for (int c = 0; c < 4; ++c) part.tint[c] = static_cast<std::uint8_t>(Untinted ? seg.texel[c] : mul255(s.tint[c], seg.texel[c]));
            fillSpan<false, false>(part);
        } else {
            fillSpan<true, Untinted>(part);
        }
    }
}

} // namespace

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
            Log::error("a post-process changed the size of the picture; the picture is cleared");
            rgba.assign(expected, 0);
        }
    }
}

void SoftwareCanvas::resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
}

void SoftwareCanvas::clear(Color color) {
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(toByte(color.r)), static_cast<std::uint8_t>(toByte(color.g)),
                                static_cast<std::uint8_t>(toByte(color.b)), 255};
    std::uint32_t word;
    std::memcpy(&word, px, 4);
    auto* out = reinterpret_cast<std::uint32_t*>(pixels_.data());
    std::fill(out, out + static_cast<std::ptrdiff_t>(width_) * height_, word);
}

namespace {

// Whether a quad, in canvas pixels, hides the whole canvas: an opaque, upright rectangle over all of it.
bool coversCanvas(const DrawQuad& q, const Vec2 at[4], int width, int height) {
    if (!(q.color.a >= 1.0f) || (q.texture && !q.texture->isOpaque())) return false;
    const auto [left, right] = std::minmax({at[0].x, at[1].x, at[2].x, at[3].x});
    const auto [top, bottom] = std::minmax({at[0].y, at[1].y, at[2].y, at[3].y});
    for (int k = 0; k < 4; ++k)
        if ((at[k].x != left && at[k].x != right) || (at[k].y != top && at[k].y != bottom)) return false;
    return left <= 0 && top <= 0 && right >= static_cast<float>(width) && bottom >= static_cast<float>(height);
}

} // namespace

void SoftwareCanvas::draw(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes) {
    if (frame.width != width_ || frame.height != height_) resize(frame.width, frame.height);
    Vec2 corners[4], uv[4];
    // A backdrop that hides the whole picture (a sky) makes clearing it first wasted work.
    bool hidden = false;
    if (frame.hasCamera && !frame.world.empty()) {
        for (int k = 0; k < 4; ++k) corners[k] = frame.view.worldToScreen(frame.world.front().quad.corners[k]);
        hidden = coversCanvas(frame.world.front().quad, corners, width_, height_);
    }
    if (!hidden) clear(frame.background);
    if (frame.hasCamera) {
        for (const RenderModule::Item& item : frame.world) {
            for (int k = 0; k < 4; ++k) corners[k] = frame.view.worldToScreen(item.quad.corners[k]);
            quadUVs(item.quad, true, uv);
            drawQuad(corners, uv, item.quad.texture, item.quad.color, item.quad.smooth, item.quad.repeat);
        }
    }
    if (!passes.empty()) runPostProcesses(passes, pixels_, width_, height_);
    for (const RenderModule::Item& item : frame.screen) {
        quadUVs(item.quad, false, uv);
        drawQuad(item.quad.corners, uv, item.quad.texture, item.quad.color, item.quad.smooth, item.quad.repeat);
    }
}

void SoftwareCanvas::drawQuad(const Vec2 corners[4], const Vec2 uv[4], const Texture* texture, Color tint, bool smooth,
                              bool repeat) {
    std::uint32_t t[4] = {toByte(tint.r), toByte(tint.g), toByte(tint.b), toByte(tint.a)};
    if (t[3] == 0) return;
    if (texture && (texture->width() <= 0 || texture->height() <= 0)) return;
    if (texture && texture->isUniform()) {
        // Every sample would give this one tinted texel: the same pixels without sampling.
        const std::uint8_t* texel = texture->pixels().data();
        for (int c = 0; c < 4; ++c) t[c] = mul255(t[c], texel[c]);
        if (t[3] == 0) return;
        texture = nullptr;
    }
    const Vec2 a[3] = {corners[0], corners[1], corners[2]}, auv[3] = {uv[0], uv[1], uv[2]};
    const Vec2 b[3] = {corners[0], corners[2], corners[3]}, buv[3] = {uv[0], uv[2], uv[3]};
    drawTriangle(a, auv, texture, t, smooth, repeat);
    drawTriangle(b, buv, texture, t, smooth, repeat);
}

void SoftwareCanvas::drawTriangle(const Vec2 pf[3], const Vec2 uvIn[3], const Texture* texture, const std::uint32_t tint[4],
                                  bool smooth, bool repeat) {
    std::int64_t x[3], y[3];
    Vec2 uv[3] = {uvIn[0], uvIn[1], uvIn[2]};
    for (int i = 0; i < 3; ++i) {
        x[i] = fixedOf(pf[i].x);
        y[i] = fixedOf(pf[i].y);
    }
    // Edge function of a -> b at p: (b - a) x (p - a). Make the winding positive.
    std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (area == 0) return;
    if (area < 0) {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        std::swap(uv[1], uv[2]);
        area = -area;
    }
    const std::int64_t minX = std::max<std::int64_t>(0, (std::min({x[0], x[1], x[2]}) >> kSubBits) - 1);
    const std::int64_t maxX = std::min<std::int64_t>(width_ - 1, (std::max({x[0], x[1], x[2]}) >> kSubBits) + 1);
    const std::int64_t minY = std::max<std::int64_t>(0, (std::min({y[0], y[1], y[2]}) >> kSubBits) - 1);
    const std::int64_t maxY = std::min<std::int64_t>(height_ - 1, (std::max({y[0], y[1], y[2]}) >> kSubBits) + 1);
    if (minX > maxX || minY > maxY) return;

    // Edge i runs from vertex (i+1) to (i+2) and weighs vertex i. E(p) = dx * (p.y - a.y) - dy * (p.x - a.x):
    // one pixel right changes it by -dy * kSub, one pixel down by dx * kSub.
    struct Edge {
        std::int64_t dx, dy, row; // row: the value at the current row's first pixel centre
        std::int64_t bias;        // 0 on top and left edges, 1 elsewhere: a pixel needs E >= bias
    } e[3];
    const std::int64_t px0 = minX * kSub + kSub / 2, py0 = minY * kSub + kSub / 2;
    for (int i = 0; i < 3; ++i) {
        const int a = (i + 1) % 3, b = (i + 2) % 3;
        e[i].dx = x[b] - x[a];
        e[i].dy = y[b] - y[a];
        e[i].row = e[i].dx * (py0 - y[a]) - e[i].dy * (px0 - x[a]);
        const bool topLeft = (e[i].dy == 0 && e[i].dx > 0) || e[i].dy < 0;
        e[i].bias = topLeft ? 0 : 1;
    }

    // Texture coordinates in 16.16 texels, linear along a row: value at the row start, step per pixel.
    const int tw = texture ? texture->width() : 1, th = texture ? texture->height() : 1;
    const std::uint8_t* texels = texture ? texture->pixels().data() : nullptr;
    const double invArea = 1.0 / static_cast<double>(area);
    const double su = 65536.0 * tw, sv = 65536.0 * th;
    // The weights w0, w1, w2 of a pixel always add up to the area, so this is the barycentric mix.
    auto texel = [&](std::int64_t w0, std::int64_t w1, std::int64_t w2, double scale, float Vec2::*axis) {
        return std::llround((static_cast<double>(w0) * (uv[0].*axis) + static_cast<double>(w1) * (uv[1].*axis) +
                             static_cast<double>(w2) * (uv[2].*axis)) * invArea * scale);
    };
    const std::int64_t stepU = texels ? texel(-e[0].dy * kSub, -e[1].dy * kSub, -e[2].dy * kSub, su, &Vec2::x) : 0;
    const std::int64_t stepV = texels ? texel(-e[0].dy * kSub, -e[1].dy * kSub, -e[2].dy * kSub, sv, &Vec2::y) : 0;
    const bool plainCopy = tint[0] == 255 && tint[1] == 255 && tint[2] == 255 && tint[3] == 255;
    const auto tr = static_cast<std::uint8_t>(tint[0]), tg = static_cast<std::uint8_t>(tint[1]),
               tb = static_cast<std::uint8_t>(tint[2]), ta = static_cast<std::uint8_t>(tint[3]);
    const std::int64_t spanMax = maxX - minX;
    // An upright, unmirrored quad reads one texture row per picture row: drawn by the row's stretches.
    const bool byRows = texels && !repeat && !smooth && stepV == 0 && stepU > 0;
    const RowSummary* rows = byRows ? &summaryOf(*texture) : nullptr;
    auto rowOf = [th](std::int64_t v) { return static_cast<std::size_t>(std::clamp<std::int64_t>(v >> 16, 0, th - 1)); };

    for (std::int64_t py = minY; py <= maxY; ++py) {
        // The pixels of this row inside all three edges, from each edge's own bound.
        std::int64_t lo = 0, hi = spanMax;
        for (const Edge& ed : e) {
            const std::int64_t s = ed.dy * kSub, r = ed.row - ed.bias;
            if (s == 0) {
                if (r < 0) hi = -1;
            } else if (s > 0) {
                hi = std::min(hi, floorDiv(r, s));
            } else {
                lo = std::max(lo, -floorDiv(r, -s)); // k >= ceil(-r / -s)
            }
        }
        if (lo <= hi) {
            std::uint8_t* out = pixels_.data() + (static_cast<std::size_t>(py) * static_cast<std::size_t>(width_) +
                                                  static_cast<std::size_t>(minX + lo)) * 4;
            std::int64_t u = 0, v = 0;
            if (texels) {
                const std::int64_t w0 = e[0].row - e[0].dy * kSub * lo, w1 = e[1].row - e[1].dy * kSub * lo,
                                   w2 = e[2].row - e[2].dy * kSub * lo;
                u = texel(w0, w1, w2, su, &Vec2::x);
                v = texel(w0, w1, w2, sv, &Vec2::y);
            }
            const Span span{out, hi - lo + 1, u, v, stepU, stepV, texels, tw, th, {tr, tg, tb, ta}};
            if (!texels) fillSpan<false, false>(span);
            else if (smooth && plainCopy) fillSpan<true, true, false, true>(span);
            else if (smooth) fillSpan<true, false, false, true>(span);
            else if (byRows) plainCopy ? fillSpanByRows<true>(span, *rows, rowOf(span.v)) : fillSpanByRows<false>(span, *rows, rowOf(span.v));
            else if (repeat) plainCopy ? fillSpan<true, true, true>(span) : fillSpan<true, false, true>(span);
            else if (plainCopy) fillSpan<true, true>(span);
            else fillSpan<true, false>(span);
        }
        for (Edge& ed : e) ed.row += ed.dx * kSub;
    }
}

} // namespace inv
