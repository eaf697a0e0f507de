#pragma once
// What the game and the engine's drawing parts share: textures, sprites and
// the queue of quads that the renderer draws each frame. The renderer module
// (window or headless) implements RenderQueue; sprite renderers, particles and
// the interface toolkit submit to it. Nothing here includes SDL.

#include "platform/core/Fields.h"
#include "platform/core/Math.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace inv {

// An RGBA8 image. Kept in memory so headless screenshots and the window draw the same pixels.
// Rows run from the top of the image down; pixels are R, G, B, A bytes.
// Hold textures in shared_ptrs: the renderer keeps a frame's textures alive
// until that frame has been drawn (a label destroyed late in a frame still
// shows in that frame's screenshot).
class Texture : public std::enable_shared_from_this<Texture> {
public:
    Texture(std::string name, int width, int height, std::vector<std::uint8_t> rgba);
    ~Texture();
    const std::string& name() const { return name_; } // the file name without folder or extension
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // Replaces the pixels (text labels redraw themselves); the renderer uploads again.
    // This and the constructor throw std::invalid_argument unless rgba holds width*height*4 bytes.
    void setPixels(int width, int height, std::vector<std::uint8_t> rgba);
    // The same, handing the old pixels back in `rgba`, so a texture redrawn often reuses its buffers.
    void swapPixels(int width, int height, std::vector<std::uint8_t>& rgba);
    std::uint64_t version() const { return version_; }
    // True when every texel is the same (a plain white square, a flat swatch): the software
    // rasteriser fills such a texture's quads with that one colour instead of sampling it.
    bool isUniform() const { return uniform_; }
    // True when no texel lets anything through (every alpha 255).
    bool isOpaque() const { return opaque_; }

    // "Sprites/Square" -> resources/Sprites/Square.png, loaded once and shared.
    // Null when there is no such image, or when the file is refused: a name outside the resources
    // folder, anything but a regular file of at most kMaxImageFileBytes, anything but a PNG, a PNG
    // whose header says more than kMaxImageSide pixels a side, one that does not decode. A refusal
    // is logged once per file (a missing file is not: callers say what they do without it).
    static std::shared_ptr<Texture> load(const std::string& resourcePath);
    // The same, logging nothing: `whyNot` gets why there is no texture (a missing file included).
    static std::shared_ptr<Texture> load(const std::string& resourcePath, std::string& whyNot);
    // One image file read with every check of load but outside the shared cache, so the same path
    // can be read again after it changed (tools, the image fuzzer). Null, with `whyNot`, when refused.
    static std::shared_ptr<Texture> loadFile(const std::filesystem::path& file, std::string& whyNot);
    static constexpr int kMaxImageSide = 4096;
    static constexpr std::uintmax_t kMaxImageFileBytes = 16u << 20;
    static std::shared_ptr<Texture> white(); // 1x1 white, for plain coloured quads

    // Renderer-owned upload of this texture (an SDL texture in the window); freed with it.
    struct BackendHandle {
        virtual ~BackendHandle() = default;
    };
    mutable std::unique_ptr<BackendHandle> backend;
    mutable std::uint64_t backendVersion = 0;
    // The software rasteriser's summary of the texels (where each row is see-through, where it
    // repeats one texel), made when it first draws the texture and again after its pixels change.
    struct RasterSummary {
        virtual ~RasterSummary() = default;
    };
    mutable std::unique_ptr<RasterSummary> rasterSummary;
    mutable std::uint64_t rasterSummaryVersion = 0;

private:
    std::string name_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t version_ = 1;
    bool uniform_ = false;
    bool opaque_ = false;
};

// A rectangle of a texture, with a pivot (0..1 of the rectangle) and a size in world units.
// The rectangle is in texture pixels from the image's top-left corner, y down;
// the pivot runs from the rectangle's bottom-left (0, 0) to its top-right (1, 1).
class Sprite {
public:
    // Throws std::invalid_argument for a null texture, a rectangle outside it or pixelsPerUnit <= 0.
    static std::shared_ptr<Sprite> create(std::shared_ptr<Texture> texture, Rect pixelRect, Vec2 pivot,
                                          float pixelsPerUnit);
    // The whole texture, centred pivot.
    static std::shared_ptr<Sprite> create(std::shared_ptr<Texture> texture, float pixelsPerUnit);
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    Rect rect() const { return rect_; }
    Vec2 pivot() const { return pivot_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    Vec2 worldSize() const { return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_}; }
    // Texture coordinates of the rectangle, 0..1, v down.
    Rect uv() const;

private:
    std::shared_ptr<Texture> texture_;
    Rect rect_;
    Vec2 pivot_{0.5f, 0.5f};
    float pixelsPerUnit_ = 100;
    std::string name_;
};

