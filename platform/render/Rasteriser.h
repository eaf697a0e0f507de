#pragma once
// Engine-internal: our own software rasteriser for collected frames. Headless
// screenshots and windows without a graphics card (SDL's software renderer,
// e.g. SDL_VIDEODRIVER=dummy) draw with it; it needs no SDL at all.
//
// Why not SDL's software renderer: in SDL 2.26 its SDL_RenderGeometry samples
// textures wrongly (a 2x2 texture shows only its first texel, a row of four as
// texels 0, 1, 1, 2), and quads are all we draw.
//
// Quads are two triangles (0, 1, 2) and (0, 2, 3) as DrawQuad says, sampled at
// pixel centres with the top-left rule on exact fixed-point edges, so quads that
// share an edge neither overlap nor leave a gap, and a half-transparent quad is
// blended once per pixel. Textures are sampled nearest (bilinear for smooth quads), tinted by the quad's
// colour and blended over the picture with straight alpha (as SDL's BLEND mode). A quad marked
// `repeat` wraps its texture coordinates around (a scrolled material); others hold at the edge.
//
// A window's picture is drawn straight at the window's own size and in its own pixel layout (the
// logical screen scaled by a Letterbox, black bars around it), so it is never resampled or
// converted afterwards; headless pictures are drawn one logical pixel per pixel, in RGBA. Runs of
// pixels are tinted and blended four at a time through the compiler's vector types.

#include "platform/render/RenderModule.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace inv {

// Where a window's logical screen sits inside its drawable area: scaled to fit, centred.
struct Letterbox {
    float x = 0, y = 0, scale = 1;
    static Letterbox fit(float outerWidth, float outerHeight, float logicalWidth, float logicalHeight);
    Vec2 toLogical(Vec2 outer) const { return {(outer.x - x) / scale, (outer.y - y) / scale}; }
    Vec2 toOuter(Vec2 logical) const { return {logical.x * scale + x, logical.y * scale + y}; }
    bool identity() const { return x == 0 && y == 0 && scale == 1; }
};

