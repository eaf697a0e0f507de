// invertia_gl_probe: says which renderer SDL would give a window here and, for OpenGL, which
// OpenGL implementation runs it. The game asks it in a process of its own before it opens its
// window: finding out in the game's own process loads the OpenGL driver (a software one brings a
// compiler of 40 MB and a pool of threads) for good, even when the game then draws without it.
//
// Prints one line, "renderer=NAME gl=RENDERER" ("gl=" empty when the renderer is not OpenGL), or
// "renderer=" when SDL has no accelerated renderer here, and exits without tearing anything down.

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("renderer=\n");
        std::fflush(stdout);
        _exit(0);
    }
    SDL_Window* window = SDL_CreateWindow("invertia_gl_probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                          SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
    SDL_RendererInfo info{};
    const char* name = renderer && SDL_GetRendererInfo(renderer, &info) == 0 && info.name ? info.name : "";
    const char* gl = "";
    if (std::strncmp(name, "opengl", 6) == 0) {
        // The renderer's context is current right after it is made.
        using GetString = const unsigned char* (*)(unsigned int);
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        constexpr unsigned int kGlRenderer = 0x1F01;
        const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
        if (text) gl = reinterpret_cast<const char*>(text);
    }
    std::printf("renderer=%s gl=%s\n", name, gl);
    std::fflush(stdout);
    // No teardown: the process ends here, and the driver's own exit work (and any leak report of a
    // sanitizer build, which counts the driver's allocations) is not what anybody waits for.
    _exit(0);
}
