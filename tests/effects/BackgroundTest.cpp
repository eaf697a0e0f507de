// Tiled backgrounds and parallax layers, in the headless runner on small fixture scenes.

#include "tests/support/Harness.h"

#include "effects/Background.h"
#include "effects/Parallax.h"
#include "platform/core/Time.h"
#include "platform/render/SpriteRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Tile {
    std::string name;
    float x;
};

// The layer's tiles in sibling order, with their world x.
std::vector<Tile> tilesOf(harness::TestSession& s) {
    std::vector<Tile> out;
    for (inv::Transform* t : s.anyObject("Layer")->transform().children())
        out.push_back({t->sceneObject().name(), t->position().x});
    return out;
}

std::string describe(const std::vector<Tile>& tiles) {
    std::string out;
    for (const Tile& t : tiles) out += t.name + "@" + std::to_string(t.x) + " ";
    return out;
}

void expectTiles(harness::TestSession& s, const std::vector<Tile>& expected, const std::string& when) {
    const auto tiles = tilesOf(s);
    ASSERT_EQ(tiles.size(), expected.size()) << when << ": " << describe(tiles);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].name, expected[i].name) << when << ": " << describe(tiles);
        EXPECT_NEAR(tiles[i].x, expected[i].x, 1e-4) << when << ": " << describe(tiles);
    }
}

} // namespace

TEST(Background, LaysTilesOutFromTheOriginAndLeapFrogsOneTileAFrame) {
    harness::TestSession s{"Backdrop"};
    s.step(1); // start lays out, and the first late frame already moves the tile at 12 to the left end
    expectTiles(s, {{"Layer3", -4}, {"Layer0", 0}, {"Layer1", 4}, {"Layer2", 8}}, "after the first frame");
    for (inv::Transform* t : s.anyObject("Layer")->transform().children()) {
        EXPECT_FLOAT_EQ(t->position().y, 1) << "tiles keep the layer's height";
        EXPECT_FLOAT_EQ(t->position().z, 2);
    }
    EXPECT_EQ(s.anyObject("Layer")->getComponent<inv::SpriteRenderer>(), nullptr) << "the layer itself draws nothing";
    s.step(1);
    expectTiles(s, {{"Layer3", -4}, {"Layer0", 0}, {"Layer1", 4}, {"Layer2", 8}}, "the second frame moves nothing");

    // The camera moved on by something else: past x = 5 the left-most tile goes to the right end.
    s.anyObject("Cam")->transform().setPosition({5.5f, 0, -10});
    s.step(1);
    expectTiles(s, {{"Layer0", 0}, {"Layer1", 4}, {"Layer2", 8}, {"Layer3", 12}}, "camera at 5.5");
    s.anyObject("Cam")->transform().setPosition({30, 0, -10});
    s.step(1);
    expectTiles(s, {{"Layer1", 4}, {"Layer2", 8}, {"Layer3", 12}, {"Layer0", 16}}, "one tile a frame, however far");
    EXPECT_EQ(s.anyObject("Layer0")->transform().parent(), &s.anyObject("Layer")->transform());
}

TEST(Background, TheOverlapSpacesLaidOutAndRecycledTilesDifferently) {
    struct Case {
        const char* what;
        float choke;
        float cameraX;
        std::vector<Tile> afterFirstFrame;
    };
    const Case cases[] = {
        {"choke 0.5: laid out 3.5 apart, a recycled tile lands 3 from its neighbour", 0.5f, 0,
         {{"Layer3", -3}, {"Layer0", 0}, {"Layer1", 3.5f}, {"Layer2", 7}}},
        // With the camera at -5 the view counts as no width at all: one tile, first and last at once.
        {"a single tile moves by its own step", 0, -5, {{"Layer0", -4}}},
    };
    for (const Case& c : cases) {
        harness::TestSession s{"Backdrop"};
        s.anyObject("Cam")->getComponent<Background>()->choke = c.choke;
        s.anyObject("Cam")->transform().setPosition({c.cameraX, 0, -10});
        s.step(1);
        expectTiles(s, c.afterFirstFrame, c.what);
    }
}

