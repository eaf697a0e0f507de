// The first level with its scenery drawn in a window through OpenGL and through our own rasteriser
// (which the game takes on its own where OpenGL itself runs in software): the same picture.
// Runs on SDL's offscreen video driver, whose OpenGL is Mesa's llvmpipe: no X server needed.

#include "tests/support/Harness.h"

#include "platform/render/RenderModule.h"
#include "platform/render/SdlRenderer.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <SDL.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Mesa's OpenGL keeps a few KB to the end of the process; what this test allocates itself is
// checked by the other binaries, which run the same code without a GL window.
void stopTrackingLeaks() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}

// A window of the logical size, not fitted to the desktop and not waiting for the display.
std::unique_ptr<inv::SdlWindow> openTestWindow(bool resizable = true) {
    inv::WindowOptions w;
    w.fitToDesktop = false;
    w.resizable = resizable;
    w.vsync = false;
    return inv::SdlWindow::open(w);
}

struct Drawn {
    std::vector<std::uint8_t> rgba;
    std::string renderer;
    bool tookSoftware = false;
};

// 150 frames of the level (a tap at frame 40 sets the runner going) drawn in a window.
Drawn drawLevel(const char* driver) {
    if (driver) setenv("SDL_RENDER_DRIVER", driver, 1);
    else unsetenv("SDL_RENDER_DRIVER");
    Drawn out;
    auto window = openTestWindow(false);
    out.renderer = window->rendererName();
    out.tookSoftware = window->softwareInsteadOfGl();
    {
        harness::Options o = harness::game("Level 1");
        o.seed = 7;
        harness::TestSession level{o};
        auto* renderer = level.engine().module<inv::RenderModule>();
        window->attach(*renderer);
        for (int f = 1; f <= 150; ++f) {
            if (f == 40) level.tap({640, 400});
            level.step(1);
            renderer->present();
        }
        auto canvas = renderer->detachCanvas();
        canvas->draw(renderer->frame(), {}, true);
        canvas->read(out.rgba);
    }
    unsetenv("SDL_RENDER_DRIVER");
    return out;
}

} // namespace

TEST(WindowPaths, OpenGLAndOurRasteriserDrawTheLevelAlike) {
    stopTrackingLeaks();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Drawn gl;
    try {
        gl = drawLevel("opengl");
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no OpenGL window here: " << e.what();
    }
    if (gl.renderer != "opengl") GTEST_SKIP() << "SDL gave the " << gl.renderer << " renderer for OpenGL";
    const Drawn soft = drawLevel("software");
    const Drawn chosen = drawLevel(nullptr);
    ASSERT_EQ(soft.renderer, "software");
    // Mesa's offscreen OpenGL is llvmpipe: left to itself, the game takes our rasteriser there.
    EXPECT_TRUE(chosen.tookSoftware) << "chose " << chosen.renderer;
    EXPECT_EQ(chosen.renderer, "software");

    ASSERT_EQ(gl.rgba.size(), soft.rgba.size());
    ASSERT_EQ(gl.rgba.size(), 1280u * 720u * 4u);
    std::size_t differ = 0;
    int worst = 0;
    for (std::size_t i = 0; i < gl.rgba.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(gl.rgba[i + c]) - int(soft.rgba[i + c])));
        worst = std::max(worst, d);
        if (d > 40) ++differ;
    }
    // The two sample textures at pixel centres alike; they may part on a few edge pixels (where a
    // quad's edge passes a pixel centre exactly) and on the rounding of a blend.
    const double share = static_cast<double>(differ) / (1280.0 * 720.0);
    EXPECT_LT(share, 0.005) << differ << " pixels differ by more than 40 (worst " << worst << ")";
    EXPECT_EQ(chosen.rgba, soft.rgba) << "the chosen path is our rasteriser: the very same pixels";
}

namespace {

// RGBA rows of a window's surface (our rasteriser's picture as the window holds it).
std::vector<std::uint8_t> surfaceOf(SDL_Window* window, int& width, int& height) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return {};
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) return {};
    width = rgba->w;
    height = rgba->h;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * width * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(width) * 4);
    SDL_FreeSurface(rgba);
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255; // the surface's fourth byte is unused
    return out;
}

