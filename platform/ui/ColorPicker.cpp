/*
 * Keeps one colour in two forms, each recomputed from the other, and ties sliders and a two-axis
 * box to it through events. A move of a control goes into assign or assignSaturationValue, which
 * updates the other form and then announces. The announcement comes back to the listening
 * controls, which copy the picker's state. An assignment equal to the stored value returns before
 * announcing, and the box follows without notifying, which lets this round trip settle. Listeners
 * are added in onStart, and onDestroy removes those on the picker that was listened to.
 */
#include "platform/core/FieldReflection.h"
#include "platform/ui/ColorPicker.h"

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace inv {

// The hue circle is cut into six sectors; f is the position inside one, p the lowest component,
// and q and t the falling and rising ones. Hue 0.25, saturation 1, value 0.8 gives scaled 1.5,
// sector 1, f 0.5, p 0 and q 0.4, so {0.4, 0.8, 0}. Alpha is passed through unclamped.
Color colorFromHsv(float h, float s, float v, float a) {
    h = clamp01(h);
    s = clamp01(s);
    v = clamp01(v);
    // Hue 1 is the same red as hue 0. Unfolded it would give 6, land in the default case with f 0
    // and come out as {v, p, v}, a magenta.
    const float scaled = (h >= 1 ? 0 : h) * 6;
    const int sector = static_cast<int>(std::floor(scaled));
    const float f = scaled - static_cast<float>(sector);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return {v, t, p, a};
    case 1: return {q, v, p, a};
    case 2: return {p, v, t, a};
    case 3: return {p, q, v, a};
    case 4: return {t, p, v, a};
    default: return {v, p, q, a};
    }
}

namespace {

const std::pair<const char*, ColorChannel> kChannelNames[] = {
    {"Red", ColorChannel::Red},   {"Green", ColorChannel::Green},           {"Blue", ColorChannel::Blue},
    {"Alpha", ColorChannel::Alpha}, {"Hue", ColorChannel::Hue},           {"Saturation", ColorChannel::Saturation},
    {"Value", ColorChannel::Value}};

// Both infinities become 0, so positive infinity does not end up as 1. A NaN must not reach the
// fields: it never equals itself, so the "unchanged" tests would let every assignment announce.
float finite01(float v) { return std::isfinite(v) ? clamp01(v) : 0.0f; }

} // namespace

// ---- the picker ---------------------------------------------------------------------------------

float ColorPicker::channel(ColorChannel c) const {
    switch (c) {
    case ColorChannel::Red: return r_;
    case ColorChannel::Green: return g_;
    case ColorChannel::Blue: return b_;
    case ColorChannel::Alpha: return a_;
    case ColorChannel::Hue: return h_;
    case ColorChannel::Saturation: return s_;
    case ColorChannel::Value: return v_;
    }
    // Reached only when c holds a number that is none of the enumerators.
    return 0;
}

// Example: (0.2, 0.6, 0.4) has mx 0.6 and d 0.4, so value 0.6 and saturation 0.67. Green is
// largest, so the hue is (2 + 0.2 / 0.4) / 6, about 0.417.
void ColorPicker::takeRgb() {
    const float mx = std::max({r_, g_, b_}), mn = std::min({r_, g_, b_});
    const float d = mx - mn;
    v_ = mx;
    // Grey has no hue and black no saturation: keep them where they were, so a slider to black
    // and back does not throw the player's hue away.
    if (mx > 0) s_ = d / mx;
    if (d > 0) {
        float h;
        if (mx == r_) h = (g_ - b_) / d;
        else if (mx == g_) h = 2 + (b_ - r_) / d;
        else h = 4 + (r_ - g_) / d;
        h /= 6;
        // Red largest with more blue than green gives a negative angle: (1, 0, 0.5) yields -0.083,
        // which wraps to 0.917.
        if (h < 0) h += 1;
        h_ = h;
    }
}

// Leaves hue, saturation and value as they are instead of deriving them again, so a hue set while
// the saturation is 0 survives although red, green and blue cannot express it.
void ColorPicker::takeHsv() {
    const Color c = colorFromHsv(h_, s_, v_, a_);
    r_ = c.r;
    g_ = c.g;
    b_ = c.b;
}

void ColorPicker::announce() {
    Log::info("Sent Event");
    // The local copy is what runs, so a handler that reassigns the member does not replace the
    // event being invoked. Events carry no colour; listeners read the picker, and after a nested
    // change they see the newest state.
    const Event colour = onValueChanged;
    Engine::callHandler(*this, "onValueChanged", [&] { colour.invoke(); });
    const Event hsv = onHsvChanged;
    Engine::callHandler(*this, "onHsvChanged", [&] { hsv.invoke(); });
}

