/*
 * Plays a timed overlay in place of a video and records how each request ended. A request adds a
 * record and, if nothing stands in its way, builds the overlay and sets its end time; the
 * per-frame step then updates the countdown until it runs out. Skipping and scene unloading end it
 * earlier. These endings all go through close(), which writes the outcome into the record at
 * showingIndex_. A non-negative index is what counts as showing, so only one advert runs at a
 * time.
 */
#include "platform/services/Adverts.h"

#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Time.h"
#include "platform/render/Graphics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace inv {

namespace {

constexpr float kDefaultLength = 5.0f;
constexpr float kLongestLength = 120.0f;

// The comparison is exact: a value of "True" or "yes" counts as false.
bool flag(const std::string& key) {
    const std::string v = Settings::getString(key, "false");
    return v == "true" || v == "1";
}

double advertLength() {
    const float s = Settings::getFloat("adverts.lengthSeconds", kDefaultLength);
    // A length that is no sensible number plays the usual length rather than forever or not at all.
    if (!std::isfinite(s) || s < 0) return kDefaultLength;
    // A setting of 600 plays for 120 seconds. Zero is let through, and such an advert counts as
    // watched at the next beginFrame().
    return std::min(s, kLongestLength);
}

Text& label(Engine& e, Transform& parent, const std::string& name, const std::string& text, Vec2 position, Vec2 size,
            int fontSize, bool bold) {
    SceneObject& o = e.createObject(name, &parent);
    LayoutRect::addTo(o, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
    auto& t = o.addComponent<Text>();
    t.fontSize = fontSize;
    t.bold = bold;
    t.alignment = Text::Alignment::MiddleCenter;
    t.color = Color::white();
    // The text takes no touches itself, so a press on the skip label is left to the button's image
    // behind it.
    t.raycastTarget = false;
    t.setText(text);
    return t;
}

std::string countdownText(int seconds) { return "Reward in " + std::to_string(seconds); }

} // namespace

const char* advertOutcomeName(AdvertOutcome outcome) {
    switch (outcome) {
    case AdvertOutcome::Showing: return "showing";
    case AdvertOutcome::Watched: return "watched";
    case AdvertOutcome::Skipped: return "skipped";
    case AdvertOutcome::Failed: return "failed";
    case AdvertOutcome::NotInitialised: return "not initialised";
    case AdvertOutcome::Interrupted: return "interrupted";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "failed";
}

AdvertService& AdvertService::current() {
    AdvertService* a = Engine::current().module<AdvertService>();
    if (!a) throw std::logic_error("no advertising service in this engine");
    return *a;
}

// The first call that succeeds settles the identifier and the mode; later ones change nothing. A
// call turned away by the setting or by an empty identifier leaves the service as it was, so
// initialising can be tried again.
void AdvertService::initialize(const std::string& gameId, bool testMode) {
    if (initialised_) return;
    if (flag("adverts.neverInitialise")) return; // as a service that never answers its start-up
    if (gameId.empty()) {
        Log::warning("adverts: no game identifier; the advertising service stays off");
        return;
    }
    gameId_ = gameId;
    testMode_ = testMode;
    initialised_ = true;
}

void AdvertService::show(const std::string& placement) {
    // Refused requests are recorded too. The checks run in order, so an uninitialised service
    // reports NotInitialised even when "adverts.failToShow" is set. A request made during another
    // advert gets its own Failed record and returns before it can touch the running one's index,
    // end time or overlay.
    AdvertShow record{placement, AdvertOutcome::Showing, Time::frameCount()};
    if (!initialised_) record.outcome = AdvertOutcome::NotInitialised;
    else if (flag("adverts.failToShow")) record.outcome = AdvertOutcome::Failed;
    else if (isShowing()) record.outcome = AdvertOutcome::Failed; // one at a time
    shows_.push_back(record);
    if (record.outcome != AdvertOutcome::Showing) return;
    // An index stays valid when shows_ grows; a pointer to the record would not, and a refused
    // request can add to the vector while this advert is on screen.
    showingIndex_ = static_cast<int>(shows_.size()) - 1;
    const double length = advertLength();
    endsAt_ = Time::unscaledTime() + length;

    Engine& e = Engine::current();
    SceneObject& root = e.createObject("Advert Overlay");
    root.addComponent<Canvas>().sortingOrder = 2000; // over every canvas of the game and the leaderboard
    // The other objects are created beneath this root, so close() has just one object to destroy.
    overlay_ = &root;

    // The backdrop is a raycast target over the whole screen: no touch reaches the game below.
    SceneObject& backdrop = e.createObject("Backdrop", &root.transform());
    LayoutRect::addTo(backdrop, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    backdrop.addComponent<Image>().color = {0.02f, 0.02f, 0.05f, 1};

    SceneObject& screen = e.createObject("Video", &root.transform());
    LayoutRect::addTo(screen, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 20}, {760, 430});
    auto& screenImage = screen.addComponent<Image>();
    screenImage.color = {0.16f, 0.2f, 0.32f, 1};
    screenImage.raycastTarget = false;

    // The icon is optional: when the texture can't be loaded the overlay goes up without it.
    if (auto texture = Texture::load("Sprites/Icon Video")) {
        SceneObject& icon = e.createObject("Icon", &screen.transform());
        LayoutRect::addTo(icon, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 70}, {120, 120});
        auto& image = icon.addComponent<Image>();
        image.sprite = Sprite::create(texture, Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
                                      Vec2{0.5f, 0.5f}, 100.0f);
        image.raycastTarget = false;
    }
    label(e, screen.transform(), "Title", "Advertisement", {0, -40}, {700, 60}, 44, true);
    label(e, screen.transform(), "Placement", placement, {0, -95}, {700, 40}, 24, false);
    // Rounding up makes a length of 4.2 seconds start at "Reward in 5", and keeps the text from
    // reading 0 while time is left.
    shownSeconds_ = static_cast<int>(std::ceil(length));
    countdown_ = &label(e, screen.transform(), "Countdown", countdownText(shownSeconds_), {0, -160}, {700, 50}, 32, false);

    SceneObject& skipButton = e.createObject("Skip Button", &root.transform());
    LayoutRect::addTo(skipButton, {1, 0}, {1, 0}, {-140, 70}, {200, 72});
    skipButton.addComponent<Image>().color = {0.85f, 0.85f, 0.9f, 1};
    skipButton.addComponent<Button>().onClick.addListener([this] { skip(); });
    Text& skipText = label(e, skipButton.transform(), "Skip Text", "Skip", {0, 0}, {200, 72}, 30, true);
    skipText.color = {0.05f, 0.05f, 0.1f, 1};
}

// Clamped because the end time can pass before beginFrame() gets to close the advert.
double AdvertService::secondsLeft() const { return isShowing() ? std::max(0.0, endsAt_ - Time::unscaledTime()) : 0.0; }

void AdvertService::skip() {
    if (isShowing()) close(AdvertOutcome::Skipped);
}

// The index is cleared before the overlay is destroyed, so isShowing() is already false for
// whatever runs from then on. The overlay may be gone by now, hence the check.
void AdvertService::close(AdvertOutcome outcome) {
    if (showingIndex_ >= 0) shows_[static_cast<std::size_t>(showingIndex_)].outcome = outcome;
    showingIndex_ = -1;
    if (SceneObject* o = overlay_.get()) destroy(o);
    overlay_ = nullptr;
    countdown_ = nullptr;
}

void AdvertService::beginFrame() {
    if (!isShowing()) return;
    const double left = endsAt_ - Time::unscaledTime();
    // The small tolerance absorbs rounding in the subtraction. Without it a remainder of a
    // billionth of a second would round up and show "Reward in 1" for one more frame.
    if (left <= 1e-6) {
        close(AdvertOutcome::Watched);
        return;
    }
    const int seconds = static_cast<int>(std::ceil(left));
    // The text is set only when the whole second changes, not on each frame.
    if (seconds != shownSeconds_) {
        shownSeconds_ = seconds;
        if (Text* t = countdown_.get()) t->setText(countdownText(seconds));
    }
}

void AdvertService::sceneUnloading() {
    // The overlay went with the old scene.
    if (isShowing()) close(AdvertOutcome::Interrupted);
}

// Lists the requests in the order they were made, including those that never reached the screen.
void AdvertService::reportState(Json& state) const {
    Json shows = Json::array();
    for (const AdvertShow& s : shows_)
        shows.push_back({{"placement", s.placement}, {"outcome", advertOutcomeName(s.outcome)}, {"frame", s.frame}});
    state["adverts"] = {{"initialised", initialised_}, {"showing", isShowing()}, {"shows", std::move(shows)}};
}

// Called once by the subsystem's registration.
void registerAdvertModule() { Engine::registerModuleFactory(41, [](Engine&) { return std::make_unique<AdvertService>(); }); }

} // namespace inv
