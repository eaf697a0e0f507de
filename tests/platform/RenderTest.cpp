// Drawing: visibility handlers, the camera's conversions, sprite bounds, the
// collected frame's order and screenshots read back pixel by pixel.

#include "platform/core/FieldReflection.h"
#include "tests/support/Harness.h"
#include "tests/platform/TestComponents.h"

#include "platform/render/Camera.h"
#include "platform/render/RenderModule.h"
#include "platform/render/Rasteriser.h"
#include "platform/core/SceneFile.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/core/Time.h"
#include "platform/window/WindowRunner.h"
#include "platform/window/SdlWindow.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace inv;
using harness::FixtureSession;
using harness::TempDir;
using testing_components::Journal;

namespace {

// Writes down the visibility handlers it hears, with the frame.
class VisibilityLog : public Component {
public:
    // Leads each journal line, so two logs on one object can be told apart.
    std::string label;
    void onBecomeVisible() override { note("visible"); }
    void onBecomeInvisible() override { note("invisible"); }
    // Builds lines such as "a visible@2". The label is read when the event arrives, so a label
    // changed between frames shows from the next event on.
    void note(const char* what) const { Journal::add(label + " " + what + "@" + std::to_string(Time::frameCount())); }
    static void describe(ComponentTypeBuilder<VisibilityLog>& type) { type.field("label", &VisibilityLog::label); }
};

// Submits screen quads straight to the queue every frame: a white bar on layer 1,
// then a black bar on layer 0 across it, so the white one must end up on top;
// and the four-colour texture as a 100-pixel square at (1100, 10).
class ScreenBars : public Component {
public:
    // The quads are submitted again each frame because a new frame's collection starts empty.
    void onFrame() override {
        DrawQuad corners;
        corners.texture = Texture::load("Sprites/Corners").get();
        setRect(corners, 1100, 10, 100, 100);
        RenderQueue::current()->submitScreen(corners, 0);
        DrawQuad white;
        white.color = Color::white();
        setRect(white, 10, 10, 200, 40);
        RenderQueue::current()->submitScreen(white, 1);
        DrawQuad black;
        black.color = Color::black();
        setRect(black, 100, 0, 50, 100);
        RenderQueue::current()->submitScreen(black, 0);
    }
    // Corners run clockwise on the screen from the top left, with y growing downwards, the same
    // order in which the tests here list texture coordinates. The white bar (10, 10, 200, 40)
    // becomes (10, 10), (210, 10), (210, 50), (10, 50).
    static void setRect(DrawQuad& q, float x, float y, float w, float h) {
        q.corners[0] = {x, y};
        q.corners[1] = {x + w, y};
        q.corners[2] = {x + w, y + h};
        q.corners[3] = {x, y + h};
    }
};

// Turns the world picture into its negative.
class Negative : public PostProcess {
public:
    // Lets a test tell whether the pass ran at all, apart from what it did to the pixels.
    int calls = 0;
    void process(std::vector<std::uint8_t>& rgba, int width, int height) override {
        ++calls;
        // The buffer must be tightly packed, four bytes to a pixel and no padding at the row ends;
        // the loop below relies on it.
        EXPECT_EQ(rgba.size(), static_cast<std::size_t>(width) * height * 4);
        // Steps pixel by pixel and leaves the fourth byte, alpha, alone. Red (255, 0, 0) comes out
        // as cyan (0, 255, 255).
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>(255 - rgba[i + c]);
    }
};

} // namespace


// The component classes above are private to this file, so this function stands outside the
// unnamed namespace for the test program to call. A scene file names its components by these
// strings, so the registration has to come before a scene that uses them is loaded.
void registerRenderTestComponents() {
    inv::registerComponentType<VisibilityLog>("VisibilityLog");
    inv::registerComponentType<ScreenBars>("ScreenBars");
}

namespace {

constexpr float kHalfHeight = 5.0f;                    // orthographicSize of the fixture cameras
// 5 * 1280 / 720 is about 8.89 world units from the view's centre to its left or right edge.
constexpr float kHalfWidth = 5.0f * 1280.0f / 720.0f;  // at the default 1280x720 screen

// A decoded image: rows from top to bottom, tightly packed, four bytes per pixel in the order red,
// green, blue, alpha. The default is an empty 0x0 picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::array<int, 4> at(int x, int y) const {
        // The caller keeps x and y inside the picture. Pixel (2, 1) of a 1280 wide picture starts
        // at byte (1 * 1280 + 2) * 4 = 5128. The cast comes first so that the product is worked
        // out in size_t rather than int.
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// A file that cannot be read is recorded as a test failure and gives an empty picture instead of
// throwing, so tests assert the size before they look at pixels or compare two pictures.
Picture readPng(const std::filesystem::path& file) {
    Picture p;
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (!loaded) {
        ADD_FAILURE() << "cannot read " << file << ": " << SDL_GetError();
        return p;
    }
    // RGBA32 means the bytes lie in memory as red, green, blue, alpha on any byte order, so
    // Picture::at gets its channels right whatever layout the image decoded into.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    p.width = s->w;
    p.height = s->h;
    p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y) {
        // A surface's rows may be padded, so the source advances by pitch while the destination
        // advances by width * 4. One copy of the whole block would shear the picture wherever the
        // two differ.
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        std::copy(row, row + p.width * 4, p.rgba.begin() + static_cast<std::ptrdiff_t>(y) * p.width * 4);
    }
    SDL_FreeSurface(s);
    return p;
}

// Allows a difference of 1 per channel for rounding, so a half blend may give 127 or 128. Alpha is
// not compared; a test that cares about it reads the fourth channel itself.
void expectPixel(const Picture& p, int x, int y, std::array<int, 3> rgb, const char* what) {
    const auto px = p.at(x, y);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(px[static_cast<std::size_t>(c)], rgb[static_cast<std::size_t>(c)], 1)
            << what << " at (" << x << ", " << y << ") channel " << c;
}

// The tolerance is absolute, in the units of the values given, and z is checked as strictly as x
// and y. Callers whose values pass through several float conversions hand in a wider one.
void expectNear(Vec3 actual, Vec3 expected, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Throws when the object is missing, so a misspelt name or a changed fixture ends the test with a
// message instead of a null dereference.
SceneObject& named(Engine& e, const std::string& name) {
    SceneObject* o = harness::anyObject(e, name);
    if (!o) throw std::runtime_error("no object " + name);
    return *o;
}

// ---- visibility ----

TEST(Visibility, EnterAndLeaveAtEveryEdgeWhetherTheObjectOrTheCameraMoves) {
    struct Case {
        const char* edge;
        Vec2 outward; // unit direction from the view's centre through that edge
        bool moveCamera;
    };
    // Four edges, each crossed once by moving the box and once by moving the camera. Both ways
    // must give the same journal.
    const Case cases[] = {{"left", {-1, 0}, false},  {"right", {1, 0}, false}, {"top", {0, 1}, false},
                          {"bottom", {0, -1}, false}, {"left", {-1, 0}, true}, {"right", {1, 0}, true},
                          {"top", {0, 1}, true},      {"bottom", {0, -1}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edge) + (c.moveCamera ? ", camera moves" : ", object moves"));
        // The journal is shared by the whole test program and outlives a session, so it is emptied
        // for each case. The new session starts counting frames again, which is why the same frame
        // numbers are expected every time.
        Journal::clear();
        FixtureSession s("RenderView");
        Transform& box = named(s.engine(), "Box").transform();
        Transform& cam = named(s.engine(), "Main Camera").transform();
        // Where the 1x1 box's centre is when its far side just touches the edge.
        const float reach = (c.outward.x != 0 ? kHalfWidth : kHalfHeight) + 0.5f;
        // Puts the box's centre `distance` away from the camera's, along the outward direction.
        auto place = [&](float distance) {
            const Vec2 offset = c.outward * distance;
            // Moving the camera by the opposite offset gives the same relative position. For the
            // left edge at distance 9.4 the camera goes to (12.4, -2) and the box to (3, -2),
            // which is 9.4 to its left. The shared shift of (3, -2) keeps both off the origin, so
            // a test of visibility that ignored the camera's position would show up.
            if (c.moveCamera) cam.setPosition({-offset.x + 3, -offset.y - 2, -10});
            else box.setPosition({offset.x, offset.y, 0});
            if (c.moveCamera) box.setPosition({3, -2, 0});
        };
        // The margin of 0.01 on either side of the exact touching distance keeps the result clear
        // of float rounding.
        place(reach + 0.01f);
        s.step(); // frame 1: starts outside, hears nothing
        place(reach - 0.01f);
        s.step(); // 2: in
        s.step(); // 3: still in
        place(reach + 0.01f);
        s.step(); // 4: out
        s.step(); // 5: still out
        // Handlers are called on a change only: frames 1, 3 and 5 leave no line.
        EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"a visible@2", "b visible@2", "a invisible@4", "b invisible@4"}));
        EXPECT_FALSE(named(s.engine(), "Box").getComponent<SpriteRenderer>()->isVisible());
    }
}

