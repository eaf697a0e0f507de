#include "platform/ui/Slider.h"

#include "platform/ui/Image.h"

#include <cmath>

namespace inv {

namespace {
GameObject* parentObject(const RectTransform* rt) {
    if (!rt || !rt->transform().parent()) return nullptr;
    return &rt->transform().parent()->gameObject();
}
} // namespace

float Slider::clampValue(float v) const {
    if (!std::isfinite(v)) v = min_;
    float out = v < min_ ? min_ : (v > max_ ? max_ : v);
    if (min_ > max_) out = Clamp(v, max_, min_);
    if (wholeNumbers_) out = std::round(out);
    return out;
}

void Slider::set(float v, bool notify) {
    const float next = clampValue(v);
    if (next == value_) return;
    value_ = next;
    updateVisuals();
    if (notify) {
        const FloatEvent event = onValueChanged;
        Engine::callHandler(*this, "onValueChanged", [&] { event.Invoke(next); });
    }
}

float Slider::normalizedValue() const {
    if (std::fabs(max_ - min_) < 1e-6f) return 0;
    return Clamp01((value() - min_) / (max_ - min_));
}

void Slider::setNormalizedValue(float t) { setValue(Lerp(min_, max_, Clamp01(t))); }

void Slider::setMinValue(float v) {
    min_ = v;
    set(value_, true);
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
    if (RectTransform* fill = fillRect.get()) {
        Vec2 lo{0, 0}, hi{1, 1};
        Image* filled = fill->GetComponent<Image>();
        if (filled && filled->type == Image::Type::Filled) {
            filled->fillAmount = t;
        } else if (reversed()) {
            (a == 0 ? lo.x : lo.y) = 1 - t;
        } else {
            (a == 0 ? hi.x : hi.y) = t;
        }
        fill->anchorMin = lo;
        fill->anchorMax = hi;
    }
    if (RectTransform* handle = handleRect.get()) {
        Vec2 lo{0, 0}, hi{1, 1};
        const float at = reversed() ? 1 - t : t;
        (a == 0 ? lo.x : lo.y) = at;
        (a == 0 ? hi.x : hi.y) = at;
        handle->anchorMin = lo;
        handle->anchorMax = hi;
    }
}

GameObject* Slider::dragArea() const {
    if (GameObject* o = parentObject(handleRect.get())) return o;
    if (GameObject* o = parentObject(fillRect.get())) return o;
    return &gameObject();
}

void Slider::updateDrag(const PointerEventData& data) {
    GameObject* area = dragArea();
    const UiPlacement p = ui::placementOf(*area);
    if (!p.valid) return;
    const Rect& r = p.local;
    const int a = axis();
    const float size = a == 0 ? r.width : r.height;
    const float det = p.toCanvas.a * p.toCanvas.d - p.toCanvas.b * p.toCanvas.c;
    if (size <= 0 || det == 0.0f) return;
    const Vec2 local = p.toCanvas.inverse().apply(Vec3(ui::screenToCanvas(data.position))).xy();
    const float along = a == 0 ? local.x - r.x - grabOffset_.x : local.y - r.y - grabOffset_.y;
    const float t = Clamp01(along / size);
    setNormalizedValue(reversed() ? 1 - t : t);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    set(value_, false);
    updateVisuals();
}

void Slider::OnPointerDown(PointerEventData& data) {
    if (!mayDrag()) return;
    Selectable::OnPointerDown(data);
    grabOffset_ = {0, 0};
    RectTransform* handle = handleRect.get();
    Vec2 local;
    if (handle && handle->containsScreenPoint(data.position) && handle->screenPointToLocal(data.position, local)) {
        grabOffset_ = local; // relative to the handle's pivot, so the handle does not jump under the finger
    } else {
        updateDrag(data);
    }
}

void Slider::OnDrag(PointerEventData& data) {
    if (mayDrag()) updateDrag(data);
}

void Slider::OnInitializePotentialDrag(PointerEventData& data) { data.useDragThreshold = false; }

void Slider::Register(ComponentTypeBuilder<Slider>& type) {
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

