/*
 * Turns SDL events into the engine's pointer and key events, and holds small helpers for the
 * preferred language, for frame time after the window was away, and for SDL's video driver names.
 * Pointer positions pass through the letterbox that setLayout computes, so the layout has to be
 * set before events are handled. The left mouse button and the fingers share one set of touch
 * numbers, kept in mouseDown_ and fingers_, so that no two held pointers have the same number.
 */
#include "platform/window/WindowInput.h"

#include <string>

#include <algorithm>

namespace inv {

// The window size must be in the units of SDL's mouse coordinates, as toLogical takes those
// unscaled. Call it again whenever either size changes.
void WindowInput::setLayout(int windowWidth, int windowHeight, int logicalWidth, int logicalHeight) {
    windowWidth_ = static_cast<float>(windowWidth);
    windowHeight_ = static_cast<float>(windowHeight);
    logicalWidth_ = static_cast<float>(logicalWidth);
    logicalHeight_ = static_cast<float>(logicalHeight);
    box_ = Letterbox::fit(windowWidth_, windowHeight_, logicalWidth_, logicalHeight_);
}

Vec2 WindowInput::toLogical(float windowX, float windowY) const {
    const Vec2 p = box_.toLogical({windowX, windowY});
    // A press on the bars around the picture counts at the picture's edge.
    return {clamp(p.x, 0.0f, logicalWidth_), clamp(p.y, 0.0f, logicalHeight_)};
}

bool WindowInput::idInUse(int id) const {
    if (id == 0 && mouseDown_) return true;
    for (const auto& [finger, used] : fingers_)
        if (used == id) return true;
    return false;
}

// Gives the number a finger already holds. For an unknown finger it returns -1, or with create set
// registers it: with 0 and 1 held and 0 lifted, the next finger gets 0 while the other stays 1.
int WindowInput::fingerFor(SDL_FingerID finger, bool create) {
    for (const auto& [f, id] : fingers_)
        if (f == finger) return id;
    if (!create) return -1;
    // The lowest free number, as a phone numbers its touches.
    int id = 0;
    while (idInUse(id)) ++id;
    fingers_.emplace_back(finger, id);
    return id;
}

void WindowInput::releaseFinger(SDL_FingerID finger) {
    std::erase_if(fingers_, [finger](const auto& p) { return p.first == finger; });
}

// True when the event was queued as input, false when it was ignored.
bool WindowInput::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL also reports touches as mouse events under this id; taking both would count one
        // touch twice.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
        const Vec2 p = toLogical(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            // While a finger holds 0 the press is dropped, and mouseDown_ stays false so that its
            // release is dropped too.
            if (mouseDown_ || idInUse(0)) return false;
            mouseDown_ = true;
            Input::queuePointer({PointerEvent::Kind::Down, 0, p});
        } else {
            if (!mouseDown_) return false;
            mouseDown_ = false;
            Input::queuePointer({PointerEvent::Kind::Up, 0, p});
        }
        return true;
    }
    case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
        // A hovering mouse still moves the pointer position; it only drags touch 0 while pressed.
        if (!mouseDown_ && idInUse(0)) return false;
        Input::queuePointer({PointerEvent::Kind::move, 0, toLogical(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;
        // SDL gives finger positions as fractions of the window, so 0.5 in a window 800 wide is
        // 400.
        const Vec2 p = toLogical(e.tfinger.x * windowWidth_, e.tfinger.y * windowHeight_);
        if (e.type == SDL_FINGERDOWN) {
            if (fingerFor(e.tfinger.fingerId, false) >= 0) return false;
            Input::queuePointer({PointerEvent::Kind::Down, fingerFor(e.tfinger.fingerId, true), p});
        } else {
            const int id = fingerFor(e.tfinger.fingerId, false);
            if (id < 0) return false;
            if (e.type == SDL_FINGERMOTION) {
                Input::queuePointer({PointerEvent::Kind::move, id, p});
            } else {
                Input::queuePointer({PointerEvent::Kind::Up, id, p});
                releaseFinger(e.tfinger.fingerId);
            }
        }
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // A held key repeats its down event; only the first one counts.
        if (e.key.repeat) return false;
        const Key key = keyFor(e.key.keysym.sym, e.key.keysym.scancode);
        if (key == Key::Unknown) return false;
        Input::queueKey(key, e.type == SDL_KEYDOWN);
        return true;
    }
    default: return false;
    }
}

Key WindowInput::keyFor(SDL_Keycode k, SDL_Scancode scancode) {
    // Relies on Key listing its letters, digits and function keys in SDL's order without gaps:
    // SDLK_c is Key::A + 2.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKQUOTE: return Key::BackQuote;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    default: break;
    }
    // The key left of 1 makes another character on many layouts; it is still the console key.
    if (scancode == SDL_SCANCODE_GRAVE) return Key::BackQuote;
    return Key::Unknown;
}

std::string sdlPreferredLanguage() {
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales) return "en";
    // Copied before the free, which releases the strings along with the array. Only the first,
    // most preferred locale counts, without its country.
    std::string language = locales[0].language ? locales[0].language : "";
    SDL_free(locales);
    return language.empty() ? "en" : language;
}

bool ForegroundWatch::handle(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT) return false;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        away_ = true;
        return true;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
        // Only a return from being away counts; being maximised while in view leaves the frame
        // time alone.
        if (away_) returned_ = true;
        away_ = false;
        return true;
    default:
        return false;
    }
}

double ForegroundWatch::frameSeconds(std::uint64_t now, double ticksPerSecond) {
    // The first frame after a return lasts 1/60 s, however long the absence, so the game doesn't
    // jump ahead. last_ moves on either way, and the next frame is measured normally.
    const double seconds = returned_ ? 1.0 / 60.0 : static_cast<double>(now - last_) / ticksPerSecond;
    returned_ = false;
    last_ = now;
    return seconds;
}

bool invisibleVideoDriver(const std::string& driver) { return driver == "offscreen" || driver == "dummy"; }

bool videoDriverAskedFor(const std::string& driver) {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (!asked) return false;
    // SDL takes a comma-separated list of drivers to try.
    std::string list = asked;
    // For "x11,dummy" the entries start at 0 and 4; then start becomes 10, past the size of 9, and
    // the loop ends. Names are compared whole, ignoring case.
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver.c_str()) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace inv