TEST(Visibility, FirstFrameDisabledRenderersInactiveObjectsAndNoMainCamera) {
    Journal::clear();
    FixtureSession s("RenderView");
    SceneObject& box = named(s.engine(), "Box");
    auto* sr = box.getComponent<SpriteRenderer>();
    // The box carries two logs, "a" and "b". This is the one labelled "a", as the change of label
    // near the end shows.
    auto* log = box.getComponent<VisibilityLog>();
    s.step(); // 1: a renderer that starts in view hears it in its first frame
    sr->setEnabled(false);
    s.step(); // 2: a disabled renderer is invisible
    sr->setEnabled(true);
    s.step(); // 3
    // Frame 4 leaves no "invisible" line because the logs sleep along with their object, yet
    // waking in view is announced again in frame 5.
    box.setActive(false);
    s.step(); // 4: asleep, hears nothing
    box.setActive(true);
    s.step(); // 5: back in view
    // Held across frame 6 so that the same sprite can be put back. A renderer without a sprite
    // counts as invisible even while it is enabled and inside the view.
    auto sprite = sr->sprite;
    sr->sprite = nullptr;
    s.step(); // 6: nothing to show
    sr->sprite = sprite;
    s.step(); // 7
    // The camera object itself stays active; taking the tag away is enough to leave the scene
    // without a main camera, and the box then turns invisible.
    named(s.engine(), "Main Camera").setTag("Untagged");
    s.step(); // 8: no main camera, nothing is seen
    EXPECT_EQ(Camera::main(), nullptr);
    named(s.engine(), "Main Camera").setTag("MainCamera");
    // Only the first log is renamed, so frame 9 reads "c visible" and then "b visible".
    log->label = "c";
    s.step(); // 9
    EXPECT_EQ(Journal::lines(),
              (std::vector<std::string>{"a visible@1", "b visible@1", "a invisible@2", "b invisible@2", "a visible@3",
                                        "b visible@3", "a visible@5", "b visible@5", "a invisible@6", "b invisible@6",
                                        "a visible@7", "b visible@7", "a invisible@8", "b invisible@8", "c visible@9",
                                        "b visible@9"}));
}

// ---- the camera ----

