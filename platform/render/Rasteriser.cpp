#include "platform/render/Rasteriser.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

// The vector helpers below are inline functions of this file: how a 32-byte vector is passed
// between them is nobody else's business.
#pragma GCC diagnostic ignored "-Wpsabi"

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

// std::llround without the call, for the values a texture coordinate takes (the same result: x minus
// its truncation is exact below 2^52).
inline std::int64_t roundHalfAway(double x) {
    if (!(std::fabs(x) < 4.0e15)) return std::llround(x);
    // Without branches: the fraction is as good as random from row to row, and a mispredicted
    // branch costs more than both comparisons.
    const auto whole = static_cast<std::int64_t>(x);
    const double fraction = x - static_cast<double>(whole);
    return whole + static_cast<std::int64_t>(fraction >= 0.5) - static_cast<std::int64_t>(fraction <= -0.5);
}

inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// ---- sampling -----------------------------------------------------------------------------------

// One row's run of pixels inside a triangle, and how its texture coordinates step.
struct Span {
    std::uint8_t* out;
    std::int64_t count;
    std::int64_t u, v, stepU, stepV; // 16.16 texels
    const std::uint8_t* texels;
    int tw, th;
    std::uint8_t tint[4];
};

constexpr int kChunk = 64; // pixels sampled before they are blended (a multiple of four)

// Texel index along one axis, held at the edges.
inline std::size_t heldIndex(std::int64_t fixed, int size) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(fixed >> 16, 0, size - 1));
}

// The texel mix around a point (16.16 texels), edges clamped: what a card's linear filter gives.
// Colours are weighted by alpha, so a transparent texel's colour does not bleed into the edge.
inline std::uint32_t sampleBilinear(const Span& s, std::int64_t u, std::int64_t v) {
    const std::int64_t fu = u - 32768, fv = v - 32768; // texel centres sit at half texels
    const std::int64_t x0 = fu >> 16, y0 = fv >> 16;
    const auto wx = static_cast<std::uint32_t>((fu >> 8) & 255), wy = static_cast<std::uint32_t>((fv >> 8) & 255);
    const auto w = static_cast<std::size_t>(s.tw);
    const std::size_t xa = static_cast<std::size_t>(std::clamp<std::int64_t>(x0, 0, s.tw - 1));
    const std::size_t xb = static_cast<std::size_t>(std::clamp<std::int64_t>(x0 + 1, 0, s.tw - 1));
    const std::size_t ya = static_cast<std::size_t>(std::clamp<std::int64_t>(y0, 0, s.th - 1)) * w;
    const std::size_t yb = static_cast<std::size_t>(std::clamp<std::int64_t>(y0 + 1, 0, s.th - 1)) * w;
    const std::uint8_t* texel[4] = {s.texels + (ya + xa) * 4, s.texels + (ya + xb) * 4, s.texels + (yb + xa) * 4,
                                    s.texels + (yb + xb) * 4};
    const std::uint32_t p00 = load32(texel[0]);
    const std::uint32_t alpha = texel[0][3];
    if (p00 == load32(texel[1]) && p00 == load32(texel[2]) && p00 == load32(texel[3])) return alpha ? p00 : 0;
    const std::uint32_t weights[4] = {(256 - wx) * (256 - wy), wx * (256 - wy), (256 - wx) * wy, wx * wy};
    std::uint8_t out[4];
    if (texel[1][3] == alpha && texel[2][3] == alpha && texel[3][3] == alpha) {
        // One alpha for all four: the alpha weighting cancels out, no division (the same result).
        if (alpha == 0) return 0;
        for (int c = 0; c < 3; ++c) {
            std::uint32_t acc = 32768;
            for (int k = 0; k < 4; ++k) acc += weights[k] * texel[k][c];
            out[c] = static_cast<std::uint8_t>(acc >> 16);
        }
        out[3] = static_cast<std::uint8_t>(alpha);
        return load32(out);
    }
    std::uint64_t acc[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t wa = std::uint64_t{weights[k]} * texel[k][3];
        for (int c = 0; c < 3; ++c) acc[c] += texel[k][c] * wa;
        acc[3] += wa;
    }
    if (acc[3] == 0) return 0;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (acc[c] + acc[3] / 2) / acc[3]));
    out[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (acc[3] + 32768) >> 16));
    return load32(out);
}

