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

// The device's preferred language from SDL ("en" when it gives none).
std::string sdlPreferredLanguage();

} // namespace inv