// What a window of another size showed before our rasteriser drew at the window's size: the logical
// picture stretched smoothly by SDL into the picture's place in the window.
std::vector<std::uint8_t> stretched(std::vector<std::uint8_t> logical, int width, int height, SDL_Rect place) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(logical.data(), 1280, 720, 32, 1280 * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(out.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    EXPECT_EQ(SDL_SoftStretchLinear(from, nullptr, to, &place), 0) << SDL_GetError();
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
    return out;
}

struct Shown {
    int width = 0, height = 0;
    std::vector<std::uint8_t> surface, logical;
};

// The level in a software window of `width` x `height` pixels (the logical screen stays 1280x720):
// 120 frames stepped, the last three shown (a still interface sprite is recorded in the second and
// drawn from the record in the third).
Shown showLevelAt(int width, int height) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    Shown out;
    auto window = openTestWindow();
    if (width != 1280 || height != 720) SDL_SetWindowSize(window->window(), width, height);
    window->pollQuit();
    {
        harness::Options o = harness::game("Level 1");
        o.seed = 7;
        harness::TestSession level{o};
        auto* renderer = level.engine().module<inv::RenderModule>();
        window->attach(*renderer);
        level.tap({640, 400});
        level.step(120);
        for (int f = 0; f < 3; ++f) {
            level.step(1);
            renderer->present();
        }
        out.surface = surfaceOf(window->window(), out.width, out.height);
        auto canvas = renderer->detachCanvas();
        canvas->draw(renderer->frame(), {}, true);
        canvas->read(out.logical);
    }
    unsetenv("SDL_RENDER_DRIVER");
    return out;
}

// Each pixel the mean of the 3x3 around it (held at the edges).
std::vector<std::uint8_t> softened(const std::vector<std::uint8_t>& rgba, int width, int height) {
    std::vector<std::uint8_t> out(rgba.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int sx = std::clamp(x + dx, 0, width - 1), sy = std::clamp(y + dy, 0, height - 1);
                        sum += rgba[(static_cast<std::size_t>(sy) * width + sx) * 4 + c];
                    }
                out[(static_cast<std::size_t>(y) * width + x) * 4 + c] = static_cast<std::uint8_t>(sum / 9);
            }
    return out;
}

// Pixels of `a` and `b` in `area` whose colour differs by more than 40 in some channel.
std::size_t differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, SDL_Rect area) {
    std::size_t n = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[i + c]) - int(b[i + c])) > 40) {
                    ++n;
                    break;
                }
        }
    return n;
}

} // namespace

// Our rasteriser draws straight into the window at the window's own size. One to one, the window holds
// exactly the logical picture; at another size it holds what SDL's smooth stretch of that picture
// showed, within the same allowance as the two drawing paths above, with black bars where the shape differs.
TEST(WindowPaths, OurRasteriserDrawsAtTheWindowsOwnSizeAsTheStretchedPictureLooked) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    struct Case {
        int width, height;
        SDL_Rect picture; // where the logical screen lies in the window
    };
    for (const Case& c : {Case{1280, 720, {0, 0, 1280, 720}}, Case{1152, 648, {0, 0, 1152, 648}},
                          Case{1000, 700, {0, 69, 1000, 562}}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Shown shown;
        try {
            shown = showLevelAt(c.width, c.height);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no window here: " << e.what();
        }
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        ASSERT_EQ(shown.logical.size(), 1280u * 720u * 4u) << "screenshots stay at the logical size";
        if (c.width == 1280 && c.height == 720) {
            EXPECT_TRUE(shown.surface == shown.logical) << "one to one: the very same pixels";
            continue;
        }
        // Drawn at the window's size, an edge lands whole on the nearest pixel where the stretch spread it
        // over two: both pictures get a pixel's worth of blur before they are compared.
        const auto before = softened(stretched(shown.logical, c.width, c.height, c.picture), c.width, c.height);
        const std::size_t off = differing(softened(shown.surface, c.width, c.height), before, c.width, c.picture);
        EXPECT_LT(static_cast<double>(off) / (c.picture.w * c.picture.h), 0.005) << off << " pixels differ by more than 40";
        // The bars: black, and nothing of the picture spilt into them.
        const SDL_Rect bars[2] = {{0, 0, c.width, c.picture.y - 1}, {0, c.picture.y + c.picture.h + 1, c.width,
                                                                    c.height - c.picture.y - c.picture.h - 1}};
        for (const SDL_Rect& bar : bars) {
            std::size_t lit = 0;
            for (int y = bar.y; y < bar.y + bar.h; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const std::size_t i = (static_cast<std::size_t>(y) * c.width + x) * 4;
                    lit += (shown.surface[i] | shown.surface[i + 1] | shown.surface[i + 2]) != 0;
                }
            EXPECT_EQ(lit, 0u) << "bar at row " << bar.y;
        }
    }
}

