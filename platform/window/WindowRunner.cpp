// The game in an SDL window: events in, one engine frame, the frame drawn
// letterboxed, at the target frame rate.

#include "platform/window/WindowRunner.h"

#include "platform/audio/AudioModule.h"
#include "platform/core/Log.h"
#include "platform/render/RenderModule.h"
#include "platform/render/SdlRenderer.h"
#include "platform/core/SceneFile.h"
#include "platform/core/Time.h"
#include "platform/window/WindowInput.h"
#include "platform/window/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace inv {

namespace {

// A frame longer than this (a hitch, a dragged window, a debugger stop) counts as this long.
constexpr double kLongestFrame = 0.1;

std::string probeLanguage() { return sdlPreferredLanguage(); }

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Nothing names a display or a video driver: no window could be seen, so none is tried (trying makes
// SDL's Wayland attempt print an error of its own before ours).
bool noDisplayAtAll() { return !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"); }

// Exit status when no window can be had: the game does not carry on unseen.
constexpr int kNoWindow = 1;

} // namespace

int runWindowed(const RunOptions& options) {
    setLanguageProbe(&probeLanguage);
    // Touches already arrive as touches; no touches made up from the mouse.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");

    if (noDisplayAtAll()) {
        std::cerr << "invertia: no display: set DISPLAY, or use --headless\n";
        return kNoWindow;
    }
    std::unique_ptr<SdlWindow> sdl;
    try {
        WindowOptions w;
        w.width = options.width;
        w.height = options.height;
        sdl = SdlWindow::open(w);
    } catch (const std::exception& e) {
        // open() has shut video down again by now.
        std::cerr << "invertia: cannot open a window (" << e.what() << "); use --headless to run without one\n";
        return kNoWindow;
    }
    // Without a display SDL falls back to a driver whose window no one sees, and the game would
    // run invisible until killed.
    if (invisibleVideoDriver(sdl->videoDriver()) && !videoDriverAskedFor(sdl->videoDriver())) {
        sdl.reset();
        std::cerr << "invertia: no display: set DISPLAY, or use --headless\n";
        return kNoWindow;
    }
    int status = 0;
    try {
        Log::clearHistory();
        // Made while the window's renderer is still being chosen (see SdlWindow::open).
        Session session(options);
        try {
            (void)sdl->renderer();
        } catch (const std::exception& e) {
            std::cerr << "invertia: cannot open a window (" << e.what() << "); use --headless to run without one\n";
            return kNoWindow;
        }
        // On standard error as the log writes it, but not in the report or the console: it is about
        // this machine, not about the game.
        if (Log::echoToStderr())
            std::cerr << "[info] window: " << sdl->videoDriver() << " video, " << sdl->rendererName() << " renderer"
                      << (sdl->softwareInsteadOfGl() ? " (OpenGL runs in software here: our rasteriser draws)" : "") << '\n';
        RenderModule* renderer = session.engine().module<RenderModule>();
        if (!renderer) throw std::runtime_error("this build has no renderer");
        sdl->attach(*renderer);

        WindowInput input;
        // Mouse events come in window coordinates, not drawable pixels (they differ on high-DPI screens).
        auto layout = [&] {
            int w = 0, h = 0;
            SDL_GetWindowSize(sdl->window(), &w, &h);
            input.setLayout(w, h, static_cast<int>(session.engine().screenWidth()),
                            static_cast<int>(session.engine().screenHeight()));
        };

        const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
        AudioModule* audio = session.engine().module<AudioModule>();
        ForegroundWatch foreground;
        Uint64 nextDeadline = SDL_GetPerformanceCounter();
        bool closed = false;
        for (std::int64_t f = 1; options.frames < 0 || f <= options.frames;) {
            layout(); // the window may have been resized, or the game changed its logical screen
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) closed = true;
                else if (foreground.handle(e)) continue;
                else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) layout();
                else input.handle(e);
            }
            if (closed || Application::quitRequested()) break;
            if (audio) audio->setSuspended(foreground.away());
            if (foreground.away()) {
                // Nothing steps while the window is away; wake up for the event that brings it back.
                SDL_WaitEventTimeout(nullptr, 100);
                nextDeadline = SDL_GetPerformanceCounter();
                continue;
            }

            const double dt = std::clamp(foreground.frameSeconds(SDL_GetPerformanceCounter(), ticksPerSecond), 0.0,
                                         kLongestFrame);
            session.step(dt);
            renderer->present();
            for (const auto& [frame, file] : options.screenshots)
                if (frame == f) renderer->writeScreenshot(file);
            if (options.reportEvery > 0 && !options.report.empty() && f % options.reportEvery == 0)
                session.writeReport(options.report);

            // The frame limiter; with vsync the present above has usually waited already.
            const int fps = Application::targetFrameRate() > 0 ? Application::targetFrameRate() : 60;
            const Uint64 period = static_cast<Uint64>(ticksPerSecond / fps);
            nextDeadline += period;
            const Uint64 after = SDL_GetPerformanceCounter();
            if (after < nextDeadline) {
                const double wait = static_cast<double>(nextDeadline - after) / ticksPerSecond;
                SDL_Delay(static_cast<Uint32>(wait * 1000.0));
            } else if (after - nextDeadline > period * 4) {
                nextDeadline = after; // far behind: don't race to catch up
            }
            ++f;
        }
        if (!options.report.empty()) session.writeReport(options.report);
        renderer->detachCanvas();
    } catch (const UsageError& e) {
        std::cerr << "invertia: " << e.what() << '\n';
        status = 2;
    } catch (const StoreInUse& e) {
        std::cerr << "invertia: " << e.what() << '\n';
        status = 1;
    } catch (const std::exception& e) {
        std::cerr << "invertia: " << e.what() << '\n';
        status = 2;
    }
    return status;
}

} // namespace inv