enum class Sampling { Held, Repeated, Bilinear };

// A span that samples its texture pixel by pixel, in chunks that are then tinted and blended four at a time.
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


// What fills each row's span of a triangle, chosen once per triangle.
struct SpanFill {
    enum class Kind { Plain, ByRows, Sampled } kind = Kind::Plain;
    void (*sampled)(const Span&) = nullptr;
    void (*byRows)(const Span&, const RowSummary&) = nullptr;
    void (*plain)(std::uint8_t*, std::int64_t, const std::uint8_t*) = nullptr;
    const RowSummary* rows = nullptr;
};

// Where a span's colours go: blended over an RGBA or a BGRA picture, or kept as they are (RGBA) for a
// quad whose sampled colours are recorded once and blended again in later frames.
enum Sink : int { kOverRgba = 0, kOverBgra = 1, kRecord = 2 };

namespace plain {
#include "platform/render/RasterSpans.inc"
} // namespace plain

// GCC builds a second copy of the loops for processors with AVX2 (every x86-64 of the last decade); the
// plain copy serves the rest. Only these functions take the target: the library templates they call
// were defined before it, so no AVX2 code can stand in for them elsewhere in the program.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define INVERTIA_AVX2_SPANS 1
#pragma GCC push_options
#pragma GCC target("avx2")
#define INVERTIA_SPANS_AVX2 1
namespace avx2 {
#include "platform/render/RasterSpans.inc"
} // namespace avx2
#undef INVERTIA_SPANS_AVX2
#pragma GCC pop_options
#endif

// The copy of the loops this processor runs, picked once.
struct SpanLoops {
    SpanFill (*chooseFill)(int, bool, bool, bool, bool, bool);
    void (*fillPixels)(int, std::uint8_t*, std::int64_t, const std::uint8_t*);
    void (*blendPixels)(int, std::uint8_t*, const void*, int);
};
const SpanLoops& spans() {
    static const SpanLoops loops = [] {
#if defined(INVERTIA_AVX2_SPANS)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return SpanLoops{&avx2::chooseFill, &avx2::fillPixels, &avx2::blendPixels};
#endif
        return SpanLoops{&plain::chooseFill, &plain::fillPixels, &plain::blendPixels};
    }();
    return loops;
}

// One bound of a row's span from one edge, stepped from row to row without dividing: the quotient
// and remainder of floor(r / d) as r grows by the same amount each row.
struct EdgeBound {
    std::int64_t q = 0, rem = 0, d = 1, stepQ = 0, stepRem = 0;
    void start(std::int64_t r, std::int64_t divisor, std::int64_t step) {
        d = divisor;
        q = floorDiv(r, d);
        rem = r - q * d;
        stepQ = floorDiv(step, d);
        stepRem = step - stepQ * d;
    }
    void next() {
        q += stepQ;
        rem += stepRem;
        if (rem >= d) {
            rem -= d;
            ++q;
        }
    }
};

} // namespace

Letterbox Letterbox::fit(float outerWidth, float outerHeight, float logicalWidth, float logicalHeight) {
    Letterbox l;
    if (!(outerWidth > 0 && outerHeight > 0 && logicalWidth > 0 && logicalHeight > 0)) return l;
    l.scale = std::min(outerWidth / logicalWidth, outerHeight / logicalHeight);
    l.x = (outerWidth - logicalWidth * l.scale) * 0.5f;
    l.y = (outerHeight - logicalHeight * l.scale) * 0.5f;
    return l;
}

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
    data_ = pixels_.data();
    pitch_ = static_cast<std::ptrdiff_t>(width_) * 4;
    bgra_ = false;
    keeps_ = historyValid_ = false;
    clip_ = damage_ = picture_ = {0, 0, width_, height_};
}

