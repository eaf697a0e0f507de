// What the canvases hand to the render queue: quads at the laid-out rectangles, in the
// right order and colours, clipped by masks. A recording queue stands in for the renderer.

#include "tests/support/Harness.h"
#include "tests/support/UiSupport.h"

#include "platform/core/SceneFile.h"
#include "platform/core/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

using namespace inv;
using harness::FixtureSession;
using ui_support::boundsOf;
using ui_support::expectColor;
using ui_support::expectRect;
using ui_support::find;
using ui_support::RecordingQueue;

namespace {

RecordingQueue draw() {
    RecordingQueue q;
    ui::drawCanvases(q);
    return q;
}

// The quad drawn at exactly these screen bounds (the test scenes keep them apart).
const DrawQuad* quadAt(const RecordingQueue& q, Rect bounds) {
    for (const auto& s : q.screen) {
        const Rect b = boundsOf(s.quad);
        if (std::abs(b.x - bounds.x) < 0.01f && std::abs(b.y - bounds.y) < 0.01f &&
            std::abs(b.width - bounds.width) < 0.01f && std::abs(b.height - bounds.height) < 0.01f)
            return &s.quad;
    }
    ADD_FAILURE() << "no quad at " << bounds.x << "," << bounds.y << " " << bounds.width << "x" << bounds.height;
    return nullptr;
}

constexpr Rect kPlay{240, 120, 200, 80};
constexpr Color kPlayColor{0.2f, 0.4f, 0.8f, 1};

TEST(UiDraw, AButtonSubmitsItsQuadInItsColourAtItsRectangle) {
    FixtureSession s("UiButtons");
    s.step();
    const RecordingQueue q = draw();
    const DrawQuad* play = quadAt(q, kPlay);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->texture, nullptr) << "an image without a sprite is a plain colour";
    expectColor(play->color, kPlayColor, "the image's colour, tinted by the normal colour (white)");
    // Corners from the top left, in screen pixels.
    const Vec2 corners[4] = {{240, 120}, {440, 120}, {440, 200}, {240, 200}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(play->corners[i].x, corners[i].x) << i;
        EXPECT_FLOAT_EQ(play->corners[i].y, corners[i].y) << i;
    }

    // Order: the main canvas (layer 0) in hierarchy order, then the overlay canvas (layer 5),
    // which comes first in the file; the inactive and the disabled images draw nothing.
    ASSERT_EQ(q.screen.size(), 5u);
    std::vector<int> layers;
    for (const auto& e : q.screen) layers.push_back(e.layer);
    EXPECT_EQ(layers, (std::vector<int>{0, 0, 0, 0, 5}));
    expectRect(boundsOf(q.screen[0].quad), {0, 0, 1280, 720}, "the backdrop first");
    expectColor(q.screen[1].quad.color, kPlayColor, "then the button");
    ASSERT_NE(q.screen[2].quad.texture, nullptr) << "then its label";
    const Rect label = boundsOf(q.screen[2].quad);
    EXPECT_NEAR(label.x + label.width / 2, 340, 1) << "centred on the button";
    EXPECT_NEAR(label.y + label.height / 2, 160, 1);
    EXPECT_LT(label.width, kPlay.width) << label.x << "," << label.y << " " << label.width << "x" << label.height;
    expectColor(q.screen[3].quad.color, {1, 0, 0, 0.4f}, "the ghost at its alpha times its group's");
    expectColor(q.screen[4].quad.color, {0, 1, 0, 1}, "the overlay last");
}

TEST(UiDraw, TheButtonsTintFollowsPressDisabledStateAndItsColourBlock) {
    FixtureSession s("UiButtons");
    Button* play = find<Button>(s.engine(), "Play");
    s.session->addScriptedEvents(parseInputScript("2 down 340 160\n", "hold"));
    s.step(2);
    RecordingQueue q = draw();
    expectColor(quadAt(q, kPlay)->color, {0.1f, 0.2f, 0.4f, 1}, "pressed: times the pressed colour");
    s.session->addScriptedEvents(parseInputScript("3 up 340 160\n", "release"));
    s.step(1);
    q = draw();
    expectColor(quadAt(q, kPlay)->color, kPlayColor, "released: selected, whose colour is white here");

    play->interactable = false;
    q = draw();
    expectColor(quadAt(q, kPlay)->color, {0.05f, 0.1f, 0.2f, 0.5f}, "not interactable: the disabled colour");
    play->interactable = true;

    // The block is read and written whole; a new block fades over its duration in unscaled time.
    EventSystem::current()->setSelectedObject(nullptr);
    ColorBlock block = play->colors();
    EXPECT_EQ(block.pressedColor, (Color{0.5f, 0.5f, 0.5f, 1}));
    block.normalColor = {1, 0, 0, 1};
    block.fadeDuration = 0.2f;
    play->setColors(block);
    EXPECT_EQ(play->colors(), block);
    Time::setTimeScale(0);
    s.step(6); // 0.1 s of real time
    q = draw();
    expectColor(quadAt(q, kPlay)->color, {0.2f, 0.2f, 0.4f, 1}, "half way from white to red");
    s.step(6);
    q = draw();
    expectColor(quadAt(q, kPlay)->color, {0.2f, 0, 0, 1}, "red once the fade is over");
    Time::setTimeScale(1);

    // A disabled button leaves its graphic untinted.
    play->setEnabled(false);
    q = draw();
    expectColor(quadAt(q, kPlay)->color, kPlayColor, "no tint from a disabled button");
}

