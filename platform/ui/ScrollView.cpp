/*
 * Scrolls a content rectangle by changing its anchoredPosition, and closes any gap between its
 * edges and the viewport's. The limits come from bounds(), which puts both rectangles in the
 * viewport's own space; offsetFor() turns them into a correction, and the normalised positions
 * read them as a fraction. A drag notes its start in onBeginDrag, onDrag places the content from
 * that start, and onEndDrag hands it back to the per-frame correction in onLateFrame.
 */
#include "platform/core/FieldReflection.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace inv {

LayoutRect* ScrollView::viewRect() const {
    if (LayoutRect* v = viewport.get()) return v;
    return getComponent<LayoutRect>();
}

// False when a rectangle is missing or has no valid placement; the outputs must not be read then.
bool ScrollView::bounds(Bounds& view, Bounds& contentBounds) const {
    LayoutRect* v = viewRect();
    LayoutRect* c = content.get();
    if (!v || !c) return false;
    const UiPlacement vp = v->placement();
    const UiPlacement cp = c->placement();
    if (!vp.valid || !cp.valid) return false;
    view = {{vp.local.x, vp.local.y}, {vp.local.x + vp.local.width, vp.local.y + vp.local.height}};
    // The content's corners in the viewport's own space.
    const Affine2D toView = vp.toCanvas.inverse() * cp.toCanvas;
    const Rect& r = cp.local;
    const Vec2 corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    for (Vec2 corner : corners) {
        const Vec2 p = toView.apply(Vec3(corner)).xy();
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    // Content smaller than the view counts as the view's size, grown away from its pivot,
    // so it rests at its pivot side instead of being pushed about.
    Vec2 size = hi - lo, centre = (lo + hi) * 0.5f;
    const Vec2 viewSize = view.size();
    const Vec2 pivot = c->pivot;
    // With a view 100 wide from 0 and content spanning 0 to 60, a pivot.x of 0 moves the centre
    // from 30 to 50, giving 0 to 100, so the left edge holds; a pivot.x of 1 gives -40 to 60.
    if (size.x < viewSize.x) {
        centre.x -= (viewSize.x - size.x) * (pivot.x - 0.5f);
        size.x = viewSize.x;
    }
    if (size.y < viewSize.y) {
        centre.y -= (viewSize.y - size.y) * (pivot.y - 0.5f);
        size.y = viewSize.y;
    }
    contentBounds = {centre - size * 0.5f, centre + size * 0.5f};
    return true;
}

// Returns what must be added to a proposed move to close a gap. With a view of 0 to 100 and
// content of -50 to 150, a delta of 70 puts the low edge at 20, so the offset is -20. bounds()
// makes the content at least as large as the view, so an axis can't have a gap at both ends.
Vec2 ScrollView::offsetFor(Vec2 delta) const {
    Bounds view, c;
    Vec2 offset{0, 0};
    if (!bounds(view, c)) return offset;
    if (horizontal) {
        const float minOffset = view.min.x - (c.min.x + delta.x);
        const float maxOffset = view.max.x - (c.max.x + delta.x);
        if (minOffset < -0.001f) offset.x = minOffset;
        else if (maxOffset > 0.001f) offset.x = maxOffset;
    }
    if (vertical) {
        const float minOffset = view.min.y - (c.min.y + delta.y);
        const float maxOffset = view.max.y - (c.max.y + delta.y);
        if (maxOffset > 0.001f) offset.y = maxOffset;
        else if (minOffset < -0.001f) offset.y = minOffset;
    }
    return offset;
}

float ScrollView::normalized(int axis) const {
    Bounds view, c;
    if (!bounds(view, c)) return 0;
    const float viewMin = axis == 0 ? view.min.x : view.min.y;
    const float contentMin = axis == 0 ? c.min.x : c.min.y;
    const float hidden = (axis == 0 ? c.size().x - view.size().x : c.size().y - view.size().y);
    if (hidden <= 0) return viewMin > contentMin ? 1.0f : 0.0f;
    return (viewMin - contentMin) / hidden;
}

float ScrollView::verticalNormalizedPosition() const { return normalized(1); }
float ScrollView::horizontalNormalizedPosition() const { return normalized(0); }

void ScrollView::setNormalized(int axis, float value) {
    Bounds view, c;
    if (!bounds(view, c)) return;
    LayoutRect* ct = content.get();
    const float hidden = axis == 0 ? c.size().x - view.size().x : c.size().y - view.size().y;
    const float viewMin = axis == 0 ? view.min.x : view.min.y;
    const float contentMin = axis == 0 ? c.min.x : c.min.y;
    // The inverse of normalized(): view 0 to 100, content -50 to 150 and value 1 give a move of
    // -50, which brings both high edges to 100. The value is not clamped here.
    const float move = viewMin - value * hidden - contentMin;
    if (std::fabs(move) <= 0.01f) return;
    (axis == 0 ? ct->anchoredPosition.x : ct->anchoredPosition.y) += move;
}

void ScrollView::onLateFrame() {
    // Content that grew or shrank is brought back inside its limits once no finger holds it.
    if (dragging_ || !content) return;
    const Vec2 offset = offsetFor({0, 0});
    if (offset.x != 0 || offset.y != 0) content->anchoredPosition += offset;
}

void ScrollView::onInitializePotentialDrag(PointerEventData&) {}

void ScrollView::onBeginDrag(PointerEventData& data) {
    LayoutRect* v = viewRect();
    // From where the finger went down, so the content stays under it (the drag threshold is not lost).
    if (!content || !v || !v->screenPointToLocal(data.pressPosition, cursorStart_)) return;
    contentStart_ = content->anchoredPosition;
    dragging_ = true;
}

void ScrollView::onDrag(PointerEventData& data) {
    LayoutRect* v = viewRect();
    if (!dragging_ || !content || !v) return;
    Vec2 cursor;
    if (!v->screenPointToLocal(data.position, cursor)) return;
    // Measured from the start of the drag, not the last event, so a pointer that overshoots an end
    // must come back as far before the content moves again.
    Vec2 position = contentStart_ + (cursor - cursorStart_);
    if (!horizontal) position.x = content->anchoredPosition.x;
    if (!vertical) position.y = content->anchoredPosition.y;
    // offsetFor works from where the content is now, so it gets the step from there, not the whole
    // drag.
    position += offsetFor(position - content->anchoredPosition);
    content->anchoredPosition = position;
}

void ScrollView::onEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollView::describe(ComponentTypeBuilder<ScrollView>& type) {
    type.field("content", &ScrollView::content)
        .field("viewport", &ScrollView::viewport)
        .field("horizontal", &ScrollView::horizontal)
        .field("vertical", &ScrollView::vertical);
}

} // namespace inv