void SoftwareCanvas::target(std::uint8_t* pixels, int width, int height, std::ptrdiff_t pitch, bool bgra, bool keeps) {
    if (pixels != data_ || std::max(0, width) != width_ || std::max(0, height) != height_ || pitch != pitch_ ||
        bgra != bgra_ || !keeps || ownsPicture())
        historyValid_ = false;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    data_ = pixels;
    pitch_ = pitch;
    bgra_ = bgra;
    keeps_ = keeps;
    clip_ = damage_ = picture_ = {0, 0, width_, height_};
}

void SoftwareCanvas::fillRect(const Clip& area, const std::uint8_t rgba[4]) {
    const int left = std::max(0, area.left), right = std::min(width_, area.right);
    const int top = std::max(0, area.top), bottom = std::min(height_, area.bottom);
    if (left >= right || top >= bottom) return;
    for (int y = top; y < bottom; ++y) {
        spans().fillPixels(bgra_ ? kOverBgra : kOverRgba, row(y) + left * 4, right - left, rgba);
    }
}

void SoftwareCanvas::clear(Color color) {
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(toByte(color.r)), static_cast<std::uint8_t>(toByte(color.g)),
                                static_cast<std::uint8_t>(toByte(color.b)), 255};
    fillRect({0, 0, width_, height_}, px);
}

namespace {

// Whether a quad, in canvas pixels, hides the whole picture: an opaque, upright rectangle over all of it.
bool coversPicture(const DrawQuad& q, const Vec2 at[4], float left, float top, float right, float bottom) {
    if (!(q.color.a >= 1.0f) || (q.texture && !q.texture->isOpaque())) return false;
    const auto [l, r] = std::minmax({at[0].x, at[1].x, at[2].x, at[3].x});
    const auto [t, b] = std::minmax({at[0].y, at[1].y, at[2].y, at[3].y});
    for (int k = 0; k < 4; ++k)
        if ((at[k].x != l && at[k].x != r) || (at[k].y != t && at[k].y != b)) return false;
    return l <= left && t <= top && r >= right && b >= bottom;
}

} // namespace

void SoftwareCanvas::draw(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes) {
    if (!ownsPicture() || frame.width != width_ || frame.height != height_) resize(frame.width, frame.height);
    draw(frame, passes, Letterbox{});
}

