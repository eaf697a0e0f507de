// Every button of the game's screens at 16:9 (1280x720) and at 4:3 (960x720): nothing drawn over
// it or taking taps lies on its rectangle (the now-playing panel slid in, the console's button and
// notification shown, the lock hint up), and a tap near each of its corners does what the button
// does. The rectangles are the ones the report gives as screenRect.

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/core/Time.h"
#include "platform/services/Adverts.h"
#include "platform/services/DeviceFacts.h"
#include "platform/services/GameServices.h"
#include "platform/services/Http.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ColorPicker.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

#include "console/Tallyglass.h"
#include "frontend/ButtonMethods.h"
#include "run/Player.h"
#include "services/AdvertisementManager.h"
#include "services/GameServicesManager.h"

#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <thread>

using namespace inv;

namespace {

struct ScreenSize {
    int width, height;
};
const ScreenSize kSizes[] = {{1280, 720}, {960, 720}};
// googletest finds this by argument-dependent lookup, so it has to share the namespace of
// ScreenSize. It prints the parameter as 1280x720.
void PrintTo(const ScreenSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }

std::string describe(const Rect& r) {
    std::ostringstream out;
    out << "[" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "]";
    return out.str();
}

// Measures the shared width and height, which turn negative when the rectangles lie apart. More
// than half a pixel is needed both ways, so buttons that merely touch or differ by rounding do not
// count: x 0..100 beside x 100..140 shares a width of 0.
bool overlap(const Rect& a, const Rect& b) {
    const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0.5f && h > 0.5f;
}

// Climbs from the object to the top of its tree. The object itself counts as within, so a button's
// own graphic belongs to it just as its label does.
bool within(const SceneObject& o, const SceneObject& root) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (&t->sceneObject() == &root) return true;
    return false;
}

// An object by its path from a root object of the scene: "Canvas/Pause Panel/Play Button".
SceneObject* at(Engine& engine, const std::string& path) {
    // Without a slash find gives npos, and substr then returns the whole path, which makes it the
    // root's own name.
    const std::string rootName = path.substr(0, path.find('/'));
    for (SceneObject* root : engine.roots()) {
        if (root->name() != rootName) continue;
        if (rootName == path) return root;
        // When this root lacks the rest of the path the loop goes on, so another root of the same
        // name can still match.
        if (Transform* t = root->transform().find(path.substr(rootName.size() + 1))) return &t->sceneObject();
    }
    // Null for a path that leads nowhere. Several checks below use this as the sign that a screen
    // or notice is gone.
    return nullptr;
}

// What a graphic of the drawing order is to the buttons below it.
struct Drawn {
    SceneObject* object = nullptr;
    Rect screen;
    bool shows = false;     // puts something on the screen
    bool takesTaps = false; // a raycast stops on it
};

// Keeps the order of collectGraphics, in which a later entry is drawn over an earlier one;
// coveringsOf depends on that.
std::vector<Drawn> drawingOrder() {
    std::vector<Drawn> out;
    for (const ui::DrawnGraphic& d : ui::collectGraphics()) {
        UiPlacement p;
        p.valid = true;
        p.local = d.local;
        p.toCanvas = d.toCanvas;
        Rect canvas = ui::canvasBounds(p);
        // Cuts the bounds down to the clip. Bounds of x 0..100 under a clip of 40..80 become 40
        // with width 40. Under a clip of 150..200 the width would be -50 and is held at 0, so
        // overlap() ignores the graphic.
        if (d.clipped) {
            const float x0 = std::max(canvas.x, d.clip.x), y0 = std::max(canvas.y, d.clip.y);
            const float x1 = std::min(canvas.x + canvas.width, d.clip.x + d.clip.width);
            const float y1 = std::min(canvas.y + canvas.height, d.clip.y + d.clip.height);
            canvas = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
        }
        Drawn entry;
        entry.object = &d.graphic->sceneObject();
        entry.screen = ui::canvasRectToScreen(canvas);
        const auto* text = dynamic_cast<const Text*>(d.graphic);
        // The group's alpha times the graphic's own decides whether it can be seen. An empty text
        // draws nothing, however opaque it is.
        entry.shows = d.alpha * d.graphic->color.a > 0.01f && !(text && text->text().empty());
        // Both must hold: the graphic asks for raycasts and the groups above it let them be
        // blocked.
        entry.takesTaps = d.graphic->raycastTarget && d.blocksRaycasts;
        out.push_back(entry);
    }
    return out;
}