void ColorPicker::assign(ColorChannel c, float value) {
    value = finite01(value);
    // Compared after clamping, so assigning 3 to a red of 1 is no change. A new hue on a grey does
    // announce, though red, green and blue stay equal.
    if (channel(c) == value) return;
    switch (c) {
    case ColorChannel::Red: r_ = value; takeRgb(); break;
    case ColorChannel::Green: g_ = value; takeRgb(); break;
    case ColorChannel::Blue: b_ = value; takeRgb(); break;
    // Alpha takes part in neither conversion, so nothing else needs recomputing.
    case ColorChannel::Alpha: a_ = value; break;
    case ColorChannel::Hue: h_ = value; takeHsv(); break;
    case ColorChannel::Saturation: s_ = value; takeHsv(); break;
    case ColorChannel::Value: v_ = value; takeHsv(); break;
    }
    announce();
}

// Two separate assign calls would announce twice, the first time with the new saturation beside
// the old value.
void ColorPicker::assignSaturationValue(float s, float v) {
    s = finite01(s);
    v = finite01(v);
    if (s == s_ && v == v_) return;
    s_ = s;
    v_ = v;
    takeHsv();
    announce();
}

void ColorPicker::setColor(Color c) {
    const Color next{finite01(c.r), finite01(c.g), finite01(c.b), finite01(c.a)};
    // An equal colour returns before takeRgb, so the hue and saturation held for a grey or black
    // stay untouched.
    if (next == color()) return;
    r_ = next.r;
    g_ = next.g;
    b_ = next.b;
    a_ = next.a;
    takeRgb();
    announce();
}

// Unconditional, unlike the setters. It reaches listeners added by then; a control that starts
// later is not called by it.
void ColorPicker::onStart() { announce(); }

void ColorPicker::describe(ComponentTypeBuilder<ColorPicker>& type) {
    type.customField(
            "color",
            [](ColorPicker& p, const Json& j, LoadContext& ctx) {
                Color c;
                FieldOps<Color>::load(c, j, ctx);
                // Written straight to the fields and not through setColor, so loading announces
                // nothing; onStart does that later.
                p.r_ = finite01(c.r);
                p.g_ = finite01(c.g);
                p.b_ = finite01(c.b);
                p.a_ = finite01(c.a);
                p.takeRgb();
            },
            [](ColorPicker& d, const ColorPicker& s, CloneContext&) {
                // Hue and saturation are copied too, because they cannot be worked out again from
                // a grey or black.
                d.r_ = s.r_, d.g_ = s.g_, d.b_ = s.b_, d.a_ = s.a_, d.h_ = s.h_, d.s_ = s.s_, d.v_ = s.v_;
            })
        .field("onValueChanged", &ColorPicker::onValueChanged)
        .field("onHsvChanged", &ColorPicker::onHsvChanged);
}

// ---- channel sliders ----------------------------------------------------------------------------

void ColorSlider::onStart() {
    slider_ = getComponent<Slider>();
    // Both checks come before the first addListener, so a throw leaves nothing registered.
    if (!slider_) throw std::runtime_error("a colour slider needs a Slider on '" + sceneObject().name() + "'");
    ColorPicker* p = picker.get();
    if (!p) throw std::runtime_error("the colour slider '" + sceneObject().name() + "' has no picker");
    // The listeners hold a Ref and test it on each call, so one that is called after this slider
    // is gone does nothing.
    Ref<ColorSlider> self = this;
    valueListener_ = slider_->onValueChanged.addListener([self](float) {
        if (ColorSlider* s = self.get()) s->changed();
    });
    colorListener_ = p->onValueChanged.addListener([self] {
        if (ColorSlider* s = self.get()) s->followColor();
    });
    hsvListener_ = p->onHsvChanged.addListener([self] {
        if (ColorSlider* s = self.get()) s->followHsv();
    });
    // The public picker field may be pointed elsewhere later; onDestroy has to remove the
    // listeners from the picker that got them.
    listenedPicker_ = p;
    // Done after the listeners are in place, so a change the slider reports here reaches the
    // picker through changed().
    if (channel == ColorChannel::Hue) {
        const float stored = storeKey.empty() ? 0.0f : Prefs::getFloat(storeKey, 0.0f);
        // A stored 1.7 becomes 1, and a stored NaN or infinity becomes 0.
        slider_->setNormalizedValue(std::isfinite(stored) ? clamp01(stored) : 0.0f);
    }
}

