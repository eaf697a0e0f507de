#pragma once
// The renderer: the engine module that implements RenderQueue.
//
// Every frame it collects quads: world quads (sprite renderers, particles)
// and screen quads (the interface). In the render phase it works out
// visibility and has the renderers submit (see Renderer.h), and keeps a copy
// of the main camera's view. The collected frame is drawn:
//   - in the window, once per frame by the window runner (present());
//   - headless, only when a screenshot is asked for: collecting stays cheap,
//     with no heap allocation per frame once the vectors have grown.
// Drawing order: clear to the main camera's background (black without a main
// camera), world quads by sorting order then submission, the main camera's
// post-processes on that picture, then screen quads by layer then submission.
// Without a main camera no world quad is drawn. Headless pictures come from our
// own software rasteriser (RenderRaster.h: no SDL, no display); a window with a
// graphics card draws the same quads through SDL_RenderGeometry (the pictures
// agree but for a few edge pixels), and a window on SDL's software renderer
// (SDL_VIDEODRIVER=dummy) uses our rasteriser too: the very same pixels.

#include "platform/render/Camera.h"
#include "platform/core/Engine.h"
#include "platform/render/Graphics.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace inv {

class Renderer;
class SdlCanvas;
class SoftwareCanvas;

class RenderModule final : public EngineModule, public RenderQueue {
public:
    RenderModule();
    ~RenderModule() override;
    // The running engine's renderer, or null.
    static RenderModule* current();

    const char* moduleName() const override { return "render"; }
    void beginFrame() override;
    void render() override;
    bool writeScreenshot(const std::filesystem::path& file) override;

    void submitWorld(const DrawQuad& quad, int sortingOrder) override;
    void submitScreen(const DrawQuad& quad, int layer) override;

    struct Item {
        DrawQuad quad;
        int order = 0;
        std::uint32_t seq = 0;
    };
    // One collected frame, ready to draw.
    struct Frame {
        std::vector<Item> world, screen; // in drawing order once sorted
        bool hasCamera = false;
        ViewTransform view;
        Color background = Color::black();
        Ref<Camera> camera;
        int width = 1280, height = 720;
        std::int64_t number = 0;
        bool sorted = false;
    };
    // The last collected frame (the one being collected while a frame runs).
    const Frame& frame();

    // Draws the last frame in software; its RGBA rows (post-processes included) stay valid until the next call.
    const std::vector<std::uint8_t>& rasterise(int& width, int& height);

    // The window runner's output: each present() draws the last frame there and shows it.
    void attachCanvas(std::unique_ptr<SdlCanvas> canvas);
    std::unique_ptr<SdlCanvas> detachCanvas();
    bool hasCanvas() const { return canvas_ != nullptr; }
    void present();

    // Bookkeeping for renderers and cameras (from onWake to onDestroy).
    void addRenderer(Renderer* r);
    void removeRenderer(Renderer* r);
    void addCamera(Camera* c);
    void removeCamera(Camera* c);
    const std::vector<Camera*>& cameras() const { return cameras_; }
    Camera* mainCamera() const;

private:
    void deliver(Renderer& r, bool visible);
    void holdTexture(const Texture* t);
    void sortFrame();
    void collectPasses();
    void drawOn(SdlCanvas& canvas, bool keep = false);

    Frame frame_;
    std::uint32_t seq_ = 0;
    std::vector<std::shared_ptr<const Texture>> held_;
    const Texture* lastHeld_ = nullptr;
    std::vector<Renderer*> renderers_;
    bool renderersHaveGaps_ = false;
    std::vector<Camera*> cameras_;
    std::vector<Ref<Component>> deliverTo_;
    std::vector<PostProcess*> passes_;
    std::unique_ptr<SdlCanvas> canvas_;       // the window's
    std::unique_ptr<SoftwareCanvas> offscreen_; // headless screenshots
    std::int64_t canvasFrame_ = -1;
    RenderQueue* previousQueue_ = nullptr;
};

} // namespace inv
