#pragma once
// Engine-internal: an SDL window with its renderer, ready for the render
// module to draw into. The game's window runner opens one; so does anything
// else that wants real frames on screen (the drawn benchmark), so the window
// is set up one way only. Game code never includes this (it names SDL types).

#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace inv {

class RenderModule;

struct WindowOptions {
    std::string title = "Invertia";
    int width = 1280, height = 720; // the logical screen, and the window's first size
    bool fitToDesktop = true;       // shrink the first size to 90% of a smaller desktop
    bool resizable = true;
    // Off for measuring: presenting then never waits for the display. SDL_RENDER_VSYNC in the
    // environment still wins, as SDL lets it.
    bool vsync = true;
};

class SdlWindow {
public:
    // Starts SDL's video, opens the window and a renderer for it: accelerated when the video
    // driver offers one (SDL_RENDER_DRIVER picks another), else SDL's software renderer, which
    // our own rasteriser draws for. Where OpenGL runs on Mesa's llvmpipe or softpipe the software
    // renderer is taken too (same picture, a fifth of the CPU), unless SDL_RENDER_DRIVER named a
    // renderer; a helper process finds that out (invertia_gl_probe), so this process never loads
    // an OpenGL it does not draw with. The renderer is made when it is first needed (renderer(),
    // rendererName(), attach() and the rest), so the helper's answer can come while the caller
    // does other work.
    // Throws std::runtime_error with SDL's reason when there is no window to be had; the accessors
    // that make the renderer throw the same way when there is no renderer to be had.
    static std::unique_ptr<SdlWindow> open(const WindowOptions& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer();
    const WindowOptions& options() const { return options_; }
    std::string videoDriver() const; // SDL's, e.g. "x11", "dummy", "offscreen"
    std::string rendererName();      // e.g. "opengl", "software"
    bool vsync();                    // whether presenting waits for the display
    // True when OpenGL runs in software here and our rasteriser draws instead.
    bool softwareInsteadOfGl();

    // From now on each RenderModule::present draws the module's frames here, at the logical size.
    // Detach before this window closes. Throws std::runtime_error when the renderer can't make
    // the picture's textures.
    void attach(RenderModule& module);
    void detach(RenderModule& module);

    // Empties SDL's event queue for a window that takes no input; true once it was asked to close.
    bool pollQuit();

private:
    class RendererProbe;
    SdlWindow();
    void makeRenderer();
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool videoStarted_ = false;
    bool softwareInsteadOfGl_ = false;
    bool choosing_ = false; // no renderer was named: the probe's answer decides
    std::unique_ptr<RendererProbe> probe_;
    WindowOptions options_;
};

} // namespace inv