// A window's surface keeps its picture from frame to frame, so only the parts where something moved are
// drawn again: after any number of frames it holds exactly the picture drawn whole, in a scene where
// little moves (the menu) and in one where the camera moves (the level).
TEST(WindowPaths, AWindowRedrawingOnlyWhatChangedHoldsTheWholePicture) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const char* scene : {"Main Menu", "Level 1"}) {
        SCOPED_TRACE(scene);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        std::unique_ptr<inv::SdlWindow> window;
        try {
            window = openTestWindow();
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no window here: " << e.what();
        }
        harness::Options o = harness::game(scene);
        o.seed = 3;
        harness::TestSession session{o};
        auto* renderer = session.engine().module<inv::RenderModule>();
        window->attach(*renderer);
        if (std::string(scene) == "Level 1") session.tap({640, 400});
        session.step(30);
        for (int f = 1; f <= 40; ++f) {
            session.step(1);
            renderer->present();
            if (f != 1 && f != 2 && f != 7 && f != 40) continue;
            int width = 0, height = 0;
            const auto shown = surfaceOf(window->window(), width, height);
            int lw = 0, lh = 0;
            const auto& whole = renderer->rasterise(lw, lh);
            ASSERT_EQ(shown.size(), whole.size());
            std::size_t off = 0;
            for (std::size_t i = 0; i < shown.size(); i += 4) off += std::memcmp(&shown[i], &whole[i], 3) != 0;
            EXPECT_EQ(off, 0u) << "frame " << f << ": pixels that differ from the picture drawn whole";
        }
        window->detach(*renderer);
        unsetenv("SDL_RENDER_DRIVER");
    }
}

namespace {

// The OpenGL libraries mapped into this process (Mesa's drivers and the compiler a software one brings).
std::vector<std::string> openGlMapped() {
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        for (const char* name : {"libGLX", "libGL.", "libEGL", "libLLVM", "_dri.so", "libgallium", "swrast"})
            if (path.find(name) != std::string::npos && std::find(found.begin(), found.end(), path) == found.end())
                found.push_back(path);
    }
    return found;
}

} // namespace

// Where OpenGL runs in software the game draws with our rasteriser, and finding that out (in a helper
// process) loads no OpenGL into the game: neither its driver nor the compiler it brings stays behind.
TEST(WindowPaths, FindingThatOpenGLRunsInSoftwareLoadsNoOpenGLHere) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_RENDER_DRIVER");
    if (!openGlMapped().empty()) GTEST_SKIP() << "OpenGL was loaded here before (an earlier test of this process drew with it)";
    std::unique_ptr<inv::SdlWindow> window;
    try {
        window = openTestWindow();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no window here: " << e.what();
    }
    if (!window->softwareInsteadOfGl()) GTEST_SKIP() << "OpenGL here is not a software one: " << window->rendererName();
    EXPECT_EQ(window->rendererName(), "software");
    {
        harness::TestSession level{harness::game("Level 1")};
        auto* renderer = level.engine().module<inv::RenderModule>();
        window->attach(*renderer);
        level.step(2);
        renderer->present();
        window->detach(*renderer);
    }
    const auto mapped = openGlMapped();
    std::string list;
    for (const std::string& m : mapped) list += m + "\n";
    EXPECT_TRUE(mapped.empty()) << list;
}
