#pragma once
// Engine-internal: the window's side of drawing. Game code never includes
// this (it names SDL types).
//
// With a graphics card the frame is drawn by SDL_RenderGeometry into a texture
// of the logical size (or straight into the window when that fills it one to
// one), then scaled into the window, letterboxed. With SDL's software renderer
// (no card, or SDL_VIDEODRIVER=dummy) our rasteriser (Rasteriser.h) draws it
// straight into the window's surface, at the window's own size and in its own
// pixel layout, letterboxed: nothing is converted, uploaded or resampled
// afterwards, and at the logical size the window shows exactly the headless
// picture. Screenshots of such a window are the logical picture, as headless.

#include "platform/render/RenderModule.h"
#include "platform/render/Rasteriser.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;
struct SDL_Color;

namespace inv {

class SdlCanvas {
public:
    // Draws for the window's renderer (not owned) at the logical size.
    // Throws std::runtime_error when the renderer can't make its textures.
    static std::unique_ptr<SdlCanvas> forWindow(SDL_Renderer* renderer, int width, int height);
    ~SdlCanvas();
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool drawsInSoftware() const { return software_ != nullptr; }

    // `keep`: the picture must stay readable after it has been shown (see readable()).
    void draw(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes, bool keep = false);
    // The picture as drawn, rows top down. Throws std::runtime_error when it is not readable().
    void read(std::vector<std::uint8_t>& rgba);
    // False once a picture drawn straight into the window (on a card, filling the window one to
    // one, no passes, not kept) has been shown, and whenever our rasteriser drew straight into the
    // window's surface (at the window's size): draw it again with `keep` to read it.
    bool readable() const { return !(direct_ && presented_) && !intoSurface_; }
    // Shows the picture letterboxed in the window, black around it.
    void presentToWindow();

private:
    SdlCanvas() = default;
    void makeTextures(int width, int height);
    SDL_Texture* upload(const Texture& texture);
    SDL_Texture* smoothVariant(const Texture& texture); // after upload(): its linearly sampled twin
    void drawItems(const std::vector<RenderModule::Item>& items, const ViewTransform* view);
    void flush(SDL_Texture* texture);
    void emitQuad(const Vec2 at[4], const Vec2 uv[4], SDL_Color color);
    void emitRepeated(const Vec2 at[4], const Vec2 uv[4], SDL_Color color);
    void uploadPicture();
    bool drawIntoSurface(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes);

    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* target_ = nullptr;      // card: the render target; software: the uploaded picture
    std::uint32_t uploadFormat_ = 0;     // software: the uploaded picture's pixel format (the window's when we can)
    int targetScaling_ = -1;             // the SDL_ScaleMode last set on target_
    bool direct_ = false;                // card: the last picture went straight into the window
    bool presented_ = false;             // ... and has been shown since
    SDL_Texture* passTexture_ = nullptr; // card: the picture after the post-processes
    std::unique_ptr<SoftwareCanvas> software_; // software: the logical picture (screenshots, other surfaces)
    std::unique_ptr<SoftwareCanvas> surfaceCanvas_; // software: draws into the window's surface
    bool intoSurface_ = false;           // software: the last picture went straight into the window's surface
    bool uploaded_ = false;              // software: the last picture is in target_
    int width_ = 0, height_ = 0;
    std::uint64_t id_ = 0;
    std::shared_ptr<int> alive_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<std::uint8_t> pixels_;
};

// Writes RGBA rows (top down) as a PNG. Throws std::runtime_error naming the file.
void savePng(const std::vector<std::uint8_t>& rgba, int width, int height, const std::filesystem::path& file);

} // namespace inv
