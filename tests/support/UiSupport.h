/*
 * Records the quads drawn to the screen, so that a test can measure them with boundsOf and compare
 * the result through expectRect and expectColor. find fetches the component under test by its
 * object's name.
 */
#pragma once
// Shared helpers of the interface tests: a render queue that records what it is
// given, and lookups of components by object name.

#include "tests/support/Harness.h"

#include "platform/render/Graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_support {

struct Submitted {
    inv::DrawQuad quad;
    int layer = 0;
};

class RecordingQueue final : public inv::RenderQueue {
public:
    // In order of submission, not sorted by layer, and kept across frames until the test clears
    // it.
    std::vector<Submitted> screen;
    int worldCount = 0;
    void submitWorld(const inv::DrawQuad&, int) override { ++worldCount; }
    void submitScreen(const inv::DrawQuad& quad, int layer) override { screen.push_back({quad, layer}); }
};

// A miss is a non-fatal failure and returns null, so the caller must check the pointer before
// using it. Only the first object of that name is searched.
template <class T>
T* find(inv::Engine& engine, const std::string& objectName) {
    inv::SceneObject* o = harness::anyObject(engine, objectName);
    if (!o) ADD_FAILURE() << "no object " << objectName;
    T* c = o ? o->getComponent<T>() : nullptr;
    if (o && !c) ADD_FAILURE() << objectName << " has no such component";
    return c;
}

// Screen-space bounds of a submitted quad.
inline inv::Rect boundsOf(const inv::DrawQuad& q) {
    // Starting at a corner, not at zero, keeps the origin out of the bounds: x from 10 to 30 gives
    // width 20.
    float x0 = q.corners[0].x, y0 = q.corners[0].y, x1 = x0, y1 = y0;
    for (const auto& c : q.corners) {
        x0 = std::min(x0, c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, c.x);
        y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Fields are checked separately, so one call can report four failures.
inline void expectRect(const inv::Rect& actual, const inv::Rect& expected, const std::string& label) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f) << label;
    EXPECT_NEAR(actual.y, expected.y, 0.01f) << label;
    EXPECT_NEAR(actual.width, expected.width, 0.01f) << label;
    EXPECT_NEAR(actual.height, expected.height, 0.01f) << label;
}

inline void expectColor(const inv::Color& actual, const inv::Color& expected, const std::string& label) {
    EXPECT_NEAR(actual.r, expected.r, 1e-4f) << label;
    EXPECT_NEAR(actual.g, expected.g, 1e-4f) << label;
    EXPECT_NEAR(actual.b, expected.b, 1e-4f) << label;
    EXPECT_NEAR(actual.a, expected.a, 1e-4f) << label;
}

} // namespace ui_support