class SoftwareCanvas {
public:
    SoftwareCanvas(int width, int height) { resize(width, height); }
    // Draws into a picture of its own of this size, RGBA rows top down.
    void resize(int width, int height);
    // Draws into memory it does not own until the next resize(): `height` rows of `pitch` bytes,
    // pixels of four bytes, B, G, R, A when `bgra` (the 32-bit 0xAARRGGBB words of a window's
    // surface), else R, G, B, A. The memory must stay valid while the canvas draws into it.
    // `keeps`: the memory still holds the last frame drawn into it when the next one is drawn (a
    // window's surface), so only what changed since is drawn again. A different memory, size or
    // layout draws it whole.
    void target(std::uint8_t* pixels, int width, int height, std::ptrdiff_t pitch, bool bgra, bool keeps = false);
    // The memory no longer holds the last frame (something else drew into it): the next is drawn whole.
    void forgetPicture() { historyValid_ = false; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool ownsPicture() const { return data_ == pixels_.data(); }
    std::vector<std::uint8_t>& pixels() { return pixels_; } // its own picture: RGBA rows, top down
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    // The whole frame: background, world, the passes, then the screen quads, one logical pixel per
    // pixel of its own picture (resized to the frame's size first).
    void draw(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes);
    // The same into whatever it draws into now, the logical screen placed by `placement`, black around
    // it. Passes need its own RGBA picture: elsewhere they are left out.
    void draw(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes, const Letterbox& placement);

    void clear(Color color); // opaque
    // Corners in canvas pixels and their texture coordinates; a null texture is plain colour.
    // `smooth`: sampled bilinear; `repeat`: coordinates beyond 0..1 wrap around instead of holding at the edge.
    void drawQuad(const Vec2 corners[4], const Vec2 uv[4], const Texture* texture, Color tint, bool smooth = false,
                  bool repeat = false);

private:
    struct Clip {
        int left = 0, top = 0, right = 0, bottom = 0; // pixels [left, right) x [top, bottom)
    };

    void drawTriangle(const Vec2 p[3], const Vec2 uv[3], const Texture* texture, const std::uint32_t tint[4], bool smooth,
                      bool repeat);
    // A quad of the frame in canvas pixels.
    struct Placed {
        Vec2 corners[4], uv[4];
        const DrawQuad* quad = nullptr;
    };
    std::vector<Placed> placed_;
    void fillRect(const Clip& area, const std::uint8_t rgba[4]);
    std::uint8_t* row(int y) const { return data_ + static_cast<std::ptrdiff_t>(y) * pitch_; }

    // A smooth quad (an interface sprite drawn at another size) costs a bilinear sample per pixel.
    // One that stands where it stood last frame has its sampled, tinted colours recorded once and
    // blended from the record while it stays: the same pixels, as everything else below it may change.
    struct TileKey {
        const Texture* texture = nullptr;
        std::uint64_t version = 0;
        std::int64_t corners[8] = {}; // fixed point, as the triangles are rasterised
        float uv[8] = {};
        std::uint32_t tint[4] = {};
        Clip clip;
        bool repeat = false;
        bool smooth = false;
        bool operator==(const TileKey&) const;
    };
    TileKey keyOf(const Vec2 corners[4], const Vec2 uv[4], const Texture* texture, const std::uint32_t tint[4], bool smooth,
                  bool repeat) const;
    static std::uint64_t hashOf(const TileKey& key);
    // A quad of a frame drawn into memory that keeps its picture: what it was and the pixels it may touch.
    struct DrawnQuad {
        TileKey key;
        std::weak_ptr<const Texture> alive;
        Clip box;
    };
    struct Tile {
        TileKey key;
        std::weak_ptr<const Texture> alive; // the very texture, not a later one at its address
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<std::uint32_t> colours; // RGBA, 0 where the quad does not reach
        std::uint64_t lastUsed = 0;
    };
    struct Recording {
        std::uint32_t* colours;
        int left, top, width;
        std::uint8_t* at(int y, int x) const {
            return reinterpret_cast<std::uint8_t*>(colours + static_cast<std::ptrdiff_t>(y - top) * width + (x - left));
        }
    };
    bool drawRecorded(const Vec2 corners[4], const Vec2 uv[4], const Texture* texture, const std::uint32_t tint[4],
                      bool repeat);
    void blendTile(const Tile& tile);
    void startFrame();

    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::uint8_t* data_ = nullptr;
    std::ptrdiff_t pitch_ = 0;
    bool bgra_ = false;
    Clip clip_; // where triangles may draw: the picture, not the bars around it
    Clip damage_; // the part of the picture being drawn again (all of it unless the last frame is kept)
    Clip picture_;
    const Recording* recording_ = nullptr;
    std::unordered_map<std::uint64_t, Tile> tiles_;
    std::size_t tilePixels_ = 0;
    std::vector<std::uint64_t> seenLastFrame_, seenThisFrame_; // smooth quads' keys
    std::uint64_t frame_ = 0;
    // What the last frame drawn into kept memory held, to find what changed.
    bool keeps_ = false, historyValid_ = false;
    std::vector<DrawnQuad> lastDrawn_, drawn_;
    Clip lastPicture_;
    std::uint32_t lastBackground_ = 0;
    bool lastHidden_ = false;
    std::vector<Clip> damaged_;
};

// Texture coordinates of a quad's corners, in the queue's corner order (see DrawQuad).
void quadUVs(const DrawQuad& quad, bool world, Vec2 out[4]);
// Runs the passes on a picture; a pass that changes its size is reported and undone.
void runPostProcesses(const std::vector<PostProcess*>& passes, std::vector<std::uint8_t>& rgba, int width, int height);

} // namespace inv