TEST(CameraConversions, KnownPointsAndRoundTrips) {
    struct Case {
        Vec3 camera;
        float size;
        int width, height;
    };
    // The cases vary the position, the zoom and the aspect ratio. The last one is 4:3 and has its
    // camera at z = 0, so neither the default screen shape nor a camera depth of -10 can be taken
    // for granted.
    for (const Case& c : {Case{{0, 0, -10}, 5, 1280, 720}, Case{{3, -2, -10}, 2.5f, 1280, 720},
                          Case{{-40.5f, 7, 0}, 8, 800, 600}}) {
        SCOPED_TRACE("camera at " + std::to_string(c.camera.x) + ", size " + std::to_string(c.size) + ", " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        // The session is built by hand because the screen size has to be set in the options before
        // it opens.
        TempDir dir;
        RunOptions o = harness::fixtureOptions(dir, "RenderView");
        o.width = c.width;
        o.height = c.height;
        Session session(o);
        SceneObject& camObject = named(session.engine(), "Main Camera");
        camObject.transform().setPosition(c.camera);
        Camera* cam = Camera::main();
        // Makes sure the camera under test is the fixture's own, and not null, before it is used
        // below.
        ASSERT_EQ(cam, camObject.getComponent<Camera>());
        cam->orthographicSize = c.size;
        const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
        // Half the view in world units. The size gives the half height and the aspect ratio
        // stretches it to the half width: size 2.5 at 1280x720 gives 2.5 and about 4.44.
        const float hh = c.size, hw = c.size * w / h;
        const Vec3 p = c.camera;
        expectNear(cam->screenToWorldPoint({w / 2, h / 2, 0}), {p.x, p.y, p.z}, "centre");
        // Screen y grows downwards and world y upwards, so screen row 0 is the top edge, p.y + hh.
        // Screen z is a distance from the camera and is added to the camera's own z: 10 in front
        // of a camera at -10 is the plane z = 0.
        expectNear(cam->screenToWorldPoint({0, 0, 10}), {p.x - hw, p.y + hh, p.z + 10}, "top left");
        expectNear(cam->screenToWorldPoint({w, 0, 0}), {p.x + hw, p.y + hh, p.z}, "top right");
        expectNear(cam->screenToWorldPoint({0, h, 0}), {p.x - hw, p.y - hh, p.z}, "bottom left");
        expectNear(cam->screenToWorldPoint({w, h, 0}), {p.x + hw, p.y - hh, p.z}, "bottom right");
        // The other way round, the resulting z is how far the point lies in front of the camera: a
        // world z of 0 seen from -10 gives 10.
        expectNear(cam->worldToScreenPoint({p.x, p.y, 0}), {w / 2, h / 2, -p.z}, "world to screen, centre", 1e-3f);

        // Round trips, also through a turned camera.
        for (float rotation : {0.0f, 30.0f, -90.0f}) {
            camObject.transform().setRotation(rotation);
            // The points need not be in view. One lies 100 units to the left, and its z of 4 has
            // to survive the trip as well.
            for (Vec3 world : {Vec3{p.x + 1.25f, p.y - 3.5f, 0}, Vec3{p.x - 100, p.y + 0.001f, 4}, Vec3{0, 0, 0}}) {
                const Vec3 back = cam->screenToWorldPoint(cam->worldToScreenPoint(world));
                expectNear(back, world, "round trip at rotation " + std::to_string(rotation), 1e-3f);
            }
            // Screen points beyond the window's edges must come back unclamped too, here 50 pixels
            // outside the left and bottom edges.
            for (Vec3 screen : {Vec3{0, 0, 0}, Vec3{w * 0.3f, h * 0.9f, 10}, Vec3{-50, h + 50, 1}}) {
                const Vec3 back = cam->worldToScreenPoint(cam->screenToWorldPoint(screen));
                // This tolerance is in pixels, and a small error in world units is many times
                // larger there: at size 2.5 and 720 rows one unit covers 144 pixels.
                expectNear(back, screen, "screen round trip at rotation " + std::to_string(rotation), 1e-2f);
            }
        }
        // A quarter turn to the left: the screen's right edge shows the world above the camera.
        camObject.transform().setRotation(90);
        // A turn of 90 degrees carries the camera's right (1, 0) to the world's up (0, 1). The
        // middle of the right edge lies hw to the camera's right, so it ends up hw above the
        // camera.
        expectNear(cam->screenToWorldPoint({w, h / 2, 0}), {p.x, p.y + hw, p.z}, "turned camera", 1e-3f);
    }
}

TEST(CameraConversions, TheMainCameraIsTheFirstEnabledTaggedOne) {
    FixtureSession s("RenderView");
    Camera* tagged = named(s.engine(), "Main Camera").getComponent<Camera>();
    SceneObject& other = s.engine().createObject("Other");
    Camera& second = other.addComponent<Camera>();
    // The second camera is enabled but has no tag yet, so it does not compete.
    EXPECT_EQ(Camera::main(), tagged);
    other.setTag("MainCamera");
    EXPECT_EQ(Camera::main(), tagged) << "the first in wake order wins";
    tagged->setEnabled(false);
    EXPECT_EQ(Camera::main(), &second);
    // The tagged first camera is still disabled at this point. With the second one's object
    // inactive as well, no candidate is left and the result is null rather than a disabled camera.
    other.setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

// ---- sprite bounds ----

TEST(SpriteBounds, PivotScaleRotationMirroringAndParents) {
    // One sprite set-up with the world box it must give. The rect is in pixels, so dividing by 4
    // gives units: a rect of 4x2 makes a sprite of 1 x 0.5.
    struct Case {
        const char* what;
        Rect rect;      // in the 4x4 fixture square at 4 pixels per unit
        Vec2 pivot;
        Vec3 position;
        float rotation;
        Vec3 scale;
        bool flipX, flipY;
        float parentScale;
        Vec2 min, max;
    };
    // Half the diagonal of a unit square, about 0.707: how far a unit sprite turned by 45 degrees
    // reaches along each axis.
    const float d = std::sqrt(2.0f) / 2;
    // Flips mirror about the pivot, not the sprite's middle: pivot (1, 0) on a 1 x 0.5 sprite
    // spans x from -1 to 0 and y from 0 to 0.5, and flipping y turns the latter into -0.5 to 0. A
    // quarter turn sends (x, y) to (-y, x), so 1 x 0.5 from the origin spans x -0.5 to 0 and y 0
    // to 1. A parent scaled by 2 doubles both the offset 1 and the half size 0.5, giving x from 1
    // to 3.
    const Case cases[] = {
        {"centred", {0, 0, 4, 4}, {0.5f, 0.5f}, {2, 3, 1}, 0, {1, 1, 1}, false, false, 1, {1.5f, 2.5f}, {2.5f, 3.5f}},
        {"pivot at the corner, scaled", {0, 0, 4, 4}, {0, 0}, {0, 0, 0}, 0, {2, 3, 1}, false, false, 1, {0, 0}, {2, 3}},
        {"pivot at the corner, mirrored in x", {0, 0, 4, 4}, {0, 0}, {0, 0, 0}, 0, {1, 1, 1}, true, false, 1, {-1, 0}, {0, 1}},
        {"pivot right, mirrored in y", {0, 0, 4, 2}, {1, 0}, {0, 0, 0}, 0, {1, 1, 1}, false, true, 1, {-1, -0.5f}, {0, 0}},
        {"negative scale", {0, 0, 4, 4}, {0, 0}, {0, 0, 0}, 0, {-2, 1, 1}, false, false, 1, {-2, 0}, {0, 1}},
        {"quarter turn of a wide sprite", {0, 0, 4, 2}, {0, 0}, {0, 0, 0}, 90, {1, 1, 1}, false, false, 1, {-0.5f, 0}, {0, 1}},
        {"eighth turn", {0, 0, 4, 4}, {0.5f, 0.5f}, {0, 0, 0}, 45, {1, 1, 1}, false, false, 1, {-d, -d}, {d, d}},
        {"scaled parent", {0, 0, 4, 4}, {0.5f, 0.5f}, {1, 0, 0}, 0, {1, 1, 1}, false, false, 2, {1, -1}, {3, 1}},
        {"a sub-rectangle", {1, 1, 2, 1}, {0.5f, 0.5f}, {0, 0, 0}, 0, {1, 1, 1}, false, false, 1, {-0.25f, -0.125f}, {0.25f, 0.125f}},
    };
    FixtureSession s("RenderView");
    auto square = Texture::load("Sprites/Square");
    ASSERT_TRUE(square);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject& parent = s.engine().createObject("Parent");
        parent.transform().setLocalScale({c.parentScale, c.parentScale, 1});
        SceneObject& o = s.engine().createObject("Sprite", &parent.transform());
        o.transform().setLocalPosition(c.position);
        o.transform().setLocalRotation(c.rotation);
        o.transform().setLocalScale(c.scale);
        auto& sr = o.addComponent<SpriteRenderer>();
        sr.sprite = Sprite::create(square, c.rect, c.pivot, 4);
        sr.flipX = c.flipX;
        sr.flipY = c.flipY;
        // Asked for without stepping a frame, so the bounds have to follow from the transforms and
        // sprite as they stand now and cannot wait for a render.
        const Bounds b = sr.bounds();
        EXPECT_NEAR(b.min().x, c.min.x, 1e-5f);
        EXPECT_NEAR(b.min().y, c.min.y, 1e-5f);
        EXPECT_NEAR(b.max().x, c.max.x, 1e-5f);
        EXPECT_NEAR(b.max().y, c.max.y, 1e-5f);
        // The parents are scaled by 1 in z and sit at z = 0, so the sprite's own z comes through
        // unchanged, and a sprite has no thickness.
        EXPECT_FLOAT_EQ(b.center.z, c.position.z);
        EXPECT_FLOAT_EQ(b.extents.z, 0);
    }
    SceneObject& empty = s.engine().createObject("Empty");
    empty.transform().setPosition({4, 5, 6});
    // A renderer without a sprite must still answer with usable bounds.
    const Bounds none = empty.addComponent<SpriteRenderer>().bounds();
    expectNear(none.center, {4, 5, 6}, "no sprite: a box of no size at the object");
    expectNear(none.extents, {0, 0, 0}, "no sprite");
}

// ---- sprites and textures in scene files ----

TEST(SpriteValues, ShortAndLongFormsAndClearErrors) {
    FixtureSession s("RenderView");
    auto sprite = named(s.engine(), "Box").getComponent<SpriteRenderer>()->sprite;
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->name(), "Square");
    EXPECT_FLOAT_EQ(sprite->pixelsPerUnit(), 4) << "Square is one unit";
    // Compares the pointers, not the contents: the scene file and the code have to share one
    // sprite object.
    EXPECT_EQ(sprite, defaultSprite("Sprites/Square")) << "the short form is one shared sprite";
    EXPECT_EQ(Texture::load("Sprites/Square"), Texture::load("Sprites/Square")) << "textures load once";
    EXPECT_EQ(Texture::load("Sprites/Nope"), nullptr);
    EXPECT_EQ(Texture::load("Sprites/Broken"), nullptr) << "a file that is not an image";
    const auto t = Texture::load("Sprites/Split");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 4);
    EXPECT_EQ(t->height(), 1);
    // The picture is one row of four texels, so the first four bytes are its left end and the last
    // four its right end. Red on the left and green on the right also pin down the byte order.
    EXPECT_EQ(std::vector<std::uint8_t>(t->pixels().begin(), t->pixels().begin() + 4), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(t->pixels().end() - 4, t->pixels().end()), (std::vector<std::uint8_t>{0, 255, 0, 255}));

    // `sprite` is raw JSON pasted in as the field's value, which is why the string forms bring
    // their own quotes. `expected` is a part of the error message.
    struct Bad {
        const char* sprite;
        const char* expected;
    };
    // The rect case starts at 2 and is 4 wide, so it reaches 6 in a texture of 4. The misspelt key
    // must be refused, not skipped, or a typing error would silently leave the default pivot.
    for (Bad c : {Bad{"\"Sprites/Nope\"", "no image for \"Sprites/Nope\""},
                  Bad{"\"Sprites/Broken\"", "Sprites/Broken.png"},
                  Bad{"{\"texture\": \"Sprites/Square\", \"rect\": [2, 2, 4, 4]}", "is not inside the 4x4 texture"},
                  Bad{"{\"texture\": \"Sprites/Square\", \"pixelsPerUnit\": 0}", "pixels per unit must be more than 0"},
                  Bad{"{\"texture\": \"Sprites/Square\", \"pivt\": [0, 0]}", "unknown sprite key \"pivt\""},
                  Bad{"{\"rect\": [0, 0, 1, 1]}", "needs a \"texture\""}, Bad{"3", "expected a sprite"}}) {
        const std::string text = std::string("{ \"objects\": [ { \"name\": \"S\", \"components\": [ { \"type\": "
                                             "\"SpriteRenderer\", \"fields\": { \"sprite\": ") +
                                 c.sprite + " } } ] } ] }";
        try {
            // Only a SceneError is caught below. A different exception type would leave the test
            // body and fail it.
            SceneFile::parseScene(s.engine(), text, "bad.json");
            ADD_FAILURE() << "loaded: " << c.sprite;
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            // Whatever the cause, the message must also name the field, so that the author of a
            // scene can find the value.
            EXPECT_NE(std::string(e.what()).find("field 'sprite'"), std::string::npos) << e.what();
        }
    }
    const auto long_form = SceneFile::parseScene(
        s.engine(),
        "{ \"objects\": [ { \"name\": \"S\", \"components\": [ { \"type\": \"SpriteRenderer\", \"fields\": { \"sprite\": "
        "{\"texture\": \"Sprites/Split\", \"rect\": [2, 0, 2, 1], \"pivot\": [0, 1], \"pixelsPerUnit\": 2, \"name\": "
        "\"Green half\"} } } ] } ] }",
        "good.json");
    const auto& loaded = long_form.objects.front()->getComponent<SpriteRenderer>()->sprite;
    EXPECT_EQ(loaded->name(), "Green half");
    // Texels become fractions of the 4x1 texture: x = 2 / 4 and width = 2 / 4, with the full
    // height of 1. At 2 pixels per unit the 2x1 rect measures 1 x 0.5 units.
    EXPECT_EQ(loaded->uv(), (Rect{0.5f, 0, 0.5f, 1}));
    EXPECT_EQ(loaded->worldSize(), Vec2(1, 0.5f));
    EXPECT_EQ(loaded->pivot(), Vec2(0, 1));
}

