#pragma once
// Touches, the pointer and the keyboard, as the game sees them in one frame.
// Events come from the window (SDL touch and mouse merged, a mouse button being
// touch 0) or from the headless runner's input script; both feed them here
// before the frame starts. Screen positions are pixels of the game's logical
// screen, origin at the top left, y down.

#include "platform/core/Math.h"

#include <string>
#include <vector>

namespace inv {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    TouchPhase phase = TouchPhase::Began;
};

enum class Key {
    Unknown,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Space, Return, Backspace, Tab, BackQuote, Up, Down, Left, Right,
    Count
};

// "A", "F1", "Space", "Escape", "Return", "BackQuote", "Up", "0", ...; Unknown for other names.
Key keyFromName(const std::string& name);
const char* keyName(Key key);

struct PointerEvent {
    enum class Kind { Down, move, Up };
    Kind kind = Kind::Down;
    int fingerId = 0;
    Vec2 position;
};

class Input {
public:
    static int touchCount();
    static Touch getTouch(int index); // throws std::out_of_range for a bad index
    static const std::vector<Touch>& touches();
    static Vec2 mousePosition();
    static bool getMouseButtonDown(int button);
    static bool getMouseButton(int button);
    static bool getMouseButtonUp(int button);
    static bool getKeyDown(Key key);
    static bool getKey(Key key);
    static bool getKeyUp(Key key);
    static bool anyKeyDown();

    // Feeding, before a frame.
    static void queuePointer(const PointerEvent& event);
    static void queueKey(Key key, bool down);
    // Applies the queued events: phases of last frame's touches advance, ended
    // touches go, new ones begin. An up for a touch that began in this same
    // frame is held over to the next, so even the shortest tap is seen as began.
    static void beginFrame();
    static void reset();
};

} // namespace inv