void ColorSlider::onDestroy() {
    if (ColorPicker* p = listenedPicker_.get()) {
        p->onValueChanged.removeListener(colorListener_);
        p->onHsvChanged.removeListener(hsvListener_);
    }
}

void ColorSlider::changed() {
    if (!slider_) return;
    // The fraction is used and not the raw value: 51 on a slider from 0 to 255 assigns 0.2. It is
    // stored even when there is no picker.
    const float v = slider_->normalizedValue();
    if (ColorPicker* p = picker.get()) p->assign(channel, v);
    if (!storeKey.empty()) Prefs::setFloat(storeKey, v);
}

void ColorSlider::followColor() {
    if (!slider_) return;
    // These three wait for onHsvChanged, which announce() sends right after; following here too
    // would move them twice per change.
    if (channel == ColorChannel::Hue || channel == ColorChannel::Saturation || channel == ColorChannel::Value) return;
    if (ColorPicker* p = picker.get()) slider_->setNormalizedValue(p->channel(channel));
}

void ColorSlider::followHsv() {
    if (!slider_) return;
    ColorPicker* p = picker.get();
    if (!p) return;
    switch (channel) {
    case ColorChannel::Hue: Log::info("Changing Hue"); break;
    case ColorChannel::Saturation: Log::info("Changing Saturation"); break;
    case ColorChannel::Value: Log::info("Changing Value"); break;
    // Red, green, blue and alpha were already moved by followColor.
    default: return;
    }
    slider_->setNormalizedValue(p->channel(channel));
}

void ColorSlider::describe(ComponentTypeBuilder<ColorSlider>& type) {
    type.field("picker", &ColorSlider::picker)
        .customField(
            "channel",
            [](ColorSlider& s, const Json& j, LoadContext&) {
                if (j.is_string())
                    for (const auto& [name, c] : kChannelNames)
                        if (j.get<std::string>() == name) {
                            s.channel = c;
                            return;
                        }
                // Reached by non-strings and by unknown names alike. The match is exact, so "hue"
                // is refused.
                throw FieldError("expected a colour channel such as \"Hue\", found " + j.dump());
            },
            [](ColorSlider& d, const ColorSlider& s, CloneContext&) { d.channel = s.channel; })
        .field("storeKey", &ColorSlider::storeKey);
}

// ---- the saturation/value box -------------------------------------------------------------------

std::string formatBoxValue(float x, float y) {
    // Appended in place: g++ 12 warns (-Wrestrict, wrongly) about "(" + std::string&& in Release.
    std::string out = "(";
    auto appendTwoDecimals = [&out](float v) {
        // Room enough for any finite float: the largest has 39 digits before the point, plus a
        // sign, the point and two decimals.
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 2);
        if (ec == std::errc()) out.append(buf, end);
        else out += "0.00";
    };
    appendTwoDecimals(x);
    out += ", ";
    appendTwoDecimals(y);
    out += ')';
    return out;
}

float BoxSlider::fraction(float value) const {
    // A range of no width would divide by zero. A reversed range still works: from 1 down to 0,
    // the value 0.25 is at 0.75.
    if (std::fabs(max_ - min_) < 1e-6f) return 0;
    return clamp01((value - min_) / (max_ - min_));
}

// Values and handle are updated before anyone is told, so handlers read the new state. The picker
// comes last and gets fractions, not raw values; its announcement returns through followPicker
// with notify off, which ends the loop.
void BoxSlider::setValues(float x, float y, bool notify) {
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    updateVisuals();
    if (!notify) return;
    const Event event = onValueChanged;
    Engine::callHandler(*this, "onValueChanged", [&] { event.invoke(); });
    if (ColorPicker* p = picker.get()) p->assignSaturationValue(positionX(), positionY());
}

// The fraction is clamped before it is spread over the range: 0.25 in 10 to 20 stores 12.5. The
// other axis is passed on unchanged.
void BoxSlider::setPositionX(float t) { setValues(lerp(min_, max_, finite01(t)), y_, true); }
void BoxSlider::setPositionY(float t) { setValues(x_, lerp(min_, max_, finite01(t)), true); }

// Between the two steps, listeners see the new x with the old y.
void BoxSlider::UpdateColor(float x, float y) {
    setPositionX(x);
    setPositionY(y);
}

void BoxSlider::updateVisuals() {
    if (LayoutRect* handle = handleRect.get()) {
        const Vec2 at{positionX(), positionY()};
        handle->anchorMin = at;
        handle->anchorMax = at;
    }
}