// ---- image files that are not what they say ----

// A PNG's first 33 bytes, claiming `width` x `height`, and then `tail` (the pixels are never reached).
std::string pngHeader(std::uint32_t width, std::uint32_t height, const std::string& tail = std::string(64, '\0')) {
    // The length is given because the literal contains zero bytes; built from the pointer alone,
    // the string would end at the first of them.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores its numbers with the highest byte first: 4097 is written as 00 00 10 01.
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xff);
    // With the eight bytes of width and height, these five complete the 13 bytes of data that IHDR
    // announces.
    bytes += std::string("\x08\x06\0\0\0", 5);
    bytes += std::string(4, '\0'); // the chunk's checksum: the header is read before it is checked
    return bytes + tail;
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    // Takes two digits per byte. The test is i + 1 < size() so that an empty string gives no bytes
    // and an odd last digit is dropped; size() - 1 would wrap around for an empty string.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// A real image of that size, written by SDL_image.
std::string realPng(const std::filesystem::path& file, int width, int height) {
    // Leaves the file on disk and also returns its bytes. Some callers cut or damage the returned
    // bytes for a new file, others want just the file.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 20, 30, 255));
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sprites are read only from regular files inside the resources folder, only as PNG, and only
// after the header says a size the game can hold: 16384 x 16384 took 2.1 GB and 7 s, 30000 x 30000
// crashed the decoder, a FIFO hung the load, an absolute path read a file from anywhere.
TEST(ImageFiles, FilesThatAreNotASaneImageAreRefusedOnceWithTheReason) {
    TempDir dir;
    const auto sprites = dir.path() / "Sprites";
    std::filesystem::create_directories(sprites);
    // Adds the ending that sprite names leave out: "Huge" is later asked for as "Sprites/Huge".
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(sprites / (name + ".png"), std::ios::binary) << bytes;
    };
    const std::string good = realPng(dir.path() / "good.png", 8, 8);
    write("Huge", pngHeader(16384, 16384));
    write("Huger", pngHeader(30000, 30000));
    // One pixel past the limit on one side but tiny in area, so a check of the pixel count alone
    // would let it through.
    write("Wide", pngHeader(4097, 1));
    write("Empty", pngHeader(0, 16));
    // The first half keeps the signature and the size, so the file passes the header check and is
    // caught by its missing end.
    write("Truncated", good.substr(0, good.size() / 2));
    // Found by the image fuzzer: cut inside a text chunk, it sent the decoder round the same bytes for ever.
    write("Loops", fromHex("89504e470d0a1a0a0000000d49484452000000070000000310000000015d3fa6cc0000000467414d410000b18f0bfc"
                           "6105000000206348524d00007a26000080840000fa0c00000080e852656e6465724d6f64756c6545087cfc1dea"
                           "6a0000002574455874646174653a63726561746500323032362d31322d33315431353a30343a31372b30303a30"
                           "30128a07df0000002574455874640404046174653a6d6f6469667900323032362d31322d33426082"));
    std::string garbled = good;
    // Flips bits in the middle only. The first 45 bytes, header included, and the last 12, which
    // are the closing IEND chunk, stay as they were, so the size and completeness checks pass and
    // decoding itself has to notice.
    for (std::size_t i = 45; i < 60 && i < garbled.size() - 12; ++i) garbled[i] = static_cast<char>(~garbled[i]);
    write("Garbled", garbled);
    // 20 bytes end inside the header, before the full size can be read.
    write("Headless", good.substr(0, 20));
    write("Gif", std::string("GIF89a\xff\x7f\xff\x7f", 10) + std::string(64, '\0'));
    write("Bmp", std::string("BM") + std::string(64, '\x7f'));
    // Opening a FIFO for reading waits until somebody writes to it, so the kind of file has to be
    // found out before it is opened. It is asserted because without the FIFO the case would fail
    // for another reason.
    ASSERT_EQ(::mkfifo((sprites / "Fifo.png").c_str(), 0600), 0);
    std::filesystem::create_directories(sprites / "Folder.png");
    // A link, so the check has to look at what it leads to: the expected reason speaks of a
    // character device.
    std::filesystem::create_symlink("/dev/zero", sprites / "Device.png");
    {
        // The inner block closes the stream, so everything is on disk before the file is resized.
        std::ofstream big(sprites / "Big.png", std::ios::binary);
        big << good;
    }
    // One byte over the limit. The file still begins with a complete image, so its length is the
    // one thing wrong with it.
    std::filesystem::resize_file(sprites / "Big.png", Texture::kMaxImageFileBytes + 1);
    // This good image lies directly in what becomes the resources folder. The three cases that
    // reach it by an absolute path or through ".." are thus refused for the form of the path, not
    // because the file is missing or broken.
    std::ofstream(dir.path() / "outside.png", std::ios::binary) << good;
    // At the bound a real image loads.
    realPng(sprites / "Widest.png", Texture::kMaxImageSide, 1);

    EngineConfig config;
    config.resourceDir = dir.path();
    Engine engine(config);
    Log::setEchoToStderr(false);
    // Cleared after the engine is built, because the log lines are counted below.
    Log::clearHistory();
    struct Case {
        std::string sprite;
        const char* reason;
    };
    const Case cases[] = {
        {"Sprites/Huge", "is 16384x16384 pixels; images are at most 4096x4096"},
        {"Sprites/Huger", "is 30000x30000 pixels"},
        {"Sprites/Wide", "is 4097x1 pixels"},
        {"Sprites/Empty", "is 0x16 pixels"},
        {"Sprites/Truncated", "is cut short: its chunks stop before the closing IEND"},
        {"Sprites/Loops", "is cut short"},
        {"Sprites/Garbled", "does not decode"},
        {"Sprites/Headless", "is not a PNG file"},
        {"Sprites/Gif", "is not a PNG file"},
        {"Sprites/Bmp", "is not a PNG file"},
        {"Sprites/Fifo", "is a FIFO, not a file"},
        {"Sprites/Folder", "is a folder, not a file"},
        {"Sprites/Device", "is a character device, not a file"},
        {"Sprites/Big", "is larger than 16777216 bytes"},
        {(dir.path() / "outside").string(), "is not a path inside the resources folder"},
        {"Sprites/../outside", "is not a path inside the resources folder"},
        {"../" + dir.path().filename().string() + "/outside", "is not a path inside the resources folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        std::string whyNot;
        // This form hands the reason to the caller through its second argument.
        EXPECT_EQ(Texture::load(c.sprite, whyNot), nullptr);
        EXPECT_NE(whyNot.find(c.reason), std::string::npos) << whyNot;
        // In a scene file, the load fails naming the file, the field and the reason.
        try {
            SceneFile::parseScene(engine,
                                  R"({"objects": [{"name": "S", "components": [{"type": "SpriteRenderer", "fields": {"sprite": ")" +
                                      c.sprite + R"("}}]}]})",
                                  "hostile.json");
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            const std::string message = e.what();
            // rfind with position 0 can match at the start only, so this checks that the message
            // begins with the full location.
            EXPECT_EQ(message.rfind("hostile.json: objects[0] 'S' components[0] (SpriteRenderer): field 'sprite': ", 0), 0u)
                << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        // Asked for by code (a skin, a frame), it is logged once however often it is asked for.
        EXPECT_EQ(Texture::load(c.sprite), nullptr);
        EXPECT_EQ(defaultSprite(c.sprite), nullptr);
        // The sprite has now been asked for four times: with a reason, from a scene file, by name
        // and as a default sprite. Together that may leave one line. The name has to match as well
        // as the reason, since several cases share a reason such as "is not a PNG file".
        int said = 0;
        for (const auto& r : Log::history())
            said += r.message.find(c.reason) != std::string::npos && r.message.find(c.sprite) != std::string::npos;
        EXPECT_EQ(said, 1);
    }
    const auto widest = Texture::load("Sprites/Widest");
    ASSERT_TRUE(widest);
    EXPECT_EQ(widest->width(), Texture::kMaxImageSide);
    std::string whyNot;
    EXPECT_EQ(Texture::load("Sprites/Missing", whyNot), nullptr);
    EXPECT_NE(whyNot.find("no image for \"Sprites/Missing\""), std::string::npos) << whyNot;
    EXPECT_EQ(Texture::load("Sprites/Missing"), nullptr);
    // The refusals above are in the history, but none of them may count as an error.
    EXPECT_EQ(harness::errorsInLog(), "");
    for (const auto& r : Log::history())
        EXPECT_EQ(r.message.find("Missing"), std::string::npos) << "a missing image is its caller's to report";
}