TEST(Background, ATileNoWiderThanItsOverlapStaysOneSpriteAndWarns) {
    for (float choke : {2.0f, 4.0f, 6.0f}) { // half, all and more than the width: no step to leap by
        harness::TestSession s{"Backdrop"};
        s.anyObject("Cam")->getComponent<Background>()->choke = choke;
        s.step(10);
        EXPECT_TRUE(tilesOf(s).empty()) << "choke " << choke;
        EXPECT_NE(s.anyObject("Layer")->getComponent<inv::SpriteRenderer>(), nullptr) << "it keeps drawing itself";
        EXPECT_FLOAT_EQ(s.anyObject("Layer")->transform().position().x, 3);
        bool warned = false;
        for (const auto& m : inv::Log::history())
            if (m.message.find("not tiled") != std::string::npos) warned = true;
        EXPECT_TRUE(warned) << "choke " << choke;
    }
}

TEST(Background, DriftsAFixedShareOfItsScrollSpeedEachFrameAndStandsStillWhenPaused) {
    harness::TestSession s{"Decor"};
    s.step(1);
    inv::Transform& cam = s.anyObject("Cam")->transform();
    const float x1 = cam.position().x;
    // From rest toward a target 10 ahead with a 0.3 s spring at 60 frames a second: about 0.56%.
    EXPECT_NEAR(x1, 0.0559f, 0.0005f);
    s.step(59);
    EXPECT_NEAR(cam.position().x, 60 * x1, 1e-3) << "no velocity carried over: the same step every frame";
    EXPECT_FLOAT_EQ(cam.position().y, 0);
    EXPECT_FLOAT_EQ(cam.position().z, -10);
    inv::Time::setTimeScale(0);
    const float paused = cam.position().x;
    s.step(30);
    EXPECT_FLOAT_EQ(cam.position().x, paused);
    inv::Time::setTimeScale(1);
}

TEST(Parallax, FollowsTheCameraByItsFractionsAndWrapsByTheTextureSize) {
    struct Case {
        const char* what;
        inv::Vec2 effector;
        bool wrapX, wrapY;
        inv::Vec3 camera, layer; // placed before the frame; the camera starts at (0, 0, -10)
        inv::Vec3 expected;
    };
    // The texture is 16 by 8 units; offsetXMultiplier is 2 in every case.
    const Case cases[] = {
        {"half the camera's x, none of its y", {0.5f, 0}, false, false, {2, 1, -10}, {0, 0, 5}, {1, 0, 5}},
        {"a little more than a width behind", {0, 0}, true, false, {100, 0, -10}, {83.5f, 0, 5}, {102.5f, 0, 0}},
        {"exactly one width behind", {0, 0}, true, false, {100, 0, -10}, {84, 0, 5}, {102, 0, 0}},
        {"just short of a width: no wrap, z kept", {0, 0}, true, false, {100, 0, -10}, {84.5f, 0, 5}, {84.5f, 0, 5}},
        {"ahead of the camera", {0, 0}, true, false, {20, 0, -10}, {36.5f, 0, 5}, {21.5f, 0, 0}},
        {"along y by the texture's height", {0, 0}, false, true, {0, 0, -10}, {0, -8.5f, 5}, {0, 0.5f, 0}},
        {"no wrap asked for: only follows", {1, 1}, false, false, {50, -20, -10}, {0, 0, 5}, {50, -20, 5}},
    };
    for (const Case& c : cases) {
        harness::TestSession s{"ParallaxLayers"};
        auto* p = s.anyObject("Layer")->getComponent<Parallax>();
        p->parallaxEffector = c.effector;
        p->x = c.wrapX;
        p->y = c.wrapY;
        p->offsetXMultiplier = 2;
        s.step(1); // starts: the camera is where the layer last saw it
        s.anyObject("Cam")->transform().setPosition(c.camera);
        s.anyObject("Layer")->transform().setPosition(c.layer);
        s.step(1);
        const inv::Vec3 at = s.anyObject("Layer")->transform().position();
        EXPECT_NEAR(at.x, c.expected.x, 1e-4) << c.what;
        EXPECT_NEAR(at.y, c.expected.y, 1e-4) << c.what;
        EXPECT_NEAR(at.z, c.expected.z, 1e-4) << c.what;
    }
}

TEST(Parallax, ALayerWithoutATextureFollowsButNeverWraps) {
    harness::TestSession s{"ParallaxLayers"};
    auto* p = s.anyObject("Bare")->getComponent<Parallax>();
    s.step(1);
    p->parallaxEffector = {0.5f, 0.5f};
    s.anyObject("Cam")->transform().setPosition({1000, 600, -10});
    s.step(1);
    const inv::Vec3 at = s.anyObject("Bare")->transform().position();
    EXPECT_FLOAT_EQ(at.x, 500); // a texture size of 0 would make fmod give NaN
    EXPECT_FLOAT_EQ(at.y, 300);
    EXPECT_FLOAT_EQ(at.z, 5);
}
