// The first level with its scenery drawn in a window through OpenGL and through our own rasteriser
// (which the game takes on its own where OpenGL itself runs in software): the same picture.
// Runs on SDL's offscreen video driver, whose OpenGL is Mesa's llvmpipe: no X server needed.

#include "tests/support/Harness.h"

#include "platform/render/RenderModule.h"
#include "platform/render/SdlRenderer.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdlib>
#include <vector>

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
    inv::WindowOptions w;
    w.fitToDesktop = false;
    w.resizable = false;
    w.vsync = false;
    auto window = inv::SdlWindow::open(w);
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