void SoftwareCanvas::draw(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes,
                          const Letterbox& placement) {
    startFrame();
    const bool identity = placement.identity();
    // The logical screen's pixels in this canvas; the bars around it are black.
    const auto edge = [](float v, int limit) { return std::clamp(static_cast<int>(std::lround(v)), 0, limit); };
    const Clip picture = identity ? Clip{0, 0, width_, height_}
                                  : Clip{edge(placement.x, width_), edge(placement.y, height_),
                                         edge(placement.x + static_cast<float>(frame.width) * placement.scale, width_),
                                         edge(placement.y + static_cast<float>(frame.height) * placement.scale, height_)};
    static constexpr std::uint8_t kBar[4] = {0, 0, 0, 255};
    fillRect({0, 0, width_, picture.top}, kBar);
    fillRect({0, picture.bottom, width_, height_}, kBar);
    fillRect({0, picture.top, picture.left, picture.bottom}, kBar);
    fillRect({picture.right, picture.top, width_, picture.bottom}, kBar);
    const auto place = [&](Vec2 p) { return identity ? p : placement.toOuter(p); };
    // Drawn smaller than its own size, the interface is sampled between texels: nearest sampling would
    // drop every tenth row or column of a text, and with it a line one texel thin (a hyphen).
    const bool shrunk = placement.scale < 1;

    clip_ = picture_ = picture;
    damage_ = {0, 0, width_, height_};

    // Every quad in canvas pixels, with what it is and the pixels it may touch.
    drawn_.clear();
    placed_.clear();
    const auto prepare = [&](const std::vector<RenderModule::Item>& items, bool world) {
        for (const RenderModule::Item& item : items) {
            Placed q;
            for (int k = 0; k < 4; ++k) q.corners[k] = place(world ? frame.view.worldToScreen(item.quad.corners[k]) : item.quad.corners[k]);
            quadUVs(item.quad, world, q.uv);
            q.quad = &item.quad;
            placed_.push_back(q);
            if (!keeps_) continue;
            const Color c = item.quad.color;
            const std::uint32_t tint[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
            DrawnQuad d;
            d.key = keyOf(q.corners, q.uv, item.quad.texture, tint, item.quad.smooth || (!world && shrunk), item.quad.repeat);
            if (item.quad.texture) d.alive = item.quad.texture->weak_from_this();
            std::int64_t lo[2] = {d.key.corners[0], d.key.corners[1]}, hi[2] = {lo[0], lo[1]};
            for (int k = 1; k < 4; ++k)
                for (int a = 0; a < 2; ++a) {
                    lo[a] = std::min(lo[a], d.key.corners[2 * k + a]);
                    hi[a] = std::max(hi[a], d.key.corners[2 * k + a]);
                }
            const auto cut = [](std::int64_t v, int from, int to) { return static_cast<int>(std::clamp<std::int64_t>(v, from, to)); };
            d.box = {cut((lo[0] >> kSubBits) - 1, picture.left, picture.right), cut((lo[1] >> kSubBits) - 1, picture.top, picture.bottom),
                     cut((hi[0] >> kSubBits) + 2, picture.left, picture.right), cut((hi[1] >> kSubBits) + 2, picture.top, picture.bottom)};
            drawn_.push_back(std::move(d));
        }
    };
    if (frame.hasCamera) prepare(frame.world, true);
    const std::size_t firstScreen = placed_.size();
    prepare(frame.screen, false);

    // A backdrop that hides the whole picture (a sky) makes clearing it first wasted work.
    const bool hidden = firstScreen > 0 && coversPicture(*placed_.front().quad, placed_.front().corners,
                                                         static_cast<float>(picture.left), static_cast<float>(picture.top),
                                                         static_cast<float>(picture.right), static_cast<float>(picture.bottom));
    const Color bg = frame.background;
    const std::uint8_t background[4] = {static_cast<std::uint8_t>(toByte(bg.r)), static_cast<std::uint8_t>(toByte(bg.g)),
                                        static_cast<std::uint8_t>(toByte(bg.b)), 255};
    std::uint32_t backgroundWord;
    std::memcpy(&backgroundWord, background, 4);

    // Memory that still holds the last frame: only where a quad changed (moved, turned, took another
    // texture, tint or texel) is drawn again, with every quad over it in order; elsewhere each pixel
    // would come out as it already is. Any other change (a quad more or less, the background, the
    // picture's place, passes) draws it whole.
    damaged_.clear();
    const bool same = keeps_ && historyValid_ && passes.empty() && lastDrawn_.size() == drawn_.size() &&
                      lastPicture_.left == picture.left && lastPicture_.top == picture.top &&
                      lastPicture_.right == picture.right && lastPicture_.bottom == picture.bottom &&
                      lastBackground_ == backgroundWord && lastHidden_ == hidden;
    if (same) {
        const auto add = [&](const Clip& c) {
            if (c.left < c.right && c.top < c.bottom) damaged_.push_back(c);
        };
        std::int64_t changedArea = 0;
        const std::int64_t pictureArea = std::int64_t{picture.right - picture.left} * (picture.bottom - picture.top);
        for (std::size_t i = 0; i < drawn_.size() && changedArea <= pictureArea / 2; ++i) {
            const DrawnQuad& was = lastDrawn_[i];
            const DrawnQuad& now = drawn_[i];
            const bool unchanged = was.key == now.key && (!now.key.texture || (!was.alive.expired() && !now.alive.expired()));
            if (unchanged) continue;
            add(was.box);
            add(now.box);
            for (const Clip& c : {was.box, now.box}) changedArea += std::int64_t{c.right - c.left} * (c.bottom - c.top);
        }
        // Most of the picture changed (a moving camera): drawn whole, which costs less than in pieces.
        if (changedArea > pictureArea / 2 || damaged_.size() > 48) damaged_.assign(1, picture);
        // Overlapping or touching rectangles become one; past a handful, one around them all.
        for (bool merged = damaged_.size() > 1; merged;) {
            merged = false;
            for (std::size_t i = 0; i < damaged_.size() && !merged; ++i)
                for (std::size_t j = i + 1; j < damaged_.size() && !merged; ++j) {
                    Clip& a = damaged_[i];
                    const Clip& b = damaged_[j];
                    if (a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom) {
                        a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
                        damaged_.erase(damaged_.begin() + static_cast<std::ptrdiff_t>(j));
                        merged = true;
                    }
                }
        }
        if (damaged_.size() > 12) {
            Clip all = damaged_.front();
            for (const Clip& c : damaged_)
                all = {std::min(all.left, c.left), std::min(all.top, c.top), std::max(all.right, c.right), std::max(all.bottom, c.bottom)};
            damaged_.assign(1, all);
        }
    } else {
        damaged_.push_back(picture);
    }

    for (const Clip& area : damaged_) {
        damage_ = area;
        const bool whole = area.left == picture.left && area.top == picture.top && area.right == picture.right &&
                           area.bottom == picture.bottom;
        const auto reaches = [&](std::size_t i) {
            if (whole || !keeps_) return true;
            const Clip& b = drawn_[i].box;
            return b.left < area.right && area.left < b.right && b.top < area.bottom && area.top < b.bottom;
        };
        if (!hidden) fillRect(area, background);
        for (std::size_t i = 0; i < firstScreen; ++i)
            if (reaches(i)) drawQuad(placed_[i].corners, placed_[i].uv, placed_[i].quad->texture, placed_[i].quad->color,
                                     placed_[i].quad->smooth, placed_[i].quad->repeat);
        if (!passes.empty() && ownsPicture() && !bgra_) runPostProcesses(passes, pixels_, width_, height_);
        for (std::size_t i = firstScreen; i < placed_.size(); ++i)
            if (reaches(i)) drawQuad(placed_[i].corners, placed_[i].uv, placed_[i].quad->texture, placed_[i].quad->color,
                                     placed_[i].quad->smooth || shrunk, placed_[i].quad->repeat);
    }
    damage_ = {0, 0, width_, height_};
    clip_ = {0, 0, width_, height_};
    if (keeps_) {
        lastDrawn_.swap(drawn_);
        lastPicture_ = picture;
        lastBackground_ = backgroundWord;
        lastHidden_ = hidden;
        historyValid_ = true;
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
    if (texture && smooth && !recording_ && drawRecorded(corners, uv, texture, t, repeat)) return;
    const Vec2 a[3] = {corners[0], corners[1], corners[2]}, auv[3] = {uv[0], uv[1], uv[2]};
    const Vec2 b[3] = {corners[0], corners[2], corners[3]}, buv[3] = {uv[0], uv[2], uv[3]};
    drawTriangle(a, auv, texture, t, smooth, repeat);
    drawTriangle(b, buv, texture, t, smooth, repeat);
}

bool SoftwareCanvas::TileKey::operator==(const TileKey& o) const {
    return texture == o.texture && version == o.version && std::memcmp(corners, o.corners, sizeof corners) == 0 &&
           std::memcmp(uv, o.uv, sizeof uv) == 0 && std::memcmp(tint, o.tint, sizeof tint) == 0 &&
           clip.left == o.clip.left && clip.top == o.clip.top && clip.right == o.clip.right &&
           clip.bottom == o.clip.bottom && repeat == o.repeat && smooth == o.smooth;
}

void SoftwareCanvas::startFrame() {
    ++frame_;
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        if (it->second.lastUsed + 1 < frame_) {
            tilePixels_ -= it->second.colours.size();
            it = tiles_.erase(it);
        } else {
            ++it;
        }
    }
    seenLastFrame_.swap(seenThisFrame_);
    seenThisFrame_.clear();
    std::sort(seenLastFrame_.begin(), seenLastFrame_.end());
}

void SoftwareCanvas::blendTile(const Tile& tile) {
    // Only the part of it in the part of the picture being drawn.
    const int top = std::max(tile.top, damage_.top), bottom = std::min(tile.top + tile.height, damage_.bottom);
    const int left = std::max(tile.left, damage_.left), right = std::min(tile.left + tile.width, damage_.right);
    if (left >= right) return;
    for (int y = top; y < bottom; ++y) {
        const std::uint32_t* colours =
            tile.colours.data() + static_cast<std::ptrdiff_t>(y - tile.top) * tile.width + (left - tile.left);
        std::uint8_t* out = row(y) + static_cast<std::ptrdiff_t>(left) * 4;
        spans().blendPixels(bgra_ ? kOverBgra : kOverRgba, out, colours, right - left);
    }
}

SoftwareCanvas::TileKey SoftwareCanvas::keyOf(const Vec2 corners[4], const Vec2 uv[4], const Texture* texture,
                                              const std::uint32_t tint[4], bool smooth, bool repeat) const {
    TileKey key;
    key.texture = texture;
    key.version = texture ? texture->version() : 0;
    for (int k = 0; k < 4; ++k) {
        key.corners[2 * k] = fixedOf(corners[k].x);
        key.corners[2 * k + 1] = fixedOf(corners[k].y);
        key.uv[2 * k] = uv[k].x;
        key.uv[2 * k + 1] = uv[k].y;
        key.tint[k] = tint[k];
    }
    key.clip = clip_;
    key.repeat = repeat;
    key.smooth = smooth;
    return key;
}

std::uint64_t SoftwareCanvas::hashOf(const TileKey& key) {
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a over the key's bytes
    const auto mix = [&hash](const void* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<const std::uint8_t*>(p)[i]) * 1099511628211ull;
    };
    mix(&key.texture, sizeof key.texture);
    mix(&key.version, sizeof key.version);
    mix(key.corners, sizeof key.corners);
    mix(key.uv, sizeof key.uv);
    mix(key.tint, sizeof key.tint);
    mix(&key.clip, sizeof key.clip);
    mix(&key.repeat, sizeof key.repeat);
    return hash;
}

