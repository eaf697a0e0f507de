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

#include "platform/render/RenderModule.h"

#include <cstdint>
#include <vector>

namespace inv {

class SoftwareCanvas {
public:
    SoftwareCanvas(int width, int height) { resize(width, height); }
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<std::uint8_t>& pixels() { return pixels_; } // RGBA rows, top down
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    // The whole frame: background, world, the passes, then the screen quads.
    void draw(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes);

    void clear(Color color); // opaque
    // Corners in canvas pixels and their texture coordinates; a null texture is plain colour.
    // `smooth`: sampled bilinear; `repeat`: coordinates beyond 0..1 wrap around instead of holding at the edge.
    void drawQuad(const Vec2 corners[4], const Vec2 uv[4], const Texture* texture, Color tint, bool smooth = false,
                  bool repeat = false);

private:
    void drawTriangle(const Vec2 p[3], const Vec2 uv[3], const Texture* texture, const std::uint32_t tint[4], bool smooth,
                      bool repeat);
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Texture coordinates of a quad's corners, in the queue's corner order (see DrawQuad).
void quadUVs(const DrawQuad& quad, bool world, Vec2 out[4]);
// Runs the passes on a picture; a pass that changes its size is reported and undone.
void runPostProcesses(const std::vector<PostProcess*>& passes, std::vector<std::uint8_t>& rgba, int width, int height);

} // namespace inv