// ---- the collected frame ----

TEST(RenderQueueOrder, WorldBySortingOrderThenSubmissionScreenByLayerThenSubmission) {
    FixtureSession s("RenderView");
    RenderModule* renderer = RenderModule::current();
    ASSERT_TRUE(renderer);
    // The queue that components submit to and the render module are one object, so what is
    // submitted below shows up in its frame.
    ASSERT_EQ(RenderQueue::current(), renderer);
    s.step();
    // The red channel serves as a name tag, by which the items can be recognised after sorting.
    auto quad = [](float tag) {
        DrawQuad q;
        q.color = {tag, 0, 0, 1};
        return q;
    };
    // Between frames: these belong to the frame that was just collected.
    renderer->submitWorld(quad(0.1f), 2);
    renderer->submitWorld(quad(0.2f), -1);
    renderer->submitWorld(quad(0.3f), 2);
    renderer->submitWorld(quad(0.4f), 0);
    renderer->submitScreen(quad(0.5f), 3);
    renderer->submitScreen(quad(0.6f), -3);
    renderer->submitScreen(quad(0.7f), 3);
    std::vector<float> world, screen;
    // The items must come out of frame() in drawing order already. 0.1 and 0.3 share order 2 and
    // keep the order in which they were submitted; a sort that is not stable, or ignores the
    // sequence, could swap them.
    for (const auto& item : renderer->frame().world) world.push_back(item.quad.color.r);
    for (const auto& item : renderer->frame().screen) screen.push_back(item.quad.color.r);
    // The box's own quad (white, order 0) was submitted first in the frame.
    EXPECT_EQ(world, (std::vector<float>{0.2f, 1.0f, 0.4f, 0.1f, 0.3f}));
    EXPECT_EQ(screen, (std::vector<float>{0.6f, 0.5f, 0.7f}));
    s.step();
    EXPECT_EQ(renderer->frame().world.size(), 1u) << "a new frame starts empty";
    EXPECT_TRUE(renderer->frame().screen.empty());
}

// ---- screenshots ----

// ---- the software rasteriser ----

TEST(SoftwareRaster, OneColourTexturesFillExactlyAsSamplingWould) {
    // The same texel colour, once as a texture of that colour only (filled without sampling) and once as the
    // top-left 2x2 of a texture whose other texels differ (sampled in its top-left texel's quarter).
    const std::array<std::uint8_t, 4> texel{200, 120, 40, 180}, other{0, 255, 0, 255};
    std::vector<std::uint8_t> flat, mixed;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            flat.insert(flat.end(), texel.begin(), texel.end());
            const auto& t = x < 2 && y < 2 ? texel : other;
            mixed.insert(mixed.end(), t.begin(), t.end());
        }
    const Texture flatTexture("flat", 4, 4, flat), mixedTexture("mixed", 4, 4, mixed);
    ASSERT_TRUE(flatTexture.isUniform());
    ASSERT_FALSE(mixedTexture.isUniform());
    const Vec2 wholeUv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // A quarter of a four-texel side is exactly one texel. Its right and lower neighbours have the
    // same colour, so a sample that falls on the border still reads the wanted value.
    const Vec2 quarterUv[4] = {{0, 0}, {0.25f, 0}, {0.25f, 0.25f}, {0, 0.25f}};

    struct Case {
        const char* what;
        Color tint;
        float turn; // degrees
    };
    const Case cases[] = {
        {"untinted", Color::white(), 0},         {"tinted and see-through", {0.5f, 1, 0.2f, 0.7f}, 0},
        {"turned", {1, 0.3f, 0.9f, 1}, 30},      {"turned and faint", {0.8f, 0.8f, 1, 0.1f}, 75},
        {"fully transparent", {1, 1, 1, 0}, 10},
    };
    for (const Case& c : cases) {
        SoftwareCanvas filled(64, 48), sampled(64, 48);
        // A background that is neither black nor white shows a wrong blend in each channel.
        filled.clear({0.1f, 0.6f, 0.3f, 1});
        sampled.clear({0.1f, 0.6f, 0.3f, 1});
        // Turns the corners around (31.4, 23.8). The fractional sizes and centre put the edges
        // between pixels, so both ways of filling must also agree on which pixels are covered.
        const float r = c.turn * kDegToRad, cs = std::cos(r), sn = std::sin(r);
        Vec2 corners[4];
        const Vec2 local[4] = {{-20.3f, -12.6f}, {19.7f, -12.6f}, {19.7f, 13.2f}, {-20.3f, 13.2f}};
        for (int k = 0; k < 4; ++k)
            corners[k] = {31.4f + cs * local[k].x - sn * local[k].y, 23.8f + sn * local[k].x + cs * local[k].y};
        filled.drawQuad(corners, wholeUv, &flatTexture, c.tint);
        sampled.drawQuad(corners, quarterUv, &mixedTexture, c.tint);
        // Compared byte for byte with no tolerance: the shortcut for uniform textures must not
        // change a single rounding.
        EXPECT_TRUE(filled.pixels() == sampled.pixels()) << c.what;
    }

    // The flag follows the pixels.
    Texture changing("changing", 4, 4, flat);
    // The flag has to be worked out again when the pixels are replaced, or the texture would go on
    // being filled with one colour. A single texel is uniform by nature, while an empty texture
    // has no colour to fill with and is not.
    changing.setPixels(4, 4, mixed);
    EXPECT_FALSE(changing.isUniform());
    changing.setPixels(1, 1, {9, 8, 7, 6});
    EXPECT_TRUE(changing.isUniform());
    EXPECT_FALSE(Texture("empty", 0, 0, {}).isUniform());
}