// Everything drawn over `control` or taking taps over it that overlaps its rectangle, one a line.
std::string coveringsOf(SceneObject& control) {
    const Rect own = control.getComponent<LayoutRect>()->screenRect();
    const std::vector<Drawn> order = drawingOrder();
    // The size of the list stands for "not found yet", and the loop stops as soon as the first
    // graphic of the control is met.
    std::size_t first = order.size();
    for (std::size_t i = 0; i < order.size() && first == order.size(); ++i)
        if (within(*order[i].object, control)) first = i;
    // A control without a graphic counts as a problem, or an invisible button would pass as
    // uncovered.
    if (first == order.size()) return control.name() + " is not drawn\n";
    std::string out;
    // Starts behind the control's first graphic, since what comes earlier is drawn beneath it. The
    // control's own children are passed over; an invisible graphic that takes taps is still
    // reported.
    for (std::size_t i = first + 1; i < order.size(); ++i) {
        const Drawn& d = order[i];
        if (within(*d.object, control) || !(d.shows || d.takesTaps) || !overlap(own, d.screen)) continue;
        out += control.name() + " " + describe(own) + " lies under " + d.object->name() + " " + describe(d.screen) + "\n";
    }
    return out;
}

// Four points just inside the corners of a rectangle.
std::vector<Vec2> nearCorners(const Rect& r) {
    // The inset is 6 pixels, or a quarter of the shorter side if that is less. A 200x60 button
    // gives 6 and a strip 12 high gives 3, so the points keep to their own corners.
    const float in = std::min({6.0f, r.width / 4, r.height / 4});
    return {{r.x + in, r.y + in}, {r.x + r.width - in, r.y + in}, {r.x + in, r.y + r.height - in},
            {r.x + r.width - in, r.y + r.height - in}};
}

// Steps with a little real time between frames until no request is in flight.
void settleRequests(harness::TestSession& s) {
    // At most 3000 rounds, so a request that is not answered ends the wait instead of hanging the
    // test.
    for (int i = 0; i < 3000 && HttpModule::current()->pendingCount() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.step();
    }
}

// Finds the console by its component, whatever its object is called. It throws instead of
// returning null, so callers may use the result at once.
Tallyglass& console(Engine& engine) {
    for (const auto& o : engine.objects())
        if (auto* t = o->getComponent<Tallyglass>()) return *t;
    throw std::runtime_error("no console");
}

// The overlays that come and go over every screen, shown where they stand at their widest: the
// now-playing panel slid in with the music button beside it, the console's button and a notification.
void showOverlays(harness::TestSession& s) {
    // The notification needs a message to show, and the step after it gives the console a frame to
    // bring it up.
    Log::info("a message for the console's notification");
    s.step();
    // The panel and the music button are moved or shown just where the scene has them; a screen
    // without them is checked without them.
    if (SceneObject* panel = s.anyObject("Now Playing Panel")) {
        Vec3 p = panel->transform().localPosition();
        p.x = -370;
        panel->transform().setLocalPosition(p);
    }
    if (SceneObject* musicButton = s.anyObject("Music Button")) musicButton->setActive(true);
    // A fatal assertion in a helper ends the helper alone. The failure is recorded and the caller
    // goes on.
    ASSERT_TRUE(at(s.engine(), "Console/Canvas/Notification")->activeInHierarchy());
    ASSERT_TRUE(at(s.engine(), "Console/Canvas/ToggleButton")->activeInHierarchy());
}

// One control of a screen and what a tap on it must do.
struct Control {
    // Just the path is required. The fields below have defaults except `expect`, which must be set
    // before runScreen taps the control.
    explicit Control(std::string where) : path(std::move(where)) {}
    std::string path;
    // The state the tap starts from; a control whose action leaves the screen (a scene load, a
    // notice that goes) is tapped in a fresh session for each corner instead.
    std::function<void(harness::TestSession&)> reset = [](harness::TestSession&) {};
    // Called before the tap; returns the check that the control's own action happened.
    std::function<std::function<bool()>(harness::TestSession&, Vec2 tapped)> expect;
    // Makes runScreen build a new session for each of the four corners. Without it one session
    // serves the corners in turn, brought back by `restore` and `reset`.
    bool leavesTheScreen = false;
    bool backdrop = false; // a modal's catcher of taps beside its panel: it lies under the panel
    int settleFrames = 4;
};

// A screen of the game with the way to reach it and the controls it must offer. The functions are
// stored and run later, once or more for each size, so whatever they capture by reference has to
// outlive runScreen.
struct Screen {
    Screen(std::string what, std::function<harness::Options()> sessionOptions,
           std::function<void(harness::TestSession&)> opening, std::string rootPath)
        : name(std::move(what)), options(std::move(sessionOptions)), open(std::move(opening)), root(std::move(rootPath)) {}
    std::string name;
    std::function<harness::Options()> options;
    std::function<void(harness::TestSession&)> open; // from the scene's first frames to this screen
    // Back to the screen between two taps, as the tap before may have left it.
    std::function<void(harness::TestSession&)> restore = [](harness::TestSession&) {};
    // What else may stand on the screen, shown for the look at the rectangles only.
    std::function<void(harness::TestSession&)> alsoShown = [](harness::TestSession&) {};
    std::string root;                                // every button under it must be listed
    std::vector<Control> controls;
    bool overTheConsole = false; // a modal drawn over the console's button and notification too
};