TEST(UiDraw, AMaskClipsWhatItsChildrenDrawAndWhereTheyCanBeHit) {
    FixtureSession s("UiScroll");
    s.step();
    RecordingQueue q = draw();
    quadAt(q, {440, 310, 400, 60}); // the row, wholly inside the viewport
    // The tall row reaches 60 px below the viewport: only its upper 40 px show, with the upper 40% of its texture.
    const DrawQuad* tall = quadAt(q, {440, 470, 400, 40});
    ASSERT_NE(tall, nullptr);
    EXPECT_NEAR(tall->uv.y, 0, 1e-5f);
    EXPECT_NEAR(tall->uv.height, 0.4f, 1e-5f);
    std::vector<RaycastResult> hits;
    EventSystem::current()->raycastAll({640, 540}, hits);
    EXPECT_TRUE(hits.empty()) << "the hidden part of the tall row is not hit";
    EventSystem::current()->raycastAll({640, 490}, hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().sceneObject->name(), "Tall Row");

    // Scrolled to the bottom end, the rows leave the viewport and draw nothing.
    find<ScrollView>(s.engine(), "Scroll View")->setVerticalNormalizedPosition(0);
    q = draw();
    for (const auto& e : q.screen) {
        const Rect b = boundsOf(e.quad);
        EXPECT_FALSE(b.y < 510 && b.y + b.height > 210 && b.width == 400 && b.height < 300)
            << "a row quad drew at " << b.y;
    }
}

TEST(UiDraw, SpritesAreFittedFilledAndScrolledByTheirMaterial) {
    FixtureSession s("UiImages");
    s.step();
    const RecordingQueue q = draw();
    ASSERT_EQ(q.screen.size(), 3u) << "nothing from under a group with alpha 0";

    // 40x20 fitted into 100x100: full width, half height, centred on the pivot.
    const DrawQuad* fitted = quadAt(q, {100, 335, 100, 50});
    ASSERT_NE(fitted, nullptr);
    ASSERT_NE(fitted->texture, nullptr);
    EXPECT_EQ(fitted->texture->width(), 40);
    expectRect(fitted->uv, {0, 0, 1, 1}, "the whole sprite");

    // A quarter, kept at the right-hand side.
    const DrawQuad* filled = quadAt(q, {375, 310, 25, 100});
    ASSERT_NE(filled, nullptr);
    expectRect(filled->uv, {0.75f, 0, 0.25f, 1}, "the right quarter of the texture");

    // The material's offset moves the texture coordinates of every image that uses it.
    auto material = UiMaterial::shared("Materials/Scroll");
    EXPECT_EQ(find<Image>(s.engine(), "Scrolled")->material, material);
    material->mainTextureOffset = {0.5f, 0.25f};
    const RecordingQueue moved = draw();
    const DrawQuad* scrolled = quadAt(moved, {500, 310, 100, 100});
    ASSERT_NE(scrolled, nullptr);
    expectRect(scrolled->uv, {0.5f, -0.25f, 1, 1}, "offset, y up");
    material->mainTextureOffset = {0, 0};
}

TEST(UiDraw, ImageFieldsThatDoNotParseNameTheProblem) {
    harness::TempDir dir;
    Log::setEchoToStderr(false);
    Session session(harness::fixtureOptions(dir, "UiImages"));
    for (const char* fields : {R"({"type": "Tiled"})", R"({"fillMethod": 3})", R"({"material": 7})"}) {
        const std::string scene = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Bad", "components": [{"type": "Image", "fields": )" + std::string(fields) + "}]}]}]}";
        try {
            SceneFile::parseScene(session.engine(), scene, "bad.json");
            ADD_FAILURE() << fields;
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find("Image"), std::string::npos) << e.what();
        }
    }
}

} // namespace