// A tinted texture gives the pixels of an untinted one whose texels were tinted one by one, whether a row is
// tinted once for a span at least as long as it or pixel by pixel for a short one, held or wrapped around.
TEST(SoftwareRaster, ATintedTextureDrawsAsItsTexelsTintedOneByOne) {
    constexpr int kTw = 16, kTh = 8;
    std::vector<std::uint8_t> texels;
    for (int y = 0; y < kTh; ++y)
        for (int x = 0; x < kTw; ++x) {
            // Mixes clear, opaque and partly transparent texels: (0, 0) gets 0, (4, 0) gets 255
            // and (1, 0) gets 53. Sums over 255 wrap in the casts, as 17 * 15 + 3 * 7 = 276 does
            // to 20; that does no harm, since both canvases start from the same bytes.
            const std::uint8_t alpha = (x + y) % 5 == 0 ? 0 : (x * 7 + y * 3) % 4 == 0 ? 255 : static_cast<std::uint8_t>(40 + 13 * x + 9 * y);
            texels.insert(texels.end(), {static_cast<std::uint8_t>(17 * x + 3 * y), static_cast<std::uint8_t>(250 - 11 * x),
                                         static_cast<std::uint8_t>(30 * y + x), alpha});
        }
    const Texture texture("texels", kTw, kTh, texels);

    // A texture row has 16 texels. The wide quads cover more pixels than that in a row and the
    // narrow ones fewer, which picks between tinting a row in advance and tinting pixel by pixel.
    // Texture coordinates outside 0 to 1 appear in the repeating cases.
    struct Case {
        const char* what;
        float x, y, w, h;
        Vec2 uvFrom, uvTo;
        bool repeat;
        Color tint;
    };
    const Case cases[] = {
        {"wide, held", 3.3f, 2.6f, 52.5f, 20.2f, {0, 0}, {1, 1}, false, {0.8f, 0.45f, 0.3f, 0.6f}},
        {"wide, held, opaque tint", 1.5f, 4.2f, 60.1f, 30.7f, {0, 0}, {1, 1}, false, {0.3f, 0.9f, 0.6f, 1}},
        {"narrow, held", 20.4f, 6.1f, 9.3f, 25.8f, {0, 0}, {1, 1}, false, {0.8f, 0.45f, 0.3f, 0.6f}},
        {"wide, wrapped", 2.2f, 3.7f, 58.6f, 36.4f, {-0.35f, 0.3f}, {2.6f, 2.7f}, true, {0.6f, 0.7f, 1, 0.22f}},
        {"narrow, wrapped", 30.1f, 1.4f, 11.2f, 40.3f, {0.8f, -1.6f}, {1.9f, 1.3f}, true, {1, 0.3f, 0.5f, 0.9f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> tinted = texels;
        const float tint[4] = {c.tint.r, c.tint.g, c.tint.b, c.tint.a};
        for (std::size_t i = 0; i < tinted.size(); ++i) {
            // The tint is rounded to a byte first and the product with the texel is rounded after
            // that. The order matters for an exact comparison: 0.45 becomes 115, and a texel of
            // 250 becomes 250 * 115 / 255 = 112.7, so 113. Index i % 4 picks the channel, and
            // alpha is tinted like the others.
            const long byte = std::lround(tint[i % 4] * 255.0f);
            tinted[i] = static_cast<std::uint8_t>(std::lround(tinted[i] * static_cast<double>(byte) / 255.0));
        }
        const Texture pretinted("pretinted", kTw, kTh, tinted);
        const Vec2 corners[4] = {{c.x, c.y}, {c.x + c.w, c.y}, {c.x + c.w, c.y + c.h}, {c.x, c.y + c.h}};
        const Vec2 uv[4] = {c.uvFrom, {c.uvTo.x, c.uvFrom.y}, c.uvTo, {c.uvFrom.x, c.uvTo.y}};
        SoftwareCanvas drawnTinted(64, 48), drawnPlain(64, 48);
        // Both canvases get the same backdrop, so a difference at the end can come only from the
        // last quad.
        for (SoftwareCanvas* canvas : {&drawnTinted, &drawnPlain}) {
            canvas->clear({0.1f, 0.6f, 0.3f, 1});
            // Something under it that is not one colour, so a blend with the wrong texel shows.
            const Vec2 under[4] = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
            const Vec2 wholeUv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            canvas->drawQuad(under, wholeUv, &texture, Color::white());
        }
        drawnTinted.drawQuad(corners, uv, &texture, c.tint, false, c.repeat);
        drawnPlain.drawQuad(corners, uv, &pretinted, Color::white(), false, c.repeat);
        EXPECT_TRUE(drawnTinted.pixels() == drawnPlain.pixels());
    }
}

TEST(Screenshots, ATestSceneReadsBackWithTheExpectedColours) {
    FixtureSession s("RenderShot");
    s.engine().createObject("Bars").addComponent<ScreenBars>();
    s.step(2);
    const auto file = s.dir / "shot.png";
    ASSERT_TRUE(RenderModule::current()->writeScreenshot(file));
    const Picture p = readPng(file);
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 720);
    // 72 pixels per unit; world (0, 0) is pixel (640, 360).
    expectPixel(p, 640, 360, {255, 0, 0}, "the red sprite at the centre");
    // The sprite reaches one unit, 72 pixels, from the centre, so its edges are at column 568 and
    // row 288. Pixel 569 is just inside and 567 just outside.
    expectPixel(p, 569, 289, {255, 0, 0}, "just inside the red sprite's top-left corner");
    expectPixel(p, 567, 360, {0, 0, 255}, "just left of it: the background");
    expectPixel(p, 40, 680, {0, 0, 255}, "the camera background");
    // Half of white over blue: red and green rise from 0 to 127.5, rounded to 128, and blue stays
    // at 255.
    expectPixel(p, 750, 360, {128, 128, 255}, "half-transparent white over the background");
    // Its two triangles share a diagonal: every pixel must be blended exactly once.
    int uneven = 0;
    // Stays a pixel inside the square's edges and compares exactly with one pixel of its interior.
    // Along the diagonal, a pixel drawn by both triangles would come out lighter and one drawn by
    // neither would stay blue.
    for (int y = 325; y < 396; ++y)
        for (int x = 713; x < 784; ++x)
            if (p.at(x, y) != p.at(750, 360)) ++uneven;
    EXPECT_EQ(uneven, 0) << "pixels of the half-transparent square blended twice or not at all";
    expectPixel(p, 250, 180, {0, 255, 0}, "the higher sorting order on top, though submitted first");
    expectPixel(p, 320, 250, {255, 255, 0}, "the lower one beside it");
    expectPixel(p, 900, 576, {0, 255, 0}, "mirrored: the texture's green right half on the left");
    expectPixel(p, 1100, 576, {255, 0, 0}, "mirrored: the red left half on the right");
    expectPixel(p, 1000, 144, {255, 255, 255}, "the turned square's centre");
    expectPixel(p, 950, 94, {0, 0, 255}, "inside the unturned square, outside the turned one");
    expectPixel(p, 280, 576, {0, 0, 255}, "a disabled renderer draws nothing");
    // The image's top row shows at the top, in the world and on the screen.
    expectPixel(p, 460, 540, {255, 0, 0}, "world: top-left texel");
    expectPixel(p, 532, 540, {0, 255, 0}, "world: top-right texel");
    expectPixel(p, 460, 612, {0, 0, 0}, "world: bottom-left texel");
    expectPixel(p, 532, 612, {255, 255, 255}, "world: bottom-right texel");
    // The 2x2 texture fills 100 pixels from (1100, 10), so each texel is 50 pixels wide and the
    // samples are taken at the texels' middles, 25 and 75 pixels in.
    expectPixel(p, 1125, 35, {255, 0, 0}, "screen: top-left texel");
    expectPixel(p, 1175, 35, {0, 255, 0}, "screen: top-right texel");
    expectPixel(p, 1125, 85, {0, 0, 0}, "screen: bottom-left texel");
    // (120, 30) lies in both bars, while (125, 80) is below the white one, which ends at row 50.
    // Together they show the overlap and that the black bar was drawn at all.
    expectPixel(p, 120, 30, {255, 255, 255}, "the screen bar of layer 1 over the one of layer 0");
    expectPixel(p, 125, 80, {0, 0, 0}, "the layer 0 bar below the white one");
    EXPECT_EQ(p.at(640, 360)[3], 255) << "screenshots are opaque";
}

TEST(Screenshots, PostProcessesChangeTheWorldPictureButNotTheInterface) {
    FixtureSession s("RenderShot");
    s.engine().createObject("Bars").addComponent<ScreenBars>();
    Negative negative;
    Camera* cam = Camera::main();
    ASSERT_TRUE(cam);
    cam->addPostProcess(&negative);
    s.step(3);
    // Stepping three frames must not run the pass; it is the screenshot below that draws the
    // picture, and with it the pass, once.
    EXPECT_EQ(negative.calls, 0) << "headless frames are only collected";
    const auto file = s.dir / "negative.png";
    RenderModule::current()->writeScreenshot(file);
    EXPECT_EQ(negative.calls, 1);
    const Picture p = readPng(file);
    expectPixel(p, 640, 360, {0, 255, 255}, "red turned cyan");
    expectPixel(p, 40, 680, {255, 255, 0}, "blue turned yellow");
    expectPixel(p, 120, 30, {255, 255, 255}, "the interface is drawn after the pass");
    // The camera was given just the address of a local variable, which is destroyed before the
    // session is, so the pass has to be taken off while both still exist.
    cam->removePostProcess(&negative);
    RenderModule::current()->writeScreenshot(file);
    expectPixel(readPng(file), 640, 360, {255, 0, 0}, "pass removed");
}

TEST(Screenshots, ATextureDestroyedLateInTheFrameStillShowsInItsPicture) {
    FixtureSession s("RenderView");
    struct Label : Component {
        // The component owns the texture, while the quad it submits carries a plain pointer to it.
        std::shared_ptr<Texture> texture =
            std::make_shared<Texture>("label", 1, 1, std::vector<std::uint8_t>{255, 0, 255, 255});
        void onFrame() override {
            DrawQuad q;
            q.texture = texture.get();
            ScreenBars::setRect(q, 0, 0, 20, 20);
            RenderQueue::current()->submitScreen(q, 0);
            destroy(this); // the texture goes with the component at the end of this frame
        }
    };
    s.engine().createObject("Label").addComponent<Label>();
    // By the end of the step the component is gone and with it its hold on the texture, but the
    // picture is drawn only afterwards. The collected frame must therefore still be able to supply
    // the texels.
    s.step();
    const auto file = s.dir / "label.png";
    RenderModule::current()->writeScreenshot(file);
    expectPixel(readPng(file), 10, 10, {255, 0, 255}, "the label's texture");
}

TEST(Screenshots, TheWindowDrawsTheSamePictureAsHeadless) {
    // ctest runs with SDL_VIDEODRIVER=dummy: a real SDL window with SDL's software renderer.
    TempDir dir;
    RunOptions o = harness::fixtureOptions(dir, "RenderShot");
    o.headless = false;
    o.frames = 3;
    o.screenshots = {{2, dir / "window.png"}};
    Log::setEchoToStderr(false);
    const int status = runWindowed(o);
    setLanguageProbe(nullptr); // the window installed SDL's; later sessions here keep the default
    ASSERT_EQ(status, 0);
    // The same options serve both runs; only the mode and the file name change, so a difference in
    // the pictures comes from the way they were drawn.
    o.headless = true;
    o.screenshots = {{2, dir / "headless.png"}};
    ASSERT_EQ(runHeadless(o), 0);
    const Picture window = readPng(dir / "window.png"), headless = readPng(dir / "headless.png");
    // Guards the comparison after it: two files that could not be read would give two empty
    // pictures, which are equal.
    ASSERT_EQ(window.width, 1280);
    EXPECT_TRUE(window.rgba == headless.rgba);
    expectPixel(window, 640, 360, {255, 0, 0}, "the red sprite");
}

TEST(Screenshots, ASoftwareWindowShowsExactlyTheHeadlessPicture) {
    // ctest runs with SDL_VIDEODRIVER=dummy: SDL's software renderer, so the window gets our rasteriser's
    // picture, converted to the window's own pixel layout on the way. What the window holds after the
    // frame is shown is read back from it, not from our copy.
    FixtureSession s("RenderShot");
    s.engine().createObject("Bars").addComponent<ScreenBars>();
    WindowOptions options;
    // The pictures are compared pixel for pixel at 1280x720, so the window must not be fitted to
    // the size of the desktop.
    options.fitToDesktop = false;
    options.vsync = false;
    std::unique_ptr<SdlWindow> window;
    try {
        window = SdlWindow::open(options);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no window: " << e.what();
    }
    // With another renderer the exact comparison below would not hold, so the test is skipped
    // rather than failed.
    if (window->rendererName() != "software") GTEST_SKIP() << "not SDL's software renderer: " << window->rendererName();
    RenderModule* module = RenderModule::current();
    ASSERT_TRUE(module);
    window->attach(*module);
    std::vector<std::uint8_t> shown(1280 * 720 * 4);
    for (int frame = 0; frame < 2; ++frame) { // the second over the first, as the window keeps its surface
        s.step();
        // The step collects the frame and present shows it, so reading back has to follow both.
        module->present();
        ASSERT_EQ(SDL_RenderReadPixels(window->renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, shown.data(), 1280 * 4), 0)
            << SDL_GetError();
        for (std::size_t i = 3; i < shown.size(); i += 4) shown[i] = 255; // the window's unused fourth byte
        int w = 0, h = 0;
        // Draws the same collected frame without the window, before another step replaces it, and
        // reports its size through w and h.
        const std::vector<std::uint8_t>& headless = module->rasterise(w, h);
        ASSERT_EQ(w, 1280);
        ASSERT_EQ(h, 720);
        EXPECT_TRUE(shown == headless) << "frame " << frame;
    }
    Picture p{1280, 720, shown};
    expectPixel(p, 640, 360, {255, 0, 0}, "the red sprite, red in the window too");
    expectPixel(p, 40, 680, {0, 0, 255}, "the camera background, blue in the window too");
    // The window is declared after the session and so is destroyed first; the module has to let go
    // of it before that.
    window->detach(*module);
}

TEST(Screenshots, AGlWindowShowsTheHeadlessPictureAndScreenshotsItAfterShowingIt) {
    // SDL's offscreen video driver has an OpenGL renderer and needs no display. At a size that fits the
    // window one to one, the picture goes straight into the window, whose back buffer need not hold it
    // once shown; the screenshots here are taken after each frame is shown, so they draw it again. The
    // two renderers agree but for a few edge pixels.
    TempDir dir;
    // Runs the real game as a separate process with screenshots of frames 1 and 3, and returns
    // what it wrote to stderr. The settings in front of the command apply to that process alone
    // and leave this one's environment as it was.
    auto run = [&](const std::string& video, const std::string& flags, const std::string& shot) {
        // Mesa's GL leaves a few KB unfreed at exit; the sanitizer build would count that as our leak.
        // OpenGL asked for by name: where it runs in software the game would otherwise pick our rasteriser.
        const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=opengl SDL_VIDEODRIVER=" + video +
                                " INVERTIA_RESOURCES=" + INVERTIA_TEST_FIXTURES + " " + INVERTIA_BINARY_DIR +
                                "/invertia --scene-file " + INVERTIA_TEST_FIXTURES +
                                "/Scenes/RenderShot.json --size 320x180 --frames 3 " + flags + " --screenshot 1:" +
                                (dir / (shot + "1.png")).string() + " --screenshot 3:" +
                                (dir / (shot + "3.png")).string() + " 2> " + (dir / (shot + ".txt")).string();
        const int status = std::system(cmd.c_str());
        // std::system returns a wait status, not an exit code, so it has to be unpacked: first
        // whether the process ended by itself, then with what code.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
        std::ifstream err(dir / (shot + ".txt"));
        return std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    };
    const std::string said = run("offscreen", "", "window");
    // The game's own output tells which renderer it got. Without OpenGL there is nothing to
    // compare, and the reason for skipping carries that output.
    if (said.find("opengl renderer") == std::string::npos) GTEST_SKIP() << "no OpenGL window here: " << said;
    run("dummy", "--headless", "headless");
    for (const char* frame : {"1", "3"}) {
        const Picture window = readPng(dir / (std::string("window") + frame + ".png"));
        const Picture headless = readPng(dir / (std::string("headless") + frame + ".png"));
        ASSERT_EQ(window.width, 320);
        ASSERT_EQ(window.height, 180);
        // Pixels of both pictures are read at the same coordinates below, so equal sizes must be
        // certain first.
        ASSERT_EQ(headless.rgba.size(), window.rgba.size());
        int differing = 0;
        for (int y = 0; y < window.height; ++y)
            for (int x = 0; x < window.width; ++x) {
                const auto a = window.at(x, y), b = headless.at(x, y);
                // A pixel counts once, however many of its channels differ by more than 2; the
                // break leaves just this loop over the channels.
                for (std::size_t c = 0; c < 3; ++c)
                    if (std::abs(a[c] - b[c]) > 2) {
                        ++differing;
                        break;
                    }
            }
        // Fewer than one pixel in a hundred may differ, here 320 * 180 / 100 = 576.
        EXPECT_LT(differing, window.width * window.height / 100) << "frame " << frame;
        // 18 pixels per unit at this size; world (0, 0) is pixel (160, 90).
        expectPixel(window, 160, 90, {255, 0, 0}, "the red sprite");
        expectPixel(window, 10, 170, {0, 0, 255}, "the camera background");
    }
}

TEST(Screenshots, WithoutAWindowTheGameStopsAndSaysSoInsteadOfRunningUnseen) {
    TempDir dir;
    const auto shot = dir / "fallback.png";
    const std::string cmd = std::string("SDL_VIDEODRIVER=no-such-driver INVERTIA_RESOURCES=") + INVERTIA_TEST_FIXTURES +
                            " " + INVERTIA_BINARY_DIR + "/invertia --scene-file " + INVERTIA_TEST_FIXTURES +
                            "/Scenes/RenderShot.json --frames 2 --screenshot 1:" + shot.string() + " 2> " +
                            (dir / "err.txt").string();
    const int status = std::system(cmd.c_str());
    // The exit code means something only if the process ended normally, so a crash stops the test
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream err(dir / "err.txt");
    const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("cannot open a window"), std::string::npos) << text;
    EXPECT_NE(text.find("use --headless"), std::string::npos) << text;
    // No picture may be left behind: the game has to stop before it draws, not fall back to
    // running without a window.
    EXPECT_FALSE(std::filesystem::exists(shot));
}

} // namespace

