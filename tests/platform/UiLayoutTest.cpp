// Layout rectangles: where anchors, pivot, position and size put a rectangle on the screen.

#include "tests/support/Harness.h"
#include "tests/support/UiSupport.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/LayoutRect.h"

#include <gtest/gtest.h>

using namespace inv;
using harness::FixtureSession;
using ui_support::expectRect;
using ui_support::find;

namespace {

TEST(UiLayout, AnchorsPivotPositionAndSizePlaceTheRectangleInItsParent) {
    FixtureSession s("UiLayout");
    // The parent, loaded from the scene: the screen inset by 40 px left and right, 20 px top and bottom.
    expectRect(find<LayoutRect>(s.engine(), "Parent")->screenRect(), {40, 20, 1200, 680}, "parent");

    struct Case {
        const char* label;
        Vec2 anchorMin, anchorMax, pivot, position, size;
        Rect screen; // top-left origin, y down
    };
    const Case cases[] = {
        {"centred point anchors", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {590, 335, 100, 50}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {50, 630, 100, 50}},
        {"top-right corner, offset inwards", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {1130, 40, 100, 50}},
        {"stretched with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {50, 40, 1180, 640}},
        {"top band", {0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {0, 30}, {40, 25, 1200, 30}},
        {"pivot at the left edge", {0.25f, 0.5f}, {0.25f, 0.5f}, {0, 0.5f}, {5, 0}, {60, 20}, {345, 350, 60, 20}},
        {"spread anchors", {0.2f, 0.4f}, {0.6f, 0.5f}, {0.5f, 0.5f}, {10, -10}, {20, 10}, {280, 365, 500, 78}},
    };
    LayoutRect* child = find<LayoutRect>(s.engine(), "Child");
    LayoutRect* grandchild = find<LayoutRect>(s.engine(), "Grandchild");
    for (const Case& c : cases) {
        child->anchorMin = c.anchorMin;
        child->anchorMax = c.anchorMax;
        child->pivot = c.pivot;
        child->anchoredPosition = c.position;
        child->sizeDelta = c.size;
        expectRect(child->screenRect(), c.screen, c.label);
        // Its own rectangle has its origin at the pivot.
        const Rect own = child->rect();
        expectRect(own, {-c.pivot.x * c.screen.width, -c.pivot.y * c.screen.height, c.screen.width, c.screen.height},
                   std::string(c.label) + " (own rectangle)");
        // A stretched grandchild follows its parent wherever it goes.
        expectRect(grandchild->screenRect(), c.screen, std::string(c.label) + " (grandchild)");
    }
}

TEST(UiLayout, TheTransformMovesScalesAndTurnsTheRectangleWithItsChildren) {
    FixtureSession s("UiLayout");
    LayoutRect* child = find<LayoutRect>(s.engine(), "Child");
    child->sizeDelta = {100, 50};
    child->transform().setLocalPosition({30, -10, 0});
    child->transform().setLocalScale({2, 2, 1});
    // The pivot moves 30 px right and 10 px down from the centre; the size doubles about it.
    expectRect(child->screenRect(), {570, 320, 200, 100}, "moved and scaled");
    expectRect(find<LayoutRect>(s.engine(), "Grandchild")->screenRect(), {570, 320, 200, 100}, "the child comes along");
    EXPECT_EQ(child->rect().width, 100) << "its own rectangle is unscaled";

    child->transform().setLocalScale({1, 1, 1});
    child->transform().setLocalRotation(90);
    expectRect(child->screenRect(), {645, 320, 50, 100}, "a quarter turn swaps the extents");
    Vec2 corners[4];
    child->getScreenCorners(corners);
    // Turned anticlockwise on the screen, the top-left corner ends at the bottom left.
    EXPECT_NEAR(corners[0].x, 645, 0.01f);
    EXPECT_NEAR(corners[0].y, 420, 0.01f);
    EXPECT_TRUE(child->containsScreenPoint({670, 330}));
    EXPECT_FALSE(child->containsScreenPoint({600, 350}));
}

TEST(UiLayout, ARectangleOutsideAnyCanvasHasNoPlaceOnTheScreen) {
    FixtureSession s("UiLayout");
    LayoutRect* loose = find<LayoutRect>(s.engine(), "Loose");
    EXPECT_EQ(loose->screenRect(), Rect{});
    EXPECT_FALSE(loose->placement().valid);
    Vec2 local;
    EXPECT_FALSE(loose->screenPointToLocal({1, 1}, local));
    expectRect(loose->rect(), {0, -10, 30, 10}, "its own values still give its rectangle");

    // The canvas follows the logical screen size.
    s.engine().setScreenSize(800, 600);
    expectRect(find<LayoutRect>(s.engine(), "Parent")->screenRect(), {40, 20, 720, 560}, "parent on a smaller screen");
}

TEST(UiLayout, SizeWithCurrentAnchorsSetsTheSizeWhateverTheAnchorSpan) {
    FixtureSession s("UiLayout");
    LayoutRect* child = find<LayoutRect>(s.engine(), "Child");
    child->anchorMin = {0, 0};
    child->anchorMax = {0.5f, 1};
    child->setSizeWithCurrentAnchors(0, 100);
    child->setSizeWithCurrentAnchors(1, 80);
    EXPECT_NEAR(child->rect().width, 100, 0.01f);
    EXPECT_NEAR(child->rect().height, 80, 0.01f);
    EXPECT_NEAR(child->sizeDelta.x, 100 - 600, 0.01f);
}

} // namespace