bool SoftwareCanvas::drawRecorded(const Vec2 corners[4], const Vec2 uv[4], const Texture* texture,
                                  const std::uint32_t tint[4], bool repeat) {
    const TileKey key = keyOf(corners, uv, texture, tint, true, repeat);
    const std::uint64_t hash = hashOf(key);

    if (auto it = tiles_.find(hash); it != tiles_.end()) {
        Tile& tile = it->second;
        if (tile.key == key && tile.alive.lock().get() == texture) {
            tile.lastUsed = frame_;
            blendTile(tile);
            return true;
        }
    }
    // Recorded only once it has stood still for a frame: a moving quad would be recorded for nothing.
    if (seenThisFrame_.size() < 4096) seenThisFrame_.push_back(hash);
    if (!std::binary_search(seenLastFrame_.begin(), seenLastFrame_.end(), hash)) return false;
    std::weak_ptr<const Texture> alive = texture->weak_from_this();
    if (alive.expired()) return false;

    // The pixels its triangles may touch, as drawTriangle bounds them.
    std::int64_t lo[2] = {key.corners[0], key.corners[1]}, hi[2] = {key.corners[0], key.corners[1]};
    for (int k = 1; k < 4; ++k)
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], key.corners[2 * k + a]);
            hi[a] = std::max(hi[a], key.corners[2 * k + a]);
        }
    const std::int64_t left = std::max<std::int64_t>(clip_.left, (lo[0] >> kSubBits) - 1);
    const std::int64_t right = std::min<std::int64_t>(clip_.right - 1, (hi[0] >> kSubBits) + 1);
    const std::int64_t top = std::max<std::int64_t>(clip_.top, (lo[1] >> kSubBits) - 1);
    const std::int64_t bottom = std::min<std::int64_t>(clip_.bottom - 1, (hi[1] >> kSubBits) + 1);
    if (left > right || top > bottom) return true; // nothing of it shows
    const auto pixels = static_cast<std::size_t>(right - left + 1) * static_cast<std::size_t>(bottom - top + 1);
    constexpr std::size_t kMostTilePixels = std::size_t{4} << 20; // 16 MB of records at most
    if (tilePixels_ + pixels > kMostTilePixels) return false;

    Tile tile;
    tile.key = key;
    tile.alive = std::move(alive);
    tile.left = static_cast<int>(left);
    tile.top = static_cast<int>(top);
    tile.width = static_cast<int>(right - left + 1);
    tile.height = static_cast<int>(bottom - top + 1);
    tile.colours.assign(pixels, 0);
    tile.lastUsed = frame_;
    const Recording recording{tile.colours.data(), tile.left, tile.top, tile.width};
    recording_ = &recording;
    const Clip damage = damage_;
    damage_ = {0, 0, width_, height_}; // recorded whole, whatever part of the picture is drawn now
    const Vec2 a[3] = {corners[0], corners[1], corners[2]}, auv[3] = {uv[0], uv[1], uv[2]};
    const Vec2 b[3] = {corners[0], corners[2], corners[3]}, buv[3] = {uv[0], uv[2], uv[3]};
    drawTriangle(a, auv, texture, tint, true, repeat);
    drawTriangle(b, buv, texture, tint, true, repeat);
    damage_ = damage;
    recording_ = nullptr;
    blendTile(tile);
    if (auto it = tiles_.find(hash); it != tiles_.end()) {
        tilePixels_ -= it->second.colours.size();
        tiles_.erase(it);
    }
    tilePixels_ += tile.colours.size();
    tiles_.emplace(hash, std::move(tile));
    return true;
}