void BoxSlider::followPicker() {
    ColorPicker* p = picker.get();
    if (!p) return;
    setValues(lerp(min_, max_, p->saturation()), lerp(min_, max_, p->value()), false);
    // Outside setValues, which returns early on equal values, so a change of hue alone still
    // recolours the image.
    if (Image* image = getComponent<Image>()) image->color = colorFromHsv(p->hue(), 1, 1);
}

void BoxSlider::onEnable() {
    Selectable::onEnable();
    // Loading writes the values without moving the handle, so it is placed here.
    updateVisuals();
}

void BoxSlider::onStart() {
    ColorPicker* p = picker.get();
    // The picker is optional here: without one the box still works and raises its own event.
    if (!p) return;
    Ref<BoxSlider> self = this;
    hsvListener_ = p->onHsvChanged.addListener([self] {
        if (BoxSlider* b = self.get()) b->followPicker();
    });
    listenedPicker_ = p;
}

void BoxSlider::onDestroy() {
    if (ColorPicker* p = listenedPicker_.get()) p->onHsvChanged.removeListener(hsvListener_);
}

void BoxSlider::dragTo(const PointerEventData& data) {
    const UiPlacement pl = ui::placementOf(sceneObject());
    if (!pl.valid) return;
    const Rect& r = pl.local;
    const float det = pl.toCanvas.a * pl.toCanvas.d - pl.toCanvas.b * pl.toCanvas.c;
    // A zero determinant has no inverse, and an empty rectangle would divide by zero. The negated
    // comparisons also reject NaN sizes.
    if (!(r.width > 0) || !(r.height > 0) || det == 0.0f) return;
    const Vec2 local = pl.toCanvas.inverse().apply(Vec3(ui::screenToCanvas(data.position))).xy();
    // With the left edge at -50, a width of 200 and the pointer at 0, the fraction is 0.25;
    // grabbed 10 right of the handle's origin it is 0.2.
    const float fx = clamp01((local.x - r.x - grabOffset_.x) / r.width);
    const float fy = clamp01((local.y - r.y - grabOffset_.y) / r.height);
    setPositionX(fx);
    setPositionY(fy);
    // The fractions are stored, not the values inside the range.
    if (!storeKey.empty()) Prefs::setString(storeKey, formatBoxValue(fx, fy));
}

void BoxSlider::onPointerDown(PointerEventData& data) {
    if (!isActiveAndEnabled() || !isInteractable()) return;
    Selectable::onPointerDown(data);
    // Cleared on every press, or the offset of an earlier grab would shift a press beside the
    // handle.
    grabOffset_ = {0, 0};
    LayoutRect* handle = handleRect.get();
    Vec2 local;
    if (handle && handle->containsScreenPoint(data.position) && handle->screenPointToLocal(data.position, local)) {
        grabOffset_ = local; // the handle stays where it was grabbed
        return;
    }
    dragTo(data);
}

void BoxSlider::onDrag(PointerEventData& data) {
    // Tested again because the box may have been disabled since the press.
    if (isActiveAndEnabled() && isInteractable()) dragTo(data);
}

// press() sets the flag to true before this call, so it has to be cleared anew on every press.
void BoxSlider::onInitializePotentialDrag(PointerEventData& data) { data.useDragThreshold = false; }

void BoxSlider::describe(ComponentTypeBuilder<BoxSlider>& type) {
    // The four numbers below are loaded as they are, without clamping, so the order in which they
    // arrive does not matter.
    type.inherit<Selectable>()
        .field("picker", &BoxSlider::picker)
        .field("handleRect", &BoxSlider::handleRect)
        .field("storeKey", &BoxSlider::storeKey)
        .field("onValueChanged", &BoxSlider::onValueChanged)
        .customField(
            "minValue", [](BoxSlider& b, const Json& j, LoadContext&) { b.min_ = jsonNumber(j, "minValue"); },
            [](BoxSlider& d, const BoxSlider& s, CloneContext&) { d.min_ = s.min_; })
        .customField(
            "maxValue", [](BoxSlider& b, const Json& j, LoadContext&) { b.max_ = jsonNumber(j, "maxValue"); },
            [](BoxSlider& d, const BoxSlider& s, CloneContext&) { d.max_ = s.max_; })
        .customField(
            "valueX", [](BoxSlider& b, const Json& j, LoadContext&) { b.x_ = jsonNumber(j, "valueX"); },
            [](BoxSlider& d, const BoxSlider& s, CloneContext&) { d.x_ = s.x_; })
        .customField(
            "valueY", [](BoxSlider& b, const Json& j, LoadContext&) { b.y_ = jsonNumber(j, "valueY"); },
            [](BoxSlider& d, const BoxSlider& s, CloneContext&) { d.y_ = s.y_; });
}

} // namespace inv
