/*
 * Keeps a number inside a range and shows it through the anchors of a fill and a handle rectangle.
 * A press or drag goes through updateDrag(), which turns the screen position into a fraction of
 * the drag area; setNormalizedValue() maps that to the range, and set() clamps it, stores it,
 * redraws and then tells the listeners. Loading writes the raw fields without these steps, so the
 * value is first brought into range in onEnable.
 */
#include "platform/core/FieldReflection.h"
#include "platform/ui/Slider.h"

#include "platform/ui/Image.h"

#include <nlohmann/json.hpp>
#include <cmath>

namespace inv {

namespace {
SceneObject* parentObject(const LayoutRect* rt) {
    if (!rt || !rt->transform().parent()) return nullptr;
    return &rt->transform().parent()->sceneObject();
}
} // namespace

float Slider::clampValue(float v) const {
    // A NaN would pass both comparisons below unchanged, so it becomes the minimum first;
    // infinities of either sign do too.
    if (!std::isfinite(v)) v = min_;
    float out = v < min_ ? min_ : (v > max_ ? max_ : v);
    // A reversed range works: with min_ 10 and max_ 0, a v of 4 comes out as 10 above and is set
    // to 4 here.
    if (min_ > max_) out = clamp(v, max_, min_);
    if (wholeNumbers_) out = std::round(out);
    return out;
}

void Slider::set(float v, bool notify) {
    const float next = clampValue(v);
    if (next == value_) return;
    value_ = next;
    updateVisuals();
    if (notify) {
        // A copy, so that a handler may change onValueChanged while it runs. value_ and the
        // visuals are already up to date by then.
        const FloatEvent event = onValueChanged;
        Engine::callHandler(*this, "onValueChanged", [&] { event.invoke(next); });
    }
}

float Slider::normalizedValue() const {
    if (std::fabs(max_ - min_) < 1e-6f) return 0;
    return clamp01((value() - min_) / (max_ - min_));
}

void Slider::setNormalizedValue(float t) { setValue(lerp(min_, max_, clamp01(t))); }

void Slider::setMinValue(float v) {
    min_ = v;
    set(value_, true);
    // set() returns early when the value itself stands, yet its place may have moved: 5 is at 0.5
    // of 0 to 10 but at 0.75 of -10 to 10.
    updateVisuals();
}
void Slider::setMaxValue(float v) {
    max_ = v;
    set(value_, true);
    updateVisuals();
}
void Slider::setWholeNumbers(bool whole) {
    wholeNumbers_ = whole;
    set(value_, true);
    updateVisuals();
}

void Slider::updateVisuals() {
    const float t = normalizedValue();
    const int a = axis();
    if (LayoutRect* fill = fillRect.get()) {
        Vec2 lo{0, 0}, hi{1, 1};
        Image* filled = fill->getComponent<Image>();
        if (filled && filled->type == Image::Type::Filled) {
            filled->fillAmount = t;
        } else if (reversed()) {
            (a == 0 ? lo.x : lo.y) = 1 - t;
        } else {
            (a == 0 ? hi.x : hi.y) = t;
        }
        // At t = 0.3 a plain fill spans 0 to 0.3 along the axis, or 0.7 to 1 when reversed; a
        // Filled image keeps the full 0 to 1.
        fill->anchorMin = lo;
        fill->anchorMax = hi;
    }
    if (LayoutRect* handle = handleRect.get()) {
        Vec2 lo{0, 0}, hi{1, 1};
        const float at = reversed() ? 1 - t : t;
        (a == 0 ? lo.x : lo.y) = at;
        (a == 0 ? hi.x : hi.y) = at;
        handle->anchorMin = lo;
        handle->anchorMax = hi;
    }
}

SceneObject* Slider::dragArea() const {
    // The parent is measured rather than the handle, since the handle moves with the value.
    if (SceneObject* o = parentObject(handleRect.get())) return o;
    if (SceneObject* o = parentObject(fillRect.get())) return o;
    return &sceneObject();
}

void Slider::updateDrag(const PointerEventData& data) {
    SceneObject* area = dragArea();
    const UiPlacement p = ui::placementOf(*area);
    if (!p.valid) return;
    const Rect& r = p.local;
    const int a = axis();
    const float size = a == 0 ? r.width : r.height;
    const float det = p.toCanvas.a * p.toCanvas.d - p.toCanvas.b * p.toCanvas.c;
    // An empty area can't be divided by, and a zero determinant has no inverse.
    if (size <= 0 || det == 0.0f) return;
    const Vec2 local = p.toCanvas.inverse().apply(Vec3(ui::screenToCanvas(data.position))).xy();
    // In an area from -100 to 100, a pointer at 50 with a grab offset of 10 gives 140 of 200, so t
    // is 0.7, or 0.3 once reversed.
    const float along = a == 0 ? local.x - r.x - grabOffset_.x : local.y - r.y - grabOffset_.y;
    const float t = clamp01(along / size);
    setNormalizedValue(reversed() ? 1 - t : t);
}

void Slider::onEnable() {
    Selectable::onEnable();
    set(value_, false);
    updateVisuals();
}

void Slider::onPointerDown(PointerEventData& data) {
    // Checked before the base class runs, so a press on a slider that can't be used neither
    // selects it nor marks it pressed.
    if (!mayDrag()) return;
    Selectable::onPointerDown(data);
    // Without this reset, a press beside the handle would land off by the offset of an earlier
    // grab.
    grabOffset_ = {0, 0};
    LayoutRect* handle = handleRect.get();
    Vec2 local;
    if (handle && handle->containsScreenPoint(data.position) && handle->screenPointToLocal(data.position, local)) {
        grabOffset_ = local; // relative to the handle's pivot, so the handle does not jump under the finger
    } else {
        updateDrag(data);
    }
}

void Slider::onDrag(PointerEventData& data) {
    // Asked at every event, so a slider disabled in mid-drag stops following the pointer.
    if (mayDrag()) updateDrag(data);
}

void Slider::onInitializePotentialDrag(PointerEventData& data) { data.useDragThreshold = false; }

void Slider::describe(ComponentTypeBuilder<Slider>& type) {
    type.inherit<Selectable>()
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .customField(
            "minValue", [](Slider& s, const Json& j, LoadContext&) { s.min_ = jsonNumber(j, "minValue"); },
            [](Slider& d, const Slider& s, CloneContext&) { d.min_ = s.min_; })
        .customField(
            "maxValue", [](Slider& s, const Json& j, LoadContext&) { s.max_ = jsonNumber(j, "maxValue"); },
            [](Slider& d, const Slider& s, CloneContext&) { d.max_ = s.max_; })
        .customField(
            // Clamped when the slider is enabled: the range may come later in the file.
            "value", [](Slider& s, const Json& j, LoadContext&) { s.value_ = jsonNumber(j, "value"); },
            [](Slider& d, const Slider& s, CloneContext&) { d.value_ = s.value_; })
        .customField(
            "wholeNumbers", [](Slider& s, const Json& j, LoadContext& ctx) { FieldOps<bool>::load(s.wholeNumbers_, j, ctx); },
            [](Slider& d, const Slider& s, CloneContext&) { d.wholeNumbers_ = s.wholeNumbers_; })
        .customField(
            "direction",
            [](Slider& s, const Json& j, LoadContext&) {
                static const std::pair<const char*, Direction> names[] = {{"LeftToRight", Direction::LeftToRight},
                                                                          {"RightToLeft", Direction::RightToLeft},
                                                                          {"BottomToTop", Direction::BottomToTop},
                                                                          {"TopToBottom", Direction::TopToBottom}};
                // Anything but the four names, a value that is not a string included, falls
                // through to the error.
                if (j.is_string())
                    for (const auto& [name, d] : names)
                        if (j.get<std::string>() == name) {
                            s.direction = d;
                            return;
                        }
                throw FieldError("expected a direction such as \"LeftToRight\", found " + j.dump());
            },
            [](Slider& d, const Slider& s, CloneContext&) { d.direction = s.direction; })
        .field("onValueChanged", &Slider::onValueChanged);
}

} // namespace inv

