// The window's SDL events as the game sees them: one pointer stream from mouse
// and touches, through the letterbox, without SDL's synthetic duplicates.

#include "platform/core/Input.h"
#include "platform/window/WindowInput.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace inv;

namespace {

// Fills only the union member that belongs to the type: motion events get e.motion and ignore the
// button argument, while down and up events get e.button. A which of SDL_TOUCH_MOUSEID marks the
// mouse copy that SDL makes of a touch.
SDL_Event mouse(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.which = which;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// SDL gives finger positions as fractions of the window, so 0.25 of a 1920-pixel width is pixel
// 480. The default device only has to differ from SDL_MOUSE_TOUCHID, which marks touches that SDL
// makes from the mouse.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Without a scancode the event carries SDL_SCANCODE_UNKNOWN, so handle() has to map it by keycode
// alone.
SDL_Event key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    return e;
}

// Entries keep the order of Input::touches() and each ends in a space, so the expected strings
// below depend on both.
std::string touchesNow() {
    std::ostringstream out;
    for (const Touch& t : Input::touches()) {
        const char* phase = t.phase == TouchPhase::Began ? "began" : t.phase == TouchPhase::Moved ? "moved"
                          : t.phase == TouchPhase::Ended ? "ended" : "held";
        out << t.fingerId << ":" << phase << "@" << t.position.x << "," << t.position.y << " ";
    }
    return out.str();
}

TEST(WindowInput, MouseAndTouchesShareOnePointerStreamThroughTheLetterbox) {
    Input::reset();
    WindowInput in;
    // A 16:10 window around the 16:9 screen: scale 1.5, bars of 60 pixels above and below.
    in.setLayout(1920, 1200, 1280, 720);
    struct Frame {
        std::vector<SDL_Event> events;
        std::string touches;
    };
    // The rows are one continuous story and cannot be reordered. A window point maps to ((x /
    // 1.5), (y - 60) / 1.5): 960,600 gives 640,360, and the corner 1920,1200 gives y 760, held to
    // 720. The mouse has id 0 and finger 42 gets 1. Once the mouse is up, finger 43 takes the free
    // 0 but is listed after 1. The lift of finger 99, which never went down, adds nothing.
    const std::vector<Frame> frames = {
        {{mouse(SDL_MOUSEMOTION, 300, 300)}, ""}, // hovering moves the pointer only
        {{mouse(SDL_MOUSEBUTTONDOWN, 960, 600), mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)},
         "0:began@640,360 "},
        {{finger(SDL_FINGERDOWN, 42, 0.25f, 0.5f), mouse(SDL_MOUSEMOTION, 100, 600, SDL_TOUCH_MOUSEID)},
         "0:held@640,360 1:began@320,360 "},
        {{mouse(SDL_MOUSEMOTION, 1920, 1200), finger(SDL_FINGERMOTION, 42, 0.25f, 0.05f)},
         "0:moved@1280,720 1:moved@320,0 "},
        {{mouse(SDL_MOUSEBUTTONUP, 1920, 1200), mouse(SDL_MOUSEBUTTONDOWN, 5, 5, 0, SDL_BUTTON_RIGHT)},
         "0:ended@1280,720 1:held@320,0 "},
        {{finger(SDL_FINGERDOWN, 43, 0.75f, 0.5f)}, "1:held@320,0 0:began@960,360 "},
        {{finger(SDL_FINGERUP, 42, 0.25f, 0.5f), finger(SDL_FINGERUP, 99, 0.5f, 0.5f)},
         "1:ended@320,360 0:held@960,360 "},
    };
    int n = 0;
    for (const Frame& f : frames) {
        ++n;
        // Every event of the row goes in before beginFrame(), which turns them into the touches
        // and phases of one frame.
        for (const SDL_Event& e : f.events) in.handle(e);
        Input::beginFrame();
        EXPECT_EQ(touchesNow(), f.touches) << "frame " << n;
        // Hovering leaves the touch list empty, so the pointer is checked directly: 300 / 1.5 is
        // 200 and (300 - 60) / 1.5 is 160.
        if (n == 1) {
            EXPECT_EQ(Input::mousePosition(), Vec2(200, 160));
        }
    }
    // Input is shared by the whole process; a touch still held here would show up in the next
    // test.
    Input::reset();
}

TEST(WindowInput, KeysMapToTheGamesKeysWithoutRepeats) {
    Input::reset();
    WindowInput in;
    EXPECT_TRUE(in.handle(key(SDL_KEYDOWN, SDLK_a)));
    EXPECT_TRUE(in.handle(key(SDL_KEYDOWN, SDLK_F1)));
    EXPECT_TRUE(in.handle(key(SDL_KEYDOWN, SDLK_KP_ENTER)));
    // A repeat and an unmapped key both report false, meaning the event was not used.
    EXPECT_FALSE(in.handle(key(SDL_KEYDOWN, SDLK_a, 1)));
    EXPECT_FALSE(in.handle(key(SDL_KEYDOWN, SDLK_CAPSLOCK)));
    Input::beginFrame();
    EXPECT_TRUE(Input::getKeyDown(Key::A));
    EXPECT_TRUE(Input::getKeyDown(Key::F1));
    EXPECT_TRUE(Input::getKeyDown(Key::Return));
    in.handle(key(SDL_KEYUP, SDLK_a));
    Input::beginFrame();
    EXPECT_TRUE(Input::getKeyUp(Key::A));
    // F1 had no key-up event, so it is still held two frames after its press.
    EXPECT_TRUE(Input::getKey(Key::F1));

    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        Key expected;
    };
    // keyFor() needs no window or Input state, so the pairs are checked directly. The caret case
    // passes only if the scancode counts as well as the keycode.
    for (Case c : {Case{SDLK_z, SDL_SCANCODE_Z, Key::Z}, Case{SDLK_0, SDL_SCANCODE_0, Key::Num0},
                   Case{SDLK_9, SDL_SCANCODE_9, Key::Num9}, Case{SDLK_F12, SDL_SCANCODE_F12, Key::F12},
                   Case{SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, Key::BackQuote},
                   // A layout where the key left of 1 makes another character is still the console key.
                   Case{SDLK_CARET, SDL_SCANCODE_GRAVE, Key::BackQuote}, Case{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, Key::Escape},
                   Case{SDLK_LEFT, SDL_SCANCODE_LEFT, Key::Left}, Case{SDLK_SPACE, SDL_SCANCODE_SPACE, Key::Space}})
        EXPECT_EQ(WindowInput::keyFor(c.sym, c.scancode), c.expected) << SDL_GetKeyName(c.sym);
    Input::reset();
}

} // namespace
