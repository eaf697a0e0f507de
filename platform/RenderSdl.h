#pragma once
// Engine-internal: draws collected frames with an SDL renderer. Game code
// never includes this (it names SDL types).

#include "RenderModule.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Vertex;

namespace inv {

// Where a window's logical screen sits inside its drawable area: scaled to fit, centred.
struct Letterbox {
    float x = 0, y = 0, scale = 1;
    static Letterbox fit(float outerWidth, float outerHeight, float logicalWidth, float logicalHeight);
    Vec2 toLogical(Vec2 outer) const { return {(outer.x - x) / scale, (outer.y - y) / scale}; }
};

class SdlCanvas {
public:
    // Draws with the window's renderer (not owned) into a texture of the logical size.
    // Throws std::runtime_error when the renderer can't make one.
    static std::unique_ptr<SdlCanvas> forWindow(SDL_Renderer* renderer, int width, int height);
    // SDL's software renderer on a surface of its own: needs no video driver.
    static std::unique_ptr<SdlCanvas> software(int width, int height);
    ~SdlCanvas();
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool isWindow() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }

    void draw(const RenderModule::Frame& frame, const std::vector<PostProcess*>& passes);
    void read(std::vector<std::uint8_t>& rgba); // the canvas as it stands, rows top down
    // Window only: shows the canvas letterboxed in the window, black around it.
    void presentToWindow();

private:
    SdlCanvas() = default;
    SDL_Texture* upload(const Texture& texture);
    void drawItems(const std::vector<RenderModule::Item>& items, const ViewTransform* view);
    void flush(SDL_Texture* texture);
    void useCanvas();

    SDL_Renderer* renderer_ = nullptr;
    bool ownsRenderer_ = false;
    bool window_ = false;
    SDL_Surface* surface_ = nullptr;
    SDL_Texture* target_ = nullptr;
    SDL_Texture* passTexture_ = nullptr;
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
