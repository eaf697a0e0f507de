#pragma once
// A scroll view, simple version: dragging moves the content rectangle inside the
// viewport, clamped so the content never leaves a gap at either end (no inertia, no
// elastic overshoot). Content smaller than the viewport stays put at its pivot side.
// Give the viewport a RectMask2D to clip the content to it.
//
// Scene fields: "content", "viewport" ({"ref": id} of objects with a RectTransform; the
// viewport defaults to the scroll view's own rectangle), "horizontal", "vertical".
// Normalised positions: 0 is the bottom (left) end, 1 the top (right) end.

#include "platform/ui/EventSystem.h"
#include "platform/ui/LayoutRect.h"

namespace inv {

class ScrollRect final : public Component,
                         public IInitializePotentialDragHandler,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;

    float verticalNormalizedPosition() const;
    void setVerticalNormalizedPosition(float value) { setNormalized(1, value); }
    float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float value) { setNormalized(0, value); }

    void LateUpdate() override;
    void OnInitializePotentialDrag(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;

    static void Register(ComponentTypeBuilder<ScrollRect>& type);

private:
    struct Bounds {
        Vec2 min, max;
        Vec2 size() const { return max - min; }
    };
    RectTransform* viewRect() const;
    bool bounds(Bounds& view, Bounds& contentBounds) const;
    Vec2 offsetFor(Vec2 delta) const;
    void setNormalized(int axis, float value);
    float normalized(int axis) const;

    bool dragging_ = false;
    Vec2 cursorStart_{0, 0};
    Vec2 contentStart_{0, 0};
};

} // namespace inv