namespace {

// A frame of screen quads only, as the render module collects it.
RenderModule::Frame screenFrame(int width, int height) {
    RenderModule::Frame f;
    f.width = width;
    f.height = height;
    f.background = {0.2f, 0.3f, 0.4f, 1};
    // Marks the items as being in drawing order already. That holds because addRect gives them all
    // layer 0 and appends them with rising sequence numbers.
    f.sorted = true;
    return f;
}

void addRect(RenderModule::Frame& f, float x, float y, float w, float h, Color c, const Texture* texture = nullptr) {
    DrawQuad q;
    q.texture = texture;
    q.color = c;
    ScreenBars::setRect(q, x, y, w, h);
    // The sequence number is the count of items before this one, so the first quad gets 0, the
    // next 1, and later quads draw on top.
    f.screen.push_back({q, 0, static_cast<std::uint32_t>(f.screen.size())});
}

} // namespace

// Memory that keeps its picture (a window's surface) gets only what changed drawn again: whatever moves,
// shrinks, changes colour or texels, comes or goes, the picture is the one drawn whole every time.
TEST(SoftwareRaster, APictureKeptFromFrameToFrameMatchesOneDrawnWhole) {
    constexpr int kW = 96, kH = 64;
    // Outlives the single frames and is never cleared by the test, so an area the canvas wrongly
    // leaves out keeps its old pixels and shows up in the comparison.
    std::vector<std::uint8_t> kept(kW * kH * 4, 0);
    SoftwareCanvas window(0, 0);
    // Makes the canvas, created without a size of its own, draw into `kept`, whose rows are kW * 4
    // bytes apart.
    window.target(kept.data(), kW, kH, kW * 4, false, true);
    auto texture = std::make_shared<Texture>("checks", 2, 2, std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 128,
                                                                                        0, 0, 255, 200, 255, 255, 0, 255});
    struct Step {
        const char* what;
        float x, size;
        Color tint;
        bool second; // a second quad over the first
        bool newTexels;
    };
    // Each step differs from the one before in a chosen way, or not at all, so their order
    // matters. "new texels" repeats the quads of "second back" exactly and keeps the same Texture
    // object, so the change can be noticed only through the texture's contents. The new texels
    // stay for the last step too.
    const Step steps[] = {
        {"first frame", 10, 20, Color::white(), true, false},  {"unchanged", 10, 20, Color::white(), true, false},
        {"moved right", 30, 20, Color::white(), true, false},  {"moved back", 12, 20, Color::white(), true, false},
        {"shrunk", 12, 6, Color::white(), true, false},        {"faded", 12, 6, {1, 1, 1, 0.3f}, true, false},
        {"second gone", 12, 6, {1, 1, 1, 0.3f}, false, false}, {"second back", 50, 30, Color::white(), true, false},
        {"new texels", 50, 30, Color::white(), true, true},    {"unchanged again", 50, 30, Color::white(), true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.newTexels)
            texture->setPixels(2, 2, {9, 9, 9, 255, 200, 100, 50, 255, 0, 0, 0, 0, 90, 180, 255, 64});
        RenderModule::Frame f = screenFrame(kW, kH);
        addRect(f, step.x, 8.5f, step.size, step.size * 1.5f, step.tint, texture.get());
        // The quad is partly transparent and starts at a fraction of a pixel. Drawing it again
        // without first restoring what lies beneath would blend it twice, and its edge columns
        // test how the changed area is rounded.
        if (step.second) addRect(f, 40.25f, 20, 30, 12, {0.9f, 0.5f, 0.1f, 0.6f});
        window.draw(f, {}, Letterbox{});
        // A fresh canvas for each step has no earlier picture to build on, so its result is the
        // reference.
        SoftwareCanvas whole(kW, kH);
        whole.draw(f, {});
        EXPECT_TRUE(kept == whole.pixels());
    }
}
