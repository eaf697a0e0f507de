// Sliced interface images (corners at their own size, edges and middle stretched) and the
// smooth sampling that keeps their curves soft when they are drawn large.

#include "platform/render/Graphics.h"
#include "platform/render/Rasteriser.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <set>

using namespace inv;

namespace {

std::shared_ptr<Texture> texture(int w, int h, std::vector<std::uint8_t> rgba) {
    return std::make_shared<Texture>("Test", w, h, std::move(rgba));
}

TEST(UiSliced, CornersKeepTheirSizeWhileEdgesAndMiddleStretch) {
    Image image;
    image.type = Image::Type::Sliced;
    image.sliceBorder = 16;
    image.sprite = Sprite::create(texture(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255)), 32);
    struct Case {
        Rect rect;
        float scale;
        float corner;
    };
    const Case cases[] = {
        {{-150, -40, 300, 80}, 1, 16},  // wide: corners 16 px
        {{-50, -50, 100, 100}, 1, 16},  // square
        {{-150, -40, 300, 80}, 2, 32},  // corners drawn twice their texture size
        {{-10, -10, 20, 20}, 1, 10},    // too small for two corners: they shrink to fit
    };
    for (const Case& c : cases) {
        image.sliceScale = c.scale;
        std::vector<UiLocalQuad> quads;
        image.buildQuads(c.rect, quads);
        SCOPED_TRACE(std::to_string(c.rect.width) + "x" + std::to_string(c.rect.height));
        ASSERT_GE(quads.size(), 4u);
        const UiLocalQuad& bottomLeft = quads.front();
        EXPECT_FLOAT_EQ(bottomLeft.rect.width, c.corner);
        EXPECT_FLOAT_EQ(bottomLeft.rect.height, c.corner);
        EXPECT_FLOAT_EQ(bottomLeft.rect.x, c.rect.x);
        EXPECT_FLOAT_EQ(bottomLeft.rect.y, c.rect.y);
        // Its texture: the bottom-left 16x16 texels (v runs down).
        EXPECT_FLOAT_EQ(bottomLeft.uv.x, 0);
        EXPECT_FLOAT_EQ(bottomLeft.uv.width, 0.25f);
        EXPECT_FLOAT_EQ(bottomLeft.uv.y, 0.75f);
        EXPECT_FLOAT_EQ(bottomLeft.uv.height, 0.25f);
        float area = 0;
        for (const UiLocalQuad& q : quads) {
            area += q.rect.width * q.rect.height;
            EXPECT_TRUE(q.smooth);
        }
        EXPECT_NEAR(area, c.rect.width * c.rect.height, 0.01f) << "the nine parts cover the rectangle once";
    }
    image.sliceBorder = 0;
    std::vector<UiLocalQuad> whole;
    image.buildQuads({0, 0, 50, 50}, whole);
    EXPECT_EQ(whole.size(), 1u) << "no border: the sprite stretched whole";
}

TEST(UiSliced, SmoothQuadsBlendBetweenTexelsNearestOnesDoNot) {
    // A black and a white texel stretched over 8 pixels.
    auto t = texture(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    const Vec2 corners[4] = {{0, 0}, {8, 0}, {8, 1}, {0, 1}};
    const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (bool smooth : {false, true}) {
        SoftwareCanvas canvas(8, 1);
        canvas.clear({0, 0, 1, 1});
        canvas.drawQuad(corners, uv, t.get(), Color::white(), smooth);
        std::set<int> reds;
        for (int x = 0; x < 8; ++x) reds.insert(canvas.pixels()[static_cast<std::size_t>(x) * 4]);
        if (smooth) {
            EXPECT_GT(reds.size(), 4u) << "a ramp from black to white";
            EXPECT_EQ(*reds.begin(), 0);
            EXPECT_EQ(*reds.rbegin(), 255);
        } else {
            EXPECT_EQ(reds, (std::set<int>{0, 255}));
        }
    }
    // A transparent texel beside an opaque one fades the edge without darkening its colour.
    auto edge = texture(2, 1, {0, 0, 0, 0, 255, 255, 255, 255});
    SoftwareCanvas canvas(8, 1);
    canvas.clear({1, 1, 1, 1});
    canvas.drawQuad(corners, uv, edge.get(), Color::white(), true);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas.pixels()[static_cast<std::size_t>(x) * 4], 255) << x;
}

} // namespace