// One textured, tinted quad. Corners go counter-clockwise from bottom-left in
// world units (world queue) or from top-left in screen pixels (screen queue).
// Counter-clockwise is meant in each queue's own numbers, so corner i always
// takes the same part of the texture on screen:
//   world  (y up):   0 bottom-left, 1 bottom-right, 2 top-right, 3 top-left
//   screen (y down): 0 top-left,    1 top-right,    2 bottom-right, 3 bottom-left
// with uv's top edge (uv.y) at the image's top. Any four corners are drawn as
// the two triangles (0, 1, 2) and (0, 2, 3), so mirrored or rotated quads work.
// The colour multiplies the texture; alpha blends over what is below.
// With `repeat`, texture coordinates beyond 0..1 wrap around (a scrolled material); without it
// they are held at the texture's edge.
struct DrawQuad {
    const Texture* texture = nullptr; // null: plain colour
    Rect uv{0, 0, 1, 1};
    bool repeat = false;
    Vec2 corners[4];
    Color color;
    // Sampled between texels (bilinear) instead of nearest: a small interface sprite drawn large
    // keeps soft edges. The rest of the game stays pixel-exact.
    bool smooth = false;
};

// A full-screen pass: the rendered frame drawn again through a material.
// Registered on a camera (Camera::addPostProcess); the renderer runs the main
// camera's passes, in the order they were added, on the world picture before
// the screen quads (the interface) are drawn over it. Headless, frames are only
// rasterised for screenshots, and only then do the passes run.
class PostProcess {
public:
    virtual ~PostProcess() = default;
    // Gets the frame's RGBA pixels (width*height*4, rows top down) and may change them in place.
    virtual void process(std::vector<std::uint8_t>& rgba, int width, int height) = 0;
    // False while the pass would change nothing (no material): the renderer leaves it out, so a
    // window on a graphics card need not read its picture back for it.
    virtual bool active() const { return true; }
};

// An axis-aligned box in world units (a renderer's bounds).
struct Bounds {
    Vec3 center;
    Vec3 extents; // half the size
    Vec3 size() const { return extents * 2.0f; }
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    static Bounds fromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
    // Touching boxes intersect, as do boxes of zero size on the same plane.
    bool intersects(const Bounds& o) const {
        const Vec3 a = min(), b = max(), c = o.min(), d = o.max();
        return a.x <= d.x && c.x <= b.x && a.y <= d.y && c.y <= b.y && a.z <= d.z && c.z <= b.z;
    }
    bool contains(Vec3 p) const {
        const Vec3 a = min(), b = max();
        return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z;
    }
};

class RenderQueue {
public:
    virtual ~RenderQueue() = default;
    // World quads are drawn by the main camera, ordered by sorting order, then submission.
    virtual void submitWorld(const DrawQuad& quad, int sortingOrder) = 0;
    // Screen quads are drawn over the world, ordered by layer, then submission.
    virtual void submitScreen(const DrawQuad& quad, int layer) = 0;
    static RenderQueue* current(); // the running engine's, or null
    static void setCurrent(RenderQueue* queue);
};

// Field values: a sprite is "Sprites/Coin" (the whole texture, centred pivot, 32 pixels
// per unit, 4 for a texture named "Square") or {"texture": ..., "rect": [x, y, w, h],
// "pivot": [x, y], "pixelsPerUnit": n}.
// The default pixels per unit follow resources/Sprites/README.md: 32, but 4 for
// "Square", "White" and "EndMarker" and 64 for "Gradient" (so each is one unit high).
// The short form gives the same shared sprite every time. null is no sprite.
// A texture is "Sprites/Coin" or null. A path with no image is a load error naming the file.
std::shared_ptr<Sprite> defaultSprite(const std::string& resourcePath); // null when there is no such image
float defaultPixelsPerUnit(const std::string& textureName);
template <>
struct FieldOps<std::shared_ptr<Sprite>> {
    static void load(std::shared_ptr<Sprite>& v, const Json& j, LoadContext& ctx);
    static void copy(std::shared_ptr<Sprite>& d, const std::shared_ptr<Sprite>& s, CloneContext&) { d = s; }
};
template <>
struct FieldOps<std::shared_ptr<Texture>> {
    static void load(std::shared_ptr<Texture>& v, const Json& j, LoadContext& ctx);
    static void copy(std::shared_ptr<Texture>& d, const std::shared_ptr<Texture>& s, CloneContext&) { d = s; }
};

} // namespace inv