// The returned check refers to the session, so it may run only while that session lives. The
// scene's name is copied into it.
std::function<bool()> sceneBecomes(harness::TestSession& s, const std::string& scene) {
    return [&s, scene] { return s.engine().activeSceneName() == scene; };
}

// Looks the object up again when the check runs. If the tap destroyed it the answer is false, and
// no old pointer is used.
std::function<bool()> isActive(harness::TestSession& s, const std::string& path) {
    return [&s, path] {
        SceneObject* o = at(s.engine(), path);
        return o && o->activeInHierarchy();
    };
}

std::function<bool()> storedFlips(const std::string& key) {
    // Read before the tap. The check then asks for any change at all, so it works from either
    // position of the switch, and a missing key counts as 0.
    const float before = Prefs::getFloat(key, 0);
    return [key, before] { return Prefs::getFloat(key, 0) != before; };
}

// Shows the named panel and hides the other two, so the result does not depend on which one was
// open before.
void showPanel(harness::TestSession& s, const std::string& panel) {
    for (const char* p : {"Canvas/Main Panel", "Canvas/Shop Panel", "Canvas/Color Panel"})
        at(s.engine(), p)->setActive(panel == p);
}

// Runs in two passes: first the rectangles in one session with the overlays up, then the real
// taps, four for each control. The size is put over whatever the screen's own options say.
void runScreen(const Screen& screen, ScreenSize size) {
    SCOPED_TRACE(screen.name + " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
    // Building a session here gives the same starting state to both passes. Requests are settled
    // before the screen is opened, because some panels depend on the probe's answer.
    auto session = [&] {
        harness::Options o = screen.options();
        o.width = size.width;
        o.height = size.height;
        auto s = std::make_unique<harness::TestSession>(o);
        s->step(4); // wakes, starts and the sign-in's answer
        settleRequests(*s);
        screen.open(*s);
        return s;
    };

    // Nothing over any button of the screen, and every button of it is one of the list.
    {
        // This session lives in its own block, so its engine is gone before the tap pass builds
        // the next one.
        auto s = session();
        screen.alsoShown(*s);
        showOverlays(*s);
        std::string covered;
        for (const Control& c : screen.controls) {
            SceneObject* o = at(s->engine(), c.path);
            ASSERT_NE(o, nullptr) << c.path;
            ASSERT_TRUE(o->activeInHierarchy()) << c.path;
            // A backdrop lies under its panel by design and would be reported as covered.
            if (!c.backdrop) covered += coveringsOf(*o);
        }
        // The console's button and notification must be free as well, unless the screen is a modal
        // that is drawn over them.
        if (!screen.overTheConsole)
            for (const char* overlay : {"Console/Canvas/Notification", "Console/Canvas/ToggleButton"})
                covered += coveringsOf(*at(s->engine(), overlay));
        // The coverings are gathered first, so one failure names all of them.
        EXPECT_EQ(covered, "");
        SceneObject* root = at(s->engine(), screen.root);
        ASSERT_NE(root, nullptr) << screen.root;
        // Guards the list itself: a button added to the scene but not to the controls fails here.
        // Buttons that are not active cannot be tapped and are left out.
        for (Button* b : root->getComponentsInChildren<Button>()) {
            if (!b->sceneObject().activeInHierarchy()) continue;
            bool listed = false;
            // Compares the objects, not their names, since the same name can occur in more than
            // one panel.
            for (const Control& c : screen.controls) listed = listed || at(s->engine(), c.path) == &b->sceneObject();
            EXPECT_TRUE(listed) << b->sceneObject().name() << " is a button of " << screen.name << " the test does not tap";
        }
    }

    // A tap near each corner does the control's own thing.
    std::unique_ptr<harness::TestSession> shared;
    for (const Control& c : screen.controls) {
        for (int corner = 0; corner < 4; ++corner) {
            SCOPED_TRACE(c.path + ", corner " + std::to_string(corner));
            if (c.leavesTheScreen || !shared) {
                // Assigning straight away would build the new session while the old one was still
                // alive.
                shared.reset(); // one engine at a time
                shared = session();
            }
            harness::TestSession& s = *shared;
            // The order matters. `restore` brings the screen back from the last tap, `reset` sets
            // this control's starting state, and the step applies both before the rectangle is
            // read.
            screen.restore(s);
            c.reset(s);
            s.step();
            SceneObject* o = at(s.engine(), c.path);
            ASSERT_TRUE(o && o->activeInHierarchy());
            const Vec2 point = nearCorners(o->getComponent<LayoutRect>()->screenRect())[static_cast<std::size_t>(corner)];
            // Has to run before the tap, because many checks note a value now and compare it
            // afterwards.
            const auto happened = c.expect(s, point);
            s.tap(point);
            s.step(c.settleFrames);
            EXPECT_TRUE(happened()) << "a tap at (" << point.x << ", " << point.y << ")";
            // Dropped here, so the next corner or control starts in a new session and not in the
            // scene this tap led to.
            if (c.leavesTheScreen) shared.reset();
        }
    }
    EXPECT_EQ(harness::errorsInLog(), "");
}

// ---- the main menu ----------------------------------------------------------------------------

harness::Options menuOptions(float remoteVersion = 1) {
    harness::Options o = harness::game("Main Menu");
    // Only two texts are used: "2" is above the game's version 1 and raises the notice, "1" keeps
    // it away from the other screens.
    o.settings = {{"remote.Version", remoteVersion > 1 ? "2" : "1"}};
    o.preset = [](PreferenceStore& store) {
        // A best score of 0 keeps both levels locked, which the lock hint's controls need, and the
        // coins pay for the skins tapped in the shop.
        store.setInt("Best Score", 0);
        store.setInt("Coins", 5000);
    };
    return o;
}

Control consoleButton() {
    Control c{"Console/Canvas/ToggleButton"};
    // Closes a console left open by the corner before, or the check would be true before the tap.
    c.reset = [](harness::TestSession& s) {
        if (console(s.engine()).isOpen()) console(s.engine()).OnClickCloseButton();
    };
    c.expect = [](harness::TestSession& s, Vec2) { return [&s] { return console(s.engine()).isOpen(); }; };
    return c;
}

Control consoleNotification() {
    Control c{"Console/Canvas/Notification"};
    c.reset = [](harness::TestSession& s) {
        if (console(s.engine()).isOpen()) console(s.engine()).OnClickCloseButton();
        // A new message brings the notification up again; runScreen's step after the reset gives
        // it the frame it needs before the tap.
        Log::info("one more message");
    };
    c.expect = [](harness::TestSession& s, Vec2) { return [&s] { return console(s.engine()).isOpen(); }; };
    return c;
}

Control lockedLevel(const std::string& path) {
    Control c{path};
    // Hides the hint that an earlier tap raised, so each tap has to show it anew. This works only
    // while the level is locked, since an unlocked button would load its scene.
    c.reset = [](harness::TestSession& s) { at(s.engine(), "Canvas/Main Panel/Lock Hint")->setActive(false); };
    c.expect = [](harness::TestSession& s, Vec2) {
        return [&s] { return at(s.engine(), "Canvas/Main Panel/Lock Hint")->activeSelf(); };
    };
    return c;
}

// A button that swaps one panel for another. The reset shows the `from` panel again, because the
// last corner's tap left `to` open and hid this button with it.
Control panelSwitch(const std::string& path, const std::string& from, const std::string& to) {
    Control c{path};
    c.reset = [from](harness::TestSession& s) { showPanel(s, from); };
    c.expect = [to](harness::TestSession& s, Vec2) { return isActive(s, to); };
    return c;
}

Control soundToggle(const std::string& path, const std::string& key) {
    Control c{path};
    // No reset is needed: the four corners flip the switch off and on in turn, and each flip
    // changes the stored value.
    c.expect = [key](harness::TestSession&, Vec2) { return storedFlips(key); };
    return c;
}

Screen mainMenu() {
    Screen m{"the main menu", [] { return menuOptions(); }, [](harness::TestSession&) {}, "Canvas/Main Panel"};
    // Undoes what a tap on this screen can leave behind: another panel, the leaderboard or an open
    // console, each of which would hide or cover the next control.
    m.restore = [](harness::TestSession& s) {
        showPanel(s, "Canvas/Main Panel");
        GameServices::current().closeLeaderboard();
        if (console(s.engine()).isOpen()) console(s.engine()).OnClickCloseButton();
    };
    // The hint, once shown, stands where a player sees it while the buttons stay free.
    m.alsoShown = [](harness::TestSession& s) { at(s.engine(), "Canvas/Main Panel/Lock Hint")->setActive(true); };
    const std::string p = "Canvas/Main Panel/";
    m.controls.push_back(lockedLevel(p + "Level 1 Button"));
    m.controls.push_back(lockedLevel(p + "Level 2 Button"));
    Control play{p + "Play Button"};
    play.expect = [](harness::TestSession& s, Vec2) { return sceneBecomes(s, "Level 1"); };
    play.leavesTheScreen = true;
    m.controls.push_back(play);
    m.controls.push_back(panelSwitch(p + "Shop Button", "Canvas/Main Panel", "Canvas/Shop Panel"));
    m.controls.push_back(panelSwitch(p + "Colors Button", "Canvas/Main Panel", "Canvas/Color Panel"));
    Control board{p + "Leaderboard Button"};
    // The step lets the old leaderboard go before the tap, so the one found afterwards was opened
    // by it.
    board.reset = [](harness::TestSession& s) {
        GameServices::current().closeLeaderboard();
        s.step();
    };
    board.expect = [](harness::TestSession& s, Vec2) { return [&s] { return at(s.engine(), "Leaderboard Screen") != nullptr; }; };
    m.controls.push_back(board);
    m.controls.push_back(soundToggle(p + "Music Toggle", "MusicVolume"));
    m.controls.push_back(soundToggle(p + "Sound Toggle", "SFXVolume"));
    m.controls.push_back(consoleButton());
    m.controls.push_back(consoleNotification());
    return m;
}

Screen updateNotice() {
    Screen n{"the update notice", [] { return menuOptions(2); }, [](harness::TestSession&) {}, "Canvas/Update Notice"};
    Control update{"Canvas/Update Notice/Update Dialog/Update Button"};
    update.expect = [](harness::TestSession& s, Vec2) {
        return [&s] {
            // The notice must be gone and the list must hold this one page. Each corner has a
            // session of its own, so no earlier tap adds to the list.
            return at(s.engine(), "Canvas/Update Notice") == nullptr &&
                   DeviceFacts::openedUrls() == std::vector<std::string>{"market://details?id=com.invertia.game"};
        };
    };
    update.leavesTheScreen = true;
    Control close{"Canvas/Update Notice/Update Dialog/Close Button"};
    close.expect = [](harness::TestSession& s, Vec2) {
        return [&s] { return at(s.engine(), "Canvas/Update Notice") == nullptr && DeviceFacts::openedUrls().empty(); };
    };
    close.leavesTheScreen = true;
    // More than the 30 frames of the scale-out, so the notice is already destroyed when the check
    // runs.
    close.settleFrames = 45; // the half-second scale-out
    n.controls = {update, close};
    return n;
}

Screen shop() {
    Screen sh{"the shop", [] { return menuOptions(); },
              [](harness::TestSession& s) { showPanel(s, "Canvas/Shop Panel"); }, "Canvas/Shop Panel"};
    // Showing the shop panel twice does no harm, so opening serves as restoring too.
    sh.restore = sh.open;
    const char* skins[] = {"Square", "Circle", "Diamond", "Smiley", "Robot", "Star", "Heart", "Ghost"};
    for (int i = 0; i < 8; ++i) {
        const std::string skin = skins[i];
        // The slots in the scene count from 1 and the array from 0: i = 1 gives "Skin Slot
        // 2/Circle Skin".
        Control c{"Canvas/Shop Panel/Skin Slot " + std::to_string(i + 1) + "/" + skin + " Skin"};
        // Clears the worn skin, or the second corner would pass on what the first one stored. The
        // first tap buys the skin and the later ones select it; both write the name.
        c.reset = [](harness::TestSession&) { Prefs::setString("Sprite", ""); };
        c.expect = [skin](harness::TestSession&, Vec2) { return [skin] { return Prefs::getString("Sprite", "") == skin; }; };
        sh.controls.push_back(c);
    }
    sh.controls.push_back(panelSwitch("Canvas/Shop Panel/Back Button", "Canvas/Shop Panel", "Canvas/Main Panel"));
    return sh;
}

Screen colours() {
    Screen c{"the colours", [] { return menuOptions(); },
             [](harness::TestSession& s) { showPanel(s, "Canvas/Color Panel"); }, "Canvas/Color Panel"};
    c.restore = c.open;
    // The box and the hue strip take the tapped point as their value.
    Control box{"Canvas/Color Panel/Color Picker/SV Box"};
    box.expect = [](harness::TestSession& s, Vec2 tapped) {
        const Rect r = at(s.engine(), "Canvas/Color Panel/Color Picker/SV Box")->getComponent<LayoutRect>()->screenRect();
        // Turns the point into the box's 0..1 range, with y flipped because the screen counts
        // downwards. In a 440x300 box a point 6 pixels inside the top left corner gives x = 0.014
        // and y = 0.98.
        const float x = (tapped.x - r.x) / r.width, y = 1 - (tapped.y - r.y) / r.height;
        return [&s, x, y] {
            auto* b = at(s.engine(), "Canvas/Color Panel/Color Picker/SV Box")->getComponent<BoxSlider>();
            // The tolerances are smaller than the distance between corners, so a box stuck at
            // another corner's value fails.
            return std::abs(b->positionX() - x) < 0.02f && std::abs(b->positionY() - y) < 0.03f;
        };
    };
    Control hue{"Canvas/Color Panel/Color Picker/Hue Slider"};
    hue.expect = [](harness::TestSession& s, Vec2 tapped) {
        const Rect r = at(s.engine(), "Canvas/Color Panel/Color Picker/Hue Slider")->getComponent<LayoutRect>()->screenRect();
        // The hue depends on x alone, so the upper and lower corner of one side expect the same
        // value.
        const float v = (tapped.x - r.x) / r.width;
        return [&s, v] {
            auto* slider = at(s.engine(), "Canvas/Color Panel/Color Picker/Hue Slider")->getComponent<Slider>();
            return std::abs(slider->normalizedValue() - v) < 0.03f;
        };
    };
    c.controls = {box, hue, panelSwitch("Canvas/Color Panel/Colors Back Button", "Canvas/Color Panel", "Canvas/Main Panel")};
    return c;
}

Screen leaderboard() {
    auto open = [](harness::TestSession& s) {
        // Opened through the manager and not by the menu's button, which the main menu's own
        // screen already taps.
        s.anyObject("Game Services")->getComponent<GameServicesManager>()->ShowLeaderBoards();
        s.step();
    };
    Screen b{"the leaderboard", [] { return menuOptions(); }, open, "Leaderboard Screen"};
    b.restore = [open](harness::TestSession& s) {
        // Opened only when it is not there, so a second leaderboard is not laid over the first.
        if (!at(s.engine(), "Leaderboard Screen")) open(s);
    };
    Control close{"Leaderboard Screen/Panel/Close"};
    close.expect = [](harness::TestSession& s, Vec2) { return [&s] { return at(s.engine(), "Leaderboard Screen") == nullptr; }; };
    // A tap beside the panel closes it too: the dim behind the panel takes it, so it lies under the panel.
    Control dim = close;
    dim.path = "Leaderboard Screen/Dim";
    dim.backdrop = true;
    b.controls = {close, dim};
    // The leaderboard is drawn over the console's overlays, so those are not required to be free
    // here.
    b.overTheConsole = true;
    return b;
}

// ---- the levels --------------------------------------------------------------------------------

// A level whose probe address answers, so the game-over panel offers the continue and the x2.
struct Answering {
    Answering() {
        // The handler is registered before the server starts, so the first probe already finds it.
        server.http.Get("/ping", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
        server.start();
    }
    loopback::Server server;
};

harness::Options levelOptions(const std::string& level, const Answering& probe) {
    harness::Options o = harness::game(level);
    // A fixed seed gives the same track in each of the many sessions a level screen needs.
    o.seed = 3;
    o.settings = {{"connectivityProbeUrl", probe.server.url("/ping")}, {"adverts.lengthSeconds", "1"}};
    return o;
}

// May be called only while a scene that holds the buttons' object is loaded, since the instance is
// used unchecked.
ButtonMethods& buttonsOf(harness::TestSession& s) { return *ButtonMethods::instance.get(); }

// The run ends as any run does: an obstacle (a fireball of the track's templates) meets the runner.
void endTheRun(harness::TestSession& s) {
    // The template belongs to the prefab, so a copy of its fireball is placed in the scene, right
    // on the runner's position.
    Transform* fireball = s.engine().prefab("Prefabs/Segment 5").transform().find("Fireball");
    ASSERT_NE(fireball, nullptr);
    instantiate(fireball->sceneObject(), SceneObject::findWithTag("Player")->transform().position()).setTag("Obstacle");
    // The collision is found by the running game, not forced by setting a flag, so the usual
    // game-over steps follow. 30 frames bound the wait, and the two after it let the panel appear.
    for (int i = 0; i < 30 && Player::alive; ++i) s.step();
    ASSERT_FALSE(Player::alive);
    s.step(2);
}

Screen playing(const std::string& level, const Answering& probe) {
    // The lambda holds a reference to the probe, so the tests create it before the screen and keep
    // it until runScreen returns.
    Screen p{level + " while it runs", [level, &probe] { return levelOptions(level, probe); },
             [](harness::TestSession&) {}, "Canvas"};
    p.restore = [](harness::TestSession& s) {
        // The pause button toggles. Without this the second corner would find the game paused and
        // the pause panel open.
        if (Player::paused) buttonsOf(s).TogglePause();
    };
    Control pause{"Canvas/Pause Button"};
    pause.expect = [](harness::TestSession& s, Vec2) {
        return [&s] { return Player::paused && at(s.engine(), "Canvas/Pause Panel")->activeSelf(); };
    };
    p.controls = {pause, consoleButton(), consoleNotification()};
    return p;
}

Screen pausePanel(const std::string& level, const Answering& probe) {
    auto open = [](harness::TestSession& s) {
        // The same call pauses and resumes, so it is made only when the game is not yet paused.
        if (!Player::paused) buttonsOf(s).TogglePause();
    };
    Screen p{level + "'s pause panel", [level, &probe] { return levelOptions(level, probe); }, open,
             "Canvas/Pause Panel"};
    p.restore = open;
    Control resume{"Canvas/Pause Panel/Play Button"};
    resume.expect = [](harness::TestSession& s, Vec2) {
        // Resuming has to undo all three: the flag, the stopped time and the panel.
        return [&s] { return !Player::paused && Time::timeScale() == 1 && !at(s.engine(), "Canvas/Pause Panel")->activeSelf(); };
    };
    Control menu{"Canvas/Pause Panel/Main Menu Button"};
    menu.expect = [](harness::TestSession& s, Vec2) { return sceneBecomes(s, "Main Menu"); };
    menu.leavesTheScreen = true;
    p.controls = {resume, menu, soundToggle("Canvas/Pause Panel/Music Toggle", "MusicVolume"),
                  soundToggle("Canvas/Pause Panel/Sound Toggle", "SFXVolume")};
    return p;
}

Screen gameOver(const std::string& level, const Answering& probe) {
    auto open = [](harness::TestSession& s) { endTheRun(s); };
    Screen g{level + "'s game-over panel", [level, &probe] { return levelOptions(level, probe); }, open,
             "Canvas/Game Over Panel"};
    const std::string p = "Canvas/Game Over Panel/";
    Control retry{p + "Retry Button"};
    retry.expect = [](harness::TestSession& s, Vec2) {
        // Retrying loads the level anew, so the tagged runner must be another object. The old
        // pointer is compared but not dereferenced, as its object may be gone.
        SceneObject* before = SceneObject::findWithTag("Player");
        return [&s, before] {
            SceneObject* runner = SceneObject::findWithTag("Player");
            return runner && runner != before && Player::alive && Player::score == 0;
        };
    };
    auto advertAsked = [](harness::TestSession&, Vec2) {
        // Counts the adverts shown before the tap. The check wants exactly one more, so a tap that
        // asks twice fails too.
        const std::size_t before = AdvertService::current().shows().size();
        return [before] { return AdvertService::current().shows().size() == before + 1; };
    };
    Control continuing{p + "Horizontal Layout/Continue Button"};
    continuing.expect = [advertAsked](harness::TestSession& s, Vec2 tapped) {
        auto asked = advertAsked(s, tapped);
        // The advert alone is not enough: the manager must also have noted that the run is to
        // continue, which sets this button apart from the doubling one.
        return [asked] { return asked() && AdvertisementManager::continuePlaying; };
    };
    Control doubling{p + "Horizontal Layout/Double Coins Button"};
    doubling.expect = [advertAsked](harness::TestSession& s, Vec2 tapped) {
        auto asked = advertAsked(s, tapped);
        return [asked, &s] {
            // Besides asking for the advert, the doubling button must have hidden itself.
            return asked() && !at(s.engine(), "Canvas/Game Over Panel/Horizontal Layout/Double Coins Button")->activeSelf();
        };
    };
    Control menu{p + "Main Menu Button"};
    menu.expect = [](harness::TestSession& s, Vec2) { return sceneBecomes(s, "Main Menu"); };
    // The list holds pointers, so the flag lands on the controls themselves. It has to be set
    // before the next line copies them into the screen.
    for (Control* c : {&retry, &continuing, &doubling, &menu}) c->leavesTheScreen = true;
    g.controls = {retry, continuing, doubling, menu};
    return g;
}

// Each TEST_P below runs once for each size in kSizes, and GetParam() gives it that size.
class EveryButtonIsFreeAndTakesItsTaps : public testing::TestWithParam<ScreenSize> {};

TEST_P(EveryButtonIsFreeAndTakesItsTaps, MainMenu) { runScreen(mainMenu(), GetParam()); }
TEST_P(EveryButtonIsFreeAndTakesItsTaps, UpdateNotice) { runScreen(updateNotice(), GetParam()); }
TEST_P(EveryButtonIsFreeAndTakesItsTaps, Shop) { runScreen(shop(), GetParam()); }
TEST_P(EveryButtonIsFreeAndTakesItsTaps, Colours) { runScreen(colours(), GetParam()); }
TEST_P(EveryButtonIsFreeAndTakesItsTaps, Leaderboard) { runScreen(leaderboard(), GetParam()); }
TEST_P(EveryButtonIsFreeAndTakesItsTaps, LevelsWhileTheyRun) {
    // One server serves all sessions of both levels and outlives them, being declared first.
    Answering probe;
    for (const char* level : {"Level 1", "Level 2"}) runScreen(playing(level, probe), GetParam());
}
TEST_P(EveryButtonIsFreeAndTakesItsTaps, PausePanels) {
    Answering probe;
    for (const char* level : {"Level 1", "Level 2"}) runScreen(pausePanel(level, probe), GetParam());
}
TEST_P(EveryButtonIsFreeAndTakesItsTaps, GameOverPanels) {
    Answering probe;
    for (const char* level : {"Level 1", "Level 2"}) runScreen(gameOver(level, probe), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryButtonIsFreeAndTakesItsTaps, testing::ValuesIn(kSizes),
                         [](const testing::TestParamInfo<ScreenSize>& info) {
                             // Test names may hold letters, digits and underscores only, hence the
                             // plain "1280x720".
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// ---- labels that hold numbers, and the hint ------------------------------------------------------

// A label holds its text on one line, inside its rectangle and inside the screen.
std::string misfit(harness::TestSession& s, const std::string& path) {
    SceneObject* o = at(s.engine(), path);
    // A missing label is returned as text like any other misfit, so the caller can gather further
    // labels before it fails.
    if (!o) return path + " is missing\n";
    Text* label = o->getComponent<Text>();
    const Rect r = o->getComponent<LayoutRect>()->screenRect();
    std::string out;
    // The preferred width is what the text needs on one line. Half a pixel is allowed for
    // rounding; beyond that it would wrap or spill over.
    if (label->preferredWidth() > r.width + 0.5f)
        out += "'" + label->text() + "' needs " + std::to_string(label->preferredWidth()) + " px in " + path + " " + describe(r) + "\n";
    if (label->preferredHeight() > r.height + 0.5f)
        out += "'" + label->text() + "' needs " + std::to_string(label->preferredHeight()) + " px of height in " + path + "\n";
    // The rectangle is held against the width the session runs at, so a label can fit at 1280 and
    // still fail at 960.
    if (r.x < 0 || r.x + r.width > static_cast<float>(s.engine().config().screenWidth))
        out += path + " " + describe(r) + " runs off the screen\n";
    return out;
}

const std::int32_t kLargest = 2147483647;

// A player with the largest balance there is, on a screen of `size`, in `lang`.
harness::Options richPlayer(harness::Options o, const char* lang, ScreenSize size) {
    o.lang = lang;
    o.width = size.width;
    o.height = size.height;
    // Takes the place of any preset already in the options. No best score is stored then, so the
    // levels stay locked.
    o.preset = [](PreferenceStore& store) { store.setInt("Coins", kLargest); };
    return o;
}

TEST(LabelsFit, TheLargestBalanceScoreAndPricesAndTheLockHintStayOnOneLine) {
    for (const ScreenSize size : kSizes) {
        for (const char* lang : {"en", "es"}) {
            SCOPED_TRACE(std::string(lang) + " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
            {
                harness::TestSession menu{richPlayer(menuOptions(), lang, size)};
                menu.step(4);
                EXPECT_EQ(at(menu.engine(), "Canvas/Coins Display/Coins Text")->getComponent<Text>()->text(),
                          std::string(std::string(lang) == "es" ? "Monedas: " : "Coins: ") + "2147483647");
                std::string wrong = misfit(menu, "Canvas/Coins Display/Coins Text");
                at(menu.engine(), "Canvas/Main Panel/Lock Hint")->setActive(true);
                // The label was inactive until now; a frame passes before it is measured.
                menu.step();
                wrong += misfit(menu, "Canvas/Main Panel/Lock Hint/Lock Hint Text");
                showPanel(menu, "Canvas/Shop Panel");
                menu.step();
                const char* skins[] = {"Square", "Circle", "Diamond", "Smiley", "Robot", "Star", "Heart", "Ghost"};
                for (int i = 0; i < 8; ++i) {
                    const std::string path = "Canvas/Shop Panel/Skin Slot " + std::to_string(i + 1) + "/" + skins[i] +
                                             " Skin/" + skins[i] + " Label";
                    // Measured twice: first with the text the game itself put there, then with the
                    // longest price.
                    wrong += misfit(menu, path);
                    // The dearest price a skin can carry (its price is a 16-bit number).
                    Text* label = at(menu.engine(), path)->getComponent<Text>();
                    label->setText(std::string(std::string(lang) == "es" ? "Precio: " : "Price: ") + "65535");
                    wrong += misfit(menu, path);
                }
                EXPECT_EQ(wrong, "");
            }
            {
                harness::TestSession level{richPlayer(harness::game("Level 1"), lang, size)};
                level.step(4);
                // The tap goes to the middle of the width, 640 or 480, so it falls on the open
                // screen at both sizes.
                level.tap({static_cast<float>(size.width) / 2, 300}); // the run starts
                level.step(4);
                // Floats just below 2^31 lie 128 apart, so the largest is 2147483648 - 128. One
                // step further would no longer fit a signed 32-bit integer.
                Player::score = 2147483520.0f; // the largest 32-bit float below 2^31
                level.step();
                std::string wrong = misfit(level, "Canvas/Score Text") + misfit(level, "Canvas/Coins Text");
                EXPECT_EQ(at(level.engine(), "Canvas/Coins Text")->getComponent<Text>()->text(), "2147483647");
                // Set before the run ends, because the game-over panel takes its numbers from the
                // run as it finishes.
                Player::coinsCollected = kLargest;
                endTheRun(level);
                // Finding all ten digits shows that the score went through without rounding or an
                // exponent.
                EXPECT_NE(at(level.engine(), "Canvas/Game Over Panel/Best Score Text")->getComponent<Text>()->text().find("2147483520"),
                          std::string::npos);
                wrong += misfit(level, "Canvas/Game Over Panel/Best Score Text") +
                         misfit(level, "Canvas/Game Over Panel/Coins Collected Text");
                EXPECT_EQ(wrong, "");
            }
        }
    }
}

} // namespace
