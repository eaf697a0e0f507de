#include "platform/window/SdlWindow.h"

#include "platform/core/Clipboard.h"
#include "platform/render/RenderModule.h"
#include "platform/render/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace inv {

namespace {

// SDL's clipboard while a window is open (SDL needs its video subsystem for it).
class SdlClipboard final : public ClipboardBackend {
public:
    void setText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
    std::string text() override {
        char* t = SDL_GetClipboardText();
        std::string out = t ? t : "";
        SDL_free(t);
        return out;
    }
};
SdlClipboard& sdlClipboard() {
    static SdlClipboard c;
    return c;
}

// The logical size, shrunk to fit the desktop when it is larger.
void initialWindowSize(int logicalW, int logicalH, int& w, int& h) {
    w = logicalW;
    h = logicalH;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    const double fit = std::min({1.0, 0.9 * usable.w / logicalW, 0.9 * usable.h / logicalH});
    w = std::max(160, static_cast<int>(logicalW * fit));
    h = std::max(90, static_cast<int>(logicalH * fit));
}

// Whether an OpenGL renderer runs on Mesa's software rasterisers (no graphics card: a virtual X
// server, a machine without a GPU driver). There our own rasteriser is about five times cheaper
// for the same picture than drawing through GL on the CPU.
bool onSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's context is current right after it is made.
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = getString(kGlRenderer);
    if (!name) return false;
    const std::string text(reinterpret_cast<const char*>(name));
    return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos;
}

} // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(const WindowOptions& options) {
    if (options.width <= 0 || options.height <= 0)
        throw std::runtime_error("a window of " + std::to_string(options.width) + "x" + std::to_string(options.height));
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->options_ = options;
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    // The software renderer draws into the window's surface; by default SDL backs that surface with
    // an OpenGL texture where the video driver has OpenGL, which under a software GL (Xvfb, no card)
    // cost three times the frame. The X server's own shared-memory image is the cheap way there.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The hint outranks the renderer flags (and is process-wide, so a later window is not left with it).
    if (options.vsync) SDL_ResetHint(SDL_HINT_RENDER_VSYNC);
    else SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
    w->videoStarted_ = true;
    Clipboard::setBackend(&sdlClipboard());
    int winW = options.width, winH = options.height;
    if (options.fitToDesktop) initialWindowSize(options.width, options.height, winW, winH);
    const Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH, flags);
    if (!w->window_) throw std::runtime_error(SDL_GetError());
    SDL_SetWindowMinimumSize(w->window_, 160, 90);
    const Uint32 vsync = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsync);
    // Not asked for vsync (SDL 2.26's software renderer claims it anyway and never waits): the window
    // runner's frame limiter keeps the pace there.
    // A renderer asked for by name (SDL_RENDER_DRIVER) is kept whatever it runs on.
    const char* asked = std::getenv("SDL_RENDER_DRIVER");
    if (w->renderer_ && !(asked && *asked) && onSoftwareGl(w->renderer_)) {
        SDL_DestroyRenderer(w->renderer_);
        w->renderer_ = nullptr;
        w->softwareInsteadOfGl_ = true;
    }
    if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!w->renderer_) throw std::runtime_error(SDL_GetError());
    return w;
}

SdlWindow::~SdlWindow() {
    if (videoStarted_) Clipboard::setBackend(nullptr);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string SdlWindow::videoDriver() const {
    const char* name = SDL_GetCurrentVideoDriver();
    return name ? name : "";
}

std::string SdlWindow::rendererName() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "";
    return info.name;
}

bool SdlWindow::vsync() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0) return false;
    // SDL 2.26's software renderer claims vsync whatever it is asked, and never waits.
    return (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
}

void SdlWindow::attach(RenderModule& module) {
    module.attachCanvas(SdlCanvas::forWindow(renderer_, options_.width, options_.height));
}

void SdlWindow::detach(RenderModule& module) { module.detachCanvas(); }

bool SdlWindow::pollQuit() {
    bool quit = false;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) quit = true;
    return quit;
}

} // namespace inv
