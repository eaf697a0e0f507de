#pragma once
// A scroll view, simple version: dragging moves the content rectangle inside the
// viewport, clamped so the content never leaves a gap at either end (no inertia, no
// elastic overshoot). Content smaller than the viewport stays put at its pivot side.
// Give the viewport a RectMask to clip the content to it.
//
// Scene fields: "content", "viewport" ({"ref": id} of objects with a LayoutRect; the
// viewport defaults to the scroll view's own rectangle), "horizontal", "vertical".
// Normalised positions: 0 is the bottom (left) end, 1 the top (right) end.

#include "platform/ui/EventSystem.h"
#include "platform/ui/LayoutRect.h"

namespace inv {

class ScrollView final : public Component,
                         public InitializePotentialDragHandler,
                         public BeginDragHandler,
                         public DragHandler,
                         public EndDragHandler {
public:
    Ref<LayoutRect> content;
    Ref<LayoutRect> viewport;
    bool horizontal = true;
    bool vertical = true;

    float verticalNormalizedPosition() const;
    void setVerticalNormalizedPosition(float value) { setNormalized(1, value); }
    float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float value) { setNormalized(0, value); }

    void onLateFrame() override;
    void onInitializePotentialDrag(PointerEventData& data) override;
    void onBeginDrag(PointerEventData& data) override;
    void onDrag(PointerEventData& data) override;
    void onEndDrag(PointerEventData& data) override;

    static void describe(ComponentTypeBuilder<ScrollView>& type);

private:
    struct Bounds {
        Vec2 min, max;
        Vec2 size() const { return max - min; }
    };
    LayoutRect* viewRect() const;
    bool bounds(Bounds& view, Bounds& contentBounds) const;
    Vec2 offsetFor(Vec2 delta) const;
    void setNormalized(int axis, float value);
    float normalized(int axis) const;

    bool dragging_ = false;
    Vec2 cursorStart_{0, 0};
    Vec2 contentStart_{0, 0};
};

} // namespace inv