void SoftwareCanvas::drawTriangle(const Vec2 pf[3], const Vec2 uvIn[3], const Texture* texture, const std::uint32_t tint[4],
                                  bool smooth, bool repeat) {
    if (!data_) return;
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
    const std::int64_t minX = std::max<std::int64_t>(clip_.left, (std::min({x[0], x[1], x[2]}) >> kSubBits) - 1);
    const std::int64_t maxX = std::min<std::int64_t>(clip_.right - 1, (std::max({x[0], x[1], x[2]}) >> kSubBits) + 1);
    const std::int64_t minY = std::max<std::int64_t>(std::max(clip_.top, damage_.top), (std::min({y[0], y[1], y[2]}) >> kSubBits) - 1);
    const std::int64_t maxY =
        std::min<std::int64_t>(std::min(clip_.bottom, damage_.bottom) - 1, (std::max({y[0], y[1], y[2]}) >> kSubBits) + 1);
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
        return roundHalfAway((static_cast<double>(w0) * (uv[0].*axis) + static_cast<double>(w1) * (uv[1].*axis) +
                              static_cast<double>(w2) * (uv[2].*axis)) * invArea * scale);
    };
    const std::int64_t stepU = texels ? texel(-e[0].dy * kSub, -e[1].dy * kSub, -e[2].dy * kSub, su, &Vec2::x) : 0;
    const std::int64_t stepV = texels ? texel(-e[0].dy * kSub, -e[1].dy * kSub, -e[2].dy * kSub, sv, &Vec2::y) : 0;
    const bool plainCopy = tint[0] == 255 && tint[1] == 255 && tint[2] == 255 && tint[3] == 255;
    const std::uint8_t tintBytes[4] = {static_cast<std::uint8_t>(tint[0]), static_cast<std::uint8_t>(tint[1]),
                                       static_cast<std::uint8_t>(tint[2]), static_cast<std::uint8_t>(tint[3])};
    const std::int64_t spanMax = maxX - minX;
    // An upright, unmirrored quad reads one texture row per picture row: drawn by the row's stretches.
    const bool byRows = texels && !repeat && !smooth && stepV == 0 && stepU > 0;
    SpanFill fill = spans().chooseFill(recording_ ? kRecord : bgra_ ? kOverBgra : kOverRgba, texels != nullptr, plainCopy,
                                       smooth, repeat, byRows);
    if (byRows) fill.rows = &summaryOf(*texture);

    // The pixels of a row inside all three edges, from each edge's own bound: an edge that grows to
    // the right bounds the span's start, one that shrinks bounds its end (k <= floor(r / s)), one
    // that does neither keeps the whole row in or out.
    EdgeBound lower[3], upper[3];
    int lowers = 0, uppers = 0;
    struct Flat {
        std::int64_t r, step;
    } flat[3];
    int flats = 0;
    for (const Edge& ed : e) {
        const std::int64_t s = ed.dy * kSub, r = ed.row - ed.bias;
        if (s > 0) upper[uppers++].start(r, s, ed.dx * kSub);
        else if (s < 0) lower[lowers++].start(r, -s, ed.dx * kSub);
        else flat[flats++] = {r, ed.dx * kSub};
    }

    for (std::int64_t py = minY; py <= maxY; ++py) {
        std::int64_t lo = 0, hi = spanMax;
        for (int i = 0; i < uppers; ++i) hi = std::min(hi, upper[i].q);
        for (int i = 0; i < lowers; ++i) lo = std::max(lo, -lower[i].q); // k >= ceil(-r / -s)
        for (int i = 0; i < flats; ++i)
            if (flat[i].r < 0) hi = -1;
        // Only the part of the span in the part of the picture being drawn, its texture coordinates
        // stepped there from where the whole span starts (the same texels as drawing all of it).
        const std::int64_t cutLo = std::max(lo, damage_.left - minX), cutHi = std::min(hi, damage_.right - 1 - minX);
        if (lo <= hi && cutLo <= cutHi) {
            std::uint8_t* out = recording_ ? recording_->at(static_cast<int>(py), static_cast<int>(minX + cutLo))
                                           : row(static_cast<int>(py)) + (minX + cutLo) * 4;
            if (!texels) {
                fill.plain(out, cutHi - cutLo + 1, tintBytes);
            } else {
                const std::int64_t w0 = e[0].row - e[0].dy * kSub * lo, w1 = e[1].row - e[1].dy * kSub * lo,
                                   w2 = e[2].row - e[2].dy * kSub * lo;
                const std::int64_t skip = cutLo - lo;
                const Span span{out,
                                cutHi - cutLo + 1,
                                texel(w0, w1, w2, su, &Vec2::x) + skip * stepU,
                                texel(w0, w1, w2, sv, &Vec2::y) + skip * stepV,
                                stepU,
                                stepV,
                                texels,
                                tw,
                                th,
                                {tintBytes[0], tintBytes[1], tintBytes[2], tintBytes[3]}};
                if (fill.kind == SpanFill::Kind::ByRows) fill.byRows(span, *fill.rows);
                else fill.sampled(span);
            }
        }
        for (Edge& ed : e) ed.row += ed.dx * kSub;
        for (int i = 0; i < uppers; ++i) upper[i].next();
        for (int i = 0; i < lowers; ++i) lower[i].next();
        for (int i = 0; i < flats; ++i) flat[i].r += flat[i].step;
    }
}

} // namespace inv
