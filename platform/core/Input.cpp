// The frame's touches, pointer and keys.

#include "platform/core/Input.h"

#include <array>
#include <stdexcept>

namespace inv {

namespace {
// The queues fill between frames; the queries read touches, mouse and the key arrays, which change
// only in beginFrame and reset.
struct InputState {
    std::vector<Touch> touches;
    std::vector<PointerEvent> queued, heldOver;
    std::vector<PointerEvent> applying; // the frame's events while they are applied, kept for its capacity
    std::vector<std::pair<Key, bool>> queuedKeys;
    Vec2 mouse;
    // Indexed by Key value, so a key must be below Key::Count. held lasts across frames, while
    // down and up describe one frame.
    std::array<bool, static_cast<int>(Key::Count)> held{}, down{}, up{};
};
InputState& input() {
    static InputState s;
    return s;
}

// Entries follow the order of Key, which is cast straight to an index. A name missing at the end
// would leave a null pointer that keyFromName turns into a string.
const std::array<const char*, static_cast<int>(Key::Count)> kKeyNames = {
    "Unknown", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "F1", "F2", "F3", "F4",
    "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Escape", "Space", "Return", "Backspace", "Tab",
    "BackQuote", "Up", "Down", "Left", "Right"};
} // namespace

// Case is ignored but the whole name must match: "space" gives Key::Space, and "F1" is not taken
// for "F10".
Key keyFromName(const std::string& name) {
    for (std::size_t i = 1; i < kKeyNames.size(); ++i) {
        const std::string k = kKeyNames[i];
        if (k.size() != name.size()) continue;
        bool same = true;
        for (std::size_t c = 0; c < k.size() && same; ++c)
            same = std::tolower(static_cast<unsigned char>(k[c])) == std::tolower(static_cast<unsigned char>(name[c]));
        if (same) return static_cast<Key>(i);
    }
    return Key::Unknown;
}

const char* keyName(Key key) {
    const auto i = static_cast<std::size_t>(key);
    return i < kKeyNames.size() ? kKeyNames[i] : "Unknown";
}

int Input::touchCount() { return static_cast<int>(input().touches.size()); }
const std::vector<Touch>& Input::touches() { return input().touches; }
Touch Input::getTouch(int index) {
    const auto& t = input().touches;
    if (index < 0 || index >= static_cast<int>(t.size()))
        throw std::out_of_range("no touch " + std::to_string(index) + " in this frame");
    return t[static_cast<std::size_t>(index)];
}
Vec2 Input::mousePosition() { return input().mouse; }

namespace {
// beginFrame adds a touch only when its finger has none, so the first match is the only one.
const Touch* findTouch(int id) {
    for (const Touch& t : input().touches)
        if (t.fingerId == id) return &t;
    return nullptr;
}
} // namespace

// The button number is looked up as a finger id, so button 0 reads the touch of finger 0.
bool Input::getMouseButtonDown(int button) {
    const Touch* t = findTouch(button);
    return t && t->phase == TouchPhase::Began;
}
bool Input::getMouseButton(int button) {
    const Touch* t = findTouch(button);
    return t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled;
}
bool Input::getMouseButtonUp(int button) {
    const Touch* t = findTouch(button);
    return t && t->phase == TouchPhase::Ended;
}
bool Input::getKeyDown(Key key) { return input().down[static_cast<std::size_t>(key)]; }
bool Input::getKey(Key key) { return input().held[static_cast<std::size_t>(key)]; }
bool Input::getKeyUp(Key key) { return input().up[static_cast<std::size_t>(key)]; }
bool Input::anyKeyDown() {
    for (bool d : input().down)
        if (d) return true;
    return false;
}

void Input::queuePointer(const PointerEvent& event) { input().queued.push_back(event); }
void Input::queueKey(Key key, bool down) { input().queuedKeys.push_back({key, down}); }

void Input::beginFrame() {
    InputState& s = input();
    // Last frame's ended touches go; the rest are stationary until an event says otherwise.
    std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (Touch& t : s.touches) t.phase = TouchPhase::Stationary;
    // Held-over events first, then the queued ones. The held-over list and the working list swap
    // rather than being made anew, so a tap asks the heap for nothing.
    std::vector<PointerEvent>& events = s.applying;
    events.clear();
    // After the swap heldOver is the cleared list, so events pushed to it below wait for the next
    // frame and do not disturb the loop over events.
    events.swap(s.heldOver);
    events.insert(events.end(), s.queued.begin(), s.queued.end());
    s.queued.clear();
    for (const PointerEvent& e : events) {
        // Set even by a move with no touch, so the pointer follows without a press.
        s.mouse = e.position;
        Touch* existing = nullptr;
        for (Touch& t : s.touches)
            if (t.fingerId == e.fingerId) existing = &t;
        switch (e.kind) {
        case PointerEvent::Kind::Down:
            if (existing) {
                // A second down without an up: the old touch is taken as lifted.
                existing->phase = TouchPhase::Ended;
                s.heldOver.push_back(e);
            } else {
                s.touches.push_back({e.fingerId, e.position, TouchPhase::Began});
            }
            break;
        case PointerEvent::Kind::move:
            if (existing) {
                existing->position = e.position;
                // Began survives a move, or the press would go unseen: a down at (10,10) and a
                // move to (12,10) in one frame leave one Began touch at (12,10).
                if (existing->phase != TouchPhase::Began) existing->phase = TouchPhase::Moved;
            }
            break;
        case PointerEvent::Kind::Up:
            if (!existing) break;
            // For a down and an up in frame 1, the touch stays Began; in frame 2 it turns
            // Stationary, then the replayed up ends it at the up's position; frame 3 erases it.
            if (existing->phase == TouchPhase::Began) {
                s.heldOver.push_back(e); // seen as began this frame, ended the next
            } else {
                existing->position = e.position;
                existing->phase = TouchPhase::Ended;
            }
            break;
        }
    }
    s.down.fill(false);
    s.up.fill(false);
    // Events run in order against held, so a repeated down for a held key sets nothing. A press
    // and release in one frame set both down and up and leave held false.
    for (const auto& [key, isDown] : s.queuedKeys) {
        const auto i = static_cast<std::size_t>(key);
        if (isDown && !s.held[i]) s.down[i] = true;
        if (!isDown && s.held[i]) s.up[i] = true;
        s.held[i] = isDown;
    }
    s.queuedKeys.clear();
}

// Drops queued and held-over events too; held keys are forgotten without up being set.
void Input::reset() { input() = InputState{}; }

} // namespace inv
