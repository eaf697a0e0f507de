#pragma once
// A slider: a value between minValue and maxValue, moved by pressing or dragging
// along its rectangle. The drag area is the parent rectangle of handleRect (else of
// fillRect, else the slider's own rectangle); a press on the handle keeps the handle
// where it was grabbed, a press elsewhere jumps the value to the pointer.
// The slider places handleRect (both anchors at the value along the axis) and
// stretches fillRect (or sets the fillAmount of a Filled image on it).
//
// Scene fields: those of Selectable, "minValue", "maxValue", "value", "wholeNumbers",
// "direction" ("LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"), "fillRect",
// "handleRect" ({"ref": id} of objects with a LayoutRect), "onValueChanged" (float event:
// a binding without "arg" receives the new value).

#include "platform/ui/LayoutRect.h"
#include "platform/ui/Selectable.h"

namespace inv {

class Slider final : public Selectable, public DragHandler, public InitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Ref<LayoutRect> fillRect;
    Ref<LayoutRect> handleRect;
    Direction direction = Direction::LeftToRight;
    FloatEvent onValueChanged;

    float value() const { return wholeNumbers_ ? std::round(value_) : value_; }
    // Clamps (and rounds for whole numbers); a change runs onValueChanged with the new value.
    void setValue(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    float normalizedValue() const;
    void setNormalizedValue(float t);
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    bool wholeNumbers() const { return wholeNumbers_; }
    void setMinValue(float v);
    void setMaxValue(float v);
    void setWholeNumbers(bool whole);

    void onEnable() override;
    void onPointerDown(PointerEventData& data) override;
    void onDrag(PointerEventData& data) override;
    void onInitializePotentialDrag(PointerEventData& data) override;

    static void describe(ComponentTypeBuilder<Slider>& type);

private:
    void set(float v, bool notify);
    float clampValue(float v) const;
    void updateVisuals();
    void updateDrag(const PointerEventData& data);
    SceneObject* dragArea() const;
    int axis() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1; }
    bool reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
    bool mayDrag() const { return isActiveAndEnabled() && isInteractable(); }

    float min_ = 0, max_ = 1, value_ = 0;
    bool wholeNumbers_ = false;
    Vec2 grabOffset_{0, 0};
};

} // namespace inv
