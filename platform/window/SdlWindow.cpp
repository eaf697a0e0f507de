#include "platform/window/SdlWindow.h"

#include "platform/core/Clipboard.h"
#include "platform/render/RenderModule.h"
#include "platform/render/SdlRenderer.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

extern char** environ;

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

bool softwareGlName(const std::string& text) {
    return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos;
}

} // namespace

// The renderer SDL would give a window here, asked of invertia_gl_probe in a process of its own: asking
// here would load the OpenGL driver into the game for good (a software one is a 40 MB compiler and a
// pool of threads) even when the game then draws with our rasteriser. Started before the window is
// made, so that the two, and whatever the caller does before it needs the renderer, go on at once.
class SdlWindow::RendererProbe {
public:
    struct Answer {
        bool answered = false;
        std::string renderer, gl;
    };

    void start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char program[] = INVERTIA_GL_PROBE;
        char* argv[] = {program, nullptr};
        const int rc = posix_spawn(&pid_, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            close(fds[0]);
            return;
        }
        out_ = fds[0];
    }

    // Its answer, or none when it could not be started, failed or took too long.
    Answer finish() {
        Answer a;
        if (pid_ < 0) return a;
        std::string text;
        // A driver that hangs would hang the game's start with it: past this it is given up on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (text.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[512];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        close(out_);
        out_ = -1;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        const auto line = text.substr(0, text.find('\n'));
        const auto r = line.find("renderer="), g = line.find(" gl=");
        if (r != 0 || g == std::string::npos) return a;
        a.answered = true;
        a.renderer = line.substr(9, g - 9);
        a.gl = line.substr(g + 4);
        return a;
    }

    ~RendererProbe() {
        if (pid_ >= 0) (void)finish();
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

namespace {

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
    return softwareGlName(reinterpret_cast<const char*>(name));
}

} // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(const WindowOptions& options) {
    if (options.width <= 0 || options.height <= 0)
        throw std::runtime_error("a window of " + std::to_string(options.width) + "x" + std::to_string(options.height));
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->options_ = options;
    // A renderer asked for by name (SDL_RENDER_DRIVER) is kept whatever it runs on; otherwise the
    // probe finds out, while the window is being made, whether OpenGL here runs in software.
    const char* asked = std::getenv("SDL_RENDER_DRIVER");
    w->choosing_ = !(asked && *asked);
    if (w->choosing_) w->probe_->start();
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
    return w;
}

SdlWindow::SdlWindow() : probe_(std::make_unique<RendererProbe>()) {}

void SdlWindow::makeRenderer() {
    if (renderer_) return;
    const Uint32 vsync = options_.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    const RendererProbe::Answer answer = choosing_ ? probe_->finish() : RendererProbe::Answer{};
    if (answer.answered && answer.renderer.rfind("opengl", 0) == 0 && softwareGlName(answer.gl)) {
        // OpenGL would run on the processor: our rasteriser draws, and no OpenGL is loaded here.
        softwareInsteadOfGl_ = true;
    } else if (!softwareInsteadOfGl_) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsync);
        // Not asked for vsync (SDL 2.26's software renderer claims it anyway and never waits): the window
        // runner's frame limiter keeps the pace there. Without the probe's answer (or should it have
        // seen another OpenGL than this process), the renderer itself is asked, as a last resort.
        if (renderer_ && choosing_ && onSoftwareGl(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            softwareInsteadOfGl_ = true;
        }
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) throw std::runtime_error(SDL_GetError());
}

SDL_Renderer* SdlWindow::renderer() {
    makeRenderer();
    return renderer_;
}

bool SdlWindow::softwareInsteadOfGl() {
    makeRenderer();
    return softwareInsteadOfGl_;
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

std::string SdlWindow::rendererName() {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer(), &info) != 0 || !info.name) return "";
    return info.name;
}

bool SdlWindow::vsync() {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer(), &info) != 0) return false;
    // SDL 2.26's software renderer claims vsync whatever it is asked, and never waits.
    return (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
}

void SdlWindow::attach(RenderModule& module) {
    module.attachCanvas(SdlCanvas::forWindow(renderer(), options_.width, options_.height));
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
