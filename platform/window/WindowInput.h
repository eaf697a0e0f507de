#pragma once
// Engine-internal: turns the window's SDL events into the game's input events
// (Input::queuePointer / queueKey). Touches and the mouse share one pointer
// stream: the left mouse button is touch 0, SDL's synthetic duplicates (mouse
// events made from touches, touches made from the mouse) are dropped, and
// window positions are mapped through the letterbox to logical screen pixels,
// clamped to the screen.

#include "platform/core/Input.h"
#include "platform/render/SdlRenderer.h"

#include <SDL.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace inv {

class WindowInput {
public:
    // The window's size in window coordinates (what mouse events use) and the logical screen.
    void setLayout(int windowWidth, int windowHeight, int logicalWidth, int logicalHeight);
    // Queues what the event means to the game; false when it is not input (or is dropped).
    bool handle(const SDL_Event& event);
    Vec2 toLogical(float windowX, float windowY) const;

    static Key keyFor(SDL_Keycode key, SDL_Scancode scancode);

private:
    int fingerFor(SDL_FingerID finger, bool create);
    void releaseFinger(SDL_FingerID finger);
    bool idInUse(int id) const;

    Letterbox box_;
    float windowWidth_ = 1280, windowHeight_ = 720;
    float logicalWidth_ = 1280, logicalHeight_ = 720;
    bool mouseDown_ = false;
    std::vector<std::pair<SDL_FingerID, int>> fingers_;
};

// Whether the game is in the foreground. A phone stops a game sent to the background; so does
// the window while it is minimised or hidden: no frames, sound held, and the first frame back
// lasts one ordinary frame however long the window was away.
class ForegroundWatch {
public:
    // The window events that send the game away and bring it back; false for any other event.
    bool handle(const SDL_Event& event);
    bool away() const { return away_; }
    // Seconds the frame that starts at `now` (performance-counter ticks) lasts.
    double frameSeconds(std::uint64_t now, double ticksPerSecond);

private:
    bool away_ = false;
    bool returned_ = true; // the very first frame counts as one ordinary frame too
    std::uint64_t last_ = 0;
};

// SDL's offscreen and dummy video drivers open "windows" that no one sees: taken only when the
// user names them in SDL_VIDEODRIVER, never as SDL's fallback when there is no display.
bool invisibleVideoDriver(const std::string& driver);
bool videoDriverAskedFor(const std::string& driver);

// The device's preferred language from SDL ("en" when it gives none).
std::string sdlPreferredLanguage();

} // namespace inv
